#pragma once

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

// The manifest's permissions, each once, in its order; throws
// HalvanaJSONPluginPackageError for an unknown one or Full Disk Access.
std::vector<HalvanaJSONPluginPermission> validatedPluginPermissions(const HalvanaJSONPluginManifest& manifest);
// The lake size the manifest declares, when it declares a lake; throws for an unknown size.
std::optional<HalvanaJSONPluginLakeSize> validatedPluginLakeSize(const HalvanaJSONPluginManifest& manifest);
