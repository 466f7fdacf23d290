#pragma once

#include "Halvana_Tessaro/PluginPackages/HalvanaInstalledJSONPlugin.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// What an install that stopped half-way (the program killed, the machine
// off) left in the plug-ins folder, set right at the next start: an update
// either completed or goes back to the version its record names, and the
// working copies, set-aside folders and staged copies it made go.
//
// Before it touches the installed folder an install writes a marker
// (".UUID.pending": the identifier and the name of the folder the installed
// version steps aside to); it removes the marker once the new record is on
// disk and the old folder is gone. A marker found at start means the install
// stopped in between: when the stored record names what lies in the
// installed folder the install completed, otherwise the set-aside folder goes
// back (or, for a first install, the half-installed folder goes).
namespace HalvanaJSONPluginInstallRecovery {

// The marker of an install; `previousName` is the set-aside folder's name, empty
// when nothing was installed before. Written whole or not at all; throws.
std::filesystem::path writeMarker(const std::filesystem::path& plugins, const std::string& identifier,
                                  const std::string& previousName);
// Whether the folder holds the package the record names (identifier and digests).
bool holdsRecordedPackage(const std::filesystem::path& folder, const HalvanaInstalledJSONPlugin& record);

// `stored`: the installed records as stored; none when the stored list
// cannot be read, and then installed folders are left as they are. Runs
// before the installed list is loaded, once per process.
void recover(const std::optional<std::vector<HalvanaInstalledJSONPlugin>>& stored);

} // namespace HalvanaJSONPluginInstallRecovery
