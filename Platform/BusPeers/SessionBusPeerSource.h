#pragma once

#include "Platform/BusPeers/BusPeers.h"

#include <optional>
#include <string>

namespace Platform {

class SessionBus;

// The session bus's GetConnectionUnixProcessID (on the current connection
// of `bus`), /proc/PID/stat and /proc/PID/exe. Main thread.
class SessionBusPeerSource final : public BusPeerSource {
public:
    // `bus` outlives it.
    explicit SessionBusPeerSource(SessionBus& bus);

    std::optional<pid_t> processOf(const std::string& uniqueName) override;
    std::optional<unsigned long long> startTimeOf(pid_t pid) override { return processStartTime(pid); }
    std::optional<std::string> executableOf(pid_t pid) override;

    // When the process began, in clock ticks since boot (/proc/PID/stat);
    // none when it is gone or has exited.
    static std::optional<unsigned long long> processStartTime(pid_t pid);

private:
    SessionBus& m_bus;
};

} // namespace Platform
