#pragma once

#include "Platform/MediaPlayers/MediaPlayerBus.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string_view>
#include <vector>

namespace TessaroMusicTypes {
Q_NAMESPACE
QML_ELEMENT
// Two enumerations share case names: QML reaches them scoped only.
Q_CLASSINFO("RegisterEnumClassesUnscoped", "false")

// The player whose track is shown. On this desktop both roles are MPRIS
// players: `appleMusic` is the built-in role (the configured player, else the
// first other one), `spotify` the streaming client's own name.
enum class TessaroMusicSource { appleMusic, spotify, none };
Q_ENUM_NS(TessaroMusicSource)

enum class TessaroRepeatMode { off, all };
Q_ENUM_NS(TessaroRepeatMode)

// Which players the model follows; stored as its case name.
enum class TessaroMusicSourcePreference { appleMusicAndSpotify, appleMusic, spotify };
Q_ENUM_NS(TessaroMusicSourcePreference)

} // namespace TessaroMusicTypes

using TessaroMusicSource = TessaroMusicTypes::TessaroMusicSource;
using TessaroRepeatMode = TessaroMusicTypes::TessaroRepeatMode;
using TessaroMusicSourcePreference = TessaroMusicTypes::TessaroMusicSourcePreference;

// Raw values are the case names.
std::string_view tessaroText(TessaroMusicSource source);
std::optional<TessaroMusicSource> tessaroMusicSourceFromText(std::string_view text);
std::string_view tessaroText(TessaroRepeatMode mode);
std::string_view tessaroText(TessaroMusicSourcePreference preference);
// A missing or unknown text gives appleMusicAndSpotify.
TessaroMusicSourcePreference tessaroMusicSourcePreferenceFromText(std::optional<std::string_view> text);
// The followed players, in the order they are read.
std::vector<TessaroMusicSource> tessaroSources(TessaroMusicSourcePreference preference);

// One reading of one player.
struct TessaroMusicSnapshot {
    TessaroMusicSource source = TessaroMusicSource::none;
    QString songName;
    QString artistName;
    QString albumName;
    bool isPlaying = false;
    double duration = 0;
    double time = 0;
    bool isShuffleOn = false;
    TessaroRepeatMode repeatMode = TessaroRepeatMode::off;
    std::optional<QString> artworkURL;
    // Where the reading came from: commands for the shown track go there.
    QString busName;
    QString trackId;

    bool hasUsableTrack() const;
    // Source, song, artist and album joined with U+001F.
    QString artworkIdentity() const;
    bool operator==(const TessaroMusicSnapshot&) const = default;

    // A player's reading; none for a stopped player.
    static std::optional<TessaroMusicSnapshot> fromReading(TessaroMusicSource source,
                                                            const Platform::MediaPlayerReading& reading);
};

// The MPRIS name that fills a role among the names on the bus (sorted or not):
// the streaming client's name (with ".instance…" suffixes) for `spotify`; for
// `appleMusic` the name the setting starts (exactly or before a "."), else the
// first other name in sorted order. The playerctld proxy is never followed.
std::optional<QString> tessaroPlayerForRole(TessaroMusicSource role, QStringList names, const QString& configuredName);
// Which role a bus name can fill by its form alone.
TessaroMusicSource tessaroRoleByName(const QString& busName);

// The choice among the readings of one refresh: the first playing one; else
// the last shown player's when it has a title; else the first with a title;
// else none (the caller shows its placeholder).
std::optional<TessaroMusicSnapshot> tessaroChooseReading(const std::vector<TessaroMusicSnapshot>& readings,
                                                         TessaroMusicSource lastSource);
