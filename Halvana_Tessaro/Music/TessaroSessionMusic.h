#pragma once

#include <functional>
#include <memory>

class QQmlEngine;
class TessaroMusicArtworkFetcher;
class TessaroMusicArtworkStore;
class TessaroMusicModel;
class TessaroWaveSpectrumLiveModel;
namespace Platform {
class DefaultsStore;
class DBusMediaPlayerBus;
class GioDesktopLauncher;
class Scheduler;
class SessionBus;
} // namespace Platform

// Music as the application has it: the model over the desktop's players on
// the session bus, what it needs for that, and the waveforms' spectrum. The
// start-up makes one and installs it on each QML engine. Main thread.
class TessaroSessionMusic {
public:
    // `defaults` holds the source preference and the built-in player; the
    // players are those of `bus`; the model's timers run on `scheduler`. All
    // three outlive this.
    TessaroSessionMusic(Platform::DefaultsStore& defaults, Platform::SessionBus& bus, Platform::Scheduler& scheduler);
    ~TessaroSessionMusic();
    TessaroSessionMusic(const TessaroSessionMusic&) = delete;
    TessaroSessionMusic& operator=(const TessaroSessionMusic&) = delete;

    TessaroMusicModel& model() { return *m_model; }
    TessaroWaveSpectrumLiveModel& spectrum() { return *m_spectrum; }
    TessaroMusicArtworkStore& artworks() { return *m_artworks; }
    // The engine's music views see this model, its covers and the spectrum; it outlives the engine.
    void install(QQmlEngine& engine);
    // Asked when a player leaves: what its answers took can go back to the system.
    void setGiveBack(std::function<void()> giveBack);

private:
    std::unique_ptr<Platform::DBusMediaPlayerBus> m_bus;
    std::unique_ptr<Platform::GioDesktopLauncher> m_launcher;
    std::unique_ptr<TessaroMusicArtworkFetcher> m_artwork;
    std::unique_ptr<TessaroMusicArtworkStore> m_artworks;
    std::unique_ptr<TessaroWaveSpectrumLiveModel> m_spectrum;
    std::unique_ptr<TessaroMusicModel> m_model;
};
