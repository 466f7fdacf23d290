#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginBrokerConnection.h"

#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginValidator.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginBroker.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLog.h"
#include "Platform/Dispatch/ReadSource.h"
#include "Platform/Dispatch/SerialQueue.h"

#include <QSocketNotifier>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::size_t scratchSize = 4096;
// Reads per readiness event, so that one busy peer cannot hold the queue.
constexpr int maxReadsPerEvent = 32;
constexpr std::size_t maxMessageBytes = static_cast<std::size_t>(HalvanaJSONPluginProtocol::maxMessageBytes);

std::string encodeMessage(const HalvanaJSONPluginOutboundMessage& message)
{
    return std::visit([](const auto& m) { return encodeHalvanaJSONPluginMessage(m); }, message);
}

} // namespace

HalvanaJSONPluginBrokerConnection::HalvanaJSONPluginBrokerConnection(Platform::UniqueFd fd, HalvanaJSONPluginClientContext client,
                                                                     std::shared_ptr<HalvanaJSONPluginClientAllowance> allowance,
                                                                     Owner& owner)
    : m_fd(std::move(fd)), m_client(std::move(client)), m_allowance(std::move(allowance)), m_owner(owner),
      m_reader(maxMessageBytes, HalvanaJSONPluginBroker::maxBufferedBytes)
{
}

HalvanaJSONPluginBrokerConnection::~HalvanaJSONPluginBrokerConnection()
{
    setHolding(false);
    dropPending();
    releaseSources();
}

void HalvanaJSONPluginBrokerConnection::startReading()
{
    std::weak_ptr<HalvanaJSONPluginBrokerConnection> weak = weak_from_this();
    m_source = std::make_shared<Platform::ReadSource>(m_fd.get(), [weak] {
        if (auto connection = weak.lock())
            connection->readAvailable();
    });
}

void HalvanaJSONPluginBrokerConnection::readAvailable()
{
    char scratch[scratchSize];
    for (int i = 0; i < maxReadsPerEvent && !m_isClosed && m_source; ++i) {
        const ssize_t n = ::read(m_fd.get(), scratch, sizeof scratch);
        m_readSinceHold = true;
        if (n > 0) {
            m_reader.append(std::string_view(scratch, static_cast<std::size_t>(n)));
            processFrames();
            // A short read drained the socket; the source fires again for
            // anything (or the end) that follows.
            if (static_cast<std::size_t>(n) < sizeof scratch) {
                if (holdAwaitsRead())
                    continue;
                drained();
                return;
            }
            continue;
        }
        if (n == 0) {
            // Complete frames sent just before the end still count.
            m_sawEnd = true;
            processFrames();
            if (!m_inFlight->readingPaused)
                close(true);
            return;
        }
        if (const int error = errno; error == EAGAIN || error == EWOULDBLOCK || error == EINTR) {
            processFrames();
            if (error == EINTR)
                return;
            if (holdAwaitsRead())
                continue;
            drained();
            return;
        }
        close(true);
        return;
    }
}

void HalvanaJSONPluginBrokerConnection::processFrames()
{
    while (!m_isClosed && !m_inFlight->readingPaused) {
        auto next = m_reader.next();
        if (std::holds_alternative<HalvanaJSONPluginFrameReader::NeedMore>(next))
            return;
        if (auto* failure = std::get_if<HalvanaJSONPluginFrameReader::Failure>(&next)) {
            const std::string text = *failure == HalvanaJSONPluginFrameReader::Failure::invalidLength
                                         ? "Frame length is invalid."
                                         : "Buffered message data is too large.";
            m_owner.logRepeatable("[HalvanaJSONPlugin] closed the connection of client=" + m_client.identity.displayName() +
                                  ": " + text);
            sendError(text);
            close(true);
            return;
        }
        const std::string& payload = std::get<std::string>(next);
        if (!passesRateCheck()) {
            refuse("Update rate limit exceeded.");
            continue;
        }
        auto result = HalvanaJSONPluginValidator::decodeCommand(payload);
        if (!result.ok()) {
            refuse(result.error().errorDescription());
            continue;
        }
        if (!m_owner.deliver(std::move(result).value(), *this))
            pauseReading();
    }
}

bool HalvanaJSONPluginBrokerConnection::passesRateCheck()
{
    const double rate = m_owner.updatesPerSecond(m_client.identity.stableID());
    return m_allowance->rateLimiter.take(m_owner.now(), rate, m_allowance->holdingConnections > 0);
}

