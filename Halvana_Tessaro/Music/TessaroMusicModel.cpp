/*
 * Follows the desktop's media players through two backends, one for each role, and publishes one
 * chosen track as Qt properties. A bus signal, a command or a timer leads to refresh(), which asks
 * the backends of the preferred sources for a snapshot; finishRefresh() picks one and
 * applySnapshot() hands it to the setters, which signal only real changes. Two pieces of state
 * override a reading for a short while: an optimistic play state after a toggle, and m_isSeeking
 * while a position is dragged or settling. Covers load separately and are accepted only if no
 * newer request was made meanwhile. Work runs on one scheduler, and callbacks that may outlive the
 * model check m_alive first.
 */
#include "Halvana_Tessaro/Music/TessaroMusicModel.h"

#include "Halvana_Tessaro/Log/TessaroLogSink.h"
#include "Halvana_Tessaro/Motion/TessaroEngineService.h"

#include "Halvana_Tessaro/Music/TessaroMprisMusicModel.h"
#include "Halvana_Tessaro/Music/TessaroMusicArtworkFetcher.h"
#include "Halvana_Tessaro/Music/TessaroMusicArtworkStore.h"
#include "Platform/Dispatch/QtMainScheduler.h"
#include "Platform/Defaults/DefaultsStore.h"
#include "Platform/MediaPlayers/DesktopLauncher.h"
#include "Platform/MediaPlayers/MediaPlayerBus.h"

#include <QQmlEngine>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
// 359999 seconds, the most formatPlaybackTime shows. Clamping to it also keeps the later
// conversion to long in range.
constexpr double mostShownSeconds = 99 * 3600 + 59 * 60 + 59;
const QString streamingDesktopEntry = QStringLiteral("spotify.desktop");

QString fromStd(const std::optional<std::string>& text) { return text ? QString::fromStdString(*text) : QString(); }
} // namespace

// Shared by the callbacks of one refresh. Preference and last source are taken at the start, so a
// change made while players answer cannot mix two settings in one choice. Each reading has its own
// slot, which keeps the order of the sources whatever order the answers arrive in.
struct TessaroMusicModel::RefreshBatch {
    TessaroMusicSource lastSource = TessaroMusicSource::none;
    TessaroMusicSourcePreference preference = TessaroMusicSourcePreference::appleMusicAndSpotify;
    std::vector<std::optional<TessaroMusicSnapshot>> readings;
    std::size_t remaining = 0;
};

// Seconds for which a toggled play state may override what the player reports. No source gives 0,
// so such a state has expired as soon as it is set.
double TessaroMusicModel::optimisticLifetime(TessaroMusicSource source)
{
    switch (source) {
    case TessaroMusicSource::appleMusic: return 0.5;
    case TessaroMusicSource::spotify: return 0.18;
    case TessaroMusicSource::none: break;
    }
    return 0;
}

TessaroMusicModel* TessaroMusicModel::create(QQmlEngine* engine, QJSEngine*)
{
    return TessaroEngineService<TessaroMusicModel>::create(engine);
}

TessaroMusicModel* TessaroMusicModel::of(QQmlEngine* engine) { return TessaroEngineService<TessaroMusicModel>::of(engine); }

void TessaroMusicModel::install(QQmlEngine& engine, TessaroMusicModel& model)
{
    TessaroEngineService<TessaroMusicModel>::install(engine, model);
}

// The scheduler stays null when the caller brings one; the cover store is there in either case.
// m_own is declared before the tasks that use the scheduler, so it is destroyed after them.
struct TessaroMusicModel::Own {
    std::unique_ptr<Platform::QtMainScheduler> scheduler;
    TessaroMusicArtworkStore artworks;
};

// Runs before the delegated constructor, which dereferences own->scheduler straight away to bind
// its reference.
std::unique_ptr<TessaroMusicModel::Own> TessaroMusicModel::withOwnScheduler()
{
    auto own = std::make_unique<Own>();
    own->scheduler = std::make_unique<Platform::QtMainScheduler>();
    return own;
}

