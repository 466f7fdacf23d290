#pragma once

#include "Halvana_Tessaro/Extensions/TessaroExtensionsManager.h"
#include "Halvana_Tessaro/Notch/TessaroLiveActivitySourceSelection.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginManager.h"

#include <string>
#include <unordered_map>
#include <vector>

class TessaroNotchPluginRuntime;

// The producers' records as the notch reads them: read once per change and
// kept until the producer reports its next change. Identity texts are worked
// out once per record.
class TessaroLiveActivityRecords {
public:
    TessaroLiveActivityRecords(TessaroNotchPluginRuntime& plugins, TessaroExtensionsManager& extensions);

    void pluginRecordsDidChange() { m_pluginsRead = false; }
    void extensionRecordsDidChange() { m_extensionsRead = false; }

    // Borrowed from the plug-in runtime until its next change, in no order.
    const std::vector<TessaroPluginActivityEntry>& pluginRecords();
    // In the extensions manager's order.
    const std::vector<TessaroExtensionActivityRecord>& visibleExtensionRecords();

private:
    TessaroNotchPluginRuntime& m_plugins;
    TessaroExtensionsManager& m_extensions;
    struct Identity {
        HalvanaJSONPluginActivityKey key;
        std::string text;
    };
    // By the record's place in the runtime, which stays while the record does;
    // the key tells a record that took the place of another one.
    std::unordered_map<const HalvanaJSONPluginActivityRecord*, Identity> m_identities;
    std::vector<TessaroPluginActivityEntry> m_pluginRecords;
    std::vector<TessaroExtensionActivityRecord> m_extensionRecords;
    bool m_pluginsRead = false;
    bool m_extensionsRead = false;
};
