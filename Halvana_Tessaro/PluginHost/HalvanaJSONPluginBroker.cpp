/*
 * Listens on a Unix domain socket, admits only processes this application launched, and carries
 * messages between them and the inbox. Connections, the listening socket and its watcher belong to
 * the serial queue; the inbox handles commands on the main thread, and replies come back through
 * post. Work that crosses between the two captures m_alive or shared counters, because it may run
 * after the broker is gone. Commands in flight are counted, so that a connection stops reading
 * when the main thread falls behind and resumes once it has caught up.
 */
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginBroker.h"

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginHostInterfaces.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLaunchedPluginRegistry.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLog.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginManager.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginStore.h"
#include "Platform/Dispatch/ReadSource.h"
#include "Platform/Sockets/PeerIdentity.h"

#include <QHashFunctions>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The text of an error as the log shows it: its domain, code and description.
std::string posixErrorText(int code, const std::string& description)
{
    return "Error Domain=NSPOSIXErrorDomain Code=" + std::to_string(code) + " \"" + description + "\"";
}

// Keeps an error line from reporting code 0 as a failure: zero or a negative code becomes EIO.
int validErrno(int code) { return code > 0 ? code : EIO; }

std::string operationErrorText(const char* operation, const std::string& path, int code)
{
    return posixErrorText(code, std::string(operation) + " failed for " + path + ": " + std::strerror(code));
}

std::string plainErrorText(int code) { return posixErrorText(code, std::strerror(code)); }

bool outOfDescriptors(int code) { return code == EMFILE || code == ENFILE || code == ENOBUFS || code == ENOMEM; }

} // namespace

std::size_t QUuidHash::operator()(const QUuid& id) const noexcept { return qHash(id); }

const std::string& HalvanaJSONPluginBroker::socketPath()
{
    static const std::string path = "/tmp/hvts-json-" + std::to_string(getuid()) + ".sock";
    return path;
}

std::optional<std::string> HalvanaJSONPluginBroker::privateSocketPath()
{
    // The runtime folder is this user's alone (0700, owned by them); without
    // one, a fresh folder of our own in /tmp serves the same purpose.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        struct stat info {};
        // lstat does not follow a symbolic link, so a link in place of the folder is turned down.
        // The mask rejects any access for group or others: 0755 & 0077 leaves 0055, while 0700
        // leaves 0.
        if (::lstat(runtime, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() && (info.st_mode & 0077) == 0)
            return std::string(runtime) + "/hvts-json.sock";
    }
    std::string folder = "/tmp/hvts-json-" + std::to_string(getuid()) + "-XXXXXX";
    // mkdtemp replaces the X's in place and creates the folder with mode 0700, so each call that
    // gets here yields a new path.
    if (!::mkdtemp(folder.data()))
        return std::nullopt;
    return folder + "/json.sock";
}

HalvanaJSONPluginBroker::HalvanaJSONPluginBroker(HalvanaJSONPluginInbox& inbox, HalvanaJSONPluginLaunchedPluginRegistry& registry,
                                                 const HalvanaJSONPluginSettingsStore& settings, Platform::Scheduler& mainThread,
                                                 std::string socketPath, FallbackPath fallbackPath)
    : m_inbox(inbox), m_registry(registry), m_settings(settings), m_mainThread(mainThread), m_repeatedLines(mainThread),
      m_configurations(std::make_unique<HalvanaJSONPluginConfigurationCache>(settings)), m_queue("com.norvelle.HalvanaTessaro.JSONPluginBroker"),
      m_preferredPath(std::move(socketPath)), m_fallbackPath(std::move(fallbackPath)), m_listeningPath(m_preferredPath)
{
}

// Tears everything down on the queue and waits for it, so no socket event runs halfway through.
// Clearing m_alive first turns queue work that is still to come into a no-op.
HalvanaJSONPluginBroker::~HalvanaJSONPluginBroker()
{
    m_queue.sync([this] {
        *m_alive = false;
        m_acceptResume.cancel();
        // abandon does not call back into connectionDidClose or connectionFinishedLingering, so
        // neither container changes while it is walked.
        for (auto& [id, connection] : m_connections)
            connection->abandon();
        for (const auto& connection : m_lingering)
            connection->abandon();
        m_connections.clear();
        m_lingering.clear();
        if (m_source) {
            m_source->cancel();
            m_source.reset();
        }
        m_listenFD.reset();
    });
}

