#pragma once

#include "Platform/Dispatch/OwnedTask.h"
#include "Platform/MediaPlayers/MediaPlayerBus.h"

#include <QDBusConnection>
#include <QHash>
#include <QSet>
#include <QVariantMap>

#include <functional>
#include <memory>

class QDBusMessage;
class QDBusServiceWatcher;

namespace Platform {

// The MPRIS players of a D-Bus connection (the session bus in the
// application). Owners are kept from NameOwnerChanged, so a signal's sender
// maps back to the well-known name it speaks for. What a player sends is
// held within MediaPlayerLimits.
//
// When the bus goes away (its daemon ended or was restarted), every player
// leaves at once, with one log line, and, given a way to connect, the bus is
// looked for again after 0.5 s, then after twice as long each time up to
// 30 s; the players of the bus found are followed as at start.
class DBusMediaPlayerBus final : public MediaPlayerBus {
    Q_OBJECT
public:
    // A new connection to the bus, or a disconnected one when there is none now.
    using Connector = std::function<QDBusConnection()>;
    static constexpr double firstRetrySeconds = 0.5;
    static constexpr double longestRetrySeconds = 30;

    // Its coalesced lines are written out and its retries run on `scheduler`
    // (the main thread's), which outlives it. Without `reconnect`, a lost
    // connection stays lost.
    DBusMediaPlayerBus(QDBusConnection connection, Scheduler& scheduler, QObject* parent = nullptr,
                       Connector reconnect = {});
    // Follows the user's session bus, joining it again when it comes back.
    static std::unique_ptr<DBusMediaPlayerBus> followingSessionBus(Scheduler& scheduler);
    // The session bus found again: a connection of its own to the address
    // the program was started with (DBUS_SESSION_BUS_ADDRESS, read again at
    // each call), else to the user's bus socket ($XDG_RUNTIME_DIR/bus) when
    // there is one. Never starts a bus.
    static QDBusConnection connectToSessionBus();
    ~DBusMediaPlayerBus() override;

    bool isConnected() const { return m_connection.isConnected(); }

    QStringList playerNames() const override;
    QString identity(const QString& busName) const override;
    void read(const QString& busName, ReadingHandler done) override;
    void send(const QString& busName, MediaPlayerCommand command) override;
    void setShuffle(const QString& busName, bool enabled) override;
    void setLoopStatus(const QString& busName, const QString& status) override;
    void setPosition(const QString& busName, const QString& trackId, std::int64_t microseconds) override;
    void seekBy(const QString& busName, std::int64_t offsetMicroseconds) override;
    void raise(const QString& busName) override;

    // The Player properties of a GetAll answer as a reading.
    static MediaPlayerReading readingFromProperties(const QString& busName, const QVariantMap& properties);

private slots:
    void propertiesChanged(const QDBusMessage& message);
    void seeked(const QDBusMessage& message);
    void disconnected();

private:
    // Watches the connection's players and finds the ones running already.
    void follow();
    void retry();
    void ownerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);
    void learnIdentity(const QString& name);
    // Fire and forget: errors are logged once per call, never waited for.
    void callPlayer(const QString& busName, const QString& interface, const QString& method,
                    const QVariantList& arguments);
    QStringList namesOwnedBy(const QString& uniqueName) const;
    void logCoalesced(const QString& subject, const QString& line);
    void flushLines();

    QDBusConnection m_connection;
    QDBusServiceWatcher* m_watcher = nullptr;
    QHash<QString, QString> m_owners;     // well-known name -> unique name
    QHash<QString, QString> m_identities; // well-known name -> Identity
    QSet<QString> m_raisable;             // names whose CanRaise is true
    CoalescedLines m_lines;
    OwnedTask m_flush;
    OwnedTask m_trim;
    Connector m_reconnect;
    OwnedTask m_retry;
    double m_retryDelay = firstRetrySeconds;
};

} // namespace Platform
