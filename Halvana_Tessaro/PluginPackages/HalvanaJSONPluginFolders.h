#pragma once

#include <filesystem>
#include <string>

// Where the package side keeps its files, and the few file operations that
// must never leave the folder they are meant for.
namespace HalvanaJSONPluginFolders {

// The managed plug-ins folder: Application Support + "Halvana Tessaro/Plugins/JSON".
std::filesystem::path plugins();
// ".settings" in the plug-ins folder, and the runtime settings file of an identifier in it.
std::filesystem::path settings();
std::filesystem::path settingsFile(const std::string& identifier);
// ".permissions" in the plug-ins folder.
std::filesystem::path decisions();
// The one folder a sandboxed plug-in may write (besides its private /tmp).
std::filesystem::path data(const std::string& identifier);
// The user's private temporary folder + "HalvanaPluginInstallConfirmations";
// throws when no private folder can be had.
std::filesystem::path staging();
// Application Support (created when missing; throws) + "Halvana/PluginMarketplace".
std::filesystem::path marketplaceCache();
// Creates the plug-ins folder with its parents and narrows it to 0700; throws when it cannot be made.
void ensurePlugins();

// A fresh UUID in its canonical upper-case text form.
std::string uuidText();
// True when `path` lies below `folder` (the prefix ends with "/").
bool isInsideFolder(const std::filesystem::path& path, const std::filesystem::path& folder);
// lstat: something is there, a link counting as itself.
bool existsNoFollow(const std::filesystem::path& path);
// Recursive deletion, refused for anything that does not lie below `folder`
// (both resolved), whatever a stored record or a caller asks for. A link is
// removed as a link, never followed.
bool removeInside(const std::filesystem::path& path, const std::filesystem::path& folder);

} // namespace HalvanaJSONPluginFolders
