#pragma once

class HalvanaJSONPluginBroker;
class HalvanaJSONPluginManager;
class HalvanaJSONPluginLakeManager;
class HalvanaJSONPluginAssetStore;
class HalvanaJSONPluginPermissionManager;
class HalvanaJSONPluginLaunchedPluginRegistry;
class HalvanaJSONPluginInstalledPluginSource;
class HalvanaJSONPluginNotchHost;

// The services of the plug-in runtime, as each of them reaches the others.
// The process has one set (the shared instances); tests build their own set
// with fakes. A missing installed-plug-in source counts as nothing installed,
// a missing notch as a notch that shows nothing.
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

namespace HalvanaJSONPluginHost {
// The process-wide set; creates every shared service on first use (main thread).
HalvanaJSONPluginServices& processServices();
// Set by the package manager and the notch model (main thread).
void setInstalledPluginSource(HalvanaJSONPluginInstalledPluginSource* source);
void setNotchHost(HalvanaJSONPluginNotchHost* notch);
// Creates the manager and the broker (the manager first) and starts the broker.
void startBroker();
} // namespace HalvanaJSONPluginHost