std::string HalvanaJSONPluginBroker::path() const
{
    // The queue writes this path when listening succeeds, while callers may read it from any
    // thread.
    std::lock_guard lock(m_pathLock);
    return m_listeningPath;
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

// Makes the path free for bind: true when nothing is there or this user's own socket was there.
// heldByAnotherUser is set only when the owner differs, so a regular file of this user's is an
// error that does not lead to the fallback path.
bool HalvanaJSONPluginBroker::removeStaleSocket(const std::string& path, std::string& error, bool& heldByAnotherUser)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT)
            return true;
        error = plainErrorText(validErrno(errno));
        return false;
    }
    if (info.st_uid == getuid() && S_ISSOCK(info.st_mode)) {
        ::unlink(path.c_str());
        return true;
    }
    heldByAnotherUser = info.st_uid != getuid();
    error = plainErrorText(EACCES);
    return false;
}

void HalvanaJSONPluginBroker::startListening()
{
    // A second start finds the descriptor open and changes nothing.
    if (m_listenFD)
        return;
    bool heldByAnotherUser = false;
    if (listenAt(m_preferredPath, heldByAnotherUser))
        return;
    // Someone else took the shared path: a private one serves the plug-ins
    // this application launches (they are told where in their environment).
    if (!heldByAnotherUser || !m_fallbackPath)
        return;
    if (auto fallback = m_fallbackPath()) {
        bool ignored = false;
        listenAt(*fallback, ignored);
    }
}

// Takes one path through socket, bind and listen, and starts accepting only when all of them
// worked. A failure closes the descriptor, logs the reason and leaves m_listeningPath as it was,
// so the fallback can be tried with a clean state.
bool HalvanaJSONPluginBroker::listenAt(const std::string& path, bool& heldByAnotherUser)
{
    std::string error;
    bool removeFile = true;
    auto fail = [&] {
        m_listenFD.reset();
        if (removeFile)
            ::unlink(path.c_str());
        HalvanaJSONPluginLog::log("[HalvanaJSONPlugin] failed to start broker at " + path + ": " + error);
        return false;
    };

    if (!removeStaleSocket(path, error, heldByAnotherUser)) {
        removeFile = false; // never remove what is not this user's own socket
        return fail();
    }
    m_listenFD.reset(::socket(AF_UNIX, SOCK_STREAM, 0));
    if (!m_listenFD) {
        error = operationErrorText("socket", path, validErrno(errno));
        return fail();
    }
    const int fd = m_listenFD.get();
    if (int code = Platform::Sockets::setCloseOnExecAndNonBlocking(fd)) {
        error = plainErrorText(validErrno(code));
        return fail();
    }
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // 103 characters and the terminator make 104 bytes, which fit in sun_path (108 bytes on
    // Linux). The check has to come before the copy below.
    if (path.size() > 103) {
        error = plainErrorText(ENAMETOOLONG);
        return fail();
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    address.sun_path[path.size()] = '\0';
    // The two bytes of the address family plus the path, without its terminator: the 24 characters
    // of "/tmp/hvts-json-1000.sock" give 26.
    const auto length = static_cast<socklen_t>(path.size() + 2);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        error = operationErrorText("bind", path, validErrno(errno));
        return fail();
    }
    ::chmod(path.c_str(), 0600);
    // Nobody can connect before this call, which is why the file's mode is set ahead of it.
    if (::listen(fd, 16) != 0) {
        error = operationErrorText("listen", path, validErrno(errno));
        return fail();
    }
    {
        std::lock_guard lock(m_pathLock);
        m_listeningPath = path;
    }
    startAccepting();
    HalvanaJSONPluginLog::log("[HalvanaJSONPlugin] listening at " + path);
    return true;
}

void HalvanaJSONPluginBroker::startAccepting()
{
    std::weak_ptr<bool> alive = m_alive;
    // The watcher's handler runs on the queue and goes through m_alive, since the watcher can
    // outlast the broker by a turn.
    m_source = std::make_shared<Platform::ReadSource>(m_listenFD.get(), [this, alive] {
        auto a = alive.lock();
        if (a && *a)
            acceptPendingClients();
    });
}

