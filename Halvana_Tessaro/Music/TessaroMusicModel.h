#pragma once

#include "Halvana_Tessaro/Music/TessaroMusicSnapshot.h"
#include "Halvana_Tessaro/Preferences/TessaroStoredSettings.h"
#include "Platform/Dispatch/OwnedTask.h"
#include "Platform/MediaPlayers/MediaPlayerBus.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class QQmlEngine;
class QJSEngine;
class TessaroMprisMusicModel;
class TessaroMusicArtworkFetcher;
class TessaroMusicArtworkStore;
namespace Platform {
class MediaPlayerBus;
class Scheduler;
class DesktopLauncher;
class DefaultsStore;
} // namespace Platform

// The one object through which the application sees music: it follows the
// desktop's media players over the session bus, chooses which one to show and
// publishes its track. Players are read only when they say something changed
// (or a command or the views ask); between readings the position advances
// itself once a second while a track plays. Main thread only.
class TessaroMusicModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(TessaroMusicTypes::TessaroMusicSource source READ source NOTIFY sourceChanged)
    Q_PROPERTY(QString songName READ songName NOTIFY songNameChanged)
    Q_PROPERTY(QString artistName READ artistName NOTIFY artistNameChanged)
    Q_PROPERTY(QString albumName READ albumName NOTIFY albumNameChanged)
    Q_PROPERTY(QImage artwork READ artwork NOTIFY artworkChanged)
    // The cover for Image items and the waveform; empty while there is none.
    Q_PROPERTY(QString artworkSource READ artworkSource NOTIFY artworkChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(bool isLive READ isLive NOTIFY isLiveChanged)
    Q_PROPERTY(bool hasUsableTrack READ hasUsableTrack NOTIFY hasUsableTrackChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(double time READ time NOTIFY timeChanged)
    Q_PROPERTY(double progress READ progress NOTIFY timeChanged)
    Q_PROPERTY(QString durationText READ durationText NOTIFY durationChanged)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY timeChanged)
    Q_PROPERTY(bool isShuffleOn READ isShuffleOn NOTIFY isShuffleOnChanged)
    Q_PROPERTY(TessaroMusicTypes::TessaroRepeatMode repeatMode READ repeatMode NOTIFY repeatModeChanged)
    Q_PROPERTY(TessaroMusicTypes::TessaroMusicSourcePreference sourcePreference READ sourcePreference WRITE
                   setSourcePreference NOTIFY sourcePreferenceChanged)
    // Source, song, artist and album joined with U+001F: identifies the shown track.
    Q_PROPERTY(QString trackIdentityKey READ trackIdentityKey NOTIFY trackIdentityKeyChanged)
    // What the built-in role is called: the followed player's own name, or "Music Player".
    Q_PROPERTY(QString builtInPlayerLabel READ builtInPlayerLabel NOTIFY builtInPlayerLabelChanged)

public:
    struct Environment {
        Platform::MediaPlayerBus* bus = nullptr;
        Platform::DesktopLauncher* launcher = nullptr;
        TessaroMusicArtworkFetcher* artwork = nullptr;
        // Asked at each use; none: nothing is stored.
        std::function<Platform::DefaultsStore*()> defaults;
        // Rings when a command finds no player to open.
        std::function<void()> bell = {};
    };
    struct OptimisticPlaybackState {
        TessaroMusicSource source = TessaroMusicSource::none;
        bool isPlaying = false;
        Platform::MonotonicClock::time_point expiresAt;
    };
    static double optimisticLifetime(TessaroMusicSource source);

    static constexpr const char* sourcePreferenceKey = TessaroStoredSettings::musicSourcePreference.key;
    // The built-in role's player: a bus name (prefix) and the desktop entry that starts it.
    static constexpr const char* playerBusNameKey = TessaroStoredSettings::musicPlayerBusName.key;
    static constexpr const char* playerDesktopEntryKey = TessaroStoredSettings::musicPlayerDesktopEntry.key;
    // A pending re-read fires no later than this after the first request that waits.
    static constexpr double refreshMaximumWait = 0.5;

    // QML sees the model installed on its engine (TessaroSessionMusic::install
    // at start-up); an engine without one gets one of its own that follows no player.
    static TessaroMusicModel* create(QQmlEngine* engine, QJSEngine*);
    static TessaroMusicModel* of(QQmlEngine* engine);
    // Makes `model` the one the engine's views see; call it before the first
    // view loads. The model outlives the engine.
    static void install(QQmlEngine& engine, TessaroMusicModel& model);
    // A model that follows no player (its state is set from outside), on a
    // main-thread scheduler and cover store of its own: an engine's when the
    // start-up installed none.
    explicit TessaroMusicModel(QObject* parent);
    // The same on `scheduler`, with covers in `artworks` (or a store of its own).
    explicit TessaroMusicModel(Platform::Scheduler& scheduler, QObject* parent = nullptr);
    TessaroMusicModel(Platform::Scheduler& scheduler, TessaroMusicArtworkStore& artworks, QObject* parent = nullptr);
    // A model that follows the players of the environment's bus; its timers
    // run on `scheduler`, its covers go to `artworks`. Both outlive it.
    TessaroMusicModel(Environment environment, Platform::Scheduler& scheduler, TessaroMusicArtworkStore& artworks,
                      QObject* parent = nullptr);
    ~TessaroMusicModel() override;

    TessaroMusicSource source() const { return m_source; }
    QString songName() const { return m_songName; }
    QString artistName() const { return m_artistName; }
    QString albumName() const { return m_albumName; }
    QImage artwork() const { return m_artwork; }
    QString artworkSource() const { return m_artworkSource; }
    // Where artworkSource() is kept; QML reads it through the engine's provider.
    TessaroMusicArtworkStore& artworkStore() const { return m_artworkStore; }
    bool isPlaying() const { return m_isPlaying; }
    bool isLive() const { return m_isLive; }
    // A player is known and the song name, trimmed of white space and line
    // breaks, is not empty.
    bool hasUsableTrack() const { return m_hasUsableTrack; }
    double duration() const { return m_duration; }
    double time() const { return m_time; }
    double progress() const;
    QString durationText() const;
    QString elapsedText() const { return formatPlaybackTime(m_time); }
    bool isShuffleOn() const { return m_isShuffleOn; }
    TessaroRepeatMode repeatMode() const { return m_repeatMode; }
    TessaroMusicSourcePreference sourcePreference() const { return m_sourcePreference; }
    // Stores, publishes and re-reads, also when the value is the same.
    void setSourcePreference(TessaroMusicSourcePreference preference);
    QString trackIdentityKey() const;
    QString builtInPlayerLabel() const;
    bool isSeeking() const { return m_isSeeking; }
    bool isRefreshing() const { return m_isRefreshing; }
    const std::optional<OptimisticPlaybackState>& optimisticPlaybackState() const { return m_optimistic; }
    // The bus name of the shown reading.
    const QString& shownBusName() const { return m_shownBusName; }

    // Whole seconds as "m:ss" or "h:mm:ss", halves away from zero; anything
    // below one second, negative or not finite is "0:00", and times past
    // 99:59:59 show as that.
    Q_INVOKABLE static QString formatPlaybackTime(double seconds);

    // What a reading of the players publishes.
    void setSource(TessaroMusicSource source);
    void setSongName(const QString& name);
    void setArtistName(const QString& name);
    void setAlbumName(const QString& name);
    void setArtwork(const QImage& artwork);
    void setIsPlaying(bool playing);
    void setDuration(double seconds);
    void setTime(double seconds);
    void setIsShuffleOn(bool on);
    void setRepeatMode(TessaroRepeatMode mode);

    // Reads the followed players now.
    Q_INVOKABLE void refresh();
    // Reads them after `delay` seconds (a later request moves it, within the maximum wait).
    void scheduleRefresh(double delay);
    // A player of a role said something changed, appeared or left.
    void handlePlayerChange(TessaroMusicSource source, const QString& reason);

    // Opens the current source's player, or the preferred default player
    // when there is no source.
    Q_INVOKABLE void openPlayerApp();
    Q_INVOKABLE void openDefaultPlayer();
    // With no source opens the default player; otherwise shows the opposite
    // play state at once and asks the player to toggle.
    Q_INVOKABLE void togglePlayPause();
    Q_INVOKABLE void previousTrack();
    Q_INVOKABLE void nextTrack();
    Q_INVOKABLE void toggleShuffle();
    Q_INVOKABLE void toggleRepeatMode();
    Q_INVOKABLE void previewSeek(double seconds);
    Q_INVOKABLE void commitSeek(double seconds);

    void setOptimisticPlayback(bool isPlaying, TessaroMusicSource source);
    void clearOptimisticPlayback();
    bool resolvedPlayingState(const TessaroMusicSnapshot& reading);

signals:
    void sourceChanged();
    void songNameChanged();
    void artistNameChanged();
    void albumNameChanged();
    void artworkChanged();
    void isPlayingChanged();
    void isLiveChanged();
    void hasUsableTrackChanged();
    void durationChanged();
    void timeChanged();
    void isShuffleOnChanged();
    void repeatModeChanged();
    void sourcePreferenceChanged();
    void trackIdentityKeyChanged();
    void builtInPlayerLabelChanged();

private:
    struct RefreshBatch;
    void updateHasUsableTrack();
    void startObservingPlayers();
    void finishRefresh(const std::shared_ptr<RefreshBatch>& batch);
    TessaroMusicSnapshot placeholder(TessaroMusicSourcePreference preference) const;
    void applySnapshot(const TessaroMusicSnapshot& reading);
    void updateArtwork(const TessaroMusicSnapshot& reading);
    void clearArtwork();
    void showArtwork(const QImage& image);
    void updateProgressTimer();
    void advanceProgress();
    TessaroMprisMusicModel* backend(TessaroMusicSource source) const;
    TessaroMusicSource roleOfPlayer(const QString& busName) const;
    void log(const QString& line) const;
    void logChange(TessaroMusicSource source, const QString& reason);
    void flushChangeLines();

    struct Own;
    static std::unique_ptr<Own> withOwnScheduler();
    TessaroMusicModel(std::unique_ptr<Own> own, QObject* parent);

    // What a model made without them keeps for itself; the references below point at them.
    std::unique_ptr<Own> m_own;
    Platform::Scheduler& m_scheduler;
    TessaroMusicArtworkStore& m_artworkStore;
    Environment m_env;
    std::unique_ptr<TessaroMprisMusicModel> m_builtIn;
    std::unique_ptr<TessaroMprisMusicModel> m_streaming;

    TessaroMusicSource m_source = TessaroMusicSource::none;
    QString m_songName = QStringLiteral("Music");
    QString m_artistName = QStringLiteral("Apple Music or Spotify");
    QString m_albumName;
    QImage m_artwork;
    QString m_artworkSource;
    bool m_isPlaying = false;
    bool m_isLive = false;
    bool m_hasUsableTrack = false;
    double m_duration = 0;
    double m_time = 0;
    bool m_isShuffleOn = false;
    TessaroRepeatMode m_repeatMode = TessaroRepeatMode::off;
    TessaroMusicSourcePreference m_sourcePreference = TessaroMusicSourcePreference::appleMusicAndSpotify;

    Platform::OwnedTask m_progressTick{m_scheduler};
    Platform::OwnedTask m_pendingRefresh{m_scheduler};
    Platform::MonotonicClock::time_point m_firstPendingRequest;
    Platform::OwnedTask m_playbackReconcile{m_scheduler};
    Platform::OwnedTask m_seekSettle{m_scheduler};
    Platform::OwnedTask m_openDefault{m_scheduler};
    Platform::CoalescedLines m_changeLines;
    Platform::OwnedTask m_changeLinesFlush{m_scheduler};
    bool m_isRefreshing = false;
    bool m_refreshAgain = false;
    bool m_isSeeking = false;
    QString m_seekTrackKey;
    TessaroMusicSource m_lastSource = TessaroMusicSource::appleMusic;
    QString m_shownBusName;
    QString m_shownTrackId;
    std::optional<OptimisticPlaybackState> m_optimistic;

    // Covers are keyed by bus name and address.
    QString m_artworkTrack;      // identity of the track the shown cover belongs to
    QString m_shownArtworkKey;
    QString m_loadingArtworkKey;
    QString m_failedArtworkKey;
    quint64 m_artworkRequest = 0;

    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
