/*
 * Keeps one shared allowance per stable ID: enter() counts a connection in and hands the same
 * object to each connection of that client, leave() counts it out, and prune() erases idle
 * entries. Leaving does not erase, so a client that reconnects before a prune finds its old
 * bucket.
 */
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginClientAllowance.h"

std::shared_ptr<HalvanaJSONPluginClientAllowance> HalvanaJSONPluginClientAllowances::enter(const std::string& stableID,
                                                                                         Platform::MonotonicClock::time_point now)
{
    auto& slot = m_allowances[stableID];
    if (!slot) {
        slot = std::make_shared<HalvanaJSONPluginClientAllowance>();
        slot->rateLimiter.lastRefill = now;
    }
    ++slot->connections;
    return slot;
}

void HalvanaJSONPluginClientAllowances::leave(const std::string& stableID)
{
    auto it = m_allowances.find(stableID);
    if (it != m_allowances.end() && it->second->connections > 0)
        --it->second->connections;
}

int HalvanaJSONPluginClientAllowances::connections(const std::string& stableID) const
{
    auto it = m_allowances.find(stableID);
    return it == m_allowances.end() ? 0 : it->second->connections;
}

void HalvanaJSONPluginClientAllowances::prune(Platform::MonotonicClock::time_point now)
{
    for (auto it = m_allowances.begin(); it != m_allowances.end();) {
        const auto& allowance = *it->second;
        // A last refill 1.5 seconds ago keeps the entry, exactly 2 seconds ago lets it go.
        if (allowance.connections == 0 && now - allowance.rateLimiter.lastRefill >= std::chrono::seconds(2))
            it = m_allowances.erase(it);
        else
            ++it;
    }
}
