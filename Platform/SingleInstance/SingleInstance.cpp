#include "Platform/SingleInstance/SingleInstance.h"

#include "Platform/Paths/Paths.h"

#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

namespace Platform {

namespace {
constexpr int kConnectTimeoutMs = 1000;
} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), m_path(socketPath.isEmpty() ? defaultSocketPath() : std::move(socketPath))
{
}

SingleInstance::~SingleInstance() = default;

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
    if (!m_lock->tryLock(5000))
        return Role::failed;

    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (socket.waitForConnected(kConnectTimeoutMs)) {
        for (const QString& message : messages) {
            QString line = message;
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
    QLocalServer::removeServer(m_path);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_path)) {
        delete m_server;
        m_server = nullptr;
        m_lock->unlock();
        return Role::failed;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    m_lock->unlock();
    return Role::primary;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket* peer = m_server->nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        auto messages = std::make_shared<QStringList>();
        auto overflowed = std::make_shared<bool>(false);
        auto drain = [peer, buffer, messages, overflowed] {
            if (*overflowed)
                return;
            buffer->append(peer->readAll());
            qsizetype end;
            while ((end = buffer->indexOf('\n')) >= 0) {
                const QString message = QString::fromUtf8(buffer->left(end));
                buffer->remove(0, end + 1);
                if (!message.isEmpty())
                    messages->append(message);
            }
            qsizetype total = buffer->size();
            for (const QString& m : *messages)
                total += m.size();
            if (total > maximumMessageBytes) {
                // Too much from one peer: drop all of it.
                *overflowed = true;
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
            peer->deleteLater();
        });
        drain();
    }
}

} // namespace Platform
