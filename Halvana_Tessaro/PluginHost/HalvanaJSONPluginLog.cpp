#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLog.h"

#include "Halvana_Tessaro/Log/TessaroLogSink.h"

namespace HalvanaJSONPluginLog {

void log(const std::string& line) { tessaroLog(TessaroLogTarget::consoleAndFile, line); }

void console(const std::string& line) { tessaroLog(TessaroLogTarget::console, line); }

void file(const std::string& line) { tessaroLog(TessaroLogTarget::file, line); }

void RepeatedLines::log(const std::string& line)
{
    const auto now = std::chrono::steady_clock::now();
    const auto length = std::chrono::seconds(repeatWindowSeconds);
    long leftOutBefore = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_windows.size() > 256) {
            for (auto it = m_windows.begin(); it != m_windows.end();)
                it = now - it->second.start >= length ? m_windows.erase(it) : std::next(it);
            if (m_windows.size() > 1024) // texts of many peers at once: start over
                m_windows.clear();
        }
        auto [it, inserted] = m_windows.try_emplace(line, Window{now});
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
        HalvanaJSONPluginLog::log(line + " (" + std::to_string(leftOutBefore) + " more like it were left out)");
    else
        HalvanaJSONPluginLog::log(line);
}

} // namespace HalvanaJSONPluginLog
