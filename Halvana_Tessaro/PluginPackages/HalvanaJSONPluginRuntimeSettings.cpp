/*
 * Turns stored settings into what a plug-in process receives. Reads go through effectiveValues,
 * which both the settings file and the environment are built from, so the two agree as long as the
 * store does not change in between. Writes go straight to the defaults store; storing a value does
 * not touch the settings file, so a caller that wants it there calls writeSettingsFile afterwards.
 * The agents configuration is also held in memory, loaded at construction and replaced by its
 * setter.
 */
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginRuntimeSettings.h"

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginStore.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginFolders.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageRules.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageRuntime.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginRuntimeFiles.h"
#include "Platform/Defaults/DefaultsStore.h"

#include <QDir>

extern char** environ;

using namespace HalvanaJSONPluginPackageConstants;

HalvanaJSONPluginRuntimeSettings::HalvanaJSONPluginRuntimeSettings(Platform::DefaultsStore& defaults,
                                                                   HalvanaJSONPluginPackageRuntime& runtime)
    : m_defaults(defaults), m_runtime(runtime), m_agents(loadAgentsConfiguration(defaults))
{
}

// Gives the store's lookup one rule for each definition, then converts the JSON it returns back
// into typed values. A result that cannot be converted is left out.
std::map<std::string, HalvanaJSONPluginSettingValue> HalvanaJSONPluginRuntimeSettings::effectiveValues(const HalvanaInstalledJSONPlugin& record) const
{
    std::vector<HalvanaJSONPluginSettingRule> rules;
    for (const auto& definition : record.settings.value_or(std::vector<HalvanaJSONPluginSettingDefinition>{})) {
        HalvanaJSONPluginSettingRule rule;
        rule.key = definition.id;
        // The definition is captured by copy: value_or returns a temporary list that is gone after
        // this loop, while the rules are used later. An empty result means the stored value cannot
        // be used.
        rule.normalizedValue = [definition](const nlohmann::json& stored) -> std::optional<nlohmann::json> {
            auto value = HalvanaJSONPluginSettingValue::fromJSON(stored);
            if (!value)
                return std::nullopt;
            auto normalized = definition.normalizedValue(value.value());
            if (!normalized)
                return std::nullopt;
            return normalized->toJSON();
        };
        // A definition without a usable default leaves the rule's default unset.
        if (auto d = definition.normalizedDefaultValue())
            rule.normalizedDefaultValue = d->toJSON();
        rules.push_back(std::move(rule));
    }
    std::map<std::string, HalvanaJSONPluginSettingValue> out;
    for (const auto& [key, json] : effectiveJSONPluginSettingValues(m_defaults, record.identifier, rules)) {
        if (auto value = HalvanaJSONPluginSettingValue::fromJSON(json))
            out.emplace(key, value.value());
    }
    return out;
}

bool HalvanaJSONPluginRuntimeSettings::storeValue(const HalvanaJSONPluginSettingValue& value, const std::string& key,
                                                  const std::string& identifier)
{
    const std::string stableID = "plugin." + identifier;
    const auto stored = loadJSONPluginCustomSettingValues(m_defaults);
    // The untouched copy in stored is what a failed write goes back to. The indexing below creates
    // the plug-in's entry if it has none, and other plug-ins' values are saved along unchanged.
    auto map = stored;
    map[stableID][key] = value.toJSON();
    saveJSONPluginCustomSettingValues(m_defaults, map);
    // Success is reported only once the store has synchronized; setting the map alone is not
    // enough.
    if (m_defaults.synchronize())
        return true;
    // The lost change must not reach the disk with a later write.
    saveJSONPluginCustomSettingValues(m_defaults, stored);
    return false;
}

void HalvanaJSONPluginRuntimeSettings::writeSettingsFile(const HalvanaInstalledJSONPlugin& record) const
{
    HalvanaJSONPluginRuntimeSettingsFile file{1, record.identifier, effectiveValues(record)};
    HalvanaJSONPluginRuntimeFiles::writeSettingsFile(HalvanaJSONPluginFolders::plugins(), record.identifier, file.toJSON().dump());
}

std::map<std::string, std::string> HalvanaJSONPluginRuntimeSettings::processEnvironment(const HalvanaInstalledJSONPlugin& record) const
{
    HalvanaJSONPluginRuntimeFiles::EnvironmentInputs inputs;
    // Splits at the first '=', so "A=b=c" gives the name "A" and the value "b=c". An entry without
    // '=' is skipped, and a repeated name keeps its last value.
    for (char** e = environ; e && *e; ++e) {
        const std::string entry = *e;
        const auto eq = entry.find('=');
        if (eq != std::string::npos)
            inputs.inherited[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    inputs.home = QDir::homePath().toStdString();
    inputs.socketPath = m_runtime.socketPath();
    inputs.settingsFile = HalvanaJSONPluginFolders::settingsFile(record.identifier);
    inputs.dataFolder = HalvanaJSONPluginFolders::data(record.identifier);
    inputs.values = effectiveValues(record);
    inputs.agents = m_agents;
    return HalvanaJSONPluginRuntimeFiles::processEnvironment(record, inputs);
}

void HalvanaJSONPluginRuntimeSettings::mirrorConfiguration(const std::string& identifier, bool enabled)
{
    const std::string stableID = "plugin." + identifier;
    // Stored before the runtime is told, so code that reads the store in response finds the new
    // state.
    storeJSONPluginEnabled(m_defaults, stableID, enabled);
    m_runtime.configurationDidChange(stableID, enabled);
}

void HalvanaJSONPluginRuntimeSettings::setAgentsConfiguration(const HalvanaAIAgentsPluginConfiguration& configuration)
{
    // Changes what later processEnvironment calls pass on; an environment already built is a
    // separate copy.
    m_agents = configuration.limited();
    m_defaults.setData(aiAgentsConfigurationKey, m_agents.limited().toJSON().dump());
}

// Absent, malformed or unconvertible data falls back to the default configuration. Static because
// the constructor calls it while initialising m_agents.
HalvanaAIAgentsPluginConfiguration HalvanaJSONPluginRuntimeSettings::loadAgentsConfiguration(const Platform::DefaultsStore& defaults)
{
    if (auto data = defaults.dataValue(aiAgentsConfigurationKey)) {
        // With exceptions turned off, bad text gives a discarded value instead of throwing.
        const auto json = nlohmann::json::parse(*data, nullptr, false);
        if (!json.is_discarded()) {
            if (auto c = HalvanaAIAgentsPluginConfiguration::fromJSON(json))
                return c->limited();
        }
    }
    return HalvanaAIAgentsPluginConfiguration{};
}
