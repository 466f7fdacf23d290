#pragma once

#include <functional>
#include <string_view>

namespace Platform {

// The platform layer's lines ("[MusicObserver] …"), which know nothing of the
// application: the start-up installs a hook that sends them to its log. With
// none installed, a line goes to standard output as it is.
void logLine(std::string_view line);
// A line the user may look for afterwards (the session bus lost and found
// again): the hook keeps it in the log file as well.
void logNotice(std::string_view line);

// Where a line of the platform layer is to be kept.
enum class LogReach { console, consoleAndFile };

// Replaces the hook (none: standard output again). Set it before any thread logs.
void setLogHook(std::function<void(std::string_view line, LogReach reach)> hook);

} // namespace Platform