// Out of descriptors, accept fails at once for as long as the peer waits:
// stop watching the socket for a moment instead of spinning.
void HalvanaJSONPluginBroker::backOffAccepting()
{
    // Released on a later turn: this runs inside the source's own event.
    if (auto source = std::move(m_source)) {
        source->cancel();
        // The empty task only holds the last reference until the current event has returned.
        m_queue.async([source] {});
    }
    std::weak_ptr<bool> alive = m_alive;
    // Waiting clients stay in the kernel's backlog meanwhile. The handler checks m_source so that
    // the socket never gets a second watcher.
    m_acceptResume = m_queue.asyncAfter(acceptBackoff, [this, alive] {
        auto a = alive.lock();
        if (a && *a && m_listenFD && !m_source)
            startAccepting();
    });
}

// Accepts until the non-blocking socket has no one left waiting. Checks run from cheap to costly:
// descriptor flags, peer identity, then the client's share of connections. A peer that fails one
// is dropped and the loop moves on to the next.
void HalvanaJSONPluginBroker::acceptPendingClients()
{
    const auto now = m_mainThread.now();
    m_allowances.prune(now);
    for (;;) {
        // Owned from the start, so each `continue` below also closes the descriptor.
        Platform::UniqueFd fd(::accept(m_listenFD.get(), nullptr, nullptr));
        if (!fd) {
            const int code = errno;
            if (code == EAGAIN || code == EWOULDBLOCK || code == EINTR)
                return;
            logRepeatable("[HalvanaJSONPlugin] accept failed errno=" + std::to_string(code));
            if (outOfDescriptors(code))
                backOffAccepting();
            return;
        }
        if (int code = Platform::Sockets::setCloseOnExecAndNonBlocking(fd.get())) {
            logRepeatable("[HalvanaJSONPlugin] failed to accept client: " + plainErrorText(validErrno(code)));
            continue;
        }
        auto context = verifyPeer(fd.get());
        if (!context)
            continue;
        // Every connection holds a descriptor and a share of the queue: a
        // plug-in that opens more than it needs is refused the rest.
        const std::string stableID = context->identity.stableID();
        // The count does not include this connection yet: with 7 held the eighth gets in, with 8
        // held the ninth is refused.
        if (m_allowances.connections(stableID) >= maxConnectionsPerClient) {
            logRepeatable("[HalvanaJSONPlugin] refused a connection of client=" + context->identity.displayName() + ": it holds "
                          + std::to_string(maxConnectionsPerClient) + " already");
            continue;
        }
        // Connections with the same stable ID share one allowance, and with it their rate and
        // unsent bytes. Each enter is matched by the leave in forget.
        auto allowance = m_allowances.enter(stableID, now);
        auto connection = std::make_shared<HalvanaJSONPluginBrokerConnection>(
            std::move(fd), *context, std::move(allowance), static_cast<HalvanaJSONPluginBrokerConnection::Owner&>(*this));
        m_connections.emplace(context->id, connection);
        connection->startReading();
        // Reading happens in later events of this queue, so this is posted ahead of the
        // connection's first command. It captures the inbox and not the broker, so the inbox has
        // to outlive the posted work.
        m_mainThread.post([inbox = &m_inbox, client = *context] { inbox->clientDidConnect(client); });
        // Throttled like a stranger's: a trusted plug-in in a reconnect loop
        // must not write a line per connect.
        logRepeatable("[HalvanaJSONPlugin] connected client=" + context->identity.displayName() + " trusted="
            + (m_configurations->trusts(context->identity) ? "true" : "false"));
    }
}