// m_own is declared ahead of the two references, so it is filled first and they can bind to what
// it holds. The objects live on the heap, so their addresses stay put.
TessaroMusicModel::TessaroMusicModel(std::unique_ptr<Own> own, QObject* parent)
    : QObject(parent), m_own(std::move(own)), m_scheduler(*m_own->scheduler), m_artworkStore(m_own->artworks)
{
}

TessaroMusicModel::TessaroMusicModel(QObject* parent) : TessaroMusicModel(withOwnScheduler(), parent) {}

TessaroMusicModel::TessaroMusicModel(Platform::Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_own(std::make_unique<Own>()), m_scheduler(scheduler), m_artworkStore(m_own->artworks)
{
}

// m_own stays null here. The destructor still calls the store, so the store has to outlive the
// model.
TessaroMusicModel::TessaroMusicModel(Platform::Scheduler& scheduler, TessaroMusicArtworkStore& artworks, QObject* parent)
    : QObject(parent), m_scheduler(scheduler), m_artworkStore(artworks)
{
}

TessaroMusicModel::TessaroMusicModel(Environment environment, Platform::Scheduler& scheduler, TessaroMusicArtworkStore& artworks,
                                     QObject* parent)
    : QObject(parent), m_scheduler(scheduler), m_artworkStore(artworks), m_env(environment)
{
    // Written straight to the member rather than through setSourcePreference(), which would store
    // the value again and start a refresh before the backends exist.
    if (Platform::DefaultsStore* store = m_env.defaults ? m_env.defaults() : nullptr)
        m_sourcePreference = tessaroMusicSourcePreferenceFromText(store->stringValue(sourcePreferenceKey));
    if (!m_env.bus)
        return;
    auto defaults = m_env.defaults;
    TessaroMprisMusicModel::Environment backend;
    backend.bus = m_env.bus;
    backend.launcher = m_env.launcher;
    // The lambdas carry their own copy of the getter, not a reference to this constructor's
    // locals, and look the setting up at each call. A missing store or key reads as an empty
    // string.
    const auto text = [defaults](const char* key) {
        Platform::DefaultsStore* store = defaults ? defaults() : nullptr;
        return store ? fromStd(store->stringValue(key)) : QString();
    };
    backend.configuredBusName = [text] { return text(playerBusNameKey); };
    backend.desktopEntry = [text] { return text(playerDesktopEntryKey); };
    backend.bell = m_env.bell;
    m_builtIn = std::make_unique<TessaroMprisMusicModel>(TessaroMusicSource::appleMusic, backend, m_scheduler);
    // Apart from the role, the desktop entry is all that differs between the two backends'
    // settings.
    backend.desktopEntry = [] { return streamingDesktopEntry; };
    m_streaming = std::make_unique<TessaroMprisMusicModel>(TessaroMusicSource::spotify, backend, m_scheduler);
    startObservingPlayers();
    // Comes after both backends are made, because refresh() calls them without a null check once
    // there is a bus.
    refresh();
}

// The store may be shared and live on, so the model takes its last cover out of it. A store of its
// own is still alive here, as members go only after this body.
TessaroMusicModel::~TessaroMusicModel()
{
    m_artworkStore.remove(m_artworkSource);
}

void TessaroMusicModel::log(const QString& line) const
{
    tessaroLog(TessaroLogTarget::console, "[Halvana Tessaro][MusicObserver] " + line.toStdString());
}

// Null for no source, and for both roles in a model built without a bus; the commands therefore
// check it before each use.
TessaroMprisMusicModel* TessaroMusicModel::backend(TessaroMusicSource source) const
{
    switch (source) {
    case TessaroMusicSource::appleMusic: return m_builtIn.get();
    case TessaroMusicSource::spotify: return m_streaming.get();
    case TessaroMusicSource::none: break;
    }
    return nullptr;
}

// ---- observation ----

TessaroMusicSource TessaroMusicModel::roleOfPlayer(const QString& busName) const
{
    // Spotify is asked first, so a player that both backends run counts as Spotify. A backend
    // without a running player matches no name.
    for (auto source : {TessaroMusicSource::spotify, TessaroMusicSource::appleMusic}) {
        auto* b = backend(source);
        if (b && b->runningPlayer() == busName)
            return source;
    }
    return TessaroMusicSource::none;
}

void TessaroMusicModel::startObservingPlayers()
{
    // A state change is matched against the players the backends run now. The presence handler
    // below goes by the name alone, so it does not depend on the player still being one of those.
    connect(m_env.bus, &Platform::MediaPlayerBus::playerStateChanged, this,
            [this](const QString& busName, const QString& reason) {
                handlePlayerChange(roleOfPlayer(busName), reason + QLatin1Char(' ') + busName);
            });
    // A player that appears or leaves may change which name fills a role.
    connect(m_env.bus, &Platform::MediaPlayerBus::playerPresenceChanged, this, [this](const QString& busName) {
        emit builtInPlayerLabelChanged();
        handlePlayerChange(tessaroRoleByName(busName), QStringLiteral("NameOwnerChanged ") + busName);
    });
    // Every player left with the bus: nothing it said stays on the notch.
    connect(m_env.bus, &Platform::MediaPlayerBus::busLost, this, [this] {
        // Both timers are stopped so that neither reads players that are gone. The optimistic
        // state is dropped before the placeholder is applied, so a recent toggle cannot colour its
        // play state.
        m_pendingRefresh.cancel();
        m_playbackReconcile.cancel();
        m_optimistic.reset();
        applySnapshot(placeholder(m_sourcePreference));
    });
    log(QStringLiteral("observers started"));
}

// Changes from players without a role, or with one the preference leaves out, end here: they are
// neither logged nor cause a read.
void TessaroMusicModel::handlePlayerChange(TessaroMusicSource source, const QString& reason)
{
    if (source == TessaroMusicSource::none)
        return;
    const auto followed = tessaroSources(m_sourcePreference);
    if (std::find(followed.begin(), followed.end(), source) == followed.end())
        return;
    logChange(source, reason);
    scheduleRefresh(source == TessaroMusicSource::spotify ? 0.02 : 0.22);
}

void TessaroMusicModel::logChange(TessaroMusicSource source, const QString& reason)
{
    // A player may signal thousands of times a second: one line a second per
    // player (the reason ends with its bus name), with the count held back.
    const QString line = (source == TessaroMusicSource::spotify ? QStringLiteral("Spotify") : QStringLiteral("Music"))
        + QStringLiteral(" changed reason=") + reason;
    const QString subject = reason.section(QLatin1Char(' '), -1);
    if (const auto now = m_changeLines.take(subject, line, Platform::CoalescedLines::Clock::now())) {
        log(*now);
        return;
    }
    // Started only when idle, so further held-back lines cannot push the flush away. One timer
    // serves all players, and flushChangeLines() starts it again only while something is still
    // held back.
    if (!m_changeLinesFlush.isActive())
        m_changeLinesFlush.start(Platform::seconds(1.0), [this] { flushChangeLines(); });
}

void TessaroMusicModel::flushChangeLines()
{
    for (const QString& line : m_changeLines.flush(Platform::CoalescedLines::Clock::now()))
        log(line);
    if (m_changeLines.hasHeldBack())
        m_changeLinesFlush.start(Platform::seconds(1.0), [this] { flushChangeLines(); });
}

void TessaroMusicModel::scheduleRefresh(double delay)
{
    const auto now = m_scheduler.now();
    if (!m_pendingRefresh.isActive())
        m_firstPendingRequest = now;
    // A chatty player must not keep the re-read waiting for ever.
    const auto fireAt = std::min(now + Platform::seconds(delay), m_firstPendingRequest + Platform::seconds(refreshMaximumWait));
    // If the main thread was busy past the deadline, the difference is negative; it then fires
    // with no delay.
    m_pendingRefresh.start(std::max(Platform::Duration::zero(), fireAt - now), [this] { refresh(); });
}

// ---- refresh ----

void TessaroMusicModel::refresh()
{
    // Also guards the loop below: without a bus there are no backends to call.
    if (!m_env.bus)
        return;
    if (m_isRefreshing) {
        // The change this request stands for would be lost: read once more afterwards.
        m_refreshAgain = true;
        return;
    }
    m_isRefreshing = true;
    auto batch = std::make_shared<RefreshBatch>();
    batch->preference = m_sourcePreference;
    batch->lastSource = m_lastSource;
    const auto sources = tessaroSources(batch->preference);
    batch->readings.resize(sources.size());
    // Set to the full count before the first call, so a backend that answers within snapshot()
    // cannot end the batch early. Each backend must call back exactly once, also when it has no
    // reading, or m_isRefreshing would stay set and later requests would only be noted.
    batch->remaining = sources.size();
    std::weak_ptr<bool> alive = m_alive;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        backend(sources[i])->snapshot([this, alive, batch, i](std::optional<TessaroMusicSnapshot> reading) {
            if (alive.expired())
                return;
            batch->readings[i] = std::move(reading);
            if (--batch->remaining == 0)
                finishRefresh(batch);
        });
    }
}

