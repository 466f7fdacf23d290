/*
 * Builds the music objects once and hands the same ones to each QML engine it is installed on. The
 * model is created last, because it is given raw pointers to the bus, launcher and fetcher and a
 * reference to the artwork store, which all have to exist by then. install() creates nothing
 * itself; it passes on the objects made in the constructor.
 */
#include "Halvana_Tessaro/Music/TessaroSessionMusic.h"

#include "Halvana_Tessaro/Music/TessaroMusicArtworkFetcher.h"
#include "Halvana_Tessaro/Music/TessaroMusicArtworkStore.h"
#include "Halvana_Tessaro/Music/TessaroMusicModel.h"
#include "Halvana_Tessaro/Music/TessaroWaveSpectrumLiveModel.h"
#include "Platform/MediaPlayers/DBusMediaPlayerBus.h"
#include "Platform/MediaPlayers/DesktopLauncher.h"
#include "Platform/Workspace/Workspace.h"


TessaroSessionMusic::TessaroSessionMusic(Platform::DefaultsStore& defaults, Platform::SessionBus& bus,
                                         Platform::Scheduler& scheduler)
    : m_bus(std::make_unique<Platform::DBusMediaPlayerBus>(bus, scheduler)),
      m_launcher(std::make_unique<Platform::GioDesktopLauncher>()),
      m_artwork(std::make_unique<TessaroMusicArtworkFetcher>()),
      m_artworks(std::make_unique<TessaroMusicArtworkStore>()),
      m_spectrum(std::make_unique<TessaroWaveSpectrumLiveModel>(scheduler))
{
    TessaroMusicModel::Environment environment;
    environment.bus = m_bus.get();
    environment.launcher = m_launcher.get();
    environment.artwork = m_artwork.get();
    // Captures the caller's store by reference, so calling this after the store is gone would
    // dangle.
    environment.defaults = [&defaults] { return &defaults; };
    environment.bell = [] { Platform::Workspace::beep(); };
    m_model = std::make_unique<TessaroMusicModel>(environment, scheduler, *m_artworks);
}

// The model goes first: it listens to the bus and the fetcher.
TessaroSessionMusic::~TessaroSessionMusic() { m_model.reset(); }

void TessaroSessionMusic::setGiveBack(std::function<void()> giveBack) { m_bus->setGiveBack(std::move(giveBack)); }

void TessaroSessionMusic::install(QQmlEngine& engine)
{
    TessaroMusicModel::install(engine, *m_model);
    TessaroMusicArtworkProvider::install(engine, *m_artworks);
    // Has to come before a view asks this engine for its spectrum: of() otherwise makes a separate
    // one owned by the engine.
    TessaroWaveSpectrumLiveModel::install(engine, *m_spectrum);
}
