#pragma once

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginClientIdentity.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginImports.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginServices.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Dispatch/SerialQueue.h"

#include <QUuid>

#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <variant>

class HalvanaJSONPluginBrokerConnection;
namespace Platform {
class ReadSource;
}

using HalvanaJSONPluginOutboundMessage =
    std::variant<HalvanaJSONPluginResponse, HalvanaJSONPluginActionCallback, HalvanaJSONPluginLakeEvent>;

// One token bucket per connection.
struct HalvanaJSONPluginRateLimiter {
    double tokens = 20.0;
    Platform::MonotonicClock::time_point lastRefill;

    // Refills at `configuredRate` (clamped to 1...30 per second, bursts of
    // twice that) and takes one token; false when none is left.
    bool take(Platform::MonotonicClock::time_point now, double configuredRate);
};

struct QUuidHash {
    std::size_t operator()(const QUuid& id) const noexcept;
};

// The application's end of the plug-in socket: listening, peer checks,
// framing, rate limiting and replies. All socket work runs on its own queue.
class HalvanaJSONPluginBroker {
public:
    static HalvanaJSONPluginBroker& shared();
    // "/tmp/hvts-json-<uid>.sock", computed once per process.
    static const std::string& socketPath();

    // Frames carry 4 bytes of big-endian length, then 1...262144 bytes of JSON.
    static constexpr std::size_t maxBufferedBytes = 2 * 262144;
    // A peer that leaves this much of our output unread is closed.
    static constexpr std::size_t maxUnsentBytes = 8 * 262144;

    HalvanaJSONPluginBroker(HalvanaJSONPluginServices& services, std::string socketPath);
    ~HalvanaJSONPluginBroker();
    HalvanaJSONPluginBroker(const HalvanaJSONPluginBroker&) = delete;
    HalvanaJSONPluginBroker& operator=(const HalvanaJSONPluginBroker&) = delete;

    // Any thread: posts the start of listening to the queue.
    void start();
    // Any thread: closes one connection without telling the manager.
    void disconnect(const QUuid& clientID);
    // On the queue only: encodes and writes one message, or drops it.
    void send(const HalvanaJSONPluginOutboundMessage& message, const QUuid& clientID);
    // Any thread: posts `send` to the queue.
    void post(HalvanaJSONPluginOutboundMessage message, const QUuid& clientID);

    Platform::SerialQueue& queue() { return m_queue; }
    const std::string& path() const { return m_socketPath; }

    // Read on the queue (waits when called elsewhere); for tests and tools.
    bool isListening();
    std::size_t connectionCount();

private:
    friend class HalvanaJSONPluginBrokerConnection;
    void startListening();
    bool removeStaleSocket(std::string& error);
    void acceptPendingClients();
    std::optional<HalvanaJSONPluginClientContext> verifyPeer(int fd);
    void connectionDidClose(HalvanaJSONPluginBrokerConnection& connection, bool notify);

    HalvanaJSONPluginServices* m_services;
    Platform::SerialQueue m_queue;
    const std::string m_socketPath;
    int m_listenFD = -1;
    std::unique_ptr<Platform::ReadSource> m_source;
    std::unordered_map<QUuid, std::shared_ptr<HalvanaJSONPluginBrokerConnection>, QUuidHash> m_connections;
    // Closed connections whose queued frames are still going out.
    std::set<std::shared_ptr<HalvanaJSONPluginBrokerConnection>> m_lingering;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
