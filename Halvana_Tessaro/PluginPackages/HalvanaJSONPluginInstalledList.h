#pragma once

#include "Halvana_Tessaro/PluginPackages/HalvanaInstalledJSONPlugin.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Platform {
class DefaultsStore;
}

// The installed list and its single slot: kept in the catalogue order and
// stored as one JSON array under "halvanaInstalledJSONPlugins". Main thread.
class HalvanaJSONPluginInstalledList {
public:
    // `didChange` runs after each published change.
    explicit HalvanaJSONPluginInstalledList(Platform::DefaultsStore& defaults, std::function<void()> didChange = {});

    const std::vector<HalvanaInstalledJSONPlugin>& plugins() const { return m_plugins; }
    // Replaces the list and tells the listener; saves nothing.
    void publish(std::vector<HalvanaInstalledJSONPlugin> plugins);
    // Puts the record in place of any of its identifier, publishes and saves;
    // false (nothing changed) when the slot is taken by another identifier.
    // Throws HalvanaJSONPluginSaveError (nothing changed) when the list could not be stored.
    bool upsert(const HalvanaInstalledJSONPlugin& record);
    const HalvanaInstalledJSONPlugin* find(const std::string& identifier) const;

    // The stored list, each record checked again with the manifest's rules;
    // none when absent or no list at all.
    std::optional<std::vector<HalvanaInstalledJSONPlugin>> readStored() const;
    // Stores the list and writes it out; false when it did not reach the disk.
    bool save() const;
    // Publishes and stores `plugins`; when they cannot be stored, the list
    // stays as it was (in memory and in the store) and this throws
    // HalvanaJSONPluginSaveError.
    void replace(std::vector<HalvanaInstalledJSONPlugin> plugins);

    // The first record in the catalogue order.
    std::optional<HalvanaInstalledJSONPlugin> slotPlugin() const;
    // 1 when something else is installed; none when nothing is or this identifier is.
    std::optional<std::int64_t> exceededLimit(const std::string& identifier) const;
    // The list with the record in place of any of its identifier, sorted; none
    // when the slot is taken by another identifier.
    std::optional<std::vector<HalvanaInstalledJSONPlugin>> upserting(const HalvanaInstalledJSONPlugin& record) const;
    std::vector<HalvanaInstalledJSONPlugin> removing(const std::string& identifier) const;
    static std::vector<HalvanaInstalledJSONPlugin> limitedToSlot(std::vector<HalvanaInstalledJSONPlugin> list);

private:
    Platform::DefaultsStore& m_defaults;
    std::function<void()> m_didChange;
    std::vector<HalvanaInstalledJSONPlugin> m_plugins;
};