void HalvanaJSONPluginBrokerConnection::setHolding(bool holding)
{
    if (holding == m_holding)
        return;
    m_holding = holding;
    m_allowance->holdingConnections += holding ? 1 : -1;
}

// A hold began while reading went on (the main thread had caught up by the
// pause): only a read from now on can tell whether frames wait in the kernel.
bool HalvanaJSONPluginBrokerConnection::holdAwaitsRead() const
{
    return m_holding && !m_readSinceHold && !m_inFlight->readingPaused && m_source;
}

// Everything that waited in the kernel while reading was paused has been
// read and charged: the bucket's usual burst size applies again.
void HalvanaJSONPluginBrokerConnection::drained()
{
    if (!m_inFlight->readingPaused && m_readSinceHold)
        setHolding(false);
}

// The main thread is behind: frames wait in the kernel until it catches up.
void HalvanaJSONPluginBrokerConnection::pauseReading()
{
    // Frames that wait in the kernel from the last read on were sent while
    // the bucket kept filling, also when the main thread has caught up by now:
    // reading stopped from that read to this pause all the same.
    setHolding(true);
    m_readSinceHold = false;
    m_inFlight->readingPaused = true;
    // The main thread may have caught up meanwhile, before it could see the flag.
    if (m_inFlight->count.load() <= HalvanaJSONPluginBroker::resumeReadingAt && m_inFlight->readingPaused.exchange(false))
        return;
    if (auto read = std::move(m_source)) {
        read->cancel();
        m_owner.queue().async([read]() mutable { read.reset(); });
    }
}

void HalvanaJSONPluginBrokerConnection::resumeReading()
{
    if (m_isClosed)
        return;
    m_inFlight->readingPaused = false;
    processFrames();
    if (m_isClosed || m_inFlight->readingPaused)
        return;
    if (m_sawEnd) {
        close(true);
        return;
    }
    if (!m_source)
        startReading();
    // Read what waited now: once the socket is empty the hold ends.
    readAvailable();
}

// The author watching the log sees what the plug-in was told.
void HalvanaJSONPluginBrokerConnection::refuse(const std::string& text)
{
    m_owner.logRepeatable("[HalvanaJSONPlugin] refused message from client=" + m_client.identity.displayName() + ": " + text);
    sendError(text);
}

void HalvanaJSONPluginBrokerConnection::sendError(const std::string& text)
{
    HalvanaJSONPluginResponse response;
    response.schemaVersion = HalvanaJSONPluginProtocol::schemaVersion;
    response.type = HalvanaJSONPluginOutboundType::error;
    response.ok = false;
    response.error = text;
    sendMessage(response);
}

void HalvanaJSONPluginBrokerConnection::sendMessage(const HalvanaJSONPluginOutboundMessage& message)
{
    // Every refusal a reply carries (the asset store's, the lake manager's,
    // the manager's) leaves the line the validator's refusals leave; error
    // messages were logged where they were made.
    if (const auto* response = std::get_if<HalvanaJSONPluginResponse>(&message);
        response && response->type == HalvanaJSONPluginOutboundType::response && !response->ok)
        m_owner.logRepeatable("[HalvanaJSONPlugin] refused message from client=" + m_client.identity.displayName() + ": "
                              + response->error.value_or(""));
    if (m_isClosed)
        return;
    std::string json;
    try {
        json = encodeMessage(message);
    } catch (const std::exception& error) {
        HalvanaJSONPluginLog::console(std::string("[HalvanaJSONPlugin] failed to encode response: ") + error.what());
        return;
    }
    if (json.size() > maxMessageBytes)
        return;
    writeAll(encodeHalvanaJSONPluginFrame(json));
}

// Whole frames, in order: what the socket cannot take now waits in
// `m_pending` and goes out when the socket is writable again.
void HalvanaJSONPluginBrokerConnection::writeAll(std::string bytes)
{
    if (m_isClosed)
        return;
    if (!m_pending.empty()) {
        enqueue(std::move(bytes), 0);
        return;
    }
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        const ssize_t n = ::send(m_fd.get(), bytes.data() + offset, bytes.size() - offset, MSG_NOSIGNAL);
        if (n > 0) {
            offset += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            enqueue(std::move(bytes), offset);
            return;
        }
        return; // the read side sees the peer's end
    }
}