// Runs when the last backend has answered. Empty readings drop out and the rest keep their order;
// with none chosen the placeholder is shown.
void TessaroMusicModel::finishRefresh(const std::shared_ptr<RefreshBatch>& batch)
{
    std::vector<TessaroMusicSnapshot> kept;
    for (const auto& r : batch->readings) {
        if (r)
            kept.push_back(*r);
    }
    const auto chosen = tessaroChooseReading(kept, batch->lastSource);
    applySnapshot(chosen ? *chosen : placeholder(batch->preference));
    // Cleared only after the reading is applied, so a refresh() called by a signal handler is
    // noted rather than nested. However many requests came in meanwhile, they lead to one more
    // read.
    m_isRefreshing = false;
    if (m_refreshAgain) {
        m_refreshAgain = false;
        refresh();
    }
}

QString TessaroMusicModel::builtInPlayerLabel() const
{
    if (auto* b = m_builtIn.get()) {
        if (const auto name = b->runningPlayer()) {
            const QString identity = m_env.bus->identity(*name).trimmed();
            if (!identity.isEmpty())
                return identity;
        }
    }
    return QStringLiteral("Music Player");
}

TessaroMusicSnapshot TessaroMusicModel::placeholder(TessaroMusicSourcePreference preference) const
{
    TessaroMusicSnapshot s;
    s.songName = QStringLiteral("Music");
    switch (preference) {
    case TessaroMusicSourcePreference::appleMusicAndSpotify:
        s.artistName = builtInPlayerLabel() + QStringLiteral(" or Spotify");
        break;
    case TessaroMusicSourcePreference::appleMusic: s.artistName = builtInPlayerLabel(); break;
    case TessaroMusicSourcePreference::spotify: s.artistName = QStringLiteral("Spotify"); break;
    }
    return s;
}

