#pragma once

#include "Platform/Dispatch/OwnedTask.h"
#include "Platform/MediaPlayers/MediaPlayerBus.h"

#include <QDBusConnection>
#include <QHash>
#include <QSet>
#include <QVariantMap>

class QDBusMessage;
class QDBusServiceWatcher;

namespace Platform {

// The MPRIS players of a D-Bus connection (the session bus in the
// application). Owners are kept from NameOwnerChanged, so a signal's sender
// maps back to the well-known name it speaks for. What a player sends is
// held within MediaPlayerLimits.
class DBusMediaPlayerBus final : public MediaPlayerBus {
    Q_OBJECT
public:
    // Its coalesced lines are written out on `scheduler` (the main thread's), which outlives it.
    DBusMediaPlayerBus(QDBusConnection connection, Scheduler& scheduler, QObject* parent = nullptr);
    ~DBusMediaPlayerBus() override;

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

private:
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
};

} // namespace Platform
