/*
 * Turns readings of MPRIS players into plain values and picks the one to show. A preference
 * expands to an ordered list of roles, a role is matched to a bus name by the form of that name, a
 * reading becomes a snapshot, and the choice among snapshots ends in one or none. Nothing is
 * remembered between calls: the last shown source comes in as an argument.
 */
#include "Halvana_Tessaro/Music/TessaroMusicSnapshot.h"

#include "Halvana_Tessaro/Preferences/TessaroStoredSettings.h"

#include <algorithm>

std::string_view tessaroText(TessaroMusicSource source)
{
    switch (source) {
    case TessaroMusicSource::appleMusic: return "appleMusic";
    case TessaroMusicSource::spotify: return "spotify";
    case TessaroMusicSource::none: break;
    }
    return "none";
}

std::optional<TessaroMusicSource> tessaroMusicSourceFromText(std::string_view text)
{
    // Compares against tessaroText itself, so both directions share one set of texts. A new case
    // must be added to this list too, or its text reads back as nothing. Matching is exact:
    // "Spotify" gives nullopt.
    for (auto source : {TessaroMusicSource::appleMusic, TessaroMusicSource::spotify, TessaroMusicSource::none}) {
        if (tessaroText(source) == text)
            return source;
    }
    return std::nullopt;
}

std::string_view tessaroText(TessaroRepeatMode mode) { return mode == TessaroRepeatMode::all ? "all" : "off"; }

std::string_view tessaroText(TessaroMusicSourcePreference preference)
{
    switch (preference) {
    case TessaroMusicSourcePreference::appleMusic: return "appleMusic";
    case TessaroMusicSourcePreference::spotify: return "spotify";
    case TessaroMusicSourcePreference::appleMusicAndSpotify: break;
    }
    return "appleMusicAndSpotify";
}

namespace {
std::optional<TessaroMusicSourcePreference> preferenceNamed(std::string_view text)
{
    for (auto p : {TessaroMusicSourcePreference::appleMusicAndSpotify, TessaroMusicSourcePreference::appleMusic,
                   TessaroMusicSourcePreference::spotify}) {
        if (tessaroText(p) == text)
            return p;
    }
    return std::nullopt;
}
} // namespace

// Nothing stored, or a text of no case: the settings table's default.
TessaroMusicSourcePreference tessaroMusicSourcePreferenceFromText(std::optional<std::string_view> text)
{
    if (auto named = text ? preferenceNamed(*text) : std::nullopt)
        return *named;
    return preferenceNamed(TessaroStoredSettings::musicSourcePreference.defaultValue)
        .value_or(TessaroMusicSourcePreference::appleMusicAndSpotify);
}

std::vector<TessaroMusicSource> tessaroSources(TessaroMusicSourcePreference preference)
{
    switch (preference) {
    case TessaroMusicSourcePreference::appleMusic: return {TessaroMusicSource::appleMusic};
    case TessaroMusicSourcePreference::spotify: return {TessaroMusicSource::spotify};
    case TessaroMusicSourcePreference::appleMusicAndSpotify: break;
    }
    // The order matters when both play: tessaroChooseReading takes the first playing entry, so
    // readings kept in this order favour appleMusic.
    return {TessaroMusicSource::appleMusic, TessaroMusicSource::spotify};
}

bool TessaroMusicSnapshot::hasUsableTrack() const
{
    return source != TessaroMusicSource::none && !songName.trimmed().isEmpty();
}

QString TessaroMusicSnapshot::artworkIdentity() const
{
    // The separator keeps field boundaries apart: song "AB" with artist "C" and song "A" with
    // artist "BC" give different identities.
    const QChar sep(0x1F);
    return QString::fromLatin1(tessaroText(source).data()) + sep + songName + sep + artistName + sep + albumName;
}

std::optional<TessaroMusicSnapshot> TessaroMusicSnapshot::fromReading(TessaroMusicSource source,
                                                                      const Platform::MediaPlayerReading& reading)
{
    // An empty status counts as stopped. "Paused" passes and gives a snapshot with isPlaying
    // false, so a paused track can still be chosen.
    if (reading.playbackStatus.compare(QLatin1String("Stopped"), Qt::CaseInsensitive) == 0
        || reading.playbackStatus.isEmpty())
        return std::nullopt;
    TessaroMusicSnapshot s;
    s.source = source;
    s.songName = reading.title;
    s.artistName = reading.artist;
    s.albumName = reading.album;
    s.isPlaying = reading.playbackStatus.compare(QLatin1String("Playing"), Qt::CaseInsensitive) == 0;
    s.duration = reading.lengthSeconds;
    s.time = reading.positionSeconds;
    s.isShuffleOn = reading.shuffle;
    // "Track" and "Playlist" both repeat; a player without the property does not.
    s.repeatMode = reading.loopStatus.isEmpty() || reading.loopStatus == QLatin1String("None") ? TessaroRepeatMode::off
                                                                                                 : TessaroRepeatMode::all;
    if (!reading.artUrl.isEmpty())
        s.artworkURL = reading.artUrl;
    s.busName = reading.busName;
    s.trackId = reading.trackId;
    return s;
}

namespace {
const QString streamingName = QStringLiteral("org.mpris.MediaPlayer2.spotify");
const QString proxyName = QStringLiteral("org.mpris.MediaPlayer2.playerctld");

// The dot keeps longer names out: with streamingName as the prefix, a name ending in
// "spotify.instance7" matches and one ending in "spotifyd" does not.
bool startsName(const QString& name, const QString& prefix)
{
    return name == prefix || name.startsWith(prefix + QLatin1Char('.'));
}
} // namespace

TessaroMusicSource tessaroRoleByName(const QString& busName)
{
    // The proxy has to be ruled out before the last return, which gives each remaining MPRIS name
    // the built-in role.
    if (!busName.startsWith(Platform::Mpris::namePrefix) || startsName(busName, proxyName))
        return TessaroMusicSource::none;
    if (startsName(busName, streamingName))
        return TessaroMusicSource::spotify;
    return TessaroMusicSource::appleMusic;
}

std::optional<QString> tessaroPlayerForRole(TessaroMusicSource role, QStringList names, const QString& configuredName)
{
    names.sort();
    if (role == TessaroMusicSource::appleMusic && !configuredName.isEmpty()) {
        for (const QString& name : names) {
            // The role check stops a configured streaming or proxy name from filling the built-in
            // role. With no match, the loop below takes the first fitting name.
            if (tessaroRoleByName(name) == role && startsName(name, configuredName))
                return name;
        }
    }
    for (const QString& name : names) {
        // The test for none is needed because the proxy's name maps to none and would otherwise
        // match.
        if (role != TessaroMusicSource::none && tessaroRoleByName(name) == role)
            return name;
    }
    return std::nullopt;
}

std::optional<TessaroMusicSnapshot> tessaroChooseReading(const std::vector<TessaroMusicSnapshot>& readings,
                                                         TessaroMusicSource lastSource)
{
    // Playing alone decides here: a title is not required.
    for (const auto& r : readings) {
        if (r.isPlaying)
            return r;
    }
    auto titled = [](const TessaroMusicSnapshot& r) { return !r.songName.trimmed().isEmpty(); };
    // With nothing playing, the last shown player keeps its place even when another titled one
    // comes earlier in the list.
    if (lastSource != TessaroMusicSource::none) {
        for (const auto& r : readings) {
            if (r.source == lastSource && titled(r))
                return r;
        }
    }
    for (const auto& r : readings) {
        if (r.source != TessaroMusicSource::none && titled(r))
            return r;
    }
    return std::nullopt;
}