// Moves one reading into the published state. While a seek is held the reading's position is left
// out, so the slider stays where the user put it, but everything else is still applied.
void TessaroMusicModel::applySnapshot(const TessaroMusicSnapshot& reading)
{
    // Compared before setSource() overwrites m_source. A seek held for the previous player has no
    // meaning for the new one, so its position may be taken at once.
    if (reading.source != m_source) {
        m_isSeeking = false;
        m_seekSettle.cancel();
    }
    const bool playing = resolvedPlayingState(reading);
    setSource(reading.source);
    setSongName(reading.songName);
    setArtistName(reading.artistName);
    setAlbumName(reading.albumName);
    setIsPlaying(playing);
    setDuration(reading.duration);
    if (!m_isSeeking)
        setTime(reading.time);
    setIsShuffleOn(reading.isShuffleOn);
    setRepeatMode(reading.repeatMode);
    // Commands are sent to this bus name, and seeks also carry the track id, so they reach the
    // player whose track is on screen.
    m_shownBusName = reading.busName;
    m_shownTrackId = reading.trackId;
    updateArtwork(reading);
    // A placeholder leaves this alone, so the next choice still knows which player was last shown.
    if (reading.source != TessaroMusicSource::none)
        m_lastSource = reading.source;
}

// ---- artwork ----

