#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginBroker.h"

#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginValidator.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLaunchedPluginRegistry.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLog.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginManager.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginStore.h"
#include "Platform/Dispatch/ReadSource.h"
#include "Platform/Sockets/PeerIdentity.h"

#include <QHashFunctions>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr std::size_t scratchSize = 4096;
// Reads per readiness event, so that one busy peer cannot hold the queue.
constexpr int maxReadsPerEvent = 32;
constexpr std::size_t maxMessageBytes = static_cast<std::size_t>(HalvanaJSONPluginProtocol::maxMessageBytes);

// The text of an error as the log shows it: its domain, code and description.
std::string posixErrorText(int code, const std::string& description)
{
    return "Error Domain=NSPOSIXErrorDomain Code=" + std::to_string(code) + " \"" + description + "\"";
}

int validErrno(int code) { return code > 0 ? code : EIO; }

std::string operationErrorText(const char* operation, const std::string& path, int code)
{
    return posixErrorText(code, std::string(operation) + " failed for " + path + ": " + std::strerror(code));
}

std::string plainErrorText(int code) { return posixErrorText(code, std::strerror(code)); }

std::string encodeMessage(const HalvanaJSONPluginOutboundMessage& message)
{
    return std::visit([](const auto& m) { return encodeHalvanaJSONPluginMessage(m); }, message);
}

} // namespace

std::size_t QUuidHash::operator()(const QUuid& id) const noexcept { return qHash(id); }

bool HalvanaJSONPluginRateLimiter::take(Platform::MonotonicClock::time_point now, double configuredRate)
{
    double rate = configuredRate;
    if (!(rate > 1)) // also catches NaN
        rate = 1;
    else
        rate = std::min(rate, 30.0);
    const double capacity = std::max(2 * rate, 2.0);
    double elapsed = std::chrono::duration<double>(now - lastRefill).count();
    if (elapsed < 0)
        elapsed = 0;
    tokens = std::min(tokens + elapsed * rate, capacity);
    lastRefill = now;
    if (tokens >= 1) {
        tokens -= 1;
        return true;
    }
    return false;
}

// One accepted peer. Lives on the broker queue only.
class HalvanaJSONPluginBrokerConnection : public std::enable_shared_from_this<HalvanaJSONPluginBrokerConnection> {
public:
    HalvanaJSONPluginBrokerConnection(int fd, HalvanaJSONPluginClientContext client, HalvanaJSONPluginBroker* broker,
                                      std::weak_ptr<bool> brokerAlive, Platform::MonotonicClock::time_point acceptedAt)
        : fd(fd), client(std::move(client)), broker(broker), brokerAlive(std::move(brokerAlive))
    {
        rateLimiter.lastRefill = acceptedAt;
    }

    ~HalvanaJSONPluginBrokerConnection()
    {
        releaseSources();
        if (lingering)
            ::close(fd);
    }

    void startReading()
    {
        std::weak_ptr<HalvanaJSONPluginBrokerConnection> weak = weak_from_this();
        const int descriptor = fd;
        source = std::make_shared<Platform::ReadSource>(
            fd,
            [weak] {
                if (auto connection = weak.lock())
                    connection->readAvailable();
            },
            [descriptor, closes = closesOnCancel] {
                if (*closes)
                    ::close(descriptor);
            });
    }

    void readAvailable()
    {
        char scratch[scratchSize];
        for (int i = 0; i < maxReadsPerEvent && !isClosed; ++i) {
            const ssize_t n = ::read(fd, scratch, sizeof scratch);
            if (n > 0) {
                buffer.append(scratch, static_cast<std::size_t>(n));
                // Frames are cut as they arrive, so the cap applies to the
                // unfinished frame only.
                processFrames();
                if (isClosed)
                    return;
                if (bufferedBytes() > HalvanaJSONPluginBroker::maxBufferedBytes) {
                    sendError("Buffered message data is too large.");
                    close(true);
                    return;
                }
                // A short read drained the socket; the source fires again for
                // anything (or the end) that follows.
                if (static_cast<std::size_t>(n) < sizeof scratch)
                    return;
                continue;
            }
            if (n == 0) {
                // Complete frames sent just before the end still count.
                processFrames();
                close(true);
                return;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                processFrames();
                return;
            }
            close(true);
            return;
        }
    }

