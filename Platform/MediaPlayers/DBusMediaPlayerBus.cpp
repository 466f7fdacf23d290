/*
 * Follows the media players on the session bus and passes commands to them. follow() subscribes to
 * the bus signals and asks for the names already present; ownerChanged() keeps m_owners, which
 * maps a player's name to the connection that owns it and decides whose signals and readings
 * count. Signals only announce a change, and read() then fetches the values in one asynchronous
 * call. When the bus is lost, disconnected() empties the tables, and a bus that comes back runs
 * follow() again.
 */
#include "Platform/MediaPlayers/DBusMediaPlayerBus.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

#include "Platform/Log/PlatformLog.h"

#include <cmath>
#include <cstdio>
#include <memory>

namespace Platform {
namespace {

const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// Adds the tag for QString callers. The qualified call inside finds the string_view function of
// Platform and not this one.
void logLine(const QString& line)
{
    Platform::logLine("[MusicObserver] " + line.toStdString());
}

void logNotice(const QString& line)
{
    Platform::logNotice("[MusicObserver] " + line.toStdString());
}

bool isPlayerName(const QString& name) { return name.startsWith(Mpris::namePrefix); }

// Takes off one QDBusVariant wrapper and leaves other values alone, so that the type checks of the
// callers see the inner type.
QVariant unwrap(QVariant value)
{
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

// A nested map, such as Metadata, arrives as a QDBusArgument that is not decoded yet and has to be
// cast. A value that is no map at all becomes an empty one.
QVariantMap asMap(const QVariant& value)
{
    const QVariant v = unwrap(value);
    if (v.userType() == qMetaTypeId<QDBusArgument>())
        return qdbus_cast<QVariantMap>(v.value<QDBusArgument>());
    return v.toMap();
}

// A text or a list of texts (joined with ", "), cut to `maximumLength`; a
// list gives at most `maximumItems` of its items.
QString asText(const QVariant& value, int maximumLength = MediaPlayerLimits::shortTextLength,
               int maximumItems = MediaPlayerLimits::artists)
{
    const QVariant v = unwrap(value);
    QStringList items;
    if (v.userType() == QMetaType::QString)
        return v.toString().left(maximumLength);
    if (v.userType() == QMetaType::QStringList)
        items = v.toStringList();
    else if (v.userType() == qMetaTypeId<QDBusArgument>()) {
        const auto arg = v.value<QDBusArgument>();
        // Only an array of strings may be streamed into QString items below; any other signature
        // gives an empty text.
        if (arg.currentSignature() != QLatin1String("as"))
            return {};
        arg.beginArray();
        // Stops decoding at the item limit, so a very long list is not unpacked whole.
        while (!arg.atEnd() && items.size() < maximumItems) {
            QString item;
            arg >> item;
            items << item.left(maximumLength);
        }
    } else {
        return {};
    }
    QString joined;
    // Ends as soon as the text is long enough, and the last cut removes what went over: with a
    // limit of 5, "abcd" and "xy" join to "abcd, xy" and give "abcd,".
    for (qsizetype i = 0; i < items.size() && i < maximumItems && joined.size() < maximumLength; ++i) {
        if (i > 0)
            joined += QStringLiteral(", ");
        joined += QStringView(items.at(i)).left(maximumLength);
    }
    return joined.left(maximumLength);
}

// Microseconds as the players send them (x, t, i, u or d); none when absent,
// not a number or not finite.
std::optional<double> asMicroseconds(const QVariant& value)
{
    const QVariant v = unwrap(value);
    switch (v.userType()) {
    case QMetaType::LongLong: return double(v.toLongLong());
    case QMetaType::ULongLong: return double(v.toULongLong());
    case QMetaType::Int: return double(v.toInt());
    case QMetaType::UInt: return double(v.toUInt());
    case QMetaType::Double: {
        // A D-Bus double can carry NaN or infinity, which would spread into the times computed
        // from it.
        const double d = v.toDouble();
        return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    }
    default: return std::nullopt;
    }
}

// Absent, unreadable and negative values all become 0; 215000000 microseconds become 215.
double secondsOf(const QVariant& value)
{
    const auto us = asMicroseconds(value);
    return us && *us > 0 ? *us / 1e6 : 0;
}

} // namespace

DBusMediaPlayerBus::DBusMediaPlayerBus(SessionBus& bus, Scheduler& scheduler, QObject* parent)
    : MediaPlayerBus(parent), m_bus(bus), m_flush(scheduler)
{
    // Connected before the check below, so that an object made without a bus still starts
    // following once one is joined.
    connect(&m_bus, &SessionBus::lost, this, &DBusMediaPlayerBus::disconnected);
    connect(&m_bus, &SessionBus::joined, this, [this] {
        logNotice(QStringLiteral("the session bus is back: following its players"));
        follow();
    });
    if (!m_bus.isConnected()) {
        logLine(QStringLiteral("no session bus: no player is followed until one is found"));
        return;
    }
    follow();
}

// Makes its own SessionBus and passes it to the other constructor as a reference. Ownership can
// move to m_ownBus only in the body, when the members exist; m_bus keeps referring to the same
// object.
DBusMediaPlayerBus::DBusMediaPlayerBus(QDBusConnection connection, Scheduler& scheduler, QObject* parent, Connector reconnect)
    : DBusMediaPlayerBus(*new SessionBus(std::move(connection), scheduler, std::move(reconnect)), scheduler, parent)
{
    m_ownBus.reset(&m_bus);
}

void DBusMediaPlayerBus::follow()
{
    QDBusConnection bus = connection();
    // The trailing * also matches the bare name and the names below it; ownerChanged() filters
    // with isPlayerName(). Watching starts before the names are listed, so a player that appears
    // in between is not missed, and the checks of m_owners below keep it from being added twice.
    m_watcher = new QDBusServiceWatcher(QStringLiteral("org.mpris.MediaPlayer2*"), bus,
                                        QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &DBusMediaPlayerBus::ownerChanged);
    // The empty service name accepts the signal from any sender. The slots find the sender's
    // players through namesOwnedBy(), which yields nothing for a connection that is not followed.
    bus.connect(QString(), Mpris::objectPath, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                SLOT(propertiesChanged(QDBusMessage)));
    bus.connect(QString(), Mpris::objectPath, Mpris::playerInterface, QStringLiteral("Seeked"), this,
                SLOT(seeked(QDBusMessage)));

    // The players that run already.
    const auto list = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                     QStringLiteral("/org/freedesktop/DBus"),
                                                     QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"));
    auto* watcher = new QDBusPendingCallWatcher(connection().asyncCall(list, mediaPlayerCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        QDBusPendingReply<QStringList> reply = *w;
        // Without the list, players that start later are still noticed through the watcher.
        if (reply.isError())
            return;
        int asked = 0;
        for (const QString& name : reply.value()) {
            if (!isPlayerName(name) || m_owners.contains(name))
                continue;
            // Bounds the number of owner queries sent, however many player names the bus lists.
            if (++asked > MediaPlayerLimits::followedPlayers)
                break; // no more could be followed
            const auto ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                            QStringLiteral("/org/freedesktop/DBus"),
                                                            QStringLiteral("org.freedesktop.DBus"),
                                                            QStringLiteral("GetNameOwner"))
                << name;
            auto* owner = new QDBusPendingCallWatcher(connection().asyncCall(ask, mediaPlayerCallTimeoutMs), this);
            connect(owner, &QDBusPendingCallWatcher::finished, this, [this, name](QDBusPendingCallWatcher* o) {
                o->deleteLater();
                QDBusPendingReply<QString> r = *o;
                // The watcher may have recorded this player while the query was under way. Its
                // entry is kept, as this reply could be the older one.
                if (!r.isError() && !m_owners.contains(name))
                    ownerChanged(name, QString(), r.value());
            });
        }
    });
}


// Undoes follow() and forgets every player. The names are copied before the tables are cleared,
// and the signals go out last, so a listener that calls playerNames() on busLost or
// playerPresenceChanged already finds none.
void DBusMediaPlayerBus::disconnected()
{
    if (m_watcher) {
        m_watcher->deleteLater();
        m_watcher = nullptr;
    }
    QDBusConnection bus = connection();
    // QtDBus removes a subscription only when the arguments match those of connect, so these calls
    // must stay in step with follow().
    bus.disconnect(QString(), Mpris::objectPath, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                   SLOT(propertiesChanged(QDBusMessage)));
    bus.disconnect(QString(), Mpris::objectPath, Mpris::playerInterface, QStringLiteral("Seeked"), this,
                   SLOT(seeked(QDBusMessage)));
    const QStringList gone = playerNames();
    m_owners.clear();
    m_identities.clear();
    m_raisable.clear();
    logNotice(QStringLiteral("the session bus went away: ") + QString::number(gone.size())
              + QStringLiteral(" player(s) no longer followed"));
    emit busLost();
    for (const QString& name : gone)
        emit playerPresenceChanged(name);
}

DBusMediaPlayerBus::~DBusMediaPlayerBus() = default;

QStringList DBusMediaPlayerBus::playerNames() const
{
    // Sorted, so that the order does not depend on how m_owners keeps its keys.
    QStringList names = m_owners.keys();
    names.sort();
    return names;
}

QString DBusMediaPlayerBus::identity(const QString& busName) const { return m_identities.value(busName); }

// Handles a name that appears, changes hands or goes, whether reported by the watcher or found by
// follow(). An empty newOwner means that the name has left the bus.
void DBusMediaPlayerBus::ownerChanged(const QString& name, const QString&, const QString& newOwner)
{
    if (!isPlayerName(name))
        return;
    if (newOwner.isEmpty()) {
        if (!m_owners.remove(name))
            return; // one that was never followed
        m_identities.remove(name);
        m_raisable.remove(name);
        // Runs only after the tables have dropped the player.
        if (m_giveBack)
            m_giveBack();
    } else {
        // The limit holds for new names only. A followed player that moves to another connection
        // is still updated when the table is full.
        if (!m_owners.contains(name) && m_owners.size() >= MediaPlayerLimits::followedPlayers) {
            logCoalesced(QStringLiteral("ignored"),
                         QStringLiteral("too many players, not followed: ") + name.left(MediaPlayerLimits::shortTextLength));
            return;
        }
        // The identity is asked for again on a change of owner, since another program may now hold
        // the name.
        m_owners.insert(name, newOwner);
        learnIdentity(name);
    }
    // Sent before the identity reply arrives, so a new player shows up with an empty identity at
    // first; learnIdentity() emits again once it has a name.
    emit playerPresenceChanged(name);
}

// Writes the line at once when m_lines hands it back. Otherwise it is held, and a single timer is
// started to bring it out later; a timer already running is left alone so that repeated lines
// cannot keep postponing it.
void DBusMediaPlayerBus::logCoalesced(const QString& subject, const QString& line)
{
    if (const auto now = m_lines.take(subject, line, CoalescedLines::Clock::now()))
        logLine(*now);
    else if (!m_flush.isActive())
        m_flush.start(CoalescedLines::interval, [this] { flushLines(); });
}

void DBusMediaPlayerBus::flushLines()
{
    for (const QString& line : m_lines.flush(CoalescedLines::Clock::now()))
        logLine(line);
    // The timer is renewed only while lines are still held back, so it stops by itself when things
    // are quiet.
    if (m_lines.hasHeldBack())
        m_flush.start(CoalescedLines::interval, [this] { flushLines(); });
}

void DBusMediaPlayerBus::learnIdentity(const QString& name)
{
    const auto getAll = QDBusMessage::createMethodCall(name, Mpris::objectPath, propertiesInterface, QStringLiteral("GetAll"))
        << Mpris::rootInterface;
    auto* watcher = new QDBusPendingCallWatcher(connection().asyncCall(getAll, mediaPlayerCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, name](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        QDBusPendingReply<QVariantMap> reply = *w;
        // The player may have left while the call was under way. Storing its answer then would
        // leave entries for a name that m_owners no longer has.
        if (reply.isError() || !m_owners.contains(name))
            return;
        const QVariantMap root = reply.value();
        if (unwrap(root.value(QStringLiteral("CanRaise"))).toBool())
            m_raisable.insert(name);
        else
            m_raisable.remove(name);
        const QString identity = asText(root.value(QStringLiteral("Identity")));
        // No signal for an unchanged identity. A player that gives none compares as empty with
        // empty, and a change of CanRaise alone is recorded above without being announced.
        if (m_identities.value(name) == identity)
            return;
        m_identities.insert(name, identity);
        emit playerPresenceChanged(name);
    });
}

// Signals carry the sender's unique name, such as ":1.42", while the table is keyed by player
// name. One connection may own several names, hence a list.
QStringList DBusMediaPlayerBus::namesOwnedBy(const QString& uniqueName) const
{
    QStringList names;
    for (auto it = m_owners.cbegin(); it != m_owners.cend(); ++it) {
        if (it.value() == uniqueName)
            names << it.key();
    }
    return names;
}

void DBusMediaPlayerBus::propertiesChanged(const QDBusMessage& message)
{
    // Only whether the change shows is taken from the signal; the values are
    // read again whole (GetAll) by the one who follows the player. A signal may
    // name a property as invalidated without its value, Position is never
    // signalled and would stay as old as the last reading, and one reading of
    // every property keeps the snapshot whole where merging the signal's pieces
    // into it could mix them with an older reading still on its way.
    const QVariantList args = message.arguments();
    // The arguments are the interface, the map of changed values and the list of invalidated
    // names. Changes to other interfaces, such as the root one, are ignored.
    if (args.size() < 2 || args.at(0).toString() != Mpris::playerInterface)
        return;
    bool shown = false;
    const QVariantMap changed = asMap(args.at(1));
    for (auto it = changed.cbegin(); it != changed.cend() && !shown; ++it)
        shown = isShownPlayerProperty(it.key());
    // The invalidated names matter only when no changed value has settled the question.
    if (!shown && args.size() > 2) {
        for (const QString& name : args.at(2).toStringList())
            shown = shown || isShownPlayerProperty(name);
    }
    if (!shown)
        return;
    for (const QString& name : namesOwnedBy(message.service()))
        emit playerStateChanged(name, QStringLiteral("PropertiesChanged"));
}

// The position that the signal carries is not used, because a reading brings Position along with
// everything else.
void DBusMediaPlayerBus::seeked(const QDBusMessage& message)
{
    for (const QString& name : namesOwnedBy(message.service()))
        emit playerStateChanged(name, QStringLiteral("Seeked"));
}

// Builds a reading from whatever the player sent: a property that is missing or of the wrong type
// becomes an empty text, 0 or false, so one bad value does not spoil the rest.
MediaPlayerReading DBusMediaPlayerBus::readingFromProperties(const QString& busName, const QVariantMap& properties)
{
    MediaPlayerReading r;
    r.busName = busName;
    r.playbackStatus = asText(properties.value(QStringLiteral("PlaybackStatus")));
    const QVariantMap metadata = asMap(properties.value(QStringLiteral("Metadata")));
    r.title = asText(metadata.value(QStringLiteral("xesam:title")), MediaPlayerLimits::textLength);
    r.artist = asText(metadata.value(QStringLiteral("xesam:artist")), MediaPlayerLimits::textLength);
    r.album = asText(metadata.value(QStringLiteral("xesam:album")), MediaPlayerLimits::textLength);
    r.lengthSeconds = secondsOf(metadata.value(QStringLiteral("mpris:length")));
    r.positionSeconds = secondsOf(properties.value(QStringLiteral("Position")));
    const QVariant art = unwrap(metadata.value(QStringLiteral("mpris:artUrl")));
    // An address that is too long is dropped whole, since a cut one would point somewhere else.
    if (art.userType() == QMetaType::QString && art.toString().size() <= MediaPlayerLimits::artUrlLength)
        r.artUrl = art.toString();
    const QVariant track = unwrap(metadata.value(QStringLiteral("mpris:trackid")));
    // The track id is accepted as an object path or as a plain string.
    if (track.userType() == qMetaTypeId<QDBusObjectPath>())
        r.trackId = track.value<QDBusObjectPath>().path();
    else if (track.userType() == QMetaType::QString)
        r.trackId = track.toString();
    if (r.trackId.size() > MediaPlayerLimits::shortTextLength)
        r.trackId.clear(); // a cut id names no track: seeks go by offset
    r.shuffle = unwrap(properties.value(QStringLiteral("Shuffle"))).toBool();
    r.loopStatus = asText(properties.value(QStringLiteral("LoopStatus")));
    r.canSeek = unwrap(properties.value(QStringLiteral("CanSeek"))).toBool();
    r.canControl = unwrap(properties.value(QStringLiteral("CanControl"))).toBool();
    return r;
}

// Calls done before returning when the bus is down or the player is not followed, and otherwise
// later from the event loop, so callers must cope with both. If this object is destroyed first,
// the pending watcher goes with it and done is not called.
void DBusMediaPlayerBus::read(const QString& busName, ReadingHandler done)
{
    if (!connection().isConnected() || !m_owners.contains(busName)) {
        done(std::nullopt);
        return;
    }
    const auto getAll = QDBusMessage::createMethodCall(busName, Mpris::objectPath, propertiesInterface,
                                                       QStringLiteral("GetAll"))
        << Mpris::playerInterface;
    auto* watcher = new QDBusPendingCallWatcher(connection().asyncCall(getAll, mediaPlayerCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [busName, done = std::move(done)](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                QDBusPendingReply<QVariantMap> reply = *w;
                if (reply.isError()) {
                    const QString error = reply.error().name();
                    // These two errors mean that the player quit before it could answer, which is
                    // ordinary and not worth a log line.
                    if (error != QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
                        && error != QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
                        logLine(busName + QStringLiteral(": reading failed error=") + error);
                    done(std::nullopt);
                    return;
                }
                done(readingFromProperties(busName, reply.value()));
            });
}

// Sends a command without waiting. The caller gets no result: a failed call is only logged, and
// without a connection the command is dropped silently.
void DBusMediaPlayerBus::callPlayer(const QString& busName, const QString& interface, const QString& method,
                                    const QVariantList& arguments)
{
    if (!connection().isConnected())
        return;
    auto call = QDBusMessage::createMethodCall(busName, Mpris::objectPath, interface, method);
    call.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(connection().asyncCall(call, mediaPlayerCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [busName, method](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (w->isError())
            logLine(busName + QStringLiteral(": ") + method + QStringLiteral(" failed error=") + w->error().name());
    });
}

void DBusMediaPlayerBus::send(const QString& busName, MediaPlayerCommand command)
{
    switch (command) {
    case MediaPlayerCommand::playPause: callPlayer(busName, Mpris::playerInterface, QStringLiteral("PlayPause"), {}); break;
    case MediaPlayerCommand::next: callPlayer(busName, Mpris::playerInterface, QStringLiteral("Next"), {}); break;
    case MediaPlayerCommand::previous: callPlayer(busName, Mpris::playerInterface, QStringLiteral("Previous"), {}); break;
    }
}

void DBusMediaPlayerBus::setShuffle(const QString& busName, bool enabled)
{
    // Properties.Set expects its value as a variant, so the bool is wrapped; a bare one would give
    // the call a different signature.
    callPlayer(busName, propertiesInterface, QStringLiteral("Set"),
               {Mpris::playerInterface, QStringLiteral("Shuffle"), QVariant::fromValue(QDBusVariant(enabled))});
}

void DBusMediaPlayerBus::setLoopStatus(const QString& busName, const QString& status)
{
    callPlayer(busName, propertiesInterface, QStringLiteral("Set"),
               {Mpris::playerInterface, QStringLiteral("LoopStatus"), QVariant::fromValue(QDBusVariant(status))});
}

void DBusMediaPlayerBus::setPosition(const QString& busName, const QString& trackId, std::int64_t microseconds)
{
    // qlonglong is what QtDBus sends as the signed 64-bit type x. On 64-bit Linux std::int64_t is
    // usually long, a different C++ type, hence the conversion.
    callPlayer(busName, Mpris::playerInterface, QStringLiteral("SetPosition"),
               {QVariant::fromValue(QDBusObjectPath(trackId)), QVariant::fromValue(qlonglong(microseconds))});
}

void DBusMediaPlayerBus::seekBy(const QString& busName, std::int64_t offsetMicroseconds)
{
    // A negative offset goes back: ten seconds earlier is -10000000.
    callPlayer(busName, Mpris::playerInterface, QStringLiteral("Seek"), {QVariant::fromValue(qlonglong(offsetMicroseconds))});
}

void DBusMediaPlayerBus::raise(const QString& busName)
{
    // learnIdentity() fills m_raisable, so a player cannot be raised until its answer has arrived.
    if (!m_raisable.contains(busName)) {
        logLine(busName + QStringLiteral(": the player cannot be brought forward"));
        return;
    }
    callPlayer(busName, Mpris::rootInterface, QStringLiteral("Raise"), {});
}

} // namespace Platform
