/*
 * Connects the notch to the JSON plug-in runtime by passing its calls on to the runtime's manager
 * and lakes. Activity records are read from the manager's own container and handed out as
 * pointers, never copied, so a caller looks them up again after each change. Lake state is read
 * and written on the runtime's lakes object, so nothing is held here that could drift from it.
 */
#include "Halvana_Tessaro/Notch/TessaroNotchPluginRuntime.h"

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLake.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginRuntime.h"

TessaroNotchPluginServicesRuntime::TessaroNotchPluginServicesRuntime(HalvanaJSONPluginRuntime& runtime)
    : m_runtime(runtime)
{
}

QMetaObject::Connection TessaroNotchPluginServicesRuntime::subscribeToActivityRecords(QObject* context,
                                                                                     std::function<void()> onChange)
{
    return QObject::connect(&m_runtime.manager(), &HalvanaJSONPluginManager::activeActivityRecordsChanged, context,
                            std::move(onChange));
}

const HalvanaJSONPluginActivityRecord* TessaroNotchPluginRuntime::activityRecord(const HalvanaJSONPluginActivityKey& key) const
{
    // The default lookup scans all records, for runtimes that offer only the list. The returned
    // pointer refers to the record itself, so it stays good after the temporary vector is gone.
    for (const auto* record : activityRecords())
        if (record->key == key)
            return record;
    return nullptr;
}

const HalvanaJSONPluginActivityRecord* TessaroNotchPluginServicesRuntime::activityRecord(const HalvanaJSONPluginActivityKey& key) const
{
    const auto& records = m_runtime.manager().activeActivityRecords();
    // Finds the key directly in the manager's container, without building the pointer list the
    // default needs.
    const auto it = records.find(key);
    return it == records.end() ? nullptr : &it->second;
}

std::optional<HalvanaJSONPluginActivityKey> TessaroNotchPluginServicesRuntime::plainUpdate() const
{
    return m_runtime.manager().lastPlainUpdate();
}

std::vector<const HalvanaJSONPluginActivityRecord*> TessaroNotchPluginServicesRuntime::activityRecords() const
{
    const auto& records = m_runtime.manager().activeActivityRecords();
    std::vector<const HalvanaJSONPluginActivityRecord*> out;
    out.reserve(records.size());
    for (const auto& entry : records)
        out.push_back(&entry.second);
    return out;
}

bool TessaroNotchPluginServicesRuntime::openLakeForActivity(const HalvanaJSONPluginActivityRecord& record)
{
    return m_runtime.lakes().openLakeForActivity(record);
}

std::optional<std::string> TessaroNotchPluginServicesRuntime::lakeOpenedIdentifier() const
{
    return m_runtime.lakes().lakeOpenedIdentifier;
}

void TessaroNotchPluginServicesRuntime::setLakeOpenedIdentifier(std::optional<std::string> identifier)
{
    // Only stores the identifier; opening a lake goes through openLakeForActivity and the closing
    // notice through lakeDidClose.
    m_runtime.lakes().lakeOpenedIdentifier = std::move(identifier);
}

void TessaroNotchPluginServicesRuntime::lakeDidClose(const std::string& pluginIdentifier)
{
    m_runtime.lakes().lakeDidClose(pluginIdentifier);
}

void TessaroNotchPluginServicesRuntime::attachNotch(HalvanaJSONPluginNotchHost* notch)
{
    m_runtime.attachNotch(notch);
}