    void processFrames()
    {
        while (!isClosed) {
            if (!expectedLength) {
                if (bufferedBytes() < 4)
                    return;
                const auto* p = reinterpret_cast<const unsigned char*>(buffer.data() + consumed);
                const std::uint32_t length = (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16)
                    | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
                consume(4);
                if (length == 0 || length > maxMessageBytes) {
                    sendError("Frame length is invalid.");
                    close(true);
                    return;
                }
                expectedLength = length;
            }
            if (bufferedBytes() < *expectedLength)
                return;
            const std::string_view payload(buffer.data() + consumed, *expectedLength);
            const std::size_t length = *expectedLength;
            expectedLength.reset();

            if (!passesRateCheck()) {
                consume(length);
                sendError("Update rate limit exceeded.");
                continue;
            }
            auto result = HalvanaJSONPluginValidator::decodeCommand(payload);
            consume(length);
            if (!result.ok()) {
                sendError(result.error().errorDescription());
                continue;
            }
            auto alive = brokerAlive.lock();
            if (!alive || !*alive)
                continue;
            HalvanaJSONPluginServices* services = broker->m_services;
            Platform::MainQueue::async([services, command = std::move(result).value(), context = client]() {
                if (services->manager)
                    services->manager->handleCommand(command, context);
            });
        }
    }

    bool passesRateCheck()
    {
        const std::string stableID = client.identity.stableID();
        const auto configurations = loadJSONPluginConfigurations();
        auto it = configurations.find(stableID);
        const double rate = it == configurations.end() ? 10.0 : it->second.updatesPerSecond;
        return rateLimiter.take(Platform::Scheduler::main().now(), rate);
    }

    void sendError(const std::string& text)
    {
        HalvanaJSONPluginResponse response;
        response.schemaVersion = HalvanaJSONPluginProtocol::schemaVersion;
        response.type = HalvanaJSONPluginOutboundType::error;
        response.ok = false;
        response.error = text;
        sendMessage(response);
    }

    void sendMessage(const HalvanaJSONPluginOutboundMessage& message)
    {
        if (isClosed)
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
        sendFrame(json);
    }

    void sendFrame(const std::string& payload)
    {
        std::string frame;
        frame.reserve(payload.size() + 4);
        const auto length = static_cast<std::uint32_t>(payload.size());
        frame.push_back(static_cast<char>((length >> 24) & 0xff));
        frame.push_back(static_cast<char>((length >> 16) & 0xff));
        frame.push_back(static_cast<char>((length >> 8) & 0xff));
        frame.push_back(static_cast<char>(length & 0xff));
        frame.append(payload);
        writeAll(std::move(frame));
    }

