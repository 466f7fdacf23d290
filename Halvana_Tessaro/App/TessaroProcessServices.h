#pragma once

#include "Halvana_Tessaro/Motion/TessaroAnimatedValue.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageManager.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageRuntime.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLaunchedPluginRegistry.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginRuntime.h"
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginRendererServices.h"
#include "Platform/Dispatch/SerialQueue.h"
#include "Platform/Privacy/PrivacyBackend.h"

#include <memory>

class HalvanaJSONPluginInstallConfirmationWindow;
class QQmlEngine;
class TessaroExtensionsManager;
class TessaroMusicModel;
class TessaroNotchScrollHandler;
class TessaroSessionMusic;
namespace Platform {
class DefaultsStore;
class MemoryRelease;
class Scheduler;
class SessionBus;
}

// What the services run on: the launched-plug-in registry, the plug-in
// runtime over it and `defaults`, and the queue extension discovery works on.
// The start-up makes the process's one and keeps it for the life of the
// process (work of the broker's and discovery's threads may still come back
// at exit); tests and benchmarks make their own and let it end after the
// services.
class TessaroProcessRuntime {
public:
    // `scheduler`: the main thread's, which the start-up hands to what it makes.
    TessaroProcessRuntime(Platform::DefaultsStore& defaults, Platform::Scheduler& scheduler);
    TessaroProcessRuntime(const TessaroProcessRuntime&) = delete;
    TessaroProcessRuntime& operator=(const TessaroProcessRuntime&) = delete;

    Platform::Scheduler& scheduler;
    Platform::Privacy::SystemBackend privacy;
    HalvanaJSONPluginLaunchedPluginRegistry registry;
    HalvanaJSONPluginRuntime plugins;
    Platform::SerialQueue discoveryQueue{"TessaroExtensions.discovery"};
};

// The services the application's parts share, built once at start-up and
// handed to the delegate and what it makes; it owns them. Make it before the
// QML engines and windows and let it end after them.
class TessaroProcessServices {
public:
    // `runtime`: the process's plug-in runtime and discovery queue; the
    // package manager joins the runtime as its installed list. `defaults`:
    // the user's settings. Both outlive it.
    TessaroProcessServices(TessaroProcessRuntime& runtime, Platform::DefaultsStore& defaults);
    ~TessaroProcessServices();
    TessaroProcessServices(const TessaroProcessServices&) = delete;
    TessaroProcessServices& operator=(const TessaroProcessServices&) = delete;

    // What the QML views made by `engine` find as their engine's: the music
    // model, the waveforms' spectrum, the scroll handler and the animation clock.
    void install(QQmlEngine& engine);
    // What a player that left and a closed install panel or package alert
    // held goes back through `release` (the process's one, made after these
    // services); none: nothing is asked.
    void giveBackThrough(Platform::MemoryRelease* release);

private:
    // Owned, made first: the references below point at them. The one
    // session-bus connection first of all: music, the extensions' channel
    // and the file manager all go through it.
    std::unique_ptr<Platform::SessionBus> m_sessionBus;
    std::unique_ptr<TessaroSessionMusic> m_music;
    std::unique_ptr<TessaroExtensionsManager> m_extensions;
    std::unique_ptr<TessaroNotchScrollHandler> m_scrollHandler;
    std::unique_ptr<HalvanaJSONPluginInstallConfirmationWindow> m_confirmation;

public:
    Platform::SessionBus& sessionBus;
    HalvanaJSONPluginRuntime& plugins;
    Platform::DefaultsStore& defaults;
    // The main thread's scheduler: the clock and timers of what start-up makes.
    Platform::Scheduler& scheduler;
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
