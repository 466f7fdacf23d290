#pragma once

#include "Halvana_Tessaro/PluginPackages/HalvanaInstalledJSONPlugin.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginManifest.h"
#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginProtocol.h"

#include <cstdint>
#include <filesystem>
#include <functional>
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

// The package folder checked whole: the extension (when asked), size,
// manifest, confined executable and icon, and the digests. Throws
// HalvanaJSONPluginPackageError or std::filesystem::filesystem_error.
HalvanaJSONPluginPackageValidation validatePluginPackage(const std::filesystem::path& folder, bool requireExtension);
void validatePluginManifest(const HalvanaJSONPluginManifest& manifest);
// The relative path resolved inside the package; throws when it escapes it.
std::filesystem::path resolvedPluginPackageURL(const std::string& relativePath, const std::filesystem::path& packageFolder);
// The installed record's icon file, confined to its package and within the
// install's size cap; none when it declares none or the file fails either.
std::optional<std::filesystem::path> installedPluginIconURL(const HalvanaInstalledJSONPlugin& record);
std::uint64_t pluginPackageFolderSize(const std::filesystem::path& folder, std::uint64_t limit);
std::string pluginPackageSHA256(const std::filesystem::path& folder);
std::string pluginFileSHA256(const std::filesystem::path& file);
// Copies the package folder without following a link out of it.
void copyPluginPackageFolder(const std::filesystem::path& source, const std::filesystem::path& destination);
// Called with each source entry after it has been looked at and before it is copied.
void setPluginPackageCopyEntryHookForTesting(std::function<void(const std::filesystem::path&)> hook);
