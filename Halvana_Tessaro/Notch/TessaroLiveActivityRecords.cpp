/*
 * Caches both producers' records behind one flag each: a getter reads its producer only while its
 * flag is down, then returns the same vector until the matching DidChange call lowers it. The
 * first read after a change replaces the vector's contents.
 */
#include "Halvana_Tessaro/Notch/TessaroLiveActivityRecords.h"

#include "Halvana_Tessaro/Notch/TessaroNotchPluginRuntime.h"

TessaroLiveActivityRecords::TessaroLiveActivityRecords(TessaroNotchPluginRuntime& plugins, TessaroExtensionsManager& extensions)
    : m_plugins(plugins), m_extensions(extensions)
{
}

const std::vector<TessaroPluginActivityEntry>& TessaroLiveActivityRecords::pluginRecords()
{
    if (m_pluginsRead)
        return m_pluginRecords;
    const std::vector<const HalvanaJSONPluginActivityRecord*> records = m_plugins.activityRecords();
    // Texts of records that are gone are dropped once they outnumber the rest.
    if (m_identities.size() > 2 * records.size() + 16) {
        // With 10 current records this runs from 37 stored texts on (2 * 10 + 16 = 36).
        std::unordered_map<const HalvanaJSONPluginActivityRecord*, Identity> kept;
        for (const auto* record : records)
            if (auto it = m_identities.find(record); it != m_identities.end())
                kept.emplace(record, std::move(it->second));
        m_identities = std::move(kept);
    }
    m_pluginRecords.clear();
    m_pluginRecords.reserve(records.size());
    for (const auto* record : records) {
        auto [it, added] = m_identities.try_emplace(record);
        // A known address with another key holds a new record, so its text is worked out again.
        if (added || !(it->second.key == record->key))
            it->second = {record->key, record->identifier()};
        // The text's address can be handed out because an unordered_map keeps its elements in
        // place when it grows.
        m_pluginRecords.push_back({record, &it->second.text});
    }
    m_pluginsRead = true;
    return m_pluginRecords;
}

const std::vector<TessaroExtensionActivityRecord>& TessaroLiveActivityRecords::visibleExtensionRecords()
{
    if (!m_extensionsRead) {
        m_extensionRecords = m_extensions.visibleActivityRecords();
        m_extensionsRead = true;
    }
    return m_extensionRecords;
}
