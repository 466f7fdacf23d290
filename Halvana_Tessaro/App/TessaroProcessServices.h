#pragma once

#include "Halvana_Tessaro/Motion/TessaroAnimatedValue.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageManager.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageRuntime.h"
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginRendererServices.h"

#include <memory>

class HalvanaJSONPluginInstallConfirmationWindow;
class HalvanaJSONPluginRuntime;
class QQmlEngine;
class TessaroExtensionsManager;
class TessaroMusicModel;
class TessaroNotchScrollHandler;
class TessaroSessionMusic;
namespace Platform {
class DefaultsStore;
}

// The process's plug-in runtime over its launched-plug-in registry and
// `defaults`, made on first use and kept for the life of the process: work of
// the broker's thread may still come back at exit. Called by the start-up and
// by programs that start the application's parts as it does.
HalvanaJSONPluginRuntime& tessaroProcessPluginRuntime(Platform::DefaultsStore& defaults);

// The services the application's parts share, built once at start-up and
// handed to the delegate and what it makes; it owns them. Make it before the
// QML engines and windows and let it end after them.
class TessaroProcessServices {
public:
    // `plugins`: the process's plug-in runtime; the package manager joins it
    // as its installed list. `defaults`: the user's settings. Both outlive it.
    TessaroProcessServices(HalvanaJSONPluginRuntime& plugins, Platform::DefaultsStore& defaults);
    ~TessaroProcessServices();
    TessaroProcessServices(const TessaroProcessServices&) = delete;
    TessaroProcessServices& operator=(const TessaroProcessServices&) = delete;

    // What the QML views made by `engine` find as their engine's: the music
    // model, the waveforms' spectrum, the scroll handler and the animation clock.
    void install(QQmlEngine& engine);

private:
    // Owned, made first: the references below point at them.
    std::unique_ptr<TessaroSessionMusic> m_music;
    std::unique_ptr<TessaroExtensionsManager> m_extensions;
    std::unique_ptr<TessaroNotchScrollHandler> m_scrollHandler;
    std::unique_ptr<HalvanaJSONPluginInstallConfirmationWindow> m_confirmation;

public:
    HalvanaJSONPluginRuntime& plugins;
    Platform::DefaultsStore& defaults;
    TessaroMusicModel& music;
    TessaroExtensionsManager& extensions;
    TessaroNotchScrollHandler& scrollHandler;
    HalvanaJSONPluginInstallConfirmationWindow& confirmation;
    // The notch's glass style as the plug-in views read it.
    HalvanaJSONPluginAppearance appearance;
    // Moves every animated value of the process; install() puts it on a QML engine.
    TessaroAnimationClock animationClock;

    HalvanaJSONPluginPackageManager& packages() { return m_packages; }

private:
    HalvanaJSONPluginRuntimePackageLink m_packageLink;
    HalvanaJSONPluginPackageManager m_packages;
};
