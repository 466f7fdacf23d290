#include "Platform/SessionBus/SessionBus.h"

#include <QFileInfo>

#include <algorithm>

namespace Platform {

SessionBus::SessionBus(QDBusConnection connection, Scheduler& scheduler, Connector reconnect, QObject* parent)
    : QObject(parent), m_connection(std::move(connection)), m_reconnect(std::move(reconnect)), m_retry(scheduler)
{
    if (m_connection.isConnected())
        watch();
    else if (m_reconnect)
        m_retry.start(seconds(m_retryDelay), [this] { retry(); });
}

SessionBus::~SessionBus() = default;

std::unique_ptr<SessionBus> SessionBus::followingUserBus(Scheduler& scheduler)
{
    return std::make_unique<SessionBus>(connectToSessionBus(), scheduler, &connectToSessionBus);
}

QDBusConnection SessionBus::connectToSessionBus()
{
    // Each connection gets a name of its own: a dead one keeps its name
    // until it is let go, and a name is joined only once.
    static int serial = 0;
    static QString previous;
    if (!previous.isEmpty())
        QDBusConnection::disconnectFromBus(previous);
    previous = QStringLiteral("halvana-session-bus-") + QString::number(++serial);
    QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty()) {
        // The user's bus of systemd; libdbus' own fallback would start a bus.
        const QString socket = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/bus");
        if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && QFileInfo(socket).exists())
            address = QStringLiteral("unix:path=") + socket;
    }
    if (address.isEmpty())
        return QDBusConnection(previous); // not connected
    return QDBusConnection::connectToBus(address, previous);
}

void SessionBus::watch()
{
    // The end of the connection: the daemon went away, or was restarted.
    m_connection.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"), QStringLiteral("org.freedesktop.DBus.Local"),
                         QStringLiteral("Disconnected"), this, SLOT(disconnected()));
}

void SessionBus::disconnected()
{
    emit lost();
    if (m_reconnect) {
        m_retryDelay = firstRetrySeconds;
        m_retry.start(seconds(m_retryDelay), [this] { retry(); });
    }
}

void SessionBus::retry()
{
    QDBusConnection connection = m_reconnect();
    if (!connection.isConnected()) {
        m_retryDelay = std::min(m_retryDelay * 2, longestRetrySeconds);
        m_retry.start(seconds(m_retryDelay), [this] { retry(); });
        return;
    }
    m_connection = std::move(connection);
    m_retryDelay = firstRetrySeconds;
    watch();
    emit joined();
}

} // namespace Platform
