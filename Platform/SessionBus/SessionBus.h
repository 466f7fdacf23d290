#pragma once

#include "Platform/Dispatch/OwnedTask.h"

#include <QDBusConnection>
#include <QObject>

#include <functional>
#include <memory>

namespace Platform {

class Scheduler;

// The one connection to the user's session bus that everything the
// application does on the bus goes through. When the bus goes away (its
// daemon ended or was restarted) `lost` comes at once and, given a way to
// connect, the bus is looked for again after 0.5 s, then after twice as long
// each time up to 30 s; `joined` comes with each new connection found. What
// listens on the bus subscribes on `connection()` at start (when connected)
// and again at each `joined`. Main thread.
class SessionBus final : public QObject {
    Q_OBJECT
public:
    // A new connection to the bus, or a disconnected one when there is none now.
    using Connector = std::function<QDBusConnection()>;
    static constexpr double firstRetrySeconds = 0.5;
    static constexpr double longestRetrySeconds = 30;

    // Retries run on `scheduler` (the main thread's), which outlives it.
    // Without `reconnect`, a lost connection stays lost.
    SessionBus(QDBusConnection connection, Scheduler& scheduler, Connector reconnect = {}, QObject* parent = nullptr);
    // The user's session bus, joined again whenever it comes back.
    static std::unique_ptr<SessionBus> followingUserBus(Scheduler& scheduler);
    // The session bus found again: a connection of its own to the address
    // the program was started with (DBUS_SESSION_BUS_ADDRESS, read again at
    // each call), else to the user's bus socket ($XDG_RUNTIME_DIR/bus) when
    // there is one. Never starts a bus.
    static QDBusConnection connectToSessionBus();
    ~SessionBus() override;

    // The current connection; a disconnected one while the bus is away.
    const QDBusConnection& connection() const { return m_connection; }
    bool isConnected() const { return m_connection.isConnected(); }

signals:
    // The connection ended: what came over it is no longer so.
    void lost();
    // A new connection is up: subscribe on it again.
    void joined();

private slots:
    void disconnected();

private:
    void watch();
    void retry();

    QDBusConnection m_connection;
    Connector m_reconnect;
    OwnedTask m_retry;
    double m_retryDelay = firstRetrySeconds;
};

} // namespace Platform
