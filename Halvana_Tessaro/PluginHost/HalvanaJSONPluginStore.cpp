/*
 * Keeps plug-in configurations, known clients and custom setting values in the defaults store, as
 * one JSON object per kind, keyed by stable ID. Loading parses that text and decodes it entry by
 * entry into a map; saving encodes the map and merges it with stored entries that could not be
 * read. Nothing is cached here, so every load goes back to the defaults, and the store functions
 * for a single plug-in read the whole map, change one entry and write it all. The settings-store
 * methods and the free functions are two doors to the same code.
 */
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginStore.h"

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginHostInterfaces.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginManager.h"
#include "Platform/Defaults/DefaultsStore.h"

#include <algorithm>
#include <cmath>
#include <set>

using nlohmann::json;

namespace {

constexpr double referenceDateUnixSeconds = 978307200.0; // 2001-01-01T00:00:00Z
// About 250 years either side of 2001: far beyond any real date, and small
// enough that the nanoseconds of the system clock cannot overflow.
constexpr double maxReferenceSeconds = 8e9;

// Parses with exceptions off, so broken text comes back as a discarded value. Missing data, broken
// text and JSON that is not an object all look like an empty object to the callers.
json storedObject(const Platform::DefaultsStore& defaults, const char* key)
{
    auto data = defaults.dataValue(key);
    if (!data)
        return json::object();
    json parsed = json::parse(*data, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return json::object();
    return parsed;
}

// Decodes each entry on its own: one that the decoder refuses is left out, and the others still
// load.
template <typename T, typename Decode>
std::map<std::string, T> loadMap(const Platform::DefaultsStore& defaults, const char* key, Decode decode)
{
    std::map<std::string, T> result;
    // Held in a named variable because items() only refers to the object; a temporary could be
    // gone before the loop runs.
    const json object = storedObject(defaults, key);
    for (const auto& [stableID, entry] : object.items()) {
        if (auto value = decode(entry))
            result.emplace(stableID, std::move(*value));
    }
    return result;
}

// Writes the whole map. Stored entries that cannot be read are kept as they
// are, unless the caller replaces them or names them in `drop`.
template <typename T, typename Decode, typename Encode>
void saveMap(Platform::DefaultsStore& defaults, const char* key, const std::map<std::string, T>& map, Decode decode,
             Encode encode, const std::set<std::string>& drop = {})
{
    json result = json::object();
    const json stored = storedObject(defaults, key);
    for (const auto& [stableID, entry] : stored.items()) {
        if (map.count(stableID) || drop.count(stableID))
            continue;
        // A readable entry that is missing from the map counts as deleted, while an unreadable one
        // survives because the caller never saw it. With readable "a" and unreadable "b" stored,
        // saving a map that holds only "c" writes "b" and "c".
        if (!decode(entry))
            result[stableID] = entry;
    }
    for (const auto& [stableID, value] : map)
        result[stableID] = encode(value);
    std::string bytes;
    try {
        bytes = result.dump();
    } catch (const json::exception&) {
        return; // e.g. text that is not UTF-8: nothing is written
    }
    defaults.setData(key, bytes);
}

// A missing key and null both mean no value, which is not an error. A value of another type clears
// `ok`; the function never sets it to true, so one flag can collect the result of several calls.
std::optional<std::string> optionalText(const json& object, const char* key, bool& ok)
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string()) {
        ok = false;
        return std::nullopt;
    }
    return it->get<std::string>();
}

bool isSettingValue(const json& value) { return value.is_boolean() || value.is_number() || value.is_string(); }

// All or nothing: a single null, array or nested object makes the plug-in's whole entry
// unreadable, and saveMap then preserves it as stored. An empty object is valid and gives an empty
// map.
std::optional<HalvanaJSONPluginSettingValueMap> decodeSettingValues(const json& entry)
{
    if (!entry.is_object())
        return std::nullopt;
    HalvanaJSONPluginSettingValueMap values;
    for (const auto& [settingKey, value] : entry.items()) {
        if (!isSettingValue(value))
            return std::nullopt;
        values.emplace(settingKey, value);
    }
    return values;
}

