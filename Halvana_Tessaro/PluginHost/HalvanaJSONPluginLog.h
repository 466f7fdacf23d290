#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>

// Log lines of the plug-in runtime. Most go to standard output and to the
// application log; a few go to one of them only. All go through the
// installed log sink (TessaroLogSink.h), where tests record them.
namespace HalvanaJSONPluginLog {

// Standard output, then the application log.
void log(const std::string& line);
// Standard output only.
void console(const std::string& line);
// The application log only.
void file(const std::string& line);
inline constexpr int repeatedLinesPerWindow = 3;
inline constexpr int repeatWindowSeconds = 10;

// As log(), for lines a flood can repeat: the same text is written at most
// `repeatedLinesPerWindow` times a window; the next one after the window
// says how many were left out. Each broker keeps its own; any thread.
class RepeatedLines {
public:
    void log(const std::string& line);

private:
    struct Window {
        std::chrono::steady_clock::time_point start;
        int written = 0;
        long leftOut = 0;
    };
    std::mutex m_mutex;
    std::map<std::string, Window> m_windows;
};

} // namespace HalvanaJSONPluginLog
