#pragma once

#include "Platform/MediaPlayers/MediaPlayerBus.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QStringList>

#include <functional>

namespace Platform {

// A media player of our own for tests: it owns an MPRIS name on a bus
// connection of its own (the test's session bus), answers the Player and
// root interfaces from the fields below, records every call, and can answer
// late or never.
class FakeMprisPlayer final : public QDBusVirtualObject {
public:
    explicit FakeMprisPlayer(const QString& busName, QObject* parent = nullptr);
    // On the bus at `busAddress` instead.
    FakeMprisPlayer(const QString& busName, const QString& busAddress);
    ~FakeMprisPlayer() override;

    bool isRegistered() const { return m_registered; }
    const QString& busName() const { return m_busName; }
    // Gives up the name and leaves the bus, as a player that quits.
    void quit();

    QString identity = QStringLiteral("Fake Player");
    QString status = QStringLiteral("Paused");
    QString title = QStringLiteral("Song");
    QStringList artists = {QStringLiteral("Artist")};
    QString album = QStringLiteral("Album");
    qlonglong lengthMicroseconds = 180'000'000;
    qlonglong positionMicroseconds = 0;
    bool shuffle = false;
    QString loopStatus = QStringLiteral("None");
    QString artUrl;
    QString trackId = QStringLiteral("/org/fake/track/1");

    // false: PlayPause is recorded but changes nothing, as a player that ignores it.
    bool followsPlayPause = true;
    // false: calls are received and recorded but never answered.
    bool answers = true;
    // Answers are built when a call arrives and sent this much later.
    int replyDelayMs = 0;
    // Every call, as "GetAll", "PlayPause", "Set Shuffle true", "SetPosition /t 12000000", "Seek -500".
    QStringList calls;
    int callCount(const QString& prefix) const;

    // Announces that properties changed, as a player does.
    void announce(const QStringList& properties = {QStringLiteral("Metadata"), QStringLiteral("PlaybackStatus")});
    void announceSeeked();

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    void registerOnBus();
    QVariantMap playerProperties() const;
    QVariantMap metadata() const;
    void answer(const QDBusMessage& reply);

    QString m_busName;
    QString m_connectionName;
    QDBusConnection m_connection;
    bool m_registered = false;
};

} // namespace Platform
