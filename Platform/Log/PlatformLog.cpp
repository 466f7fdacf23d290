#include "Platform/Log/PlatformLog.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace Platform {
namespace {
std::mutex hookMutex;
std::function<void(std::string_view)> installedHook;
} // namespace

void logLine(std::string_view line)
{
    std::function<void(std::string_view)> hook;
    {
        std::lock_guard lock(hookMutex);
        hook = installedHook;
    }
    if (hook) {
        hook(line);
        return;
    }
    std::fprintf(stdout, "%.*s\n", static_cast<int>(line.size()), line.data());
    std::fflush(stdout);
}

void setLogHook(std::function<void(std::string_view line)> hook)
{
    std::lock_guard lock(hookMutex);
    installedHook = std::move(hook);
}

} // namespace Platform