void TessaroMusicModel::updateArtwork(const TessaroMusicSnapshot& reading)
{
    const QString track = reading.artworkIdentity();
    if (!reading.hasUsableTrack() || !reading.artworkURL || reading.artworkURL->isEmpty() || !m_env.artwork) {
        clearArtwork();
        m_artworkTrack = track;
        return;
    }
    const QString url = *reading.artworkURL;
    // The same address from two players counts as two covers. The separator keeps name and address
    // from running into each other.
    const QString key = reading.busName + QChar(0x1F) + url;
    if (track != m_artworkTrack) {
        // The shown cover stays until the new track's own replaces it: no
        // placeholder between two covers. One known to fail shows none.
        m_artworkTrack = track;
        // The check further down skips a cover known to fail, so no callback would come to replace
        // the old track's cover; it has to go here.
        if (key != m_shownArtworkKey && key == m_failedArtworkKey) {
            m_shownArtworkKey.clear();
            showArtwork({});
        }
    }
    // Nothing to load when the cover is shown, on its way or known to fail. Two songs with the
    // same player and cover address therefore share one load.
    if ((key == m_shownArtworkKey && !m_artwork.isNull()) || key == m_loadingArtworkKey || key == m_failedArtworkKey)
        return;
    // Set before fetch(), since a callback that ran within the call would clear it, and setting it
    // afterwards would leave it stuck.
    m_loadingArtworkKey = key;
    const quint64 request = ++m_artworkRequest;
    const QString song = reading.songName;
    std::weak_ptr<bool> alive = m_alive;
    m_env.artwork->fetch(url, [this, alive, request, key, song](std::optional<QImage> image) {
        if (alive.expired() || request != m_artworkRequest)
            return; // a newer load took over
        m_loadingArtworkKey.clear();
        if (image && !image->isNull()) {
            m_shownArtworkKey = key;
            m_failedArtworkKey.clear();
            showArtwork(*image);
            tessaroLog(TessaroLogTarget::console, "[Halvana Tessaro][Artwork] artwork applied " + std::to_string(image->width())
                                                      + "x" + std::to_string(image->height()));
        } else {
            m_failedArtworkKey = key;
            m_shownArtworkKey.clear();
            showArtwork({});
            tessaroLog(TessaroLogTarget::console, "[Halvana Tessaro][Artwork] artwork unavailable for " + song.toStdString());
        }
    });
}

void TessaroMusicModel::clearArtwork()
{
    // Raising the number makes the answer of a load still under way count as outdated. The failed
    // key is forgotten too, so that cover may be tried again.
    ++m_artworkRequest;
    m_loadingArtworkKey.clear();
    m_shownArtworkKey.clear();
    m_failedArtworkKey.clear();
    showArtwork({});
}

void TessaroMusicModel::showArtwork(const QImage& image) { setArtwork(image); }

// ---- properties ----

void TessaroMusicModel::setSource(TessaroMusicSource source)
{
    if (m_source == source)
        return;
    m_source = source;
    emit sourceChanged();
    emit trackIdentityKeyChanged();
    updateHasUsableTrack();
}

