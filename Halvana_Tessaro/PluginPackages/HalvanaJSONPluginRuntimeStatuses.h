/*
 * Keeps a map from identifier to status and runs one callback when it is altered. Lookups do not
 * add entries. Both set and remove alter the map first, so the callback already sees the new
 * state.
 */
#pragma once

#include "Halvana_Tessaro/PluginPackages/HalvanaInstalledJSONPlugin.h"

#include <functional>
#include <map>
#include <string>

// The runtime status of each installed plug-in by identifier: stopped when
// none is kept. Main thread.
class HalvanaJSONPluginRuntimeStatuses {
public:
    // `didChange` runs after each change.
    explicit HalvanaJSONPluginRuntimeStatuses(std::function<void()> didChange = {}) : m_didChange(std::move(didChange)) {}

    const std::map<std::string, HalvanaJSONPluginRuntimeStatus>& all() const { return m_statuses; }
    HalvanaJSONPluginRuntimeStatus status(const std::string& identifier) const
    {
        auto it = m_statuses.find(identifier);
        return it == m_statuses.end() ? HalvanaJSONPluginRuntimeStatus::stopped() : it->second;
    }
    // Notifies even when the new status equals the old one.
    void set(const std::string& identifier, HalvanaJSONPluginRuntimeStatus status)
    {
        m_statuses[identifier] = std::move(status);
        changed();
    }
    // Removing an identifier that has no entry stays silent.
    void remove(const std::string& identifier)
    {
        if (m_statuses.erase(identifier))
            changed();
    }

private:
    // An empty std::function would throw when called, hence the test.
    void changed()
    {
        if (m_didChange)
            m_didChange();
    }

    std::function<void()> m_didChange;
    std::map<std::string, HalvanaJSONPluginRuntimeStatus> m_statuses;
};
