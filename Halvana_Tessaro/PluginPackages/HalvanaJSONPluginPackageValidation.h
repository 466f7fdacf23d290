#pragma once

#include "Halvana_Tessaro/PluginPackages/HalvanaInstalledJSONPlugin.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginManifest.h"
#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginProtocol.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The result of validating a package folder.
struct HalvanaJSONPluginPackageValidation {
    std::filesystem::path packageURL;
    HalvanaJSONPluginManifest manifest;
    std::filesystem::path executableURL;
    std::optional<std::filesystem::path> iconURL;
    std::string packageSHA256;
    std::string executableSHA256;
};

// One custom setting checked with the manifest's rules (its texts, limits,
// kind-specific keys); throws HalvanaJSONPluginPackageError.
void validatePluginSetting(const HalvanaJSONPluginSettingDefinition& setting);
// A stored installed record checked again with the manifest's rules, since
// the settings file is anybody's to edit: none when the record breaks them;
// a setting that breaks them, repeats an id or goes past the limit is left
// out. Each drop writes one log line.
std::optional<HalvanaInstalledJSONPlugin> revalidatedStoredPlugin(HalvanaInstalledJSONPlugin record);

// The manifest's permissions, each once, in its order; throws
// HalvanaJSONPluginPackageError for an unknown one or Full Disk Access.
std::vector<HalvanaJSONPluginPermission> validatedPluginPermissions(const HalvanaJSONPluginManifest& manifest);
// The lake size the manifest declares, when it declares a lake; throws for an unknown size.
std::optional<HalvanaJSONPluginLakeSize> validatedPluginLakeSize(const HalvanaJSONPluginManifest& manifest);
