/*
 * Keeps the installed records in memory and mirrors them in the defaults store. The const helpers
 * work out a new list without touching the current one; replace then puts such a list in force,
 * tells the listener only after the save succeeds, and restores the old list if it fails. The
 * one-identifier limit is applied by upserting, while publish and replace take a list as given.
 * readStored changes nothing in memory: what it returns takes effect once it is passed to publish
 * or replace.
 */
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginInstalledList.h"

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLog.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageError.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageValidation.h"
#include "Platform/Defaults/DefaultsStore.h"

#include <algorithm>

HalvanaJSONPluginInstalledList::HalvanaJSONPluginInstalledList(Platform::DefaultsStore& defaults, std::function<void()> didChange)
    : m_defaults(defaults), m_didChange(std::move(didChange))
{
}

void HalvanaJSONPluginInstalledList::publish(std::vector<HalvanaInstalledJSONPlugin> plugins)
{
    m_plugins = std::move(plugins);
    if (m_didChange)
        m_didChange();
}

bool HalvanaJSONPluginInstalledList::upsert(const HalvanaInstalledJSONPlugin& record)
{
    auto list = upserting(record);
    if (!list)
        return false;
    replace(std::move(*list));
    return true;
}

void HalvanaJSONPluginInstalledList::replace(std::vector<HalvanaInstalledJSONPlugin> plugins)
{
    // The swap comes before the save because save() encodes m_plugins, not an argument.
    auto previous = std::move(m_plugins);
    m_plugins = std::move(plugins);
    if (save()) {
        if (m_didChange)
            m_didChange();
        return;
    }
    // What the store holds stays what it held: the unwritten change must not
    // reach the disk with a later write.
    m_plugins = std::move(previous);
    save();
    throw HalvanaJSONPluginSaveError();
}

const HalvanaInstalledJSONPlugin* HalvanaJSONPluginInstalledList::find(const std::string& identifier) const
{
    auto it = std::find_if(m_plugins.begin(), m_plugins.end(), [&](const auto& p) { return p.identifier == identifier; });
    // The pointer leads into m_plugins and dangles after the next publish or replace; a caller
    // that changes the list must copy the record first.
    return it == m_plugins.end() ? nullptr : &*it;
}

std::optional<std::vector<HalvanaInstalledJSONPlugin>> HalvanaJSONPluginInstalledList::readStored() const
{
    const auto data = m_defaults.dataValue(HalvanaJSONPluginPackageConstants::installedPluginsKey);
    if (!data)
        return std::nullopt;
    // One bad setting or record costs only itself, never the whole list.
    auto decoded = decodeStoredInstalledJSONPlugins(*data, HalvanaJSONPluginLog::log);
    if (!decoded) {
        HalvanaJSONPluginLog::log("[HalvanaJSONPlugin] The stored installed plugin list is not a JSON array; ignoring it");
        return std::nullopt;
    }
    std::vector<HalvanaInstalledJSONPlugin> checked;
    for (auto& record : *decoded) {
        if (auto kept = revalidatedStoredPlugin(std::move(record)))
            checked.push_back(std::move(*kept));
    }
    // An empty stored array, or one whose records all fail the check, gives an empty list rather
    // than none.
    return checked;
}

bool HalvanaJSONPluginInstalledList::save() const
{
    m_defaults.setData(HalvanaJSONPluginPackageConstants::installedPluginsKey, encodeInstalledJSONPlugins(m_plugins));
    return m_defaults.synchronize();
}

std::optional<HalvanaInstalledJSONPlugin> HalvanaJSONPluginInstalledList::slotPlugin() const
{
    // Sorts a copy, because publish and replace keep whatever order they were given.
    auto list = m_plugins;
    sortIntoCatalogueOrder(list);
    if (list.empty())
        return std::nullopt;
    return list.front();
}

std::optional<std::int64_t> HalvanaJSONPluginInstalledList::exceededLimit(const std::string& identifier) const
{
    // With A installed, asking for B gives 1 and asking for A gives none, so an update passes.
    if (m_plugins.empty() || find(identifier))
        return std::nullopt;
    return 1;
}

std::optional<std::vector<HalvanaInstalledJSONPlugin>> HalvanaJSONPluginInstalledList::upserting(const HalvanaInstalledJSONPlugin& record) const
{
    if (exceededLimit(record.identifier))
        return std::nullopt;
    // Taking the old record out first keeps identifiers unique: [A 1.0] with A 2.0 becomes [A
    // 2.0].
    auto list = removing(record.identifier);
    list.push_back(record);
    sortIntoCatalogueOrder(list);
    return list;
}

std::vector<HalvanaInstalledJSONPlugin> HalvanaJSONPluginInstalledList::removing(const std::string& identifier) const
{
    std::vector<HalvanaInstalledJSONPlugin> list;
    for (const auto& p : m_plugins) {
        if (p.identifier != identifier)
            list.push_back(p);
    }
    return list;
}

std::vector<HalvanaInstalledJSONPlugin> HalvanaJSONPluginInstalledList::limitedToSlot(std::vector<HalvanaInstalledJSONPlugin> list)
{
    // Keeps the first record, so the order of the list passed in decides which one stays.
    if (list.size() > 1)
        list.resize(1);
    return list;
}
