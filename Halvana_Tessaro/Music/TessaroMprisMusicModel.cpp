/*
 * Finds the player that fills a role on the media player bus, reads it and sends it commands. Each
 * command first passes ensureRunning: if the named player is still on the bus the command goes
 * out, otherwise openApp runs and the command is dropped, not queued. openApp raises a running
 * player or launches one, and m_launchedAt keeps repeated presses from launching it again while it
 * starts.
 */
#include "Halvana_Tessaro/Music/TessaroMprisMusicModel.h"

#include "Halvana_Tessaro/Log/TessaroLogSink.h"

#include "Platform/MediaPlayers/DesktopLauncher.h"
#include "Platform/MediaPlayers/MediaPlayerBus.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace {
void logLine(const QString& line)
{
    tessaroLog(TessaroLogTarget::console, "[Halvana Tessaro][MusicObserver] " + line.toStdString());
}
} // namespace

TessaroMprisMusicModel::TessaroMprisMusicModel(TessaroMusicSource source, Environment environment, const Platform::Scheduler& clock)
    : m_source(source), m_env(std::move(environment)), m_clock(clock)
{
}

std::optional<QString> TessaroMprisMusicModel::runningPlayer() const
{
    if (!m_env.bus)
        return std::nullopt;
    // Asked for on each call, so a changed setting counts from the next lookup.
    const QString configured = m_env.configuredBusName ? m_env.configuredBusName() : QString();
    return tessaroPlayerForRole(m_source, m_env.bus->playerNames(), configured);
}

bool TessaroMprisMusicModel::isRunning(const QString& busName) const
{
    // True also implies that the bus exists, which is why the commands use m_env.bus without a
    // check of their own after ensureRunning.
    return m_env.bus && !busName.isEmpty() && m_env.bus->playerNames().contains(busName);
}

void TessaroMprisMusicModel::snapshot(std::function<void(std::optional<TessaroMusicSnapshot>)> done)
{
    const auto name = runningPlayer();
    if (!name) {
        // With no player the callback runs inside this call, before snapshot returns.
        done(std::nullopt);
        return;
    }
    const TessaroMusicSource source = m_source;
    // The closure copies the source and does not hold this, so a late reading does not depend on
    // the model. A failed reading reaches the callback as none.
    m_env.bus->read(*name, [source, done = std::move(done)](std::optional<Platform::MediaPlayerReading> reading) {
        done(reading ? TessaroMusicSnapshot::fromReading(source, *reading) : std::nullopt);
    });
}

void TessaroMprisMusicModel::openApp()
{
    if (const auto name = runningPlayer()) {
        // A player was found, so the wait for a launch is over.
        m_launchedAt.reset();
        m_env.bus->raise(*name);
        return;
    }
    const auto now = m_clock.now();
    // After a launch at 0 s, a press at 4 s is only logged; from 10 s on the launch is tried
    // again.
    if (m_launchedAt && now - *m_launchedAt < Platform::seconds(launchPatienceSeconds)) {
        logLine(QStringLiteral("player is still starting, not launched again"));
        return;
    }
    QString entry = m_env.desktopEntry ? m_env.desktopEntry() : QString();
    // The built-in role with no player of its own set: the desktop's player for audio.
    const bool desktopDefault = entry.isEmpty() && m_source == TessaroMusicSource::appleMusic && m_env.launcher;
    if (desktopDefault)
        entry = m_env.launcher->defaultAudioPlayer();
    // Reached with an empty entry when the default lookup finds nothing, or when another role has
    // no entry set.
    if (entry.isEmpty() || !m_env.launcher) {
        logLine(QStringLiteral("cannot open player: no desktop entry is set and the desktop has no default audio player"));
        if (m_env.bell)
            m_env.bell();
        return;
    }
    logLine((desktopDefault ? QStringLiteral("opening the desktop's default audio player entry=")
                            : QStringLiteral("opening player entry="))
            + entry);
    // The time is kept only for a successful launch, so a failed one can be retried at once.
    if (m_env.launcher->launch(entry))
        m_launchedAt = now;
    else if (m_env.bell)
        m_env.bell();
}

bool TessaroMprisMusicModel::ensureRunning(const QString& busName)
{
    if (isRunning(busName))
        return true;
    // openApp goes by the role and not by busName: if another player fills the role by now, that
    // one is raised.
    openApp();
    return false;
}

void TessaroMprisMusicModel::playPause(const QString& busName)
{
    if (ensureRunning(busName))
        m_env.bus->send(busName, Platform::MediaPlayerCommand::playPause);
}

void TessaroMprisMusicModel::previousTrack(const QString& busName)
{
    if (ensureRunning(busName))
        m_env.bus->send(busName, Platform::MediaPlayerCommand::previous);
}

void TessaroMprisMusicModel::nextTrack(const QString& busName)
{
    if (ensureRunning(busName))
        m_env.bus->send(busName, Platform::MediaPlayerCommand::next);
}

void TessaroMprisMusicModel::setShuffle(const QString& busName, bool enabled)
{
    if (ensureRunning(busName))
        m_env.bus->setShuffle(busName, enabled);
}

void TessaroMprisMusicModel::setRepeatMode(const QString& busName, TessaroRepeatMode mode)
{
    // Any mode other than all is sent as None.
    if (ensureRunning(busName))
        m_env.bus->setLoopStatus(busName, mode == TessaroRepeatMode::all ? QStringLiteral("Playlist") : QStringLiteral("None"));
}

std::int64_t TessaroMprisMusicModel::seekMicroseconds(double seconds)
{
    // Written as a negated comparison so that NaN, which fails every comparison, ends up here too.
    if (!(seconds > 0))
        return 0;
    // Half the range, so the difference of two results in seek cannot overflow. The cap also keeps
    // the cast in range for huge or infinite input; 1.5 s becomes 1500000.
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max() / 2;
    const double us = std::round(seconds * 1e6);
    return us >= double(most) ? most : std::int64_t(us);
}

void TessaroMprisMusicModel::seek(const QString& busName, const QString& trackId, double seconds, double from)
{
    if (!ensureRunning(busName))
        return;
    const std::int64_t target = seekMicroseconds(seconds);
    // An absolute position needs a track id. Without one the jump is relative to the shown
    // position: from 60 s to 50 s is sent as -10000000.
    if (!trackId.isEmpty() && trackId != Platform::Mpris::noTrack)
        m_env.bus->setPosition(busName, trackId, target);
    else
        m_env.bus->seekBy(busName, target - seekMicroseconds(from));
}