    // Whole frames, in order: what the socket cannot take now waits in
    // `pending` and goes out when the socket is writable again.
    void writeAll(std::string bytes)
    {
        if (isClosed)
            return;
        if (!pending.empty()) {
            enqueue(std::move(bytes), 0);
            return;
        }
        std::size_t offset = 0;
        while (offset < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.data() + offset, bytes.size() - offset, MSG_NOSIGNAL);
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

    void enqueue(std::string bytes, std::size_t offset)
    {
        pendingBytes += bytes.size() - offset;
        if (pending.empty())
            pendingOffset = offset;
        else if (offset != 0)
            bytes.erase(0, offset);
        pending.push_back(std::move(bytes));
        if (pendingBytes > HalvanaJSONPluginBroker::maxUnsentBytes) {
            HalvanaJSONPluginLog::log("[HalvanaJSONPlugin] closed client=" + client.identity.displayName()
                                      + ": it does not read its messages");
            pending.clear();
            pendingBytes = 0;
            pendingOffset = 0;
            close(true);
            return;
        }
        if (!writeNotifier) {
            writeNotifier = std::make_shared<QSocketNotifier>(fd, QSocketNotifier::Write);
            std::weak_ptr<HalvanaJSONPluginBrokerConnection> weak = weak_from_this();
            QObject::connect(writeNotifier.get(), &QSocketNotifier::activated, writeNotifier.get(), [weak] {
                if (auto connection = weak.lock())
                    connection->flushPending();
            });
        }
        writeNotifier->setEnabled(true);
    }

    void flushPending()
    {
        while ((!isClosed || lingering) && !pending.empty()) {
            std::string& front = pending.front();
            const ssize_t n = ::send(fd, front.data() + pendingOffset, front.size() - pendingOffset, MSG_NOSIGNAL);
            if (n > 0) {
                pendingOffset += static_cast<std::size_t>(n);
                pendingBytes -= static_cast<std::size_t>(n);
                if (pendingOffset == front.size()) {
                    pending.pop_front();
                    pendingOffset = 0;
                }
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            pending.clear();
            pendingBytes = 0;
            pendingOffset = 0;
            break;
        }
        if (lingering && pending.empty()) {
            finishLingering();
            return;
        }
        if (writeNotifier && pending.empty())
            writeNotifier->setEnabled(false);
    }

    void close(bool notify)
    {
        if (isClosed)
            return;
        isClosed = true;
        auto alive = brokerAlive.lock();
        if (!pending.empty() && writeNotifier && alive && *alive)
            startLingering();
        else
            releaseSources();
        if (notify && alive && *alive)
            broker->connectionDidClose(*this, true);
    }

    // Frames queued before the close (the error that explains it among them)
    // still go out whole; the descriptor closes once they have, or once the
    // peer is gone. Nothing more is read or queued meanwhile.
    void startLingering()
    {
        lingering = true;
        *closesOnCancel = false;
        ::shutdown(fd, SHUT_RD); // a peer blocked writing to us gets EPIPE instead of waiting
        auto read = std::move(source);
        if (read) {
            read->cancel();
            broker->m_queue.async([read]() mutable { read.reset(); });
        }
        broker->m_lingering.insert(shared_from_this());
        writeNotifier->setEnabled(true);
    }

    void finishLingering()
    {
        lingering = false;
        releaseSources();
        ::close(fd);
        auto keep = shared_from_this();
        auto alive = brokerAlive.lock();
        if (alive && *alive) {
            broker->m_lingering.erase(keep);
            broker->m_queue.async([keep] {});
        }
    }

    // Stops both notifiers and closes the descriptor; the notifier objects
    // are released on a later turn of the queue, never inside their own event.
    void releaseSources()
    {
        pending.clear();
        pendingBytes = 0;
        auto write = std::move(writeNotifier);
        if (write)
            write->setEnabled(false);
        auto read = std::move(source);
        if (read)
            read->cancel();
        if ((write || read) && broker) {
            auto alive = brokerAlive.lock();
            if (alive && *alive)
                broker->m_queue.async([write, read]() mutable {
                    write.reset();
                    read.reset();
                });
        }
    }

    std::size_t bufferedBytes() const { return buffer.size() - consumed; }
    void consume(std::size_t n)
    {
        consumed += n;
        if (consumed == buffer.size()) {
            buffer.clear();
            consumed = 0;
        } else if (consumed > 65536 && consumed * 2 > buffer.size()) {
            buffer.erase(0, consumed);
            consumed = 0;
        }
    }

    int fd;
    HalvanaJSONPluginClientContext client;
    HalvanaJSONPluginBroker* broker;
    std::weak_ptr<bool> brokerAlive;
    std::shared_ptr<Platform::ReadSource> source;
    std::string buffer;
    std::size_t consumed = 0;
    std::optional<std::size_t> expectedLength;
    HalvanaJSONPluginRateLimiter rateLimiter;
    bool isClosed = false;
    bool lingering = false;
    std::shared_ptr<bool> closesOnCancel = std::make_shared<bool>(true);
    std::deque<std::string> pending;
    std::size_t pendingOffset = 0;
    std::size_t pendingBytes = 0;
    std::shared_ptr<QSocketNotifier> writeNotifier;
};

const std::string& HalvanaJSONPluginBroker::socketPath()
{
    static const std::string path = "/tmp/hvts-json-" + std::to_string(getuid()) + ".sock";
    return path;
}

HalvanaJSONPluginBroker& HalvanaJSONPluginBroker::shared()
{
    return *HalvanaJSONPluginHost::processServices().broker;
}

HalvanaJSONPluginBroker::HalvanaJSONPluginBroker(HalvanaJSONPluginServices& services, std::string socketPath)
    : m_services(&services), m_queue("com.norvelle.HalvanaTessaro.JSONPluginBroker"), m_socketPath(std::move(socketPath))
{
}

HalvanaJSONPluginBroker::~HalvanaJSONPluginBroker()
{
    m_queue.sync([this] {
        for (auto& [id, connection] : m_connections) {
            connection->releaseSources();
            connection->isClosed = true;
        }
        for (const auto& connection : m_lingering) {
            connection->lingering = false;
            connection->releaseSources();
            ::close(connection->fd);
        }
        *m_alive = false;
        m_connections.clear();
        m_lingering.clear();
        if (m_source) {
            m_source->cancel();
            m_source.reset();
        }
        m_listenFD = -1;
    });
}

void HalvanaJSONPluginBroker::start()
{
    std::weak_ptr<bool> alive = m_alive;
    m_queue.async([this, alive] {
        auto a = alive.lock();
        if (a && *a)
            startListening();
    });
}

bool HalvanaJSONPluginBroker::removeStaleSocket(std::string& error)
{
    struct stat info {};
    if (::lstat(m_socketPath.c_str(), &info) != 0) {
        if (errno == ENOENT)
            return true;
        error = plainErrorText(validErrno(errno));
        return false;
    }
    if (info.st_uid == getuid() && S_ISSOCK(info.st_mode)) {
        ::unlink(m_socketPath.c_str());
        return true;
    }
    error = plainErrorText(EACCES);
    return false;
}

void HalvanaJSONPluginBroker::startListening()
{
    if (m_listenFD >= 0)
        return;
    std::string error;
    bool removeFile = true;
    auto fail = [&] {
        if (m_listenFD >= 0)
            ::close(m_listenFD);
        m_listenFD = -1;
        if (removeFile)
            ::unlink(m_socketPath.c_str());
        HalvanaJSONPluginLog::log("[HalvanaJSONPlugin] failed to start broker at " + m_socketPath + ": " + error);
    };

    if (!removeStaleSocket(error)) {
        removeFile = false; // never remove what is not this user's own socket
        fail();
        return;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) {
        error = operationErrorText("socket", m_socketPath, validErrno(errno));
        fail();
        return;
    }
    m_listenFD = fd;
    if (int code = Platform::Sockets::setCloseOnExecAndNonBlocking(fd)) {
        error = plainErrorText(validErrno(code));
        fail();
        return;
    }
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (m_socketPath.size() > 103) {
        error = plainErrorText(ENAMETOOLONG);
        fail();
        return;
    }
    std::memcpy(address.sun_path, m_socketPath.data(), m_socketPath.size());
    address.sun_path[m_socketPath.size()] = '\0';
    const auto length = static_cast<socklen_t>(m_socketPath.size() + 2);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        error = operationErrorText("bind", m_socketPath, validErrno(errno));
        fail();
        return;
    }
    ::chmod(m_socketPath.c_str(), 0600);
    if (::listen(fd, 16) != 0) {
        error = operationErrorText("listen", m_socketPath, validErrno(errno));
        fail();
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    m_source = std::make_unique<Platform::ReadSource>(
        fd,
        [this, alive] {
            auto a = alive.lock();
            if (a && *a)
                acceptPendingClients();
        },
        [fd] { ::close(fd); });
    HalvanaJSONPluginLog::log("[HalvanaJSONPlugin] listening at " + m_socketPath);
}

void HalvanaJSONPluginBroker::acceptPendingClients()
{
    for (;;) {
        const int fd = ::accept(m_listenFD, nullptr, nullptr);
        if (fd < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                HalvanaJSONPluginLog::log("[HalvanaJSONPlugin] accept failed errno=" + std::to_string(errno));
            return;
        }
        if (int code = Platform::Sockets::setCloseOnExecAndNonBlocking(fd)) {
            ::close(fd);
            HalvanaJSONPluginLog::log("[HalvanaJSONPlugin] failed to accept client: " + plainErrorText(validErrno(code)));
            continue;
        }
        auto context = verifyPeer(fd);
        if (!context) {
            ::close(fd);
            continue;
        }
        auto connection = std::make_shared<HalvanaJSONPluginBrokerConnection>(fd, *context, this, m_alive,
                                                                              Platform::Scheduler::main().now());
        m_connections.emplace(context->id, connection);
        connection->startReading();
        HalvanaJSONPluginServices* services = m_services;
        Platform::MainQueue::async([services, client = *context] {
            if (services->manager)
                services->manager->clientDidConnect(client);
        });
        HalvanaJSONPluginLog::log("[HalvanaJSONPlugin] connected client=" + context->identity.displayName() + " trusted="
                                  + (HalvanaJSONPluginManager::isTrusted(context->identity) ? "true" : "false"));
    }
}

std::optional<HalvanaJSONPluginClientContext> HalvanaJSONPluginBroker::verifyPeer(int fd)
{
    auto credentials = Platform::Sockets::peerCredentials(fd);
    if (!credentials || credentials->uid != getuid()) {
        HalvanaJSONPluginLog::log("[HalvanaJSONPlugin] rejected client with non-matching uid");
        return std::nullopt;
    }
    if (credentials->pid <= 0) {
        HalvanaJSONPluginLog::log("[HalvanaJSONPlugin] rejected client without peer pid");
        return std::nullopt;
    }
    HalvanaJSONPluginLaunchedPluginRegistry& registry =
        m_services->registry ? *m_services->registry : HalvanaJSONPluginLaunchedPluginRegistry::shared();
    const auto launched = registry.identity(credentials->pid);
    const auto signing = Platform::Sockets::codeSigningInfo(credentials->pid);

    HalvanaJSONPluginClientIdentity identity;
    identity.signingIdentifier = signing.signingIdentifier;
    identity.teamIdentifier = signing.teamIdentifier;
    identity.executablePath = launched ? std::optional<std::string>(launched->executablePath) : signing.executablePath;
    if (launched)
        identity.packagePath = launched->packagePath;
    identity.processIdentifier = credentials->pid;
    identity.isCodeSignatureTrusted = launched.has_value();
    if (launched) {
        identity.installedPluginIdentifier = launched->identifier;
        identity.installedPluginDisplayName = launched->displayName;
    }
    return HalvanaJSONPluginClientContext{QUuid::createUuid(), std::move(identity)};
}

void HalvanaJSONPluginBroker::connectionDidClose(HalvanaJSONPluginBrokerConnection& connection, bool notify)
{
    if (!notify)
        return;
    HalvanaJSONPluginClientContext client = connection.client;
    // Keep the record alive until this call returns: erasing may drop the last reference.
    auto keep = connection.shared_from_this();
    m_connections.erase(client.id);
    HalvanaJSONPluginServices* services = m_services;
    Platform::MainQueue::async([services, client] {
        if (services->manager)
            services->manager->clientDidDisconnect(client);
    });
    m_queue.async([keep] {});
}

void HalvanaJSONPluginBroker::disconnect(const QUuid& clientID)
{
    std::weak_ptr<bool> alive = m_alive;
    m_queue.async([this, alive, clientID] {
        auto a = alive.lock();
        if (!a || !*a)
            return;
        auto it = m_connections.find(clientID);
        if (it == m_connections.end())
            return;
        auto connection = it->second;
        m_connections.erase(it);
        connection->close(false);
    });
}

void HalvanaJSONPluginBroker::send(const HalvanaJSONPluginOutboundMessage& message, const QUuid& clientID)
{
    auto it = m_connections.find(clientID);
    if (it == m_connections.end())
        return;
    auto connection = it->second;
    connection->sendMessage(message);
}

void HalvanaJSONPluginBroker::post(HalvanaJSONPluginOutboundMessage message, const QUuid& clientID)
{
    std::weak_ptr<bool> alive = m_alive;
    m_queue.async([this, alive, message = std::move(message), clientID] {
        auto a = alive.lock();
        if (a && *a)
            send(message, clientID);
    });
}

bool HalvanaJSONPluginBroker::isListening()
{
    bool listening = false;
    m_queue.sync([&] { listening = m_listenFD >= 0; });
    return listening;
}

std::size_t HalvanaJSONPluginBroker::connectionCount()
{
    std::size_t count = 0;
    m_queue.sync([&] { count = m_connections.size(); });
    return count;
}
