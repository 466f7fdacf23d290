#pragma once

#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginManifest.h"
#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginProtocol.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct HalvanaJSONPluginPackageValidation;

// The record of the installed JSON plug-in, kept in the user defaults under
// "halvanaInstalledJSONPlugins" as one JSON array.
struct HalvanaInstalledJSONPlugin {
    std::string identifier;
    std::string name;
    std::string version;
    std::optional<std::string> developerName;
    std::string packagePath;
    std::string executableRelativePath;
    std::vector<std::string> arguments;
    std::optional<std::string> iconRelativePath;
    std::optional<std::vector<HalvanaJSONPluginSettingDefinition>> settings;
    std::optional<std::string> packageSHA256;
    std::string executableSHA256;
    bool isEnabled = true;
    bool autoStart = true;
    std::chrono::system_clock::time_point installedAt;
    std::optional<std::vector<HalvanaJSONPluginPermission>> permissions;
    std::optional<HalvanaJSONPluginLakeSize> lakeSize;
    std::optional<bool> lakeAllowsClick;
    std::optional<std::string> glanceSymbol;
    std::optional<bool> glanceIsTemporary;

    bool operator==(const HalvanaInstalledJSONPlugin&) const = default;

    bool hasLake() const { return lakeSize.has_value(); }
    bool opensLakeOnClick() const { return lakeSize.has_value() && lakeAllowsClick.value_or(true); }
    std::string stableClientID() const { return "plugin." + identifier; }

    // The record an install stores for the validated installed package: the
    // manifest's texts trimmed, the switches kept from the previous record
    // (else enabled, and auto-start as the manifest says, true when absent).
    static HalvanaInstalledJSONPlugin from(const HalvanaJSONPluginPackageValidation& validation,
                                           const std::optional<HalvanaInstalledJSONPlugin>& previous,
                                           std::chrono::system_clock::time_point installedAt);

    nlohmann::json toJSON() const;
    // Strict: a missing required key, a wrong type or an unknown permission or
    // lake size makes the record unreadable.
    static std::optional<HalvanaInstalledJSONPlugin> fromJSON(const nlohmann::json& json);
};

// The whole stored list, or none when any record cannot be read.
std::optional<std::vector<HalvanaInstalledJSONPlugin>> decodeInstalledJSONPlugins(std::string_view bytes);
std::string encodeInstalledJSONPlugins(const std::vector<HalvanaInstalledJSONPlugin>& plugins);
// The stored list as the application loads it: a setting that cannot be read
// (a number out of range among them) is left out of its record, and a record
// that cannot be read is left out of the list, each with a line to `log`;
// none only when the bytes are no JSON array at all. The records still need
// the manifest's rules (revalidatedStoredPlugin).
std::optional<std::vector<HalvanaInstalledJSONPlugin>>
decodeStoredInstalledJSONPlugins(std::string_view bytes, const std::function<void(const std::string&)>& log);

// Catalogue order: name, then identifier (stable).
void sortIntoCatalogueOrder(std::vector<HalvanaInstalledJSONPlugin>& plugins);

// The last known state of a plug-in process (memory only).
struct HalvanaJSONPluginRuntimeStatus {
    enum class Kind { running, crashed, blocked, stopped };
    Kind kind = Kind::stopped;
    std::int32_t pid = 0;      // running
    std::int32_t exitCode = 0; // crashed: its exit status, or the signal that ended it
    std::string reason;        // blocked
    bool bySignal = false;     // crashed: `exitCode` is a signal's number

    static HalvanaJSONPluginRuntimeStatus running(std::int32_t pid) { return {Kind::running, pid, 0, {}}; }
    static HalvanaJSONPluginRuntimeStatus crashed(std::int32_t code, bool bySignal = false)
    {
        return {Kind::crashed, 0, code, {}, bySignal};
    }
    static HalvanaJSONPluginRuntimeStatus blocked(std::string reason) { return {Kind::blocked, 0, 0, std::move(reason)}; }
    static HalvanaJSONPluginRuntimeStatus stopped() { return {}; }

    bool isRunning() const { return kind == Kind::running; }
    // The row's tool tip; a crash says how it ended and where to look (the
    // plug-in has no socket when run by hand).
    std::string detailText() const;
    bool operator==(const HalvanaJSONPluginRuntimeStatus&) const = default;
};

// The content of a plug-in's runtime settings file.
struct HalvanaJSONPluginRuntimeSettingsFile {
    std::int64_t schemaVersion = 1;
    std::string identifier;
    std::map<std::string, HalvanaJSONPluginSettingValue> values;

    bool operator==(const HalvanaJSONPluginRuntimeSettingsFile&) const = default;
    nlohmann::json toJSON() const;
};

// The options of the maker's agents plug-in.
struct HalvanaAIAgentsPluginConfiguration {
    bool isCodexEnabled = true;
    bool isClaudeEnabled = true;
    double staleSeconds = 90;
    double completedVisibleSeconds = 20;

    bool operator==(const HalvanaAIAgentsPluginConfiguration&) const = default;
    // Both durations rounded half away from zero, then held within 15...600 and 0...120.
    HalvanaAIAgentsPluginConfiguration limited() const;
    nlohmann::json toJSON() const;
    static std::optional<HalvanaAIAgentsPluginConfiguration> fromJSON(const nlohmann::json& json);
};

namespace HalvanaJSONPluginPackageConstants {
inline constexpr const char* installedPluginsKey = "halvanaInstalledJSONPlugins";
inline constexpr const char* aiAgentsConfigurationKey = "halvanaAIAgentsPluginConfiguration";
inline constexpr const char* retiredPluginIdentifier = "com.halvana.plugins.codex-claude";
inline constexpr const char* aiAgentsPluginIdentifier = "com.halvana.plugins.ai-agents";
inline constexpr const char* packageExtension = "halvanaplugin";
} // namespace HalvanaJSONPluginPackageConstants
