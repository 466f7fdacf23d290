/*
 * Answers configuration lookups from a parsed copy, which is parsed again only when the defaults'
 * write count differs from the one it was read at; trusts() builds on that lookup.
 */
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginConfigurationCache.h"

#include "Platform/Defaults/DefaultsStore.h"

HalvanaJSONPluginConfiguration HalvanaJSONPluginConfigurationCache::configuration(const std::string& stableID) const
{
    std::lock_guard lock(m_mutex);
    // Read before the parse: a write during it leaves the copy marked old.
    const std::uint64_t writes = Platform::DefaultsStore::writeCount();
    if (m_parsedAt != writes) {
        m_configurations = m_settings.configurations();
        m_parsedAt = writes;
    }
    auto it = m_configurations.find(stableID);
    // Returned by value, since a later parse replaces the map once the lock is released.
    return it == m_configurations.end() ? HalvanaJSONPluginConfiguration{} : it->second;
}

bool HalvanaJSONPluginConfigurationCache::trusts(const HalvanaJSONPluginClientIdentity& identity) const
{
    return identity.isCodeSignatureTrusted && configuration(identity.stableID()).isEnabled;
}