json encodeSettingValues(const HalvanaJSONPluginSettingValueMap& values)
{
    json object = json::object();
    for (const auto& [settingKey, value] : values)
        object[settingKey] = value;
    return object;
}

} // namespace

// These texts are also the stored form of sizeLimit, so changing one makes configurations saved
// with the old text unreadable. The return after the switch covers a value outside the
// enumeration.
std::string halvanaJSONPluginSizeLimitText(HalvanaJSONPluginSizeLimit limit)
{
    switch (limit) {
    case HalvanaJSONPluginSizeLimit::pluginChoice: return "Plugin Choice";
    case HalvanaJSONPluginSizeLimit::small: return "Small";
    case HalvanaJSONPluginSizeLimit::normal: return "Normal";
    case HalvanaJSONPluginSizeLimit::large: return "Large";
    }
    return "Plugin Choice";
}

// Searches by way of the function above, so the two directions cannot disagree. The match is
// exact: "Small" is found, "small" gives nullopt. A new enumerator must be added to this list too,
// or its text will not be read back.
std::optional<HalvanaJSONPluginSizeLimit> halvanaJSONPluginSizeLimitFromText(const std::string& text)
{
    for (auto limit : {HalvanaJSONPluginSizeLimit::pluginChoice, HalvanaJSONPluginSizeLimit::small,
                       HalvanaJSONPluginSizeLimit::normal, HalvanaJSONPluginSizeLimit::large}) {
        if (halvanaJSONPluginSizeLimitText(limit) == text)
            return limit;
    }
    return std::nullopt;
}

// Counts seconds from the start of 2001, fractions included: Unix time 978307260 gives 60, and
// earlier times are negative.
double halvanaReferenceSeconds(std::chrono::system_clock::time_point time)
{
    const double sinceEpoch = std::chrono::duration<double>(time.time_since_epoch()).count();
    return sinceEpoch - referenceDateUnixSeconds;
}

std::chrono::system_clock::time_point halvanaTimeFromReferenceSeconds(double seconds)
{
    // Must come before the clamp, which would let NaN through. Infinity also becomes 0, the start
    // of 2001, not the nearest limit.
    if (!std::isfinite(seconds))
        seconds = 0;
    // The limit applies before the epoch offset is added, so the largest sum is 8978307200
    // seconds, about 8.98e18 nanoseconds, still under the signed 64-bit maximum of about 9.22e18.
    // Without it the cast below could overflow.
    seconds = std::clamp(seconds, -maxReferenceSeconds, maxReferenceSeconds);
    const auto since = std::chrono::duration<double>(seconds + referenceDateUnixSeconds);
    return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(since));
}

// All four fields must be present with the right type, otherwise the entry counts as unreadable;
// no defaults are filled in. The rate may be an integer or a fraction and its range is not checked
// here. Other keys are ignored and are lost once the entry is encoded again.
std::optional<HalvanaJSONPluginConfiguration> decodeJSONPluginConfiguration(const json& object)
{
    if (!object.is_object())
        return std::nullopt;
    auto enabled = object.find("isEnabled");
    auto callbacks = object.find("allowsActionCallbacks");
    auto limit = object.find("sizeLimit");
    auto rate = object.find("updatesPerSecond");
    if (enabled == object.end() || !enabled->is_boolean() || callbacks == object.end() || !callbacks->is_boolean()
        || limit == object.end() || !limit->is_string() || rate == object.end() || !rate->is_number())
        return std::nullopt;
    auto sizeLimit = halvanaJSONPluginSizeLimitFromText(limit->get<std::string>());
    if (!sizeLimit)
        return std::nullopt;
    HalvanaJSONPluginConfiguration configuration;
    configuration.isEnabled = enabled->get<bool>();
    configuration.allowsActionCallbacks = callbacks->get<bool>();
    configuration.sizeLimit = *sizeLimit;
    configuration.updatesPerSecond = rate->get<double>();
    return configuration;
}

