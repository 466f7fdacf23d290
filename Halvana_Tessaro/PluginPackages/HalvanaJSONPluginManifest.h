#pragma once

#include "Platform/Result/Result.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

// The manifest "plugin.json" of a plug-in package and its custom setting
// definitions. The setting-definition object is also the stored form of the
// installed record's settings.

enum class HalvanaJSONPluginSettingType { toggle, slider, select, button };
// "switch", "slider", "select", "button".
std::string halvanaJSONPluginSettingTypeRawValue(HalvanaJSONPluginSettingType type);
std::optional<HalvanaJSONPluginSettingType> halvanaJSONPluginSettingTypeFromRawValue(const std::string& text);

// A custom setting value: boolean, number or text; in JSON the bare value.
struct HalvanaJSONPluginSettingValue {
    std::variant<bool, double, std::string> payload;

    static HalvanaJSONPluginSettingValue boolean(bool v) { return {v}; }
    static HalvanaJSONPluginSettingValue number(double v) { return {v}; }
    static HalvanaJSONPluginSettingValue string(std::string v) { return {std::move(v)}; }

    bool isDouble() const { return std::holds_alternative<double>(payload); }
    bool isString() const { return std::holds_alternative<std::string>(payload); }

    // A boolean itself; a number true unless 0; a text trimmed and lower-cased
    // "1"/"true"/"yes"/"on" or "0"/"false"/"no"/"off"; anything else none.
    std::optional<bool> boolValue() const;

    nlohmann::json toJSON() const;
    // Boolean first, then number, then text; anything else fails with
    // "Plugin setting values must be a boolean, number, or string.".
    static Halvana::Result<HalvanaJSONPluginSettingValue, std::string> fromJSON(const nlohmann::json& json);

    bool operator==(const HalvanaJSONPluginSettingValue&) const = default;
};

struct HalvanaJSONPluginSettingOption {
    std::string title;
    std::optional<std::string> systemImage;
    bool operator==(const HalvanaJSONPluginSettingOption&) const = default;
};

struct HalvanaJSONPluginSettingDefinition {
    std::string id;
    HalvanaJSONPluginSettingType type = HalvanaJSONPluginSettingType::toggle;
    std::string title;
    std::optional<std::string> description;
    std::optional<std::string> systemImage;
    std::optional<std::string> tint;
    std::optional<HalvanaJSONPluginSettingValue> defaultValue;
    std::optional<double> minimum;
    std::optional<double> maximum;
    std::optional<double> step;
    std::optional<std::string> suffix;
    std::optional<std::vector<HalvanaJSONPluginSettingOption>> options;
    std::optional<std::string> buttonTitle;
    std::optional<std::string> url;
    std::optional<bool> isDestructive;

    bool operator==(const HalvanaJSONPluginSettingDefinition&) const = default;

    // Declared options with trimmed titles and symbols; blank titles dropped,
    // blank symbols become none.
    std::vector<HalvanaJSONPluginSettingOption> normalizedOptions() const;
    std::vector<std::string> normalizedOptionTitles() const;
    // The value this setting uses for a stored value (or none), by its type.
    std::optional<HalvanaJSONPluginSettingValue> normalizedValue(const std::optional<HalvanaJSONPluginSettingValue>& value) const;
    std::optional<HalvanaJSONPluginSettingValue> normalizedDefaultValue() const { return normalizedValue(std::nullopt); }
    // "HALVANA_SETTING_" + the id in upper snake case.
    std::string environmentVariableName() const;

    nlohmann::json toJSON() const;
    // A failure past the id names the setting: "Setting "a": ...".
    static Halvana::Result<HalvanaJSONPluginSettingDefinition, std::string> fromJSON(const nlohmann::json& json);

private:
    static Halvana::Result<HalvanaJSONPluginSettingDefinition, std::string> fromJSONWithID(const nlohmann::json& json,
                                                                                         const std::string& id);
};

struct HalvanaJSONPluginGlanceDefinition {
    std::string systemImage;
    std::optional<bool> temporary;
    bool operator==(const HalvanaJSONPluginGlanceDefinition&) const = default;
};

struct HalvanaJSONPluginLakeDefinition {
    std::optional<std::string> size;
    std::optional<bool> clickLake;
    std::optional<HalvanaJSONPluginGlanceDefinition> glance;
    bool operator==(const HalvanaJSONPluginLakeDefinition&) const = default;
};

struct HalvanaJSONPluginManifest {
    std::int64_t schemaVersion = 0;
    std::string identifier;
    std::string name;
    std::string version;
    std::optional<std::string> developerName;
    std::string executable;
    std::optional<std::vector<std::string>> arguments;
    std::optional<std::string> icon;
    std::optional<bool> autoStart;
    std::optional<std::vector<HalvanaJSONPluginSettingDefinition>> settings;
    std::optional<std::vector<std::string>> permissions;
    std::optional<HalvanaJSONPluginLakeDefinition> lake;

    bool operator==(const HalvanaJSONPluginManifest&) const = default;

    // Shape and types only; the limits are the package validation's.
    static Halvana::Result<HalvanaJSONPluginManifest, std::string> decode(std::string_view bytes);
    static Halvana::Result<HalvanaJSONPluginManifest, std::string> fromJSON(const nlohmann::json& json);
};

// The twelve tint names a setting may use.
const std::set<std::string>& jsonPluginSettingTintNames();

// Reading helpers shared with the installed record and the marketplace
// catalogue: a missing key or JSON null is absent, any other type fails.
namespace HalvanaJSONPluginJSONRead {
struct Failure {
    std::string message;
};
const nlohmann::json* member(const nlohmann::json& object, const char* key);
std::string requiredString(const nlohmann::json& object, const char* key);
std::optional<std::string> optionalString(const nlohmann::json& object, const char* key);
std::optional<bool> optionalBool(const nlohmann::json& object, const char* key);
bool requiredBool(const nlohmann::json& object, const char* key);
std::optional<double> optionalNumber(const nlohmann::json& object, const char* key);
double requiredNumber(const nlohmann::json& object, const char* key);
std::optional<std::int64_t> optionalInteger(const nlohmann::json& object, const char* key);
std::int64_t requiredInteger(const nlohmann::json& object, const char* key);
std::optional<std::vector<std::string>> optionalStrings(const nlohmann::json& object, const char* key);
std::vector<std::string> requiredStrings(const nlohmann::json& object, const char* key);
void requireObject(const nlohmann::json& json, const char* what);
} // namespace HalvanaJSONPluginJSONRead
