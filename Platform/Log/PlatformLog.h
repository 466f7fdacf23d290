#pragma once

#include <functional>
#include <string_view>

namespace Platform {

// The platform layer's lines ("[MusicObserver] …"), which know nothing of the
// application: the start-up installs a hook that sends them to its log. With
// none installed, a line goes to standard output as it is.
void logLine(std::string_view line);

// Replaces the hook (none: standard output again). Set it before any thread logs.
void setLogHook(std::function<void(std::string_view line)> hook);

} // namespace Platform
