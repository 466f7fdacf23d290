/*
 * Decides by a local socket whether this process is the first, and carries text lines from later
 * starts to it. start tries the socket under a file lock: if it answers, the messages are sent; if
 * not, listen takes the path over. From then on the notifier calls acceptConnections, adopt
 * collects each peer's lines, and messagesReceived comes when that peer disconnects. This later
 * work runs from the event loop.
 */
#include "Platform/SingleInstance/SingleInstance.h"

#include "Platform/Paths/Paths.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

namespace Platform {

namespace {
constexpr int kConnectTimeoutMs = 1000;

bool outOfDescriptors(int code) { return code == EMFILE || code == ENFILE || code == ENOBUFS || code == ENOMEM; }
} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), m_path(socketPath.isEmpty() ? defaultSocketPath() : std::move(socketPath))
{
}

SingleInstance::~SingleInstance()
{
    m_notifier.reset();
    for (QLocalSocket* peer : m_peers)
        delete peer;
}

QString SingleInstance::defaultSocketPath()
{
    const auto dir = Paths::userTemporaryDirectory();
    if (!dir)
        return {};
    return QString::fromStdString((*dir / "halvana-tessaro.instance").string());
}

SingleInstance::Role SingleInstance::start(const QStringList& messages)
{
    if (m_path.isEmpty())
        return Role::failed;
    // The lock keeps two starts at the same moment from both deciding they
    // are first and removing each other's socket.
    m_lock = std::make_unique<QLockFile>(m_path + QStringLiteral(".lock"));
    m_lock->setStaleLockTime(0);
    // A start that hands over holds the lock through at most three waits of 1000 ms each, which
    // fits into these 5000 ms.
    if (!m_lock->tryLock(5000))
        return Role::failed;

    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (socket.waitForConnected(kConnectTimeoutMs)) {
        for (const QString& message : messages) {
            QString line = message;
            // A newline ends a message on the wire, so one inside would split it in two.
            line.remove(QLatin1Char('\n'));
            socket.write(line.toUtf8() + '\n');
        }
        socket.flush();
        socket.waitForBytesWritten(kConnectTimeoutMs);
        socket.disconnectFromServer();
        if (socket.state() != QLocalSocket::UnconnectedState)
            socket.waitForDisconnected(kConnectTimeoutMs);
        m_lock->unlock();
        return Role::secondary;
    }

    // Nobody answers: whatever lies at the path is left over from a crash.
    const bool listening = listen();
    m_lock->unlock();
    return listening ? Role::primary : Role::failed;
}

bool SingleInstance::listen()
{
    // The notifier goes before the descriptor it watches is closed, and the old file goes before
    // bind, which fails on an existing path.
    m_notifier.reset();
    m_listener.reset();
    QLocalServer::removeServer(m_path);
    const QByteArray path = QFile::encodeName(m_path);
    sockaddr_un address {};
    // The >= keeps room for the closing zero byte, which the zeroed address supplies.
    if (path.size() >= static_cast<qsizetype>(sizeof address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd || ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return false;
    ::chmod(path.constData(), 0600);
    // Connections are refused until this call, which is why chmod comes before it.
    if (::listen(fd.get(), 64) != 0)
        return false;
    m_listener = std::move(fd);
    m_notifier = std::make_unique<QSocketNotifier>(m_listener.get(), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &SingleInstance::acceptConnections);
    return true;
}

void SingleInstance::acceptConnections()
{
    for (;;) {
        UniqueFd fd(::accept4(m_listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (fd) {
            adopt(std::move(fd));
            continue;
        }
        const int code = errno;
        // Nothing more waits, or just this accept failed; the notifier fires again if a peer is
        // still queued.
        if (code == EAGAIN || code == EWOULDBLOCK || code == EINTR || code == ECONNABORTED)
            return;
        // Out of descriptors: wait a moment instead of spinning on the
        // waiting peer; any other failure: the socket itself is gone.
        retryLater(!outOfDescriptors(code));
        return;
    }
}

// The notifier is off meanwhile, because a waiting peer keeps the socket readable and would fire
// it without end. The work runs from a timer, so listen does not delete the notifier inside its
// own signal.
void SingleInstance::retryLater(bool listenAgain)
{
    if (m_notifier)
        m_notifier->setEnabled(false);
    QTimer::singleShot(retryDelay, this, [this, listenAgain] {
        if (listenAgain || !m_listener) {
            if (!listen())
                retryLater(true);
            return;
        }
        m_notifier->setEnabled(true);
        acceptConnections();
    });
}

void SingleInstance::adopt(UniqueFd fd)
{
    if (static_cast<int>(m_peers.size()) >= maximumPeers)
        forget(m_peers.front());
    auto* peer = new QLocalSocket(this);
    if (!peer->setSocketDescriptor(fd.release())) {
        delete peer;
        return;
    }
    m_peers.push_back(peer);
    auto buffer = std::make_shared<QByteArray>();
    auto messages = std::make_shared<QStringList>();
    auto overflowed = std::make_shared<bool>(false);
    auto drain = [peer, buffer, messages, overflowed] {
        if (*overflowed)
            return;
        if (peer->isOpen())
            buffer->append(peer->readAll());
        qsizetype end;
        // Only lines ended by a newline count; a rest without one is never delivered.
        while ((end = buffer->indexOf('\n')) >= 0) {
            const QString message = QString::fromUtf8(buffer->left(end));
            buffer->remove(0, end + 1);
            if (!message.isEmpty())
                messages->append(message);
        }
        // The limit covers what one peer sent in all: the unfinished rest in bytes plus the
        // finished messages in UTF-16 units. 40000 and 30000 make 70000, over 65536.
        qsizetype total = buffer->size();
        for (const QString& m : *messages)
            total += m.size();
        if (total > maximumMessageBytes) {
            // Too much from one peer: drop all of it.
            *overflowed = true;
            // The flag is set before abort, which can run the disconnected handler at once; that
            // handler must then emit nothing.
            buffer->clear();
            messages->clear();
            peer->abort();
        }
    };
    connect(peer, &QLocalSocket::readyRead, this, drain);
    connect(peer, &QLocalSocket::disconnected, this, [this, peer, messages, overflowed, drain] {
        drain();
        if (!*overflowed && !messages->isEmpty())
            emit messagesReceived(*messages);
        forget(peer);
    });
    // A peer that runs out of time loses even its complete messages. With peer as context, the
    // timer ends with it.
    QTimer::singleShot(peerTimeout, peer, [this, peer] {
        forget(peer);
    });
    drain();
}

// A second call for the same peer finds nothing and returns. The handlers are cut before abort so
// that its signal does not lead back here, and deletion is deferred because the call may come from
// the peer's own signal.
void SingleInstance::forget(QLocalSocket* peer)
{
    auto it = std::find(m_peers.begin(), m_peers.end(), peer);
    if (it == m_peers.end())
        return;
    m_peers.erase(it);
    peer->disconnect(this);
    peer->abort();
    peer->deleteLater();
}

} // namespace Platform
