/*
 * Maps process ids to launched identities under one mutex, so one thread can look up a process
 * while another adds or removes it.
 */
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLaunchedPluginRegistry.h"

std::optional<HalvanaJSONPluginLaunchedIdentity> HalvanaJSONPluginLaunchedPluginRegistry::identity(std::int32_t processIdentifier) const
{
    std::lock_guard lock(m_lock);
    auto it = m_identitiesByPID.find(processIdentifier);
    if (it == m_identitiesByPID.end())
        return std::nullopt;
    // Copied while the lock is held, so a later removal doesn't affect the caller's identity.
    return it->second;
}

void HalvanaJSONPluginLaunchedPluginRegistry::setIdentity(std::int32_t processIdentifier, HalvanaJSONPluginLaunchedIdentity identity)
{
    std::lock_guard lock(m_lock);
    m_identitiesByPID.insert_or_assign(processIdentifier, std::move(identity));
}

void HalvanaJSONPluginLaunchedPluginRegistry::removeIdentity(std::int32_t processIdentifier)
{
    std::lock_guard lock(m_lock);
    m_identitiesByPID.erase(processIdentifier);
}
