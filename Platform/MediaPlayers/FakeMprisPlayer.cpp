/*
 * Plays the part of an MPRIS player on a bus connection of its own. Incoming calls land in
 * handleMessage, which records them, applies them to the public fields and replies through answer,
 * where a reply can be delayed or dropped. Replies and signals are built from those same fields,
 * so a test steers the player by setting them. Changes are not announced by themselves, not even
 * those made by a call: the test calls announce or announceSeeked.
 */
#include "Platform/MediaPlayers/FakeMprisPlayer.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QTimer>

#include <atomic>

namespace Platform {
namespace {
// connectToBus hands back the existing connection when a name is used again, so each fake takes a
// number of its own, starting with fake-mpris-1.
std::atomic<int> connectionCounter{0};
}

FakeMprisPlayer::FakeMprisPlayer(const QString& busName, QObject* parent)
    : QDBusVirtualObject(parent), m_busName(busName),
      m_connectionName(QStringLiteral("fake-mpris-%1").arg(++connectionCounter)),
      m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName))
{
    registerOnBus();
}

FakeMprisPlayer::FakeMprisPlayer(const QString& busName, const QString& busAddress)
    : QDBusVirtualObject(nullptr), m_busName(busName),
      m_connectionName(QStringLiteral("fake-mpris-%1").arg(++connectionCounter)),
      m_connection(QDBusConnection::connectToBus(busAddress, m_connectionName))
{
    registerOnBus();
}

void FakeMprisPlayer::registerOnBus()
{
    if (!m_connection.isConnected())
        return;
    // The object goes first: whoever sees the name appear may call at once and must find something
    // there. If the object cannot be registered, the name is not asked for.
    m_registered = m_connection.registerVirtualObject(Mpris::objectPath, this)
        && m_connection.registerService(m_busName);
}

FakeMprisPlayer::~FakeMprisPlayer() { quit(); }

void FakeMprisPlayer::quit()
{
    if (!m_connection.isConnected())
        return;
    m_connection.unregisterService(m_busName);
    m_connection.unregisterObject(Mpris::objectPath);
    QDBusConnection::disconnectFromBus(m_connectionName);
    // disconnectFromBus lets go of the connection by name, but it closes only when the last copy
    // is gone, and this member is one. The unconnected replacement also makes a second quit, such
    // as the destructor's, return at the top.
    m_connection = QDBusConnection(QString());
    m_registered = false;
}

int FakeMprisPlayer::callCount(const QString& prefix) const
{
    int n = 0;
    // A plain prefix match: "Get" counts GetAll calls too, while "Get " with the blank counts
    // single reads only.
    for (const QString& call : calls)
        n += call.startsWith(prefix) ? 1 : 0;
    return n;
}

QVariantMap FakeMprisPlayer::metadata() const
{
    QVariantMap m;
    m.insert(QStringLiteral("xesam:title"), title);
    m.insert(QStringLiteral("xesam:artist"), artists);
    m.insert(QStringLiteral("xesam:album"), album);
    // A length of 0, an empty cover address or an empty track id leaves its key out, as with a
    // player that gives none.
    if (lengthMicroseconds > 0)
        m.insert(QStringLiteral("mpris:length"), lengthMicroseconds);
    if (!artUrl.isEmpty())
        m.insert(QStringLiteral("mpris:artUrl"), artUrl);
    if (!trackId.isEmpty())
        m.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(trackId)));
    return m;
}

QVariantMap FakeMprisPlayer::playerProperties() const
{
    QVariantMap p;
    p.insert(QStringLiteral("PlaybackStatus"), status);
    p.insert(QStringLiteral("Metadata"), metadata());
    p.insert(QStringLiteral("Position"), positionMicroseconds);
    p.insert(QStringLiteral("Shuffle"), shuffle);
    p.insert(QStringLiteral("LoopStatus"), loopStatus);
    p.insert(QStringLiteral("CanSeek"), true);
    p.insert(QStringLiteral("CanControl"), true);
    return p;
}

