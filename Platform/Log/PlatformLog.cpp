/*
 * Sends each log line to the installed hook, or to standard output when there is none.
 */
#include "Platform/Log/PlatformLog.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace Platform {
namespace {
std::mutex hookMutex;
std::function<void(std::string_view, LogReach)> installedHook;

void write(std::string_view line, LogReach reach)
{
    // The hook is copied under the lock but called outside it, so it may itself log or replace the
    // hook without a deadlock.
    std::function<void(std::string_view, LogReach)> hook;
    {
        std::lock_guard lock(hookMutex);
        hook = installedHook;
    }
    if (hook) {
        hook(line, reach);
        return;
    }
    // A string_view need not end in a null byte, hence the explicit length.
    std::fprintf(stdout, "%.*s\n", static_cast<int>(line.size()), line.data());
    std::fflush(stdout);
}
} // namespace

void logLine(std::string_view line) { write(line, LogReach::console); }

void logNotice(std::string_view line) { write(line, LogReach::consoleAndFile); }

void setLogHook(std::function<void(std::string_view line, LogReach reach)> hook)
{
    std::lock_guard lock(hookMutex);
    installedHook = std::move(hook);
}

} // namespace Platform
