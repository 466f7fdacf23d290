#pragma once

#include "Halvana_Tessaro/PluginPackages/HalvanaInstalledJSONPlugin.h"

#include <filesystem>
#include <functional>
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
//
// An uninstall writes a marker of its own, then saves the record's removal,
// and only then sets the folders aside (".UUID.removing") and removes them:
// a marker found with the record still stored means nothing was removed;
// without the record, what the uninstall left goes.
namespace HalvanaJSONPluginInstallRecovery {

struct Outcome {
    // Identifiers whose interrupted uninstall this start finished: what the
    // runtime keeps of them (decisions, known client) is forgotten too.
    std::vector<std::string> uninstalled;
};

// The marker of an install; `previousName` is the set-aside folder's name, empty
// when nothing was installed before. Written whole or not at all; throws.
std::filesystem::path writeMarker(const std::filesystem::path& plugins, const std::string& identifier,
                                  const std::string& previousName);
// The marker of an uninstall of `identifier`; throws as writeMarker does.
std::filesystem::path writeUninstallMarker(const std::filesystem::path& plugins, const std::string& identifier);
// Renames `folder` to a fresh ".UUID.removing" in the plug-ins folder, which
// nothing reads and the next start removes; throws.
std::filesystem::path setAsideForRemoval(const std::filesystem::path& plugins, const std::filesystem::path& folder);
// Whether the folder holds the package the record names (identifier and digests).
bool holdsRecordedPackage(const std::filesystem::path& folder, const HalvanaInstalledJSONPlugin& record);

// `stored`: the installed records as stored; none when the stored list
// cannot be read, and then installed folders are left as they are. Runs
// before the installed list is loaded, once per process, off the main thread
// (it hashes packages and removes folders).
Outcome recover(const std::optional<std::vector<HalvanaInstalledJSONPlugin>>& stored);
// Runs at the start of every recovery, on its thread: a test holds it there.
void setHoldForTesting(std::function<void()> hold);

} // namespace HalvanaJSONPluginInstallRecovery
