#pragma once

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginClientIdentity.h"

#include <map>
#include <mutex>

// The plug-in processes this application launched, by process id. The only
// source of trust for a plug-in connection; in memory only. The process's
// one belongs to its plug-in runtime's owner (the start-up); tests make theirs.
class HalvanaJSONPluginLaunchedPluginRegistry {
public:
    HalvanaJSONPluginLaunchedPluginRegistry() = default;
    HalvanaJSONPluginLaunchedPluginRegistry(const HalvanaJSONPluginLaunchedPluginRegistry&) = delete;
    HalvanaJSONPluginLaunchedPluginRegistry& operator=(const HalvanaJSONPluginLaunchedPluginRegistry&) = delete;

    // Any thread.
    std::optional<HalvanaJSONPluginLaunchedIdentity> identity(std::int32_t processIdentifier) const;
    // Launch (replaces an entry with the same id).
    void setIdentity(std::int32_t processIdentifier, HalvanaJSONPluginLaunchedIdentity identity);
    // Stop and process end; removing a missing entry changes nothing.
    void removeIdentity(std::int32_t processIdentifier);

private:
    mutable std::mutex m_lock;
    std::map<std::int32_t, HalvanaJSONPluginLaunchedIdentity> m_identitiesByPID;
};