json encodeJSONPluginConfiguration(const HalvanaJSONPluginConfiguration& configuration)
{
    json object = json::object();
    object["isEnabled"] = configuration.isEnabled;
    object["allowsActionCallbacks"] = configuration.allowsActionCallbacks;
    object["sizeLimit"] = halvanaJSONPluginSizeLimitText(configuration.sizeLimit);
    object["updatesPerSecond"] = configuration.updatesPerSecond;
    return object;
}

// The five required fields are checked together first; the three optional texts may be missing or
// null, but one of the wrong type rejects the whole client. Out-of-range times do not reject it,
// they are clamped in the conversion.
std::optional<HalvanaJSONPluginKnownClient> decodeJSONPluginKnownClient(const json& object)
{
    if (!object.is_object())
        return std::nullopt;
    auto stableID = object.find("stableID");
    auto displayName = object.find("displayName");
    auto trusted = object.find("isCodeSignatureTrusted");
    auto first = object.find("firstSeenAt");
    auto last = object.find("lastSeenAt");
    if (stableID == object.end() || !stableID->is_string() || displayName == object.end() || !displayName->is_string()
        || trusted == object.end() || !trusted->is_boolean() || first == object.end() || !first->is_number()
        || last == object.end() || !last->is_number())
        return std::nullopt;
    bool ok = true;
    HalvanaJSONPluginKnownClient client;
    client.stableID = stableID->get<std::string>();
    client.displayName = displayName->get<std::string>();
    client.signingIdentifier = optionalText(object, "signingIdentifier", ok);
    client.teamIdentifier = optionalText(object, "teamIdentifier", ok);
    client.executablePath = optionalText(object, "executablePath", ok);
    if (!ok)
        return std::nullopt;
    client.isCodeSignatureTrusted = trusted->get<bool>();
    client.firstSeenAt = halvanaTimeFromReferenceSeconds(first->get<double>());
    client.lastSeenAt = halvanaTimeFromReferenceSeconds(last->get<double>());
    return client;
}

// Optional texts without a value are left out instead of written as null; the decoder reads both
// the same way.
json encodeJSONPluginKnownClient(const HalvanaJSONPluginKnownClient& client)
{
    json object = json::object();
    object["stableID"] = client.stableID;
    object["displayName"] = client.displayName;
    if (client.signingIdentifier)
        object["signingIdentifier"] = *client.signingIdentifier;
    if (client.teamIdentifier)
        object["teamIdentifier"] = *client.teamIdentifier;
    if (client.executablePath)
        object["executablePath"] = *client.executablePath;
    object["isCodeSignatureTrusted"] = client.isCodeSignatureTrusted;
    object["firstSeenAt"] = halvanaReferenceSeconds(client.firstSeenAt);
    object["lastSeenAt"] = halvanaReferenceSeconds(client.lastSeenAt);
    return object;
}

HalvanaJSONPluginConfigurationMap HalvanaJSONPluginSettingsStore::configurations() const
{
    return loadJSONPluginConfigurations(m_defaults);
}

// One such rate blocks the save for every plug-in in the map. The check has to be made here
// because dump() does not throw for NaN or infinity but writes null, which the decoder would later
// refuse as a rate.
void HalvanaJSONPluginSettingsStore::saveConfigurations(const HalvanaJSONPluginConfigurationMap& map)
{
    // JSON has no NaN or infinity: such a map cannot be encoded, so nothing is written.
    for (const auto& [stableID, configuration] : map)
        if (!std::isfinite(configuration.updatesPerSecond))
            return;
    saveMap(defaults(), HalvanaJSONPluginDefaultsKey::configurations, map, decodeJSONPluginConfiguration,
            encodeJSONPluginConfiguration);
}

HalvanaJSONPluginKnownClientMap HalvanaJSONPluginSettingsStore::knownClients() const
{
    return loadJSONPluginKnownClients(m_defaults);
}

