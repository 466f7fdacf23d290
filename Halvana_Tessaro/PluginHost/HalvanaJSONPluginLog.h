#pragma once

#include <functional>
#include <string>

// Log lines of the plug-in runtime. Most go to standard output and to the
// application log; a few go to one of them only.
namespace HalvanaJSONPluginLog {

// Standard output, then the application log.
void log(const std::string& line);
// Standard output only.
void console(const std::string& line);
// The application log only.
void file(const std::string& line);
// As log(), for lines a flood can repeat: the same text is written at most
// `repeatedLinesPerWindow` times a window; the next one after the window
// says how many were left out.
void logRepeatable(const std::string& line);
inline constexpr int repeatedLinesPerWindow = 3;
inline constexpr int repeatWindowSeconds = 10;

// Tests observe every line through this hook; while it is set, lines meant
// for the log file go to the hook instead of the user's log.
void setObserverForTesting(std::function<void(const std::string&)> observer);

} // namespace HalvanaJSONPluginLog