std::optional<HalvanaJSONPluginClientContext> HalvanaJSONPluginBroker::verifyPeer(int fd)
{
    auto credentials = Platform::Sockets::peerCredentials(fd);
    if (!credentials || credentials->uid != getuid()) {
        logRepeatable("[HalvanaJSONPlugin] rejected client with non-matching uid");
        return std::nullopt;
    }
    if (credentials->pid <= 0) {
        logRepeatable("[HalvanaJSONPlugin] rejected client without peer pid");
        return std::nullopt;
    }
    // The registry decides who is admitted, by process ID; the signing details only describe the
    // peer.
    const auto launched = m_registry.identity(credentials->pid);
    const auto signing = Platform::Sockets::codeSigningInfo(credentials->pid);

    HalvanaJSONPluginClientIdentity identity;
    identity.signingIdentifier = signing.signingIdentifier;
    identity.teamIdentifier = signing.teamIdentifier;
    // What was recorded at launch wins over what the running process shows.
    identity.executablePath = launched ? std::optional<std::string>(launched->executablePath) : signing.executablePath;
    if (launched)
        identity.packagePath = launched->packagePath;
    identity.processIdentifier = credentials->pid;
    identity.isCodeSignatureTrusted = launched.has_value();
    if (launched) {
        identity.installedPluginIdentifier = launched->identifier;
        identity.installedPluginDisplayName = launched->displayName;
    }
    // Only a process this application launched can ever pass the manager's
    // gate: refuse the rest here, with the gate's words, so that a flood of
    // strangers never reaches the main thread.
    if (!launched) {
        logRepeatable("[HalvanaJSONPlugin] connected client=" + identity.displayName() + " trusted=false");
        if (auto reason = halvanaJSONPluginClientRejectionReason(identity, {}))
            logRepeatable("[HalvanaJSONPlugin] Tessaro rejected client: " + *reason);
        return std::nullopt;
    }
    // The UUID names this one connection, while the stable ID is shared by all connections of the
    // same plug-in.
    return HalvanaJSONPluginClientContext{QUuid::createUuid(), std::move(identity)};
}

double HalvanaJSONPluginBroker::updatesPerSecond(const std::string& stableID)
{
    // Parsed again after any write to the defaults: a change in the settings applies at once.
    return m_configurations->configuration(stableID).updatesPerSecond;
}

// Hands one decoded command to the inbox, with an early answer where possible. The result is about
// the next command, not this one: false means the command was taken but the connection should
// pause reading.
bool HalvanaJSONPluginBroker::deliver(HalvanaJSONPluginCommand command, HalvanaJSONPluginBrokerConnection& from)
{
    // Shared with the posted work, which may finish after the connection is gone.
    auto inFlight = from.inFlight();
    // Answered here, without waiting for the main thread, only when nothing
    // earlier of this connection still waits for it: the answer reads what
    // those commands changed, and it goes out behind their replies (posted
    // before the main thread counted them done), so replies keep their order.
    std::optional<HalvanaJSONPluginResponse> early;
    if (inFlight->count.load() == 0)
        early = m_inbox.answerEarly(command, from.client());
    const bool answered = early.has_value();
    if (answered) {
        const bool changes = early->ok;
        // Written at once unless messages posted earlier still wait on this queue.
        if (m_queuedMessages->load() == 0)
            from.sendMessage(*early);
        else
            post(std::move(*early), from.client().id);
        // A refusal changes nothing: the main thread has nothing to do.
        if (!changes)
            return true;
    }
    const int mine = ++inFlight->count;
    const int all = ++*m_commandsInFlight;
    std::weak_ptr<bool> alive = m_alive;
    std::weak_ptr<HalvanaJSONPluginBrokerConnection> weak = from.weak_from_this();
    m_mainThread.post([this, alive, weak, inFlight, total = m_commandsInFlight, inbox = &m_inbox,
                       command = std::move(command), client = from.client(), answered] {
        // The reply has gone out already in this case, so the main thread only carries out the
        // change.
        if (answered)
            inbox->applyAnswered(command, client);
        else
            inbox->handleCommand(command, client);
        --*total;
        // With 16 waiting, the twelfth one handled brings the count to 4 and reading resumes.
        // pauseReading checks the same count after setting the flag, and the exchange lets only
        // one side clear it, so a wake-up is neither lost nor doubled.
        if (--inFlight->count <= resumeReadingAt && inFlight->readingPaused.exchange(false)) {
            auto a = alive.lock();
            // resumeReading touches the socket and the frame reader, so it has to run on the
            // queue.
            if (a && *a)
                m_queue.async([alive, weak] {
                    auto stillAlive = alive.lock();
                    auto connection = weak.lock();
                    if (stillAlive && *stillAlive && connection)
                        connection->resumeReading();
                });
        }
    });
    // The sixteenth waiting command of a connection, or the 512th of all, asks for a pause. A
    // connection paused by the total still has its own command waiting, and handling that wakes it
    // again.
    return mine < maxCommandsInFlightPerConnection && all < maxCommandsInFlight;
}

