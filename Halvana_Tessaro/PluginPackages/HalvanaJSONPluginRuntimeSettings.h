#pragma once

#include "Halvana_Tessaro/PluginPackages/HalvanaInstalledJSONPlugin.h"

#include <map>
#include <string>

namespace Platform {
class DefaultsStore;
}
class HalvanaJSONPluginPackageRuntime;

// What an installed plug-in's process is given from the stored settings: its
// effective setting values, its runtime settings file, its environment, the
// agents plug-in's configuration, and its enabled state told to the runtime.
// Main thread.
class HalvanaJSONPluginRuntimeSettings {
public:
    // Both outlive this.
    HalvanaJSONPluginRuntimeSettings(Platform::DefaultsStore& defaults, HalvanaJSONPluginPackageRuntime& runtime);

    std::map<std::string, HalvanaJSONPluginSettingValue> effectiveValues(const HalvanaInstalledJSONPlugin& record) const;
    // Stores one custom value of the plug-in; the settings file is not rewritten.
    // False when it could not be written: then what was stored stays stored.
    bool storeValue(const HalvanaJSONPluginSettingValue& value, const std::string& key, const std::string& identifier);
    // Throws std::filesystem::filesystem_error.
    void writeSettingsFile(const HalvanaInstalledJSONPlugin& record) const;
    std::map<std::string, std::string> processEnvironment(const HalvanaInstalledJSONPlugin& record) const;
    // Stores the enabled state and tells the runtime, so its activities follow it.
    void mirrorConfiguration(const std::string& identifier, bool enabled);

    const HalvanaAIAgentsPluginConfiguration& agentsConfiguration() const { return m_agents; }
    // Keeps and stores the configuration within its limits.
    void setAgentsConfiguration(const HalvanaAIAgentsPluginConfiguration& configuration);
    static HalvanaAIAgentsPluginConfiguration loadAgentsConfiguration(const Platform::DefaultsStore& defaults);

private:
    Platform::DefaultsStore& m_defaults;
    HalvanaJSONPluginPackageRuntime& m_runtime;
    HalvanaAIAgentsPluginConfiguration m_agents;
};
