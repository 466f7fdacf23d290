#pragma once

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginClientAllowance.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginFrameReader.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginMessaging.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Sockets/UniqueFd.h"

#include <atomic>
#include <deque>
#include <memory>
#include <string>

class QSocketNotifier;
namespace Platform {
class ReadSource;
class SerialQueue;
}

// Commands of one connection that the main thread has not handled yet; the
// main thread counts them down, the broker queue up.
struct HalvanaJSONPluginCommandsInFlight {
    std::atomic<int> count{0};
    std::atomic<bool> readingPaused{false};
};

// One accepted peer: reads and cuts its frames, checks its rate, hands its
// commands on and writes its replies whole. Lives on the broker queue only.
class HalvanaJSONPluginBrokerConnection : public std::enable_shared_from_this<HalvanaJSONPluginBrokerConnection> {
public:
    // What a connection needs of the broker that owns it (broker queue).
    class Owner {
    public:
        virtual ~Owner() = default;
        virtual Platform::SerialQueue& queue() = 0;
        // The clock the rate checks run on.
        virtual Platform::MonotonicClock::time_point now() const = 0;
        // A line a flood can repeat (HalvanaJSONPluginLog::RepeatedLines).
        virtual void logRepeatable(const std::string& line) = 0;
        virtual double updatesPerSecond(const std::string& stableID) = 0;
        // Hands one valid command on; false when reading should pause.
        virtual bool deliver(HalvanaJSONPluginCommand command, HalvanaJSONPluginBrokerConnection& from) = 0;
        // The connection closed itself (framing, end of stream, read error, unread replies).
        virtual void connectionDidClose(HalvanaJSONPluginBrokerConnection& connection) = 0;
        // Keeps a closed connection until its last frames are out.
        virtual void connectionLingers(std::shared_ptr<HalvanaJSONPluginBrokerConnection> connection) = 0;
        virtual void connectionFinishedLingering(const std::shared_ptr<HalvanaJSONPluginBrokerConnection>& connection) = 0;
    };

    HalvanaJSONPluginBrokerConnection(Platform::UniqueFd fd, HalvanaJSONPluginClientContext client,
                                      std::shared_ptr<HalvanaJSONPluginClientAllowance> allowance, Owner& owner);
    ~HalvanaJSONPluginBrokerConnection();
    HalvanaJSONPluginBrokerConnection(const HalvanaJSONPluginBrokerConnection&) = delete;
    HalvanaJSONPluginBrokerConnection& operator=(const HalvanaJSONPluginBrokerConnection&) = delete;

    const HalvanaJSONPluginClientContext& client() const { return m_client; }
    const std::shared_ptr<HalvanaJSONPluginCommandsInFlight>& inFlight() const { return m_inFlight; }

    void startReading();
    // The main thread caught up: frames waiting in the buffer go first.
    void resumeReading();
    void sendMessage(const HalvanaJSONPluginOutboundMessage& message);
    void sendError(const std::string& text);
    // Closes; queued frames still go out whole (lingering) unless `abandon`.
    void close(bool notify);
    // The broker goes away: everything stops at once, nobody is told.
    void abandon();

    std::size_t unsentBytes() const { return m_pendingBytes; }

private:
    void readAvailable();
    void processFrames();
    bool passesRateCheck();
    // Answers a refused frame and logs why (throttled).
    void refuse(const std::string& text);
    void pauseReading();
    void setHolding(bool holding);
    bool holdAwaitsRead() const;
    void drained();
    void writeAll(std::string bytes);
    void enqueue(std::string bytes, std::size_t offset);
    void flushPending();
    void dropPending();
    void startLingering();
    void finishLingering();
    void releaseSources();

    Platform::UniqueFd m_fd;
    HalvanaJSONPluginClientContext m_client;
    std::shared_ptr<HalvanaJSONPluginClientAllowance> m_allowance;
    Owner& m_owner;
    std::shared_ptr<Platform::ReadSource> m_source;
    std::shared_ptr<QSocketNotifier> m_writeNotifier;
    HalvanaJSONPluginFrameReader m_reader;
    std::shared_ptr<HalvanaJSONPluginCommandsInFlight> m_inFlight = std::make_shared<HalvanaJSONPluginCommandsInFlight>();
    std::deque<std::string> m_pending;
    std::size_t m_pendingOffset = 0;
    std::size_t m_pendingBytes = 0;
    bool m_isClosed = false;
    bool m_lingering = false;
    bool m_sawEnd = false;
    bool m_holding = false; // counted in the allowance's holdingConnections
    // The socket was read since the hold began: only such a read shows that
    // what waited in the kernel has been taken.
    bool m_readSinceHold = false;
};