void TessaroMusicModel::setSongName(const QString& name)
{
    if (m_songName == name)
        return;
    m_songName = name;
    emit songNameChanged();
    // A reading sets its fields one after another, so listeners can see mixed keys, such as the
    // new song with the old artist, before the last field is set.
    emit trackIdentityKeyChanged();
    updateHasUsableTrack();
}

void TessaroMusicModel::setArtistName(const QString& name)
{
    if (m_artistName == name)
        return;
    m_artistName = name;
    emit artistNameChanged();
    emit trackIdentityKeyChanged();
}

void TessaroMusicModel::setAlbumName(const QString& name)
{
    if (m_albumName == name)
        return;
    m_albumName = name;
    emit albumNameChanged();
    emit trackIdentityKeyChanged();
}

void TessaroMusicModel::setArtwork(const QImage& artwork)
{
    if (m_artwork.isNull() && artwork.isNull())
        return;
    m_artwork = artwork;
    const QString old = m_artworkSource;
    // The new cover goes in first and the old one is removed only after the signal, so the old
    // address still resolves while views switch over. Images are not compared: the same picture
    // set twice gets a new address.
    m_artworkSource = m_artworkStore.put(artwork);
    emit artworkChanged();
    m_artworkStore.remove(old);
}

void TessaroMusicModel::setIsPlaying(bool playing)
{
    if (m_isPlaying == playing)
        return;
    m_isPlaying = playing;
    emit isPlayingChanged();
    updateProgressTimer();
}

void TessaroMusicModel::setDuration(double seconds)
{
    // NaN has to go before the comparison below: it equals nothing, not even itself, and would
    // signal on each call. Zero means unknown length, which stops the progress tick and disables
    // seeking.
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    if (m_duration == seconds)
        return;
    m_duration = seconds;
    emit durationChanged();
    emit timeChanged(); // progress
    updateProgressTimer();
}

void TessaroMusicModel::setTime(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    if (m_time == seconds)
        return;
    m_time = seconds;
    emit timeChanged();
}

void TessaroMusicModel::setIsShuffleOn(bool on)
{
    if (m_isShuffleOn == on)
        return;
    m_isShuffleOn = on;
    emit isShuffleOnChanged();
}

void TessaroMusicModel::setRepeatMode(TessaroRepeatMode mode)
{
    if (m_repeatMode == mode)
        return;
    m_repeatMode = mode;
    emit repeatModeChanged();
}

void TessaroMusicModel::setSourcePreference(TessaroMusicSourcePreference preference)
{
    const bool changed = m_sourcePreference != preference;
    m_sourcePreference = preference;
    if (changed)
        emit sourcePreferenceChanged();
    if (Platform::DefaultsStore* store = m_env.defaults ? m_env.defaults() : nullptr)
        store->setString(sourcePreferenceKey, std::string(tessaroText(preference)));
    // A batch already under way still uses the old preference; refresh() then notes the request,
    // and a second read applies the new one.
    refresh();
}

void TessaroMusicModel::updateHasUsableTrack()
{
    const bool usable = m_source != TessaroMusicSource::none && !m_songName.trimmed().isEmpty();
    if (m_hasUsableTrack == usable)
        return;
    m_hasUsableTrack = usable;
    emit hasUsableTrackChanged();
}

QString TessaroMusicModel::trackIdentityKey() const
{
    const QChar sep(0x1F);
    return QString::fromLatin1(tessaroText(m_source).data()) + sep + m_songName + sep + m_artistName + sep + m_albumName;
}

// A time of 90 in a duration of 180 gives 0.5; a time beyond the end stays at 1, and an unknown
// duration gives 0.
double TessaroMusicModel::progress() const
{
    if (!(m_duration > 0))
        return 0;
    return std::clamp(m_time / m_duration, 0.0, 1.0);
}

