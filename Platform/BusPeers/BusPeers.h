#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace Platform {

// What the bus and the kernel tell of a session-bus peer now, asked anew at
// each call. Process start times are clock ticks since boot, as
// /proc/PID/stat gives them.
class BusPeerSource {
public:
    virtual ~BusPeerSource() = default;
    // The process id the bus daemon recorded for a unique name when it
    // connected; none when the name has left the bus or the bus cannot tell.
    virtual std::optional<pid_t> processOf(const std::string& uniqueName) = 0;
    // When the process that now has that id began; none when there is none
    // (a zombie has exited too).
    virtual std::optional<unsigned long long> startTimeOf(pid_t pid) = 0;
    // The file the process runs, with every link resolved by the kernel (the
    // process's "exe" link read, never followed); none when the process is
    // gone, not ours to inspect, or its file was deleted or replaced.
    virtual std::optional<std::string> executableOf(pid_t pid) = 0;
    // A moment, in start-time ticks, by which the connection was on the bus:
    // when its arrival was seen, or when the watch began for one that was
    // there before; none when nothing is known of it.
    virtual std::optional<unsigned long long> connectedBy(const std::string& uniqueName) = 0;
};

// Who is behind a session-bus sender: the process that made its connection,
// known by its id, start time and executable as they were when the sender's
// first message came. A process that began after the connection existed did
// not make it (its id was given again); one that has ended or runs another
// program since is gone, and its id names nobody for this sender any more.
class BusPeers {
public:
    enum class Standing {
        running,         // the process first seen, running what it ran then
        gone,            // seen once, since ended or running another program
        endedBeforeSeen, // its process had ended when its first message came
        unknown,         // the bus cannot name it
    };
    struct Peer {
        Standing standing = Standing::unknown;
        std::string executable; // while running
    };
    // Names looked up and kept at most.
    static constexpr std::size_t kept = 4096;

    explicit BusPeers(std::shared_ptr<BusPeerSource> source) : m_source(std::move(source)) {}

    // Asked for every message of `uniqueName`.
    Peer peer(const std::string& uniqueName);
    // A new bus gives its unique names again: nothing known of the old holds.
    void forgetAll() { m_known.clear(); }

private:
    struct Identity {
        pid_t pid = 0;
        unsigned long long startTime = 0;
        std::string executable; // empty: refused when first seen
    };
    std::shared_ptr<BusPeerSource> m_source;
    std::map<std::string, Identity> m_known;
};

// A double for tests: names, processes and arrivals as the test sets them.
// A name without an arrival was on the bus before any process began.
class FakeBusPeerSource final : public BusPeerSource {
public:
    struct Process {
        std::string executable; // empty: not ours to inspect
        unsigned long long startTime = 1;
    };
    std::map<std::string, pid_t> names;
    std::map<pid_t, Process> processes;
    std::map<std::string, unsigned long long> arrivals;

    std::optional<pid_t> processOf(const std::string& uniqueName) override
    {
        const auto it = names.find(uniqueName);
        return it == names.end() ? std::nullopt : std::optional(it->second);
    }
    std::optional<unsigned long long> startTimeOf(pid_t pid) override
    {
        const auto it = processes.find(pid);
        return it == processes.end() ? std::nullopt : std::optional(it->second.startTime);
    }
    std::optional<std::string> executableOf(pid_t pid) override
    {
        const auto it = processes.find(pid);
        return it == processes.end() || it->second.executable.empty() ? std::nullopt : std::optional(it->second.executable);
    }
    std::optional<unsigned long long> connectedBy(const std::string& uniqueName) override
    {
        const auto it = arrivals.find(uniqueName);
        return it == arrivals.end() ? std::optional(~0ULL) : std::optional(it->second);
    }
};

} // namespace Platform
