#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginServices.h"

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginAssetStore.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginBroker.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLake.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLaunchedPluginRegistry.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginManager.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginPermissionManager.h"

namespace HalvanaJSONPluginHost {
namespace {
HalvanaJSONPluginServices* processSet = nullptr;
}

HalvanaJSONPluginServices& processServices()
{
    if (processSet)
        return *processSet;
    // Kept for the life of the process. Each service is entered before the
    // next is made, so constructors may reach the ones made before them.
    processSet = new HalvanaJSONPluginServices();
    processSet->registry = &HalvanaJSONPluginLaunchedPluginRegistry::shared();
    processSet->assetStore = new HalvanaJSONPluginAssetStore();
    processSet->manager = new HalvanaJSONPluginManager(*processSet);
    processSet->permissionManager = new HalvanaJSONPluginPermissionManager(*processSet);
    processSet->broker = new HalvanaJSONPluginBroker(*processSet, HalvanaJSONPluginBroker::socketPath());
    processSet->lakeManager = new HalvanaJSONPluginLakeManager(*processSet);
    return *processSet;
}

void setInstalledPluginSource(HalvanaJSONPluginInstalledPluginSource* source)
{
    processServices().installedPlugins = source;
    processServices().lakeManager->installedPluginsDidChange();
}

void setNotchHost(HalvanaJSONPluginNotchHost* notch) { processServices().notch = notch; }

void startBroker()
{
    auto& services = processServices();
    services.broker->start();
}

} // namespace HalvanaJSONPluginHost
