#pragma once

#include "Platform/Dispatch/OwnedTask.h"
#include "Platform/MediaPlayers/MediaPlayerBus.h"
#include "Platform/SessionBus/SessionBus.h"

#include <QDBusConnection>
#include <QHash>
#include <QSet>
#include <QVariantMap>

#include <functional>
#include <memory>

class QDBusMessage;
class QDBusServiceWatcher;

namespace Platform {

// The MPRIS players of a session bus (the application's one connection).
// Owners are kept from NameOwnerChanged, so a signal's sender maps back to
// the well-known name it speaks for. What a player sends is held within
// MediaPlayerLimits.
//
// When the bus goes away (its daemon ended or was restarted), every player
// leaves at once, with one log line; the players of the bus found again are
// followed as at start.
class DBusMediaPlayerBus final : public MediaPlayerBus {
    Q_OBJECT
public:
    using Connector = SessionBus::Connector;

    // Follows the players of `bus`, which outlives it; its coalesced lines are
    // written out on `scheduler` (the main thread's), which outlives it too.
    DBusMediaPlayerBus(SessionBus& bus, Scheduler& scheduler, QObject* parent = nullptr);
    // On a bus connection of its own, looked for again with `reconnect` when
    // it goes away (without one, a lost connection stays lost).
    DBusMediaPlayerBus(QDBusConnection connection, Scheduler& scheduler, QObject* parent = nullptr,
                       Connector reconnect = {});
    ~DBusMediaPlayerBus() override;

    bool isConnected() const { return m_bus.isConnected(); }
    // Asked when a player leaves: what its answers took (a player may send
    // tens of megabytes) can go back to the system. The process's memory
    // release answers it, a moment later and never under a lake.
    void setGiveBack(std::function<void()> giveBack) { m_giveBack = std::move(giveBack); }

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
    const QDBusConnection& connection() const { return m_bus.connection(); }
    void ownerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);
    void learnIdentity(const QString& name);
    // Fire and forget: errors are logged once per call, never waited for.
    void callPlayer(const QString& busName, const QString& interface, const QString& method,
                    const QVariantList& arguments);
    QStringList namesOwnedBy(const QString& uniqueName) const;
    void logCoalesced(const QString& subject, const QString& line);
    void flushLines();

    std::unique_ptr<SessionBus> m_ownBus; // none: the application's
    SessionBus& m_bus;
    QDBusServiceWatcher* m_watcher = nullptr;
    QHash<QString, QString> m_owners;     // well-known name -> unique name
    QHash<QString, QString> m_identities; // well-known name -> Identity
    QSet<QString> m_raisable;             // names whose CanRaise is true
    CoalescedLines m_lines;
    OwnedTask m_flush;
    std::function<void()> m_giveBack;
};

} // namespace Platform
