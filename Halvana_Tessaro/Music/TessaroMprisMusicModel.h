#pragma once

#include "Halvana_Tessaro/Music/TessaroMusicSnapshot.h"
#include "Platform/Dispatch/Scheduler.h"

#include <functional>
#include <optional>

namespace Platform {
class MediaPlayerBus;
class DesktopLauncher;
} // namespace Platform

// The MPRIS back end of one role: reads the role's player and sends it
// commands. Commands name the bus name of the reading they act on, so a
// player that took the role since then never receives them. Nothing waits for
// a player.
class TessaroMprisMusicModel {
public:
    struct Environment {
        Platform::MediaPlayerBus* bus = nullptr;
        Platform::DesktopLauncher* launcher = nullptr;
        // The bus name the built-in role prefers, and the desktop entry that starts it.
        std::function<QString()> configuredBusName;
        std::function<QString()> desktopEntry;
        // Rings when no player can be opened.
        std::function<void()> bell;
    };
    // A launched player that has not appeared yet is not launched again for this long.
    static constexpr double launchPatienceSeconds = 10.0;

    // `clock`: the main thread's, for the launch patience; it outlives this.
    TessaroMprisMusicModel(TessaroMusicSource source, Environment environment, const Platform::Scheduler& clock);

    TessaroMusicSource source() const { return m_source; }
    void snapshot(std::function<void(std::optional<TessaroMusicSnapshot>)> done);
    void openApp();
    void playPause(const QString& busName);
    void previousTrack(const QString& busName);
    void nextTrack(const QString& busName);
    void setShuffle(const QString& busName, bool enabled);
    void setRepeatMode(const QString& busName, TessaroRepeatMode mode);
    // `from` is the position shown, for players whose track has no id.
    void seek(const QString& busName, const QString& trackId, double seconds, double from);

    // The name filling the role now.
    std::optional<QString> runningPlayer() const;
    bool isRunning(const QString& busName) const;
    // The microseconds a seek target is sent as: below 0 or not a number is 0.
    static std::int64_t seekMicroseconds(double seconds);

private:
    // Sends to a running player; a player that has gone is opened instead.
    bool ensureRunning(const QString& busName);

    TessaroMusicSource m_source;
    Environment m_env;
    const Platform::Scheduler& m_clock;
    std::optional<Platform::MonotonicClock::time_point> m_launchedAt;
};
