#pragma once

class HalvanaJSONPluginBroker;
class HalvanaJSONPluginManager;
class HalvanaJSONPluginLakeManager;
class HalvanaJSONPluginAssetStore;
class HalvanaJSONPluginPermissionManager;
class HalvanaJSONPluginLaunchedPluginRegistry;
class HalvanaJSONPluginInstalledPluginSource;
class HalvanaJSONPluginNotchHost;

// The plug-in runtime seen as pointers, for code outside the plug-in host
// that still takes it this way (HalvanaJSONPluginRuntime::services()). The
// plug-in host itself is wired through HalvanaJSONPluginRuntime.
struct HalvanaJSONPluginServices {
    HalvanaJSONPluginBroker* broker = nullptr;
    HalvanaJSONPluginManager* manager = nullptr;
    HalvanaJSONPluginLakeManager* lakeManager = nullptr;
    HalvanaJSONPluginAssetStore* assetStore = nullptr;
    HalvanaJSONPluginPermissionManager* permissionManager = nullptr;
    HalvanaJSONPluginLaunchedPluginRegistry* registry = nullptr;
    HalvanaJSONPluginInstalledPluginSource* installedPlugins = nullptr;
    HalvanaJSONPluginNotchHost* notch = nullptr;
};

// The process's runtime, for the code that has not been handed it yet.
namespace HalvanaJSONPluginHost {
// The process runtime's pointers (kept up to date by the two setters below).
HalvanaJSONPluginServices& processServices();
// Attach the package manager's list and the notch to the process runtime (main thread).
void setInstalledPluginSource(HalvanaJSONPluginInstalledPluginSource* source);
void setNotchHost(HalvanaJSONPluginNotchHost* notch);
} // namespace HalvanaJSONPluginHost
