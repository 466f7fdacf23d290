#pragma once

#include "Halvana_Tessaro/Notch/TessaroAnimatedValue.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageManager.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageRuntime.h"
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginRendererServices.h"

class HalvanaJSONPluginInstallConfirmationWindow;
class HalvanaJSONPluginRuntime;
class TessaroExtensionsManager;
class TessaroMusicModel;
class TessaroNotchScrollHandler;
namespace Platform {
class DefaultsStore;
}

// The services the application's parts share, built once at start-up and
// handed to the delegate and what it makes. This is the one place that
// reaches the process-wide instances; nothing below it asks for them.
class TessaroProcessServices {
public:
    // `plugins`: the process's plug-in runtime; the package manager joins it
    // as its installed list.
    explicit TessaroProcessServices(HalvanaJSONPluginRuntime& plugins);
    ~TessaroProcessServices();
    TessaroProcessServices(const TessaroProcessServices&) = delete;
    TessaroProcessServices& operator=(const TessaroProcessServices&) = delete;

    HalvanaJSONPluginRuntime& plugins;
    TessaroMusicModel& music;
    TessaroExtensionsManager& extensions;
    TessaroNotchScrollHandler& scrollHandler;
    Platform::DefaultsStore& defaults;
    HalvanaJSONPluginInstallConfirmationWindow& confirmation;
    // The notch's glass style as the plug-in views read it.
    HalvanaJSONPluginAppearance appearance;
    // Moves every animated value of the process; start-up installs it on the QML engine.
    TessaroAnimationClock animationClock;

    HalvanaJSONPluginPackageManager& packages() { return m_packages; }

private:
    HalvanaJSONPluginRuntimePackageLink m_packageLink;
    HalvanaJSONPluginPackageManager m_packages;
};
