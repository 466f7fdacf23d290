#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLog.h"

#include "Halvana_Tessaro/Log/Logi.h"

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

void setObserverForTesting(std::function<void(const std::string&)> newObserver)
{
    std::lock_guard lock(observerMutex);
    observer = std::move(newObserver);
}

} // namespace HalvanaJSONPluginLog