// Gives back the connection's place in its client's allowance. Callers first take the connection
// out of m_connections and call this only if it was there, so a place is returned once.
void HalvanaJSONPluginBroker::forget(const std::shared_ptr<HalvanaJSONPluginBrokerConnection>& connection)
{
    m_allowances.leave(connection->client().identity.stableID());
    // Keep the record alive past this turn: erasing may drop the last reference.
    m_queue.async([connection] {});
}

void HalvanaJSONPluginBroker::connectionDidClose(HalvanaJSONPluginBrokerConnection& connection)
{
    // The map may hold the last other reference, and the caller is still inside one of the
    // connection's methods.
    auto keep = connection.shared_from_this();
    const HalvanaJSONPluginClientContext client = connection.client();
    if (m_connections.erase(client.id))
        forget(keep);
    m_mainThread.post([inbox = &m_inbox, client] { inbox->clientDidDisconnect(client); });
}

// A lingering connection is out of m_connections and no longer counts towards its client's limit.
// Its write notifier holds only a weak pointer, so this set is what keeps it alive until its
// frames are out.
void HalvanaJSONPluginBroker::connectionLingers(std::shared_ptr<HalvanaJSONPluginBrokerConnection> connection)
{
    m_lingering.insert(std::move(connection));
}

void HalvanaJSONPluginBroker::connectionFinishedLingering(const std::shared_ptr<HalvanaJSONPluginBrokerConnection>& connection)
{
    // This is reached from the write notifier's own event, so the release waits for a later turn.
    if (m_lingering.erase(connection))
        m_queue.async([connection] {});
}

void HalvanaJSONPluginBroker::disconnect(const QUuid& clientID)
{
    std::weak_ptr<bool> alive = m_alive;
    m_queue.async([this, alive, clientID] {
        auto a = alive.lock();
        if (!a || !*a)
            return;
        // An unknown ID is normal here: the peer may have closed the connection before this turn
        // came.
        auto it = m_connections.find(clientID);
        if (it == m_connections.end())
            return;
        auto connection = it->second;
        m_connections.erase(it);
        forget(connection);
        // Messages posted before the disconnect were handled in earlier turns, and frames the
        // socket had not yet taken still go out while the connection lingers.
        connection->close(false);
    });
}

void HalvanaJSONPluginBroker::send(const HalvanaJSONPluginOutboundMessage& message, const QUuid& clientID)
{
    auto it = m_connections.find(clientID);
    if (it == m_connections.end())
        return;
    // A client that leaves too much unread is closed inside sendMessage, which erases the map
    // entry; this copy keeps the connection alive until the call returns.
    auto connection = it->second;
    connection->sendMessage(message);
}

void HalvanaJSONPluginBroker::post(HalvanaJSONPluginOutboundMessage message, const QUuid& clientID)
{
    std::weak_ptr<bool> alive = m_alive;
    // Counted before the task is queued, so deliver cannot miss a message that is on its way.
    ++*m_queuedMessages;
    m_queue.async([this, alive, queued = m_queuedMessages, message = std::move(message), clientID] {
        auto a = alive.lock();
        if (a && *a)
            send(message, clientID);
        // Counted down after the write, and also when the message was dropped. The captured
        // pointer keeps the counter valid without the broker.
        --*queued;
    });
}

bool HalvanaJSONPluginBroker::isListening()
{
    bool listening = false;
    // Waits for the queue, so a start posted earlier has already been carried out when this reads
    // the descriptor.
    m_queue.sync([&] { listening = m_listenFD.isValid(); });
    return listening;
}

std::size_t HalvanaJSONPluginBroker::connectionCount()
{
    std::size_t count = 0;
    // Connections that only linger to send their last frames are not included.
    m_queue.sync([&] { count = m_connections.size(); });
    return count;
}