void HalvanaJSONPluginSettingsStore::saveKnownClients(const HalvanaJSONPluginKnownClientMap& map)
{
    saveMap(defaults(), HalvanaJSONPluginDefaultsKey::knownClients, map, decodeJSONPluginKnownClient, encodeJSONPluginKnownClient);
}

HalvanaJSONPluginCustomSettingValueMap HalvanaJSONPluginSettingsStore::customSettingValues() const
{
    return loadJSONPluginCustomSettingValues(m_defaults);
}

void HalvanaJSONPluginSettingsStore::saveCustomSettingValues(const HalvanaJSONPluginCustomSettingValueMap& map)
{
    saveMap(defaults(), HalvanaJSONPluginDefaultsKey::customSettingValues, map, decodeSettingValues, encodeSettingValues);
}

HalvanaJSONPluginConfiguration HalvanaJSONPluginSettingsStore::configuration(const std::string& stableID) const
{
    return jsonPluginConfiguration(m_defaults, stableID);
}

// Erasing the ID from the decoded maps is not enough: if its stored entry is unreadable it never
// was in them, and saveMap would carry it over. Naming it in `drop` removes it in that case too.
// The three kinds are written one after another, not as one step.
void HalvanaJSONPluginSettingsStore::forgetClient(const std::string& stableID)
{
    const std::set<std::string> drop{stableID};
    auto known = knownClients();
    known.erase(stableID);
    saveMap(defaults(), HalvanaJSONPluginDefaultsKey::knownClients, known, decodeJSONPluginKnownClient,
            encodeJSONPluginKnownClient, drop);
    auto configured = configurations();
    configured.erase(stableID);
    saveMap(defaults(), HalvanaJSONPluginDefaultsKey::configurations, configured, decodeJSONPluginConfiguration,
            encodeJSONPluginConfiguration, drop);
    auto values = customSettingValues();
    values.erase(stableID);
    saveMap(defaults(), HalvanaJSONPluginDefaultsKey::customSettingValues, values, decodeSettingValues, encodeSettingValues,
            drop);
}

HalvanaJSONPluginConfigurationMap loadJSONPluginConfigurations(const Platform::DefaultsStore& defaults)
{
    return loadMap<HalvanaJSONPluginConfiguration>(defaults, HalvanaJSONPluginDefaultsKey::configurations,
                                                   decodeJSONPluginConfiguration);
}

// Goes through the settings store so that the check for rates that are not finite applies here as
// well.
void saveJSONPluginConfigurations(Platform::DefaultsStore& defaults, const HalvanaJSONPluginConfigurationMap& map)
{
    HalvanaJSONPluginSettingsStore(defaults).saveConfigurations(map);
}

HalvanaJSONPluginKnownClientMap loadJSONPluginKnownClients(const Platform::DefaultsStore& defaults)
{
    return loadMap<HalvanaJSONPluginKnownClient>(defaults, HalvanaJSONPluginDefaultsKey::knownClients,
                                                 decodeJSONPluginKnownClient);
}

void saveJSONPluginKnownClients(Platform::DefaultsStore& defaults, const HalvanaJSONPluginKnownClientMap& map)
{
    HalvanaJSONPluginSettingsStore(defaults).saveKnownClients(map);
}

HalvanaJSONPluginCustomSettingValueMap loadJSONPluginCustomSettingValues(const Platform::DefaultsStore& defaults)
{
    return loadMap<HalvanaJSONPluginSettingValueMap>(defaults, HalvanaJSONPluginDefaultsKey::customSettingValues,
                                                     decodeSettingValues);
}

void saveJSONPluginCustomSettingValues(Platform::DefaultsStore& defaults, const HalvanaJSONPluginCustomSettingValueMap& map)
{
    HalvanaJSONPluginSettingsStore(defaults).saveCustomSettingValues(map);
}