void HalvanaJSONPluginBrokerConnection::enqueue(std::string bytes, std::size_t offset)
{
    const std::size_t added = bytes.size() - offset;
    m_pendingBytes += added;
    m_allowance->unsentBytes += added;
    if (m_pending.empty())
        m_pendingOffset = offset;
    else if (offset != 0)
        bytes.erase(0, offset);
    m_pending.push_back(std::move(bytes));
    // The bound holds for the client as a whole, however many connections it opens.
    if (m_allowance->unsentBytes > HalvanaJSONPluginBroker::maxUnsentBytes) {
        m_owner.logRepeatable("[HalvanaJSONPlugin] closed client=" + m_client.identity.displayName()
                                            + ": it does not read its messages");
        dropPending();
        close(true);
        return;
    }
    if (!m_writeNotifier) {
        m_writeNotifier = std::make_shared<QSocketNotifier>(m_fd.get(), QSocketNotifier::Write);
        std::weak_ptr<HalvanaJSONPluginBrokerConnection> weak = weak_from_this();
        QObject::connect(m_writeNotifier.get(), &QSocketNotifier::activated, m_writeNotifier.get(), [weak] {
            if (auto connection = weak.lock())
                connection->flushPending();
        });
    }
    m_writeNotifier->setEnabled(true);
}

void HalvanaJSONPluginBrokerConnection::flushPending()
{
    while ((!m_isClosed || m_lingering) && !m_pending.empty()) {
        std::string& front = m_pending.front();
        const ssize_t n = ::send(m_fd.get(), front.data() + m_pendingOffset, front.size() - m_pendingOffset, MSG_NOSIGNAL);
        if (n > 0) {
            const auto sent = static_cast<std::size_t>(n);
            m_pendingOffset += sent;
            m_pendingBytes -= sent;
            m_allowance->unsentBytes -= sent;
            if (m_pendingOffset == front.size()) {
                m_pending.pop_front();
                m_pendingOffset = 0;
            }
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        dropPending();
        break;
    }
    if (m_lingering && m_pending.empty()) {
        finishLingering();
        return;
    }
    if (m_writeNotifier && m_pending.empty())
        m_writeNotifier->setEnabled(false);
}

void HalvanaJSONPluginBrokerConnection::dropPending()
{
    m_allowance->unsentBytes -= m_pendingBytes;
    m_pending.clear();
    m_pendingBytes = 0;
    m_pendingOffset = 0;
}

void HalvanaJSONPluginBrokerConnection::close(bool notify)
{
    if (m_isClosed)
        return;
    m_isClosed = true;
    setHolding(false);
    if (!m_pending.empty() && m_writeNotifier) {
        startLingering();
    } else {
        releaseSources();
        m_fd.reset();
    }
    if (notify)
        m_owner.connectionDidClose(*this);
}

void HalvanaJSONPluginBrokerConnection::abandon()
{
    m_isClosed = true;
    setHolding(false);
    m_lingering = false;
    dropPending();
    releaseSources();
    m_fd.reset();
}

// Frames queued before the close (the error that explains it among them)
// still go out whole; the descriptor closes once they have, or once the
// peer is gone. Nothing more is read or queued meanwhile.
void HalvanaJSONPluginBrokerConnection::startLingering()
{
    m_lingering = true;
    ::shutdown(m_fd.get(), SHUT_RD); // a peer blocked writing to us gets EPIPE instead of waiting
    if (auto read = std::move(m_source)) {
        read->cancel();
        m_owner.queue().async([read]() mutable { read.reset(); });
    }
    m_owner.connectionLingers(shared_from_this());
    m_writeNotifier->setEnabled(true);
}

void HalvanaJSONPluginBrokerConnection::finishLingering()
{
    m_lingering = false;
    releaseSources();
    m_fd.reset();
    m_owner.connectionFinishedLingering(shared_from_this());
}

// Stops both notifiers; the notifier objects are released on a later turn of
// the queue, never inside their own event.
void HalvanaJSONPluginBrokerConnection::releaseSources()
{
    auto write = std::move(m_writeNotifier);
    if (write)
        write->setEnabled(false);
    auto read = std::move(m_source);
    if (read)
        read->cancel();
    if (write || read)
        m_owner.queue().async([write, read]() mutable {
            write.reset();
            read.reset();
        });
}
