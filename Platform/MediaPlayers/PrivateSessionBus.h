#pragma once

#include <QProcess>
#include <QString>

namespace Platform {

// A session bus of a test's own: tests that run side by side never see each
// other's players. Start it before anything touches the session bus.
class PrivateSessionBus {
public:
    // Becomes the process's session bus (DBUS_SESSION_BUS_ADDRESS).
    PrivateSessionBus();
    // A bus at a socket of its own (in a short private folder: a socket path
    // holds at most 108 bytes), which can be ended and started again at the
    // same address; the process's session bus stays what it was.
    explicit PrivateSessionBus(const QString& socketPath);
    ~PrivateSessionBus();
    bool isRunning() const { return !m_address.isEmpty() && m_daemon.state() == QProcess::Running; }
    const QString& address() const { return m_address; }
    // Ends the daemon at once (SIGKILL), as a crash does.
    void kill();
    // A new daemon at the same socket; false when it does not come up.
    bool restart();

private:
    bool start(const QStringList& listen);
    QProcess m_daemon;
    QString m_address;
    QString m_socketPath;
};

} // namespace Platform
