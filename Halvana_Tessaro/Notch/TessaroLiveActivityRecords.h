#pragma once

#include "Halvana_Tessaro/Extensions/TessaroExtensionsManager.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginManager.h"

#include <vector>

class TessaroNotchPluginRuntime;

// The producers' records as the notch reads them: read and ordered once per
// change, and kept until the producer reports its next change.
class TessaroLiveActivityRecords {
public:
    TessaroLiveActivityRecords(TessaroNotchPluginRuntime& plugins, TessaroExtensionsManager& extensions);

    void pluginRecordsDidChange() { m_pluginsRead = false; }
    void extensionRecordsDidChange() { m_extensionsRead = false; }

    // Priority first, then the newer record, then the identity text. Borrowed
    // from the plug-in runtime until its next change.
    const std::vector<const HalvanaJSONPluginActivityRecord*>& orderedPluginRecords();
    // In the extensions manager's order.
    const std::vector<TessaroExtensionActivityRecord>& visibleExtensionRecords();

private:
    TessaroNotchPluginRuntime& m_plugins;
    TessaroExtensionsManager& m_extensions;
    std::vector<const HalvanaJSONPluginActivityRecord*> m_pluginRecords;
    std::vector<TessaroExtensionActivityRecord> m_extensionRecords;
    bool m_pluginsRead = false;
    bool m_extensionsRead = false;
};
