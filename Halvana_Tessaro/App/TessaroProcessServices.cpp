#include "Halvana_Tessaro/App/TessaroProcessServices.h"

#include "Halvana_Tessaro/Extensions/TessaroExtensionsManager.h"
#include "Halvana_Tessaro/Music/TessaroMusicModel.h"
#include "Halvana_Tessaro/Music/TessaroSessionMusic.h"
#include "Halvana_Tessaro/Notch/TessaroNotchScrollHandler.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLaunchedPluginRegistry.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginRuntime.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginInstallConfirmationWindow.h"
#include "Platform/Defaults/DefaultsStore.h"

namespace {

HalvanaJSONPluginPackageManager::Environment packageEnvironment(HalvanaJSONPluginInstallConfirmationWindow& confirmation,
                                                                Platform::DefaultsStore& defaults)
{
    HalvanaJSONPluginPackageManager::Environment environment;
    environment.marketplaceConfiguration = HalvanaJSONPluginMarketplaceConfiguration::defaultConfiguration(defaults);
    environment.presentConfirmation = [&confirmation](HalvanaJSONPluginInstallConfirmationRequest request) {
        confirmation.show(std::move(request));
    };
    return environment;
}

} // namespace

HalvanaJSONPluginRuntime& tessaroProcessPluginRuntime(Platform::DefaultsStore& defaults)
{
    static auto* registry = new HalvanaJSONPluginLaunchedPluginRegistry;
    static auto* runtime = new HalvanaJSONPluginRuntime(*registry, defaults);
    return *runtime;
}

TessaroProcessServices::TessaroProcessServices(HalvanaJSONPluginRuntime& plugins, Platform::DefaultsStore& defaults)
    : m_music(std::make_unique<TessaroSessionMusic>(defaults)),
      m_extensions(TessaroExtensionsManager::makeForDesktop(defaults)),
      m_scrollHandler(std::make_unique<TessaroNotchScrollHandler>(nullptr)),
      m_confirmation(std::make_unique<HalvanaJSONPluginInstallConfirmationWindow>()),
      plugins(plugins),
      defaults(defaults),
      music(m_music->model()),
      extensions(*m_extensions),
      scrollHandler(*m_scrollHandler),
      confirmation(*m_confirmation),
      m_packageLink(plugins),
      m_packages(m_packageLink, defaults, packageEnvironment(confirmation, defaults))
{
    plugins.attachInstalledPlugins(&m_packages);
    for (TessaroAnimatedReal* value : {scrollHandler.animatedScrollSqueezeAmount(), scrollHandler.animatedSqueezeDownEffect(),
                                       scrollHandler.animatedScrollUpHeightReduction()})
        value->setClock(animationClock);
}

TessaroProcessServices::~TessaroProcessServices() { plugins.attachInstalledPlugins(nullptr); }

void TessaroProcessServices::install(QQmlEngine& engine)
{
    m_music->install(engine);
    TessaroNotchScrollHandler::install(engine, *m_scrollHandler);
    TessaroAnimationClock::install(engine, animationClock);
}
