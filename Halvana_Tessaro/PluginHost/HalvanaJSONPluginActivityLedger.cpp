/*
 * Answers create, update and dismiss commands from a locked copy of the activity keys. A command
 * on the early path must be of a kind handled here, from a trusted client and on an admitted
 * connection; otherwise the caller gets no answer and has to ask elsewhere. Both answer paths
 * share answerLocked(), which also applies the command's effect. m_keys and m_counts change
 * together under one mutex, through insertLocked() and eraseLocked().
 */
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginActivityLedger.h"

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginClientLimits.h"

#include <vector>

bool HalvanaJSONPluginActivityLedger::answers(HalvanaJSONPluginCommandType type)
{
    return type == HalvanaJSONPluginCommandType::create || type == HalvanaJSONPluginCommandType::update
        || type == HalvanaJSONPluginCommandType::dismiss;
}

void HalvanaJSONPluginActivityLedger::admit(const HalvanaJSONPluginClientContext& client)
{
    std::lock_guard lock(m_mutex);
    m_admitted.insert_or_assign(client.id, client.identity);
}

void HalvanaJSONPluginActivityLedger::shutOut(const QUuid& clientID)
{
    std::lock_guard lock(m_mutex);
    // Only the admission goes. The connection's keys and counts stay until a dismiss or
    // recordDidChange() removes them.
    m_admitted.erase(clientID);
}

void HalvanaJSONPluginActivityLedger::reconsider(const std::function<bool(const HalvanaJSONPluginClientIdentity&)>& admits)
{
    std::lock_guard lock(m_mutex);
    // The callback runs with the mutex held, so it must not call back into this ledger: std::mutex
    // is not recursive.
    std::erase_if(m_admitted, [&](const auto& entry) { return !admits(entry.second); });
}

std::optional<HalvanaJSONPluginActivityLedger::Answer> HalvanaJSONPluginActivityLedger::answerEarly(
    const HalvanaJSONPluginCommand& command, const HalvanaJSONPluginClientContext& client)
{
    if (!answers(command.type))
        return std::nullopt;
    // The settings are read outside the lock: they keep their own.
    if (!m_configurations.trusts(client.identity))
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    if (!m_admitted.count(client.id))
        return std::nullopt;
    // The result is an optional inside an optional. An empty inner value means the command
    // succeeded, while an empty outer one means there is no early answer.
    return answerLocked(command, client);
}

HalvanaJSONPluginActivityLedger::Answer HalvanaJSONPluginActivityLedger::answer(const HalvanaJSONPluginCommand& command,
                                                                                const HalvanaJSONPluginClientContext& client)
{
    std::lock_guard lock(m_mutex);
    return answerLocked(command, client);
}

HalvanaJSONPluginActivityLedger::Answer HalvanaJSONPluginActivityLedger::answerLocked(const HalvanaJSONPluginCommand& command,
                                                                                      const HalvanaJSONPluginClientContext& client)
{
    const std::string stableID = client.identity.stableID();
    switch (command.type) {
    case HalvanaJSONPluginCommandType::create: {
        if (!command.activityID || !command.surfaces || !command.surfaces->compactLiveActivity)
            return std::string("Create requires activityID and compactLiveActivity.");
        // The limit counts keys per stable client ID, across connections: three on one and two on
        // another make five. Creating a key that is already held passes even at the limit and adds
        // nothing to the count.
        const HalvanaJSONPluginActivityKey key{client.id, stableID, *command.activityID};
        // Each record costs every later change its share: a client keeps a bounded number.
        if (!m_keys.count(key) && m_counts[stableID] >= HalvanaJSONPluginClientLimits::maxActivities)
            return std::string(HalvanaJSONPluginClientLimits::tooManyActivitiesText);
        insertLocked(key);
        return std::nullopt;
    }
    case HalvanaJSONPluginCommandType::update:
        if (!command.activityID)
            return std::string("Update requires activityID.");
        // The key includes the connection, so an activity created over another connection of the
        // same client is not found.
        if (!m_keys.count({client.id, stableID, *command.activityID}))
            return std::string("No active activity for activityID.");
        return std::nullopt;
    case HalvanaJSONPluginCommandType::dismiss:
        if (command.activityID) {
            // Dismissing an unknown ID also succeeds, since eraseLocked() ignores keys it does not
            // hold.
            eraseLocked({client.id, stableID, *command.activityID});
        } else {
            // Without an ID, everything from this connection goes, but not what the same client
            // keeps over others. The keys are copied first because erasing from the set while
            // looping over it would invalidate the iterator.
            std::vector<HalvanaJSONPluginActivityKey> keys;
            for (const auto& key : m_keys)
                if (key.clientID == client.id)
                    keys.push_back(key);
            for (const auto& key : keys)
                eraseLocked(key);
        }
        return std::nullopt;
    default: break;
    }
    return std::string("Unsupported command type.");
}

void HalvanaJSONPluginActivityLedger::recordDidChange(const HalvanaJSONPluginActivityKey& key, bool exists)
{
    std::lock_guard lock(m_mutex);
    if (exists)
        insertLocked(key);
    else
        eraseLocked(key);
}

void HalvanaJSONPluginActivityLedger::insertLocked(const HalvanaJSONPluginActivityKey& key)
{
    // Counts only a key that was really new, so a repeated insert cannot raise the total.
    if (m_keys.insert(key).second)
        ++m_counts[key.clientIdentityID];
}

void HalvanaJSONPluginActivityLedger::eraseLocked(const HalvanaJSONPluginActivityKey& key)
{
    // A key already gone must not lower the count a second time.
    if (!m_keys.erase(key))
        return;
    // A count falling from 2 to 1 stays; one falling from 1 to 0 loses its entry, so departed
    // clients do not pile up.
    if (auto it = m_counts.find(key.clientIdentityID); it != m_counts.end() && --it->second == 0)
        m_counts.erase(it);
}
