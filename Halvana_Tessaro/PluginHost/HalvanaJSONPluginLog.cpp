#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLog.h"

#include "Halvana_Tessaro/Log/Logi.h"

#include <chrono>
#include <map>
#include <mutex>

namespace HalvanaJSONPluginLog {
namespace {
std::mutex observerMutex;
std::function<void(const std::string&)> observer;

// Tests observe the lines instead of writing the user's log file.
bool notify(const std::string& line)
{
    std::function<void(const std::string&)> current;
    {
        std::lock_guard lock(observerMutex);
        current = observer;
    }
    if (!current)
        return false;
    current(line);
    return true;
}

void writeConsole(const std::string& line) { consoleLine(line); }

void writeFile(const std::string& line) { Logi::shared().log(line); }
} // namespace

void log(const std::string& line)
{
    writeConsole(line);
    if (!notify(line))
        writeFile(line);
}

void console(const std::string& line)
{
    writeConsole(line);
    notify(line);
}

void file(const std::string& line)
{
    if (!notify(line))
        writeFile(line);
}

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

void setObserverForTesting(std::function<void(const std::string&)> newObserver)
{
    std::lock_guard lock(observerMutex);
    observer = std::move(newObserver);
}

} // namespace HalvanaJSONPluginLog