// An entry that is absent and one that cannot be decoded look alike: both give a
// default-constructed configuration.
HalvanaJSONPluginConfiguration jsonPluginConfiguration(const Platform::DefaultsStore& defaults, const std::string& stableID)
{
    auto map = loadJSONPluginConfigurations(defaults);
    auto it = map.find(stableID);
    return it == map.end() ? HalvanaJSONPluginConfiguration{} : it->second;
}

// Returns the configuration with the rate limited to 1...30, so the caller sees the adjusted
// value: 100 becomes 30 and 0.2 becomes 1. Other plug-ins' entries are loaded and written back
// along with it, and an unreadable entry under this ID is replaced.
HalvanaJSONPluginConfiguration storeJSONPluginConfiguration(Platform::DefaultsStore& defaults, const std::string& stableID,
                                                            HalvanaJSONPluginConfiguration configuration)
{
    configuration.updatesPerSecond = std::clamp(configuration.updatesPerSecond, 1.0, 30.0);
    auto map = loadJSONPluginConfigurations(defaults);
    map[stableID] = configuration;
    saveJSONPluginConfigurations(defaults, map);
    return configuration;
}

// Starts from the stored configuration so that the other fields keep their values. For a plug-in
// without one, this writes a full entry made of the defaults plus the flag.
HalvanaJSONPluginConfiguration storeJSONPluginEnabled(Platform::DefaultsStore& defaults, const std::string& stableID,
                                                      bool enabled)
{
    HalvanaJSONPluginConfiguration configuration = jsonPluginConfiguration(defaults, stableID);
    configuration.isEnabled = enabled;
    return storeJSONPluginConfiguration(defaults, stableID, configuration);
}

// An installed plug-in's own name wins over the name recorded for a known client, and a generic
// text is the last resort. Stable IDs of installed plug-ins carry a prefix, so identifier "clock"
// matches "plugin.clock".
std::string jsonPluginDisplayName(const std::string& stableID, const HalvanaJSONPluginInstalledPluginSource& installed,
                                  const HalvanaJSONPluginManager& manager)
{
    for (const auto& plugin : installed.installedPluginInfos()) {
        if ("plugin." + plugin.identifier == stableID)
            return plugin.name;
    }
    if (auto item = manager.settingsItem(stableID))
        return item->knownClient.displayName;
    return "JSON Plugin";
}

void forgetJSONPluginClient(Platform::DefaultsStore& defaults, const std::string& stableID)
{
    HalvanaJSONPluginSettingsStore(defaults).forgetClient(stableID);
}

std::map<std::string, HalvanaJSONPluginStoredSettingValue> customJSONPluginSettingValues(const Platform::DefaultsStore& defaults,
                                                                                        const std::string& stableID)
{
    auto values = loadJSONPluginCustomSettingValues(defaults);
    auto it = values.find(stableID);
    return it == values.end() ? HalvanaJSONPluginSettingValueMap{} : it->second;
}

// Takes the bare identifier and adds the "plugin." prefix itself. The rules decide which keys
// appear: stored values without a rule are left out, and a rule with neither an acceptable stored
// value nor a default adds no key.
HalvanaJSONPluginSettingValueMap effectiveJSONPluginSettingValues(const Platform::DefaultsStore& defaults,
                                                                  const std::string& identifier,
                                                                  const std::vector<HalvanaJSONPluginSettingRule>& rules)
{
    const auto stored = customJSONPluginSettingValues(defaults, "plugin." + identifier);
    HalvanaJSONPluginSettingValueMap result;
    for (const auto& rule : rules) {
        auto it = stored.find(rule.key);
        if (it != stored.end() && rule.normalizedValue) {
            // The stored value is checked against the current rule on each read, so one that the
            // rule no longer accepts gives way to the default without being changed in the store.
            if (auto value = rule.normalizedValue(it->second)) {
                result[rule.key] = *value;
                // Skips the default below, which would otherwise overwrite the accepted value.
                continue;
            }
        }
        if (rule.normalizedDefaultValue)
            result[rule.key] = *rule.normalizedDefaultValue;
    }
    return result;
}
