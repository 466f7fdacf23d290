#pragma once

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginActivityKey.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginClientIdentity.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginConfigurationCache.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginMessaging.h"

#include <QUuid>

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

// The broker thread's mirror of the manager's activity keys, kept for speed:
// what the answers to create, update and dismiss depend on (the gate's word on
// each connection, the activities each keeps and their count per plug-in), so
// that these commands are answered without waiting for the main thread, which
// may be held in the render loop. The manager's records stay the truth; it
// keeps this copy in step with them. Any thread.
class HalvanaJSONPluginActivityLedger {
public:
    // No error text: the command succeeds.
    using Answer = std::optional<std::string>;

    explicit HalvanaJSONPluginActivityLedger(const HalvanaJSONPluginConfigurationCache& configurations)
        : m_configurations(configurations)
    {
    }
    HalvanaJSONPluginActivityLedger(const HalvanaJSONPluginActivityLedger&) = delete;
    HalvanaJSONPluginActivityLedger& operator=(const HalvanaJSONPluginActivityLedger&) = delete;

    // Create, update and dismiss: the commands answered from what is kept here.
    static bool answers(HalvanaJSONPluginCommandType type);

    // Main thread: the gate let the connection in; it no longer does, or the connection went.
    void admit(const HalvanaJSONPluginClientContext& client);
    void shutOut(const QUuid& clientID);
    // Main thread: the connections the gate refuses now are shut out.
    void reconsider(const std::function<bool(const HalvanaJSONPluginClientIdentity&)>& admits);

    // Any thread: the answer to a create, update or dismiss of a connection
    // the gate let in and the settings trust, its effect on the activities
    // kept here made; none when the manager has to answer the command.
    std::optional<Answer> answerEarly(const HalvanaJSONPluginCommand& command, const HalvanaJSONPluginClientContext& client);
    // Main thread, once the gate and the trust check passed: the same answer.
    Answer answer(const HalvanaJSONPluginCommand& command, const HalvanaJSONPluginClientContext& client);
    // Main thread: a record came or went other than by an answer here.
    void recordDidChange(const HalvanaJSONPluginActivityKey& key, bool exists);

private:
    Answer answerLocked(const HalvanaJSONPluginCommand& command, const HalvanaJSONPluginClientContext& client);
    void insertLocked(const HalvanaJSONPluginActivityKey& key);
    void eraseLocked(const HalvanaJSONPluginActivityKey& key);

    const HalvanaJSONPluginConfigurationCache& m_configurations;
    std::mutex m_mutex;
    std::unordered_map<QUuid, HalvanaJSONPluginClientIdentity, QUuidHash> m_admitted;
    std::unordered_set<HalvanaJSONPluginActivityKey> m_keys;
    std::unordered_map<std::string, std::size_t> m_counts; // keys per stable client ID
};
