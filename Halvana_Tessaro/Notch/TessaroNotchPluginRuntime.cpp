#include "Halvana_Tessaro/Notch/TessaroNotchPluginRuntime.h"

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLake.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginServices.h"

TessaroNotchPluginServicesRuntime::TessaroNotchPluginServicesRuntime(HalvanaJSONPluginServices& services)
    : m_services(services)
{
}

QMetaObject::Connection TessaroNotchPluginServicesRuntime::subscribeToActivityRecords(QObject* context,
                                                                                     std::function<void()> onChange)
{
    return QObject::connect(m_services.manager, &HalvanaJSONPluginManager::activeActivityRecordsChanged, context,
                            std::move(onChange));
}

std::vector<const HalvanaJSONPluginActivityRecord*> TessaroNotchPluginServicesRuntime::activityRecords() const
{
    const auto& records = m_services.manager->activeActivityRecords();
    std::vector<const HalvanaJSONPluginActivityRecord*> out;
    out.reserve(records.size());
    for (const auto& entry : records)
        out.push_back(&entry.second);
    return out;
}

bool TessaroNotchPluginServicesRuntime::openLakeForActivity(const HalvanaJSONPluginActivityRecord& record)
{
    return m_services.lakeManager->openLakeForActivity(record);
}

std::optional<std::string> TessaroNotchPluginServicesRuntime::lakeOpenedIdentifier() const
{
    return m_services.lakeManager->lakeOpenedIdentifier;
}

void TessaroNotchPluginServicesRuntime::setLakeOpenedIdentifier(std::optional<std::string> identifier)
{
    m_services.lakeManager->lakeOpenedIdentifier = std::move(identifier);
}

void TessaroNotchPluginServicesRuntime::lakeDidClose(const std::string& pluginIdentifier)
{
    m_services.lakeManager->lakeDidClose(pluginIdentifier);
}

void TessaroNotchPluginServicesRuntime::attachNotch(HalvanaJSONPluginNotchHost* notch)
{
    m_services.notch = notch;
}
