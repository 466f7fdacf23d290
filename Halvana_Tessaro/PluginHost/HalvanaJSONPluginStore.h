#pragma once

#include "Halvana_Tessaro/Preferences/TessaroStoredSettings.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Platform {
class DefaultsStore;
}

// Size cap of a client's live activities; the raw texts are also the texts
// the settings show.
enum class HalvanaJSONPluginSizeLimit { pluginChoice, small, normal, large };
std::string halvanaJSONPluginSizeLimitText(HalvanaJSONPluginSizeLimit limit);
std::optional<HalvanaJSONPluginSizeLimit> halvanaJSONPluginSizeLimitFromText(const std::string& text);

// Per-client settings.
struct HalvanaJSONPluginConfiguration {
    bool isEnabled = true;
    bool allowsActionCallbacks = true;
    HalvanaJSONPluginSizeLimit sizeLimit = HalvanaJSONPluginSizeLimit::pluginChoice;
    double updatesPerSecond = 10.0;

    bool operator==(const HalvanaJSONPluginConfiguration&) const = default;
};

// A client that has connected at least once.
struct HalvanaJSONPluginKnownClient {
    std::string stableID;
    std::string displayName;
    std::optional<std::string> signingIdentifier;
    std::optional<std::string> teamIdentifier;
    std::optional<std::string> executablePath;
    bool isCodeSignatureTrusted = false;
    std::chrono::system_clock::time_point firstSeenAt;
    std::chrono::system_clock::time_point lastSeenAt;

    bool operator==(const HalvanaJSONPluginKnownClient&) const = default;
};

// A custom setting value as stored: a bare JSON boolean, number or text.
using HalvanaJSONPluginStoredSettingValue = nlohmann::json;
using HalvanaJSONPluginSettingValueMap = std::map<std::string, HalvanaJSONPluginStoredSettingValue>;

using HalvanaJSONPluginConfigurationMap = std::map<std::string, HalvanaJSONPluginConfiguration>;
using HalvanaJSONPluginKnownClientMap = std::map<std::string, HalvanaJSONPluginKnownClient>;
using HalvanaJSONPluginCustomSettingValueMap = std::map<std::string, HalvanaJSONPluginSettingValueMap>;

namespace HalvanaJSONPluginDefaultsKey {
inline constexpr const char* configurations = TessaroStoredSettings::pluginConfigurations.key;
inline constexpr const char* knownClients = TessaroStoredSettings::pluginKnownClients.key;
inline constexpr const char* customSettingValues = TessaroStoredSettings::pluginCustomSettingValues.key;
} // namespace HalvanaJSONPluginDefaultsKey

// The three maps in one defaults domain (any thread may read; the main thread
// writes). Each load decodes entry by entry: an unreadable entry is skipped,
// and kept as it is stored when the map is saved again.
class HalvanaJSONPluginSettingsStore {
public:
    explicit HalvanaJSONPluginSettingsStore(Platform::DefaultsStore& defaults) : m_defaults(defaults) {}

    HalvanaJSONPluginConfigurationMap configurations() const;
    void saveConfigurations(const HalvanaJSONPluginConfigurationMap& map);
    HalvanaJSONPluginKnownClientMap knownClients() const;
    void saveKnownClients(const HalvanaJSONPluginKnownClientMap& map);
    HalvanaJSONPluginCustomSettingValueMap customSettingValues() const;
    void saveCustomSettingValues(const HalvanaJSONPluginCustomSettingValueMap& map);
    // The stored configuration of a client, else the default one.
    HalvanaJSONPluginConfiguration configuration(const std::string& stableID) const;
    // Removes the client from the known clients, configurations and custom values.
    void forgetClient(const std::string& stableID);

    Platform::DefaultsStore& defaults() const { return m_defaults; }

private:
    Platform::DefaultsStore& m_defaults;
};

// The same over a defaults domain the caller passes, for code outside the
// plug-in runtime (the package manager, the settings window).
HalvanaJSONPluginConfigurationMap loadJSONPluginConfigurations(const Platform::DefaultsStore& defaults);
void saveJSONPluginConfigurations(Platform::DefaultsStore& defaults, const HalvanaJSONPluginConfigurationMap& map);
HalvanaJSONPluginKnownClientMap loadJSONPluginKnownClients(const Platform::DefaultsStore& defaults);
void saveJSONPluginKnownClients(Platform::DefaultsStore& defaults, const HalvanaJSONPluginKnownClientMap& map);
HalvanaJSONPluginCustomSettingValueMap loadJSONPluginCustomSettingValues(const Platform::DefaultsStore& defaults);
void saveJSONPluginCustomSettingValues(Platform::DefaultsStore& defaults, const HalvanaJSONPluginCustomSettingValueMap& map);

// The stored configuration of a client, else the default one.
HalvanaJSONPluginConfiguration jsonPluginConfiguration(const Platform::DefaultsStore& defaults, const std::string& stableID);
// Stores the client's configuration, its update rate kept within 1 to 30 a
// second; what was stored.
HalvanaJSONPluginConfiguration storeJSONPluginConfiguration(Platform::DefaultsStore& defaults, const std::string& stableID,
                                                            HalvanaJSONPluginConfiguration configuration);
// The client's configuration turned on or off, stored; what was stored.
HalvanaJSONPluginConfiguration storeJSONPluginEnabled(Platform::DefaultsStore& defaults, const std::string& stableID, bool enabled);
// The installed plug-in's name, else the known client's name, else "JSON Plugin".
class HalvanaJSONPluginInstalledPluginSource;
class HalvanaJSONPluginManager;
std::string jsonPluginDisplayName(const std::string& stableID, const HalvanaJSONPluginInstalledPluginSource& installed,
                                  const HalvanaJSONPluginManager& manager);
// Removes the client from the known clients, configurations and custom values.
void forgetJSONPluginClient(Platform::DefaultsStore& defaults, const std::string& stableID);
std::map<std::string, HalvanaJSONPluginStoredSettingValue> customJSONPluginSettingValues(const Platform::DefaultsStore& defaults,
                                                                                        const std::string& stableID);

// What the effective values need of one declared setting: its key and its
// normalisation of a stored value and of its default.
struct HalvanaJSONPluginSettingRule {
    std::string key;
    std::function<std::optional<HalvanaJSONPluginStoredSettingValue>(const HalvanaJSONPluginStoredSettingValue&)> normalizedValue;
    std::optional<HalvanaJSONPluginStoredSettingValue> normalizedDefaultValue;
};
// The effective values of the installed plug-in `identifier` whose settings
// are `rules` (in manifest order): stored value normalised, else default.
HalvanaJSONPluginSettingValueMap effectiveJSONPluginSettingValues(const Platform::DefaultsStore& defaults, const std::string& identifier,
                                                                  const std::vector<HalvanaJSONPluginSettingRule>& rules);

// Times in the stored form: seconds since 1 January 2001 UTC.
double halvanaReferenceSeconds(std::chrono::system_clock::time_point time);
std::chrono::system_clock::time_point halvanaTimeFromReferenceSeconds(double seconds);

// Decoding of one stored entry (exposed for the broker's per-frame read).
std::optional<HalvanaJSONPluginConfiguration> decodeJSONPluginConfiguration(const nlohmann::json& object);
nlohmann::json encodeJSONPluginConfiguration(const HalvanaJSONPluginConfiguration& configuration);
std::optional<HalvanaJSONPluginKnownClient> decodeJSONPluginKnownClient(const nlohmann::json& object);
nlohmann::json encodeJSONPluginKnownClient(const HalvanaJSONPluginKnownClient& client);
