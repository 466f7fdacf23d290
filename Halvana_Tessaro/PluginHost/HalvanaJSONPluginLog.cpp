#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLog.h"

#include "Halvana_Tessaro/Log/TessaroLogSink.h"

#include <chrono>
#include <map>
#include <mutex>

namespace HalvanaJSONPluginLog {

void log(const std::string& line) { tessaroLog(TessaroLogTarget::consoleAndFile, line); }

void console(const std::string& line) { tessaroLog(TessaroLogTarget::console, line); }

void file(const std::string& line) { tessaroLog(TessaroLogTarget::file, line); }

void logRepeatable(const std::string& line)
{
    struct Window {
        std::chrono::steady_clock::time_point start;
        int written = 0;
        long leftOut = 0;
    };
    static std::mutex mutex;
    static std::map<std::string, Window> windows;
    const auto now = std::chrono::steady_clock::now();
    const auto length = std::chrono::seconds(repeatWindowSeconds);
    long leftOutBefore = 0;
    {
        std::lock_guard lock(mutex);
        if (windows.size() > 256) {
            for (auto it = windows.begin(); it != windows.end();)
                it = now - it->second.start >= length ? windows.erase(it) : std::next(it);
            if (windows.size() > 1024) // texts of many peers at once: start over
                windows.clear();
        }
        auto [it, inserted] = windows.try_emplace(line, Window{now});
        Window& window = it->second;
        if (!inserted && now - window.start >= length) {
            leftOutBefore = window.leftOut;
            window = Window{now};
        }
        if (window.written >= repeatedLinesPerWindow) {
            ++window.leftOut;
            return;
        }
        ++window.written;
    }
    if (leftOutBefore > 0)
        log(line + " (" + std::to_string(leftOutBefore) + " more like it were left out)");
    else
        log(line);
}

} // namespace HalvanaJSONPluginLog
