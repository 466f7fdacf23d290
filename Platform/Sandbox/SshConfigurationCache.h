#pragma once

#include "Platform/Sandbox/SshAgentConfiguration.h"

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace Platform::Sandbox {

// The last reading of the ssh configuration, so that a launch never reads
// it: readings are made on a thread of its own, the first when one is asked
// for (or primed), again after a launch that finds a file or folder the last
// one came from changed (looked at on that thread too).
class SshConfigurationCache {
public:
    using Reading = SshConfiguration::Reading;
    struct Seams {
        std::function<Reading(const SshConfiguration::Context&)> read;
        std::function<bool(const Reading&)> isCurrent;
        std::function<void(std::string_view line)> log;
    };
    // Reads as SshConfiguration::read does, logs with Platform::logLine.
    SshConfigurationCache();
    explicit SshConfigurationCache(Seams seams);
    // Waits for the reading under way, if any.
    ~SshConfigurationCache();
    SshConfigurationCache(const SshConfigurationCache&) = delete;
    SshConfigurationCache& operator=(const SshConfigurationCache&) = delete;

    // The reading for this home and environment: the last one, when it was
    // made for them (a look whether it is still current is queued), else the
    // first, waited for.
    std::shared_ptr<const Reading> reading(const std::filesystem::path& home, const std::map<std::string, std::string>& environment);
    // Queues the first reading for them, not waited for (at start-up).
    void prime(const std::filesystem::path& home, const std::map<std::string, std::string>& environment);
    // Waits until nothing is queued or under way.
    void settle();
    // Replaces how it reads (an empty one: the standard way) and forgets the
    // last reading (tests).
    void setSeams(Seams seams);

private:
    struct Key {
        std::filesystem::path home;
        std::map<std::string, std::string> environment;
        bool operator==(const Key&) const = default;
    };
    void readNow(const Key& key);
    void run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_jobs;
    bool m_busy = false;
    bool m_stopping = false;
    Seams m_seams;
    std::optional<Key> m_key;            // what the last reading was made for
    std::shared_ptr<const Reading> m_last;
    std::optional<Key> m_queuedReading;  // a first reading queued for that key
    bool m_lookQueued = false;
    std::thread m_thread;
};

// The one the launches of this process share.
SshConfigurationCache& sshConfigurationCache();

} // namespace Platform::Sandbox
