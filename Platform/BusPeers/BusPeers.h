#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>

namespace Platform {

// Who is behind a message on the session bus: the sender's process and the
// executable it runs, as the kernel knows them.
class BusPeers {
public:
    virtual ~BusPeers() = default;
    // The process id the bus daemon records for a sender's unique name; none
    // when the bus cannot tell or that process has gone (its id may since
    // have been given to another). Asked for every message.
    virtual std::optional<pid_t> processOf(const std::string& uniqueName) = 0;
    // The file the process runs, with every link resolved by the kernel (the
    // process's "exe" link read, never followed); none when the process is
    // gone, not ours to inspect, or its file was deleted or replaced.
    virtual std::optional<std::string> executableOf(pid_t pid) = 0;
};

// The session bus's GetConnectionUnixProcessID and /proc/PID/exe.
class SessionBusPeers final : public BusPeers {
public:
    std::optional<pid_t> processOf(const std::string& uniqueName) override;
    std::optional<std::string> executableOf(pid_t pid) override;
    // When the process began, in clock ticks since boot (/proc/PID/stat);
    // none when it is gone. A process id and this name one process.
    static std::optional<unsigned long long> startTimeOf(pid_t pid);

private:
    struct Known {
        pid_t pid;
        unsigned long long startTime;
    };
    std::map<std::string, Known> m_known;
};

// A double for tests: names and processes as the test sets them.
class FakeBusPeers final : public BusPeers {
public:
    std::map<std::string, pid_t> processes;
    std::map<pid_t, std::string> executables;
    std::optional<pid_t> processOf(const std::string& uniqueName) override
    {
        const auto it = processes.find(uniqueName);
        return it == processes.end() ? std::nullopt : std::optional(it->second);
    }
    std::optional<std::string> executableOf(pid_t pid) override
    {
        const auto it = executables.find(pid);
        return it == executables.end() ? std::nullopt : std::optional(it->second);
    }
};

} // namespace Platform
