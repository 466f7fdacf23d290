/*
 * Runs a dbus-daemon as a child process and takes its address from the first line it prints. Both
 * constructors end up in start(): one exports the printed address to the environment, the other
 * goes through restart(), which pins the daemon to a given socket. The destructor ends the child,
 * politely first.
 */
#include "Platform/MediaPlayers/PrivateSessionBus.h"

#include <QFile>

#include <cstdlib>

namespace Platform {

bool PrivateSessionBus::start(const QStringList& listen)
{
    // With --nofork the daemon stays the very process QProcess watches, so state() and kill() act
    // on it.
    m_daemon.start(QStringLiteral("dbus-daemon"), QStringList{QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                              QStringLiteral("--nopidfile"), QStringLiteral("--print-address")}
                                                      + listen);
    if (!m_daemon.waitForStarted(5000))
        return false;
    while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(5000)) {
    }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    return !m_address.isEmpty();
}

PrivateSessionBus::PrivateSessionBus()
{
    if (start({}))
        ::setenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8().constData(), 1);
}

PrivateSessionBus::PrivateSessionBus(const QString& socketPath) : m_socketPath(socketPath)
{
    restart();
}

PrivateSessionBus::~PrivateSessionBus()
{
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(2000))
            m_daemon.kill();
        m_daemon.waitForFinished(2000);
    }
}

void PrivateSessionBus::kill()
{
    if (m_daemon.state() == QProcess::NotRunning)
        return;
    m_daemon.kill();
    // QProcess will not start again while the old process counts as running, so restart() relies
    // on this wait.
    m_daemon.waitForFinished(2000);
}

bool PrivateSessionBus::restart()
{
    // A bus made without a socket path cannot come back at the same address; its daemon is left
    // running.
    if (m_socketPath.isEmpty())
        return false;
    kill();
    QFile::remove(m_socketPath); // what the killed daemon left
    const QString address = QStringLiteral("unix:path=") + m_socketPath;
    if (!start({QStringLiteral("--address=") + address}))
        return false;
    // Without the daemon's guid, which changes with each start: the address
    // a program that saw the old bus finds the new one at.
    m_address = address;
    return true;
}

} // namespace Platform
