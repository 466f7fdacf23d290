#pragma once

#include "Halvana_Tessaro/Music/TessaroMusicSnapshot.h"
#include "Platform/Dispatch/Scheduler.h"

#include <functional>
#include <optional>

namespace Platform {
class MediaPlayerBus;
class DesktopLauncher;
} // namespace Platform

// A player back end: reads one role's player and sends it commands. Commands
// name the bus name of the reading they act on, so a player that took the
// role since then never receives them. Nothing waits for a player.
class TessaroMusicSourceModel {
public:
    virtual ~TessaroMusicSourceModel() = default;
    virtual TessaroMusicSource source() const = 0;
    virtual void snapshot(std::function<void(std::optional<TessaroMusicSnapshot>)> done) = 0;
    virtual void openApp() = 0;
    virtual void playPause(const QString& busName) = 0;
    virtual void previousTrack(const QString& busName) = 0;
    virtual void nextTrack(const QString& busName) = 0;
    virtual void setShuffle(const QString& busName, bool enabled) = 0;
    virtual void setRepeatMode(const QString& busName, TessaroRepeatMode mode) = 0;
    // `from` is the position shown, for players whose track has no id.
    virtual void seek(const QString& busName, const QString& trackId, double seconds, double from) = 0;
};

// The MPRIS back end of one role.
class TessaroMprisMusicModel final : public TessaroMusicSourceModel {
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

    TessaroMprisMusicModel(TessaroMusicSource source, Environment environment);

    TessaroMusicSource source() const override { return m_source; }
    void snapshot(std::function<void(std::optional<TessaroMusicSnapshot>)> done) override;
    void openApp() override;
    void playPause(const QString& busName) override;
    void previousTrack(const QString& busName) override;
    void nextTrack(const QString& busName) override;
    void setShuffle(const QString& busName, bool enabled) override;
    void setRepeatMode(const QString& busName, TessaroRepeatMode mode) override;
    void seek(const QString& busName, const QString& trackId, double seconds, double from) override;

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
    std::optional<Platform::MonotonicClock::time_point> m_launchedAt;
};