QString TessaroMusicModel::durationText() const
{
    return m_duration > 0 ? formatPlaybackTime(m_duration) : QStringLiteral("0:00");
}

QString TessaroMusicModel::formatPlaybackTime(double seconds)
{
    // Converting a non-finite or huge value to an integer is undefined: clamp first.
    if (!std::isfinite(seconds) || seconds < 0)
        return QStringLiteral("0:00");
    // Rounds before splitting, so seconds never show as 60: 59.5 becomes 60 and reads "1:00".
    // 3725.5 becomes 3726, which is 1 hour, 126 / 60 = 2 minutes and 6 seconds: "1:02:06".
    const double rounded = std::round(std::min(seconds, mostShownSeconds));
    if (rounded < 1)
        return QStringLiteral("0:00");
    const long total = long(rounded);
    const long hours = total / 3600;
    const long minutes = (total % 3600) / 60;
    const long secs = total % 60;
    if (hours > 0)
        return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(secs, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(minutes).arg(secs, 2, 10, QLatin1Char('0'));
}

// ---- position ----

void TessaroMusicModel::updateProgressTimer()
{
    // Nothing ticks unless a track plays: a paused notch stays idle.
    const bool needed = m_isPlaying && !m_isLive && m_duration > 0;
    if (!needed) {
        m_progressTick.cancel();
        return;
    }
    // A running tick is left alone, so calls from the setters do not delay the next second.
    if (!m_progressTick.isActive())
        m_progressTick.start(Platform::seconds(1.0), [this] { advanceProgress(); });
}

// During a seek the position stands still but the tick goes on, ready for when the seek ends. Near
// the end, 179.6 of 180 becomes 180, not 180.6.
void TessaroMusicModel::advanceProgress()
{
    if (m_isPlaying && !m_isLive && !m_isSeeking && m_duration > 0)
        setTime(std::min(m_time + 1, m_duration));
    updateProgressTimer();
}

// ---- commands ----

void TessaroMusicModel::togglePlayPause()
{
    if (m_source == TessaroMusicSource::none) {
        openDefaultPlayer();
        return;
    }
    // Copied because setting the optimistic state signals, and a handler could change m_source
    // before the command is sent.
    const TessaroMusicSource source = m_source;
    setOptimisticPlayback(!m_isPlaying, source);
    if (auto* b = backend(source))
        b->playPause(m_shownBusName);
    // Both delays fall within the optimistic lifetime (0.09 of 0.5, 0.06 of 0.18), so a player
    // that still reports its old state at this read does not flip the button back.
    if (m_env.bus)
        scheduleRefresh(source == TessaroMusicSource::appleMusic ? 0.09 : 0.06);
}

void TessaroMusicModel::previousTrack()
{
    if (auto* b = backend(m_source))
        b->previousTrack(m_shownBusName);
    scheduleRefresh(0.25);
}

void TessaroMusicModel::nextTrack()
{
    if (auto* b = backend(m_source))
        b->nextTrack(m_shownBusName);
    scheduleRefresh(0.25);
}

void TessaroMusicModel::toggleShuffle()
{
    if (m_source == TessaroMusicSource::none) {
        openDefaultPlayer();
        return;
    }
    const bool on = !m_isShuffleOn;
    if (auto* b = backend(m_source))
        b->setShuffle(m_shownBusName, on);
    // Shown at once without the protection play state has: the next reading overwrites it,
    // whatever it says.
    setIsShuffleOn(on);
}

void TessaroMusicModel::toggleRepeatMode()
{
    if (m_source == TessaroMusicSource::none) {
        openDefaultPlayer();
        return;
    }
    // Any mode other than off turns to off, so the button switches between two states.
    const TessaroRepeatMode mode = m_repeatMode == TessaroRepeatMode::off ? TessaroRepeatMode::all : TessaroRepeatMode::off;
    if (auto* b = backend(m_source))
        b->setRepeatMode(m_shownBusName, mode);
    setRepeatMode(mode);
}

void TessaroMusicModel::previewSeek(double seconds)
{
    if (!(m_duration > 0))
        return;
    // Noted only at the first step of a drag, so commitSeek() can tell whether the track changed
    // under it.
    if (!m_isSeeking)
        m_seekTrackKey = trackIdentityKey();
    m_isSeeking = true;
    // A new drag outlives the settle of the previous seek.
    m_seekSettle.cancel();
    setTime(std::isnan(seconds) ? 0 : std::clamp(seconds, 0.0, m_duration));
}

void TessaroMusicModel::commitSeek(double seconds)
{
    if (m_source == TessaroMusicSource::none || !(m_duration > 0)) {
        m_isSeeking = false;
        openDefaultPlayer();
        return;
    }
    if (m_isSeeking && m_seekTrackKey != trackIdentityKey()) {
        // The drag began on another track: its position means nothing here.
        m_isSeeking = false;
        m_seekSettle.cancel();
        refresh();
        return;
    }
    const double target = std::isnan(seconds) ? 0 : std::clamp(seconds, 0.0, m_duration);
    // Read before setTime() replaces it, as the backend is given both the target and the position
    // it starts from.
    const double from = m_time;
    setTime(target);
    if (auto* b = backend(m_source))
        b->seek(m_shownBusName, m_shownTrackId, target, from);
    // Held for 0.65 s after the command, so a reading with the old position cannot pull the slider
    // back; then a fresh read takes over.
    m_isSeeking = true;
    m_seekSettle.start(Platform::seconds(0.65), [this] {
        m_isSeeking = false;
        refresh();
    });
}

void TessaroMusicModel::openPlayerApp()
{
    if (auto* b = backend(m_source)) {
        b->openApp();
        return;
    }
    openDefaultPlayer();
}

void TessaroMusicModel::openDefaultPlayer()
{
    const TessaroMusicSource first = tessaroSources(m_sourcePreference).front();
    if (auto* b = backend(first))
        b->openApp();
    // A task of its own, so re-reads requested through scheduleRefresh() do not move it while the
    // player starts.
    if (m_env.bus)
        m_openDefault.start(Platform::seconds(1.2), [this] { refresh(); });
}

void TessaroMusicModel::setOptimisticPlayback(bool isPlaying, TessaroMusicSource source)
{
    const double lifetime = optimisticLifetime(source);
    const auto expires = m_scheduler.now() + Platform::seconds(lifetime);
    m_optimistic = OptimisticPlaybackState{source, isPlaying, expires};
    setIsPlaying(isPlaying);
    // Fires 0.08 s after expiry, at 0.58 s for the built-in role and 0.26 s for Spotify, so its
    // read finds the override over. The expiry is compared so that only the state this call set is
    // dropped, not one from a later toggle.
    m_playbackReconcile.start(Platform::seconds(lifetime + 0.08), [this, expires] {
        if (m_optimistic && m_optimistic->expiresAt == expires)
            m_optimistic.reset();
        refresh();
    });
}

void TessaroMusicModel::clearOptimisticPlayback()
{
    m_optimistic.reset();
    m_playbackReconcile.cancel();
}

// Decides between reading and override. A reading that agrees confirms the toggle and ends the
// override; one that differs is overruled until expiry. Another source or a passed expiry drops
// the override, and the reading counts.
bool TessaroMusicModel::resolvedPlayingState(const TessaroMusicSnapshot& reading)
{
    if (!m_optimistic)
        return reading.isPlaying;
    if (m_optimistic->source == reading.source && m_scheduler.now() < m_optimistic->expiresAt) {
        if (reading.isPlaying == m_optimistic->isPlaying) {
            clearOptimisticPlayback();
            return reading.isPlaying;
        }
        return m_optimistic->isPlaying;
    }
    clearOptimisticPlayback();
    return reading.isPlaying;
}
