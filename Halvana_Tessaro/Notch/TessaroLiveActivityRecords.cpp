#include "Halvana_Tessaro/Notch/TessaroLiveActivityRecords.h"

#include "Halvana_Tessaro/Notch/TessaroLiveActivitySourceSelection.h"
#include "Halvana_Tessaro/Notch/TessaroNotchPluginRuntime.h"

#include <algorithm>

TessaroLiveActivityRecords::TessaroLiveActivityRecords(TessaroNotchPluginRuntime& plugins, TessaroExtensionsManager& extensions)
    : m_plugins(plugins), m_extensions(extensions)
{
}

const std::vector<const HalvanaJSONPluginActivityRecord*>& TessaroLiveActivityRecords::orderedPluginRecords()
{
    if (!m_pluginsRead) {
        m_pluginRecords = m_plugins.activityRecords();
        std::sort(m_pluginRecords.begin(), m_pluginRecords.end(), [](const auto* a, const auto* b) {
            return TessaroLiveActivitySourceSelection::pluginRecordPrecedes(*a, *b);
        });
        m_pluginsRead = true;
    }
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