void FakeMprisPlayer::answer(const QDBusMessage& reply)
{
    // The call is already recorded and applied by now; the caller just hears nothing and runs into
    // its own timeout.
    if (!answers)
        return;
    if (replyDelayMs <= 0) {
        m_connection.send(reply);
        return;
    }
    // The reply keeps the values of the call's arrival: with a delay of 500 ms, a GetAll taken
    // while "Playing" still says so if the status changes meanwhile. With `this` as context, a
    // destroyed fake sends nothing late.
    QDBusConnection connection = m_connection;
    QTimer::singleShot(replyDelayMs, this, [connection, reply]() mutable { connection.send(reply); });
}

void FakeMprisPlayer::announce(const QStringList& properties)
{
    // Values are those of the fields now, so set them before announcing.
    const QVariantMap all = playerProperties();
    QVariantMap changed;
    for (const QString& name : properties)
        changed.insert(name, all.value(name, QVariant(1.0))); // Volume, Rate: a number
    auto signal = QDBusMessage::createSignal(Mpris::objectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                             QStringLiteral("PropertiesChanged"));
    signal << Mpris::playerInterface << changed << QStringList();
    m_connection.send(signal);
}

void FakeMprisPlayer::announceSeeked()
{
    auto signal = QDBusMessage::createSignal(Mpris::objectPath, Mpris::playerInterface, QStringLiteral("Seeked"));
    signal << positionMicroseconds;
    m_connection.send(signal);
}

QString FakeMprisPlayer::introspect(const QString&) const { return {}; }

// True tells Qt that the message was dealt with, even when answer sends nothing; on false Qt
// replies with an error itself.
bool FakeMprisPlayer::handleMessage(const QDBusMessage& message, const QDBusConnection&)
{
    const QString member = message.member();
    const QVariantList args = message.arguments();
    if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")) {
        const QString iface = args.value(0).toString();
        if (member == QLatin1String("GetAll")) {
            calls << QStringLiteral("GetAll ") + iface;
            QVariantMap reply = iface == Mpris::rootInterface
                ? QVariantMap{{QStringLiteral("Identity"), identity}, {QStringLiteral("CanRaise"), true}}
                : playerProperties();
            answer(message.createReply(QVariant(reply)));
            return true;
        }
        if (member == QLatin1String("Get")) {
            const QString name = args.value(1).toString();
            calls << QStringLiteral("Get ") + name;
            const QVariant value = name == QLatin1String("Identity") ? QVariant(identity) : playerProperties().value(name);
            // Get returns a D-Bus variant, hence the extra wrapping; the values in GetAll's map
            // are wrapped by Qt.
            answer(message.createReply(QVariant::fromValue(QDBusVariant(value))));
            return true;
        }
        if (member == QLatin1String("Set")) {
            const QString name = args.value(1).toString();
            const QVariant value = args.value(2).value<QDBusVariant>().variant();
            // Any property is recorded and answered with success, but only Shuffle and LoopStatus
            // change a field.
            calls << QStringLiteral("Set ") + name + QLatin1Char(' ') + value.toString();
            if (name == QLatin1String("Shuffle"))
                shuffle = value.toBool();
            else if (name == QLatin1String("LoopStatus"))
                loopStatus = value.toString();
            answer(message.createReply());
            return true;
        }
        return false;
    }
    // From here the member name alone decides, so Raise on the root interface is handled along
    // with the Player calls.
    if (member == QLatin1String("SetPosition")) {
        positionMicroseconds = args.value(1).toLongLong();
        calls << QStringLiteral("SetPosition %1 %2").arg(args.value(0).value<QDBusObjectPath>().path()).arg(positionMicroseconds);
    } else if (member == QLatin1String("Seek")) {
        // The offset is relative and may be negative: from 5000000, Seek -500 leaves 4999500, and
        // the record holds the offset, not the result.
        positionMicroseconds += args.value(0).toLongLong();
        calls << QStringLiteral("Seek %1").arg(args.value(0).toLongLong());
    } else if (member == QLatin1String("PlayPause")) {
        calls << member;
        if (followsPlayPause)
            status = status == QLatin1String("Playing") ? QStringLiteral("Paused") : QStringLiteral("Playing");
    } else {
        calls << member; // Next, Previous, Raise, ...
    }
    answer(message.createReply());
    return true;
}

} // namespace Platform
