#include "Halvana_Tessaro/App/TessaroProcessServices.h"

#include "Halvana_Tessaro/Extensions/TessaroExtensionsManager.h"
#include "Halvana_Tessaro/Music/TessaroMusicModel.h"
#include "Halvana_Tessaro/Notch/TessaroNotchScrollHandler.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginRuntime.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginInstallConfirmationWindow.h"
#include "Platform/Defaults/DefaultsStore.h"

namespace {

HalvanaJSONPluginPackageManager::Environment packageEnvironment(HalvanaJSONPluginInstallConfirmationWindow& confirmation)
{
    HalvanaJSONPluginPackageManager::Environment environment;
    environment.marketplaceConfiguration = HalvanaJSONPluginMarketplaceConfiguration::defaultConfiguration();
    environment.presentConfirmation = [&confirmation](HalvanaJSONPluginInstallConfirmationRequest request) {
        confirmation.show(std::move(request));
    };
    return environment;
}

} // namespace

TessaroProcessServices::TessaroProcessServices(HalvanaJSONPluginRuntime& plugins)
    : plugins(plugins),
      music(TessaroMusicModel::shared()),
      extensions(TessaroExtensionsManager::shared()),
      scrollHandler(TessaroNotchScrollHandler::shared()),
      defaults(Platform::DefaultsStore::standard()),
      confirmation(HalvanaJSONPluginInstallConfirmationWindow::shared()),
      m_packageLink(plugins),
      m_packages(m_packageLink, defaults, packageEnvironment(confirmation))
{
    plugins.attachInstalledPlugins(&m_packages);
    for (TessaroAnimatedReal* value : {scrollHandler.animatedScrollSqueezeAmount(), scrollHandler.animatedSqueezeDownEffect(),
                                       scrollHandler.animatedScrollUpHeightReduction()})
        value->setClock(animationClock);
}

TessaroProcessServices::~TessaroProcessServices() { plugins.attachInstalledPlugins(nullptr); }
