#pragma once

#include <QProcess>
#include <QString>

namespace Platform {

// A session bus of a test's own: tests that run side by side never see each
// other's players. Start it before anything touches the session bus.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    bool isRunning() const { return !m_address.isEmpty(); }
    const QString& address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};

} // namespace Platform
