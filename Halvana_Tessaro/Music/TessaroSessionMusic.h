#pragma once

#include <memory>

class QQmlEngine;
class TessaroMusicArtworkFetcher;
class TessaroMusicModel;
class TessaroWaveSpectrumLiveModel;
namespace Platform {
class DefaultsStore;
class DBusMediaPlayerBus;
class GioDesktopLauncher;
} // namespace Platform

// Music as the application has it: the model over the desktop's players on
// the session bus, what it needs for that, and the waveforms' spectrum. The
// start-up makes one and installs it on each QML engine. Main thread.
class TessaroSessionMusic {
public:
    // `defaults` holds the source preference and the built-in player; it outlives this.
    explicit TessaroSessionMusic(Platform::DefaultsStore& defaults);
    ~TessaroSessionMusic();
    TessaroSessionMusic(const TessaroSessionMusic&) = delete;
    TessaroSessionMusic& operator=(const TessaroSessionMusic&) = delete;

    TessaroMusicModel& model() { return *m_model; }
    TessaroWaveSpectrumLiveModel& spectrum() { return *m_spectrum; }
    // The engine's music views see this model and spectrum; it outlives the engine.
    void install(QQmlEngine& engine);

private:
    std::unique_ptr<Platform::DBusMediaPlayerBus> m_bus;
    std::unique_ptr<Platform::GioDesktopLauncher> m_launcher;
    std::unique_ptr<TessaroMusicArtworkFetcher> m_artwork;
    std::unique_ptr<TessaroWaveSpectrumLiveModel> m_spectrum;
    std::unique_ptr<TessaroMusicModel> m_model;
};
