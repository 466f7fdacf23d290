#pragma once

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginClientIdentity.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginStore.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

// The client configurations of a settings store, parsed once per change of
// the defaults instead of on every command or frame: a setting the user
// changes still applies to the next one. Any thread.
class HalvanaJSONPluginConfigurationCache {
public:
    explicit HalvanaJSONPluginConfigurationCache(const HalvanaJSONPluginSettingsStore& settings) : m_settings(settings) {}
    HalvanaJSONPluginConfigurationCache(const HalvanaJSONPluginConfigurationCache&) = delete;
    HalvanaJSONPluginConfigurationCache& operator=(const HalvanaJSONPluginConfigurationCache&) = delete;

    // The stored configuration of the client, else the default one.
    HalvanaJSONPluginConfiguration configuration(const std::string& stableID) const;
    // The client's code is trusted and the user has not switched it off.
    bool trusts(const HalvanaJSONPluginClientIdentity& identity) const;

private:
    const HalvanaJSONPluginSettingsStore& m_settings;
    mutable std::mutex m_mutex;
    mutable std::optional<std::uint64_t> m_parsedAt; // the defaults' write count the copy was read at
    mutable HalvanaJSONPluginConfigurationMap m_configurations;
};
