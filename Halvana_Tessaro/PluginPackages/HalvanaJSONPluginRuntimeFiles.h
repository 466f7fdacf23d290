#pragma once

#include "Halvana_Tessaro/PluginPackages/HalvanaInstalledJSONPlugin.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>

// What a plug-in process gets besides its socket: its environment, its
// search path and its runtime settings file.
namespace HalvanaJSONPluginRuntimeFiles {

// The fixed program folders (the home's ".local/bin" last), then the
// inherited pieces; each trimmed text kept once, entries kept as written.
std::string pluginSearchPath(const std::optional<std::string>& inherited, const std::filesystem::path& home);

struct EnvironmentInputs {
    std::map<std::string, std::string> inherited; // the application's own
    std::filesystem::path home;
    std::string socketPath;
    std::filesystem::path settingsFile;
    std::filesystem::path dataFolder;
    std::map<std::string, HalvanaJSONPluginSettingValue> values;
    HalvanaAIAgentsPluginConfiguration agents;
};

// The whole environment of the record's process. Nothing in it points the
// plug-in at the user's agents, buses or display.
std::map<std::string, std::string> processEnvironment(const HalvanaInstalledJSONPlugin& record, const EnvironmentInputs& inputs);

// Writes `bytes` as ".settings/<identifier>.json" of the plug-ins folder,
// atomically, through a descriptor of ".settings" that never follows a link:
// a link planted there (or ".settings" itself being one) makes it fail, never
// write elsewhere. The folder is made 0700, the file 0600. Throws
// std::filesystem::filesystem_error.
void writeSettingsFile(const std::filesystem::path& pluginsFolder, const std::string& identifier, const std::string& bytes);

} // namespace HalvanaJSONPluginRuntimeFiles
