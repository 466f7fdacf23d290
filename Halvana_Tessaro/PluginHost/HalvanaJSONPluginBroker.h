#pragma once

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginBrokerConnection.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginClientAllowance.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLog.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginMessaging.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginRateLimiter.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Dispatch/SerialQueue.h"
#include "Platform/Sockets/UniqueFd.h"

#include <QUuid>

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>

class HalvanaJSONPluginLaunchedPluginRegistry;
class HalvanaJSONPluginSettingsStore;
class HalvanaJSONPluginConfigurationCache;
namespace Platform {
class ReadSource;
}

// The application's end of the plug-in socket: listening, peer checks and
// the connections. All socket work runs on its own queue; commands go to the
// inbox on the main queue.
class HalvanaJSONPluginBroker final : public HalvanaJSONPluginOutbox, private HalvanaJSONPluginBrokerConnection::Owner {
public:
    // "/tmp/hvts-json-<uid>.sock", computed once per process.
    static const std::string& socketPath();
    // Where to listen when another user holds socketPath(): a path in this
    // user's private runtime folder; none when there is no such folder.
    static std::optional<std::string> privateSocketPath();

    // Frames carry 4 bytes of big-endian length, then 1...262144 bytes of JSON.
    static constexpr std::size_t maxBufferedBytes = 2 * 262144;
    // A client that leaves this much of our output unread is closed.
    static constexpr std::size_t maxUnsentBytes = 8 * 262144;
    // Commands of one connection (and of all) waiting for the main thread
    // before the broker stops reading; reading resumes at `resumeReadingAt`.
    static constexpr int maxCommandsInFlightPerConnection = 16;
    static constexpr int maxCommandsInFlight = 512;
    static constexpr int resumeReadingAt = 4;
    // Connections one client (one stable ID) may hold at once; one more is
    // closed as it is accepted.
    static constexpr int maxConnectionsPerClient = 8;
    // Accepting pauses this long after the process ran out of descriptors.
    static constexpr Platform::Duration acceptBackoff = std::chrono::milliseconds(250);

    // Where to listen when another user holds the preferred path.
    using FallbackPath = std::function<std::optional<std::string>()>;

    // `socketPath` is the preferred path; `fallbackPath`, when given, is asked
    // once another user holds the preferred one. Commands reach the inbox
    // through `mainThread`, whose clock the rate checks read. Only stores the inbox.
    HalvanaJSONPluginBroker(HalvanaJSONPluginInbox& inbox, HalvanaJSONPluginLaunchedPluginRegistry& registry,
                            const HalvanaJSONPluginSettingsStore& settings, Platform::Scheduler& mainThread,
                            std::string socketPath, FallbackPath fallbackPath = {});
    ~HalvanaJSONPluginBroker() override;
    HalvanaJSONPluginBroker(const HalvanaJSONPluginBroker&) = delete;
    HalvanaJSONPluginBroker& operator=(const HalvanaJSONPluginBroker&) = delete;

    // Any thread: posts the start of listening to the queue.
    void start();
    // Any thread: closes one connection without telling the inbox.
    void disconnect(const QUuid& clientID) override;
    // On the queue only: encodes and writes one message, or drops it.
    void send(const HalvanaJSONPluginOutboundMessage& message, const QUuid& clientID);
    // Any thread: posts `send` to the queue.
    void post(HalvanaJSONPluginOutboundMessage message, const QUuid& clientID) override;

    Platform::SerialQueue& queue() override { return m_queue; }
    // The path listened at (the preferred one until a start fell back); any thread.
    std::string path() const;

    // Read on the queue (waits when called elsewhere); for the package
    // launcher, tests and tools.
    bool isListening();
    std::size_t connectionCount();
    // Any thread: commands posted to the main thread and not yet handled.
    int commandsInFlight() const { return m_commandsInFlight->load(); }

private:
    void startListening();
    bool listenAt(const std::string& path, bool& heldByAnotherUser);
    bool removeStaleSocket(const std::string& path, std::string& error, bool& heldByAnotherUser);
    void startAccepting();
    void acceptPendingClients();
    void backOffAccepting();
    std::optional<HalvanaJSONPluginClientContext> verifyPeer(int fd);

    // Connection owner.
    Platform::MonotonicClock::time_point now() const override { return m_mainThread.now(); }
    void logRepeatable(const std::string& line) override { m_repeatedLines.log(line); }
    double updatesPerSecond(const std::string& stableID) override;
    bool deliver(HalvanaJSONPluginCommand command, HalvanaJSONPluginBrokerConnection& from) override;
    void connectionDidClose(HalvanaJSONPluginBrokerConnection& connection) override;
    void connectionLingers(std::shared_ptr<HalvanaJSONPluginBrokerConnection> connection) override;
    void connectionFinishedLingering(const std::shared_ptr<HalvanaJSONPluginBrokerConnection>& connection) override;
    void forget(const std::shared_ptr<HalvanaJSONPluginBrokerConnection>& connection);

    HalvanaJSONPluginInbox& m_inbox;
    HalvanaJSONPluginLaunchedPluginRegistry& m_registry;
    const HalvanaJSONPluginSettingsStore& m_settings;
    Platform::Scheduler& m_mainThread;
    HalvanaJSONPluginLog::RepeatedLines m_repeatedLines;
    std::unique_ptr<HalvanaJSONPluginConfigurationCache> m_configurations;
    Platform::SerialQueue m_queue;
    const std::string m_preferredPath;
    const FallbackPath m_fallbackPath;
    mutable std::mutex m_pathLock;
    std::string m_listeningPath;
    Platform::UniqueFd m_listenFD;
    std::shared_ptr<Platform::ReadSource> m_source;
    Platform::TaskHandle m_acceptResume;
    std::unordered_map<QUuid, std::shared_ptr<HalvanaJSONPluginBrokerConnection>, QUuidHash> m_connections;
    // Closed connections whose queued frames are still going out.
    std::set<std::shared_ptr<HalvanaJSONPluginBrokerConnection>> m_lingering;
    HalvanaJSONPluginClientAllowances m_allowances;
    std::shared_ptr<std::atomic<int>> m_commandsInFlight = std::make_shared<std::atomic<int>>(0);
    // Messages posted and not yet written (or dropped).
    std::shared_ptr<std::atomic<int>> m_queuedMessages = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
