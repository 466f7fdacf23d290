#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <QHash>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace Platform {

// The MPRIS names and interfaces, on the object path every player uses.
namespace Mpris {
inline const QString namePrefix = QStringLiteral("org.mpris.MediaPlayer2.");
inline const QString objectPath = QStringLiteral("/org/mpris/MediaPlayer2");
inline const QString rootInterface = QStringLiteral("org.mpris.MediaPlayer2");
inline const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
inline const QString noTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
} // namespace Mpris

// One reading of a player's properties, as the player gave them.
struct MediaPlayerReading {
    QString busName;
    QString playbackStatus; // "Playing", "Paused", "Stopped"
    QString title;
    QString artist; // several artists joined with ", "
    QString album;
    double lengthSeconds = 0;   // 0 when the player gave none
    double positionSeconds = 0; // 0 when the player gave none
    bool shuffle = false;
    QString loopStatus; // "None", "Track", "Playlist"; empty when the player has none
    QString artUrl;
    QString trackId; // object path; empty when the player gave none
    bool canSeek = false;
    bool canControl = false;
    bool operator==(const MediaPlayerReading&) const = default;
};

enum class MediaPlayerCommand { playPause, next, previous };

// The players on the session bus and what can be asked of them. Every call
// returns at once; answers arrive on the main thread. Main thread only.
class MediaPlayerBus : public QObject {
    Q_OBJECT
public:
    using ReadingHandler = std::function<void(std::optional<MediaPlayerReading>)>;

    explicit MediaPlayerBus(QObject* parent = nullptr) : QObject(parent) {}

    // The well-known MPRIS names on the bus now, sorted.
    virtual QStringList playerNames() const = 0;
    // The player's own name for itself ("mpv"), empty while unknown.
    virtual QString identity(const QString& busName) const = 0;
    // Reads the player's properties; none when it has no owner, does not
    // answer in time or answers with an error.
    virtual void read(const QString& busName, ReadingHandler done) = 0;
    virtual void send(const QString& busName, MediaPlayerCommand command) = 0;
    virtual void setShuffle(const QString& busName, bool enabled) = 0;
    virtual void setLoopStatus(const QString& busName, const QString& status) = 0;
    virtual void setPosition(const QString& busName, const QString& trackId, std::int64_t microseconds) = 0;
    virtual void seekBy(const QString& busName, std::int64_t offsetMicroseconds) = 0;
    virtual void raise(const QString& busName) = 0;

signals:
    // A player appeared, left or got another owner.
    void playerPresenceChanged(const QString& busName);
    // A property that a reading shows changed, or the player seeked.
    void playerStateChanged(const QString& busName, const QString& reason);
    // The bus itself went away: no player is followed until it is back
    // (the players found then appear one by one).
    void busLost();
};

// The longest any call to a player may take: a hung player never holds the
// notch (the library's default is 25 s).
inline constexpr int mediaPlayerCallTimeoutMs = 1000;

// Whether a changed property is one a reading shows.
bool isShownPlayerProperty(const QString& name);

// What a player may make the application hold: any player on the bus can
// send texts of any length and take any number of names.
namespace MediaPlayerLimits {
// Title, artist (joined) and album; longer texts are cut.
inline constexpr int textLength = 1024;
// Artists joined into the artist text; the rest are left out.
inline constexpr int artists = 16;
// Status, loop status, track id and the player's own name.
inline constexpr int shortTextLength = 256;
// A cover address (a `data:` cover of the largest accepted image fits);
// a longer one is dropped, not cut.
inline constexpr int artUrlLength = 12 * 1024 * 1024;
// Names followed at once; names beyond them are ignored until one leaves.
inline constexpr int followedPlayers = 32;
} // namespace MediaPlayerLimits

// Lines about one subject at most once a second: the lines in between are
// counted, and the next line (or a flush once the second is over) says how many.
class CoalescedLines {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds interval{1000};
    // Subjects kept apart at once; lines about any further ones share one
    // subject of their own, so names that come and go cannot flood either.
    static constexpr int subjects = 8;

    // The line to print now, or none while the subject's second runs.
    std::optional<QString> take(const QString& subject, const QString& line, Clock::time_point now);
    // The held-back lines whose second is over, each with its count;
    // subjects quiet for a second are forgotten.
    QStringList flush(Clock::time_point now);
    // Whether a later flush has something to print.
    bool hasHeldBack() const;

private:
    struct Entry {
        Clock::time_point printedAt;
        int heldBack = 0;
        QString lastLine;
    };
    static QString withCount(const QString& line, int heldBack);
    QHash<QString, Entry> m_entries;
};

} // namespace Platform
