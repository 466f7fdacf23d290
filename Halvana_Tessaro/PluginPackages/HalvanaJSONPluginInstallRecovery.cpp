/*
 * Brings the plug-ins folder back in line with the stored records after an install, update or
 * uninstall that stopped halfway. A marker file names the plug-in and the folder its old version
 * stepped aside to, and the record decides which side wins. recover() first clears staging,
 * working copies and folders set aside for removal, then settles each marker, and last the
 * set-aside folders no marker explained. Markers must therefore be handled before those leftovers,
 * and each is deleted only after it is settled.
 */
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginInstallRecovery.h"

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLog.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginFolders.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageRules.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageValidation.h"

#include <nlohmann/json.hpp>

#include "Platform/Files/BoundedFileRead.h"

#include <fstream>
#include <iterator>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
namespace Folders = HalvanaJSONPluginFolders;

namespace HalvanaJSONPluginInstallRecovery {
namespace {

// These names outlast a run: recovery finds leftovers by suffix alone, so after a change here it
// would no longer recognise what an earlier run left behind.
constexpr const char* markerSuffix = ".pending";
constexpr const char* previousSuffix = ".previous";
constexpr const char* workingSuffix = ".installing";
constexpr const char* removingSuffix = ".removing";

// One function-local object shared by setHoldForTesting(), which assigns it, and recover(), which
// calls it when it is set.
std::function<void()>& holdHook()
{
    static std::function<void()> hook;
    return hook;
}

void log(const std::string& line) { HalvanaJSONPluginLog::log("[HalvanaJSONPlugin] " + line); }

// "." + something + suffix: the names the package side gives its own folders.
bool isOwnName(const std::string& name, const std::string& suffix)
{
    // At least one character must stand between the dot and the suffix: ".x.pending" passes,
    // "..pending" does not. The slash test matters for names read from a marker, since
    // "./../x.previous" would otherwise lead out of the folder it is joined to.
    return name.size() > suffix.size() + 1 && name.front() == '.' && name.ends_with(suffix)
        && name.find('/') == std::string::npos;
}

// An empty previousName means no folder was named as set aside, as in an uninstall marker.
struct Marker {
    std::string identifier;
    std::string previousName;
    bool uninstall = false;
};

std::optional<Marker> readMarker(const fs::path& path)
{
    // Never follows a link, never waits on a FIFO, never reads more than a marker holds.
    const auto text = Platform::Files::readRegularFile(path.string(), 4096);
    if (!text)
        return std::nullopt;
    // Exceptions are off, so broken text gives a discarded value, which fails the object test
    // below.
    const auto json = nlohmann::json::parse(text.value(), nullptr, false);
    // Types are checked before get(), which throws on a mismatch and would end the whole recovery.
    if (!json.is_object() || !json.contains("identifier") || !json["identifier"].is_string()
        || !json.contains("previous") || !json["previous"].is_string())
        return std::nullopt;
    // Install markers carry no "uninstall" key; a missing key or one that is not a boolean reads
    // as false.
    Marker marker{json["identifier"].get<std::string>(), json["previous"].get<std::string>(),
                  json.contains("uninstall") && json["uninstall"].is_boolean() && json["uninstall"].get<bool>()};
    // Both values become parts of paths that are renamed or deleted, so a marker with an odd one
    // is dropped whole.
    if (!HalvanaJSONPluginPackageRules::isValidPluginIdentifier(marker.identifier)
        || (!marker.previousName.empty() && !isOwnName(marker.previousName, previousSuffix)))
        return std::nullopt;
    return marker;
}

// The result points into the caller's vector and holds only while that is unchanged; null means
// the plug-in is not recorded.
const HalvanaInstalledJSONPlugin* recordOf(const std::vector<HalvanaInstalledJSONPlugin>& stored, const std::string& identifier)
{
    for (const auto& record : stored)
        if (record.identifier == identifier)
            return &record;
    return nullptr;
}

// The paths are gathered first so that callers can delete entries while they walk the list. A
// folder that cannot be opened gives an empty list.
std::vector<fs::path> entriesEndingWith(const fs::path& folder, const std::string& suffix)
{
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (isOwnName(entry.path().filename().string(), suffix))
            found.push_back(entry.path());
    return found;
}

// One identifier's installed folder and the folder its installed version
// stepped aside to. `marked`: an install was under way (its marker says so);
// otherwise the set-aside folder is a leftover of unknown age and goes back
// only when it is what the record names.
void settle(const fs::path& plugins, const std::string& identifier, const std::optional<fs::path>& previous, bool marked,
            const std::vector<HalvanaInstalledJSONPlugin>& stored)
{
    const fs::path installed = plugins / (identifier + ".halvanaplugin");
    const auto* record = recordOf(stored, identifier);
    // A marker can name a folder that was never moved or is already gone, so its presence is
    // checked on disk.
    const bool hasPrevious = previous && Folders::existsNoFollow(*previous);
    // Compared by content, since a folder under the right name may hold files the record knows
    // nothing of.
    if (record && holdsRecordedPackage(installed, *record)) {
        // The install got as far as its record: only the old folder was left to go.
        if (hasPrevious) {
            Folders::removeInside(*previous, plugins);
            if (marked)
                log("finished the interrupted install of plugin=" + identifier + ": version " + record->version
                    + " was already recorded; removed the folder of the version it replaced");
        } else if (marked) {
            // Stopped before it set anything aside, or after it had finished: nothing to do either way.
            log("an install of plugin=" + identifier + " was interrupted; the recorded version " + record->version
                + " is whole and stays installed");
        }
        return;
    }
    // For example, an update from 1.0 to 1.1 stopped with the 1.1 files in place and the record
    // still at 1.0: the digests differ, so the 1.1 folder goes and the 1.0 folder is renamed back.
    if (hasPrevious) {
        if (!marked && !(record && holdsRecordedPackage(*previous, *record))) {
            Folders::removeInside(*previous, plugins);
            return;
        }
        // The new files never got their record: the recorded version comes back.
        if (Folders::existsNoFollow(installed))
            Folders::removeInside(installed, plugins);
        std::error_code ec;
        // A rename cannot replace a folder that has content, so the installed one had to be
        // removed first.
        fs::rename(*previous, installed, ec);
        if (ec)
            log("could not put back the installed version of plugin=" + identifier + " after an interrupted update: "
                + ec.message());
        else
            log("an update of plugin=" + identifier + " was interrupted before its record was saved; put back the installed version"
                + (record ? " " + record->version : std::string()));
        return;
    }
    // When a record exists but its folder does not match and nothing was set aside, neither branch
    // applies and the files are left untouched.
    if (marked && !record && Folders::existsNoFollow(installed)) {
        // A first install that stopped before its record: as if it never began.
        Folders::removeInside(installed, plugins);
        log("a first install of plugin=" + identifier + " was interrupted before its record was saved; removed its copied files");
    } else if (marked && !record) {
        log("a first install of plugin=" + identifier + " was interrupted before it moved anything in; there was nothing to undo");
    }
}

// An uninstall saves the record's removal before it touches a file: with the
// record still there nothing was removed; without it, what is left goes.
void settleUninstall(const fs::path& plugins, const std::string& identifier, const std::vector<HalvanaInstalledJSONPlugin>& stored,
                     bool setAsideRemoved, Outcome& outcome)
{
    if (const auto* record = recordOf(stored, identifier)) {
        log("an uninstall of plugin=" + identifier + " was interrupted before its record was removed; nothing was removed and version "
            + record->version + " stays installed");
        return;
    }
    // Folders set aside carry no identifier in their names, so this tells only that some were
    // removed in this run. It affects the wording of the log and nothing else.
    bool removed = setAsideRemoved;
    // Spelled out from the resolved plug-ins path; these names have to stay in step with data()
    // and settingsFile() in the folders code.
    for (const fs::path& folder : {plugins / (identifier + ".halvanaplugin"), plugins / ".data" / identifier}) {
        if (Folders::existsNoFollow(folder)) {
            Folders::removeInside(folder, plugins);
            removed = true;
        }
    }
    std::error_code ec;
    // The removal stands on the left because the right side of || is skipped once the left is
    // true.
    removed = fs::remove(plugins / ".settings" / (identifier + ".json"), ec) || removed;
    // Reported even when no files were left, so the caller learns of each uninstall that was
    // settled.
    outcome.uninstalled.push_back(identifier);
    log(removed ? "finished the interrupted uninstall of plugin=" + identifier + ": removed the files it had left"
                : "finished the interrupted uninstall of plugin=" + identifier + ": its files were already gone");
}

void sweepStaging()
{
    fs::path staging;
    try {
        staging = Folders::staging();
    } catch (const std::exception&) {
        // Without a private temporary folder there is nothing to sweep, and the rest of the
        // recovery goes on.
        return;
    }
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(staging, ec)) {
        const std::string name = entry.path().filename().string();
        // Staged packages have no leading dot, so isOwnName() would not match them; entries with
        // other endings stay.
        if (name.ends_with(".halvanaplugin"))
            Folders::removeInside(entry.path(), staging);
    }
}

} // namespace

namespace {

fs::path writeMarkerText(const fs::path& plugins, const std::string& text)
{
    const fs::path path = plugins / ("." + Folders::uuidText() + markerSuffix);
    // O_EXCL makes an existing name an error, so no file is overwritten, and the mode lets only
    // the user read or write the marker.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw fs::filesystem_error("cannot write the marker", plugins, std::error_code(errno, std::generic_category()));
    std::size_t written = 0;
    int error = 0;
    // write() may take fewer bytes than asked, so the loop goes on from where it stopped. A signal
    // just repeats the call; a result of zero is treated as a full disk, as it would otherwise
    // loop forever.
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        written += std::size_t(n);
    }
    ::close(fd);
    // The error number was saved before close(), which may change errno. A half-written marker is
    // removed because recovery could not read it, and a failed removal does not replace the first
    // error.
    if (error) {
        std::error_code ec;
        fs::remove(path, ec);
        throw fs::filesystem_error("cannot write the marker", plugins, std::error_code(error, std::generic_category()));
    }
    return path;
}

} // namespace

// While the returned file exists, recovery takes the install for unfinished, so it has to be
// deleted once the install is complete. previousName must be empty or look like ".x.previous";
// readMarker() rejects the marker otherwise.
fs::path writeMarker(const fs::path& plugins, const std::string& identifier, const std::string& previousName)
{
    return writeMarkerText(plugins, nlohmann::json{{"identifier", identifier}, {"previous", previousName}}.dump() + "\n");
}

fs::path writeUninstallMarker(const fs::path& plugins, const std::string& identifier)
{
    // The empty "previous" is needed, since readMarker() refuses a marker without that key.
    return writeMarkerText(plugins,
                           nlohmann::json{{"identifier", identifier}, {"previous", ""}, {"uninstall", true}}.dump() + "\n");
}

// After this rename the folder counts as gone: recovery tries to delete whatever carries this
// suffix, even when the list of records cannot be read. Both paths must lie on one file system, as
// a rename cannot cross to another.
fs::path setAsideForRemoval(const fs::path& plugins, const fs::path& folder)
{
    const fs::path aside = plugins / ("." + Folders::uuidText() + removingSuffix);
    fs::rename(folder, aside); // throws
    return aside;
}

bool holdsRecordedPackage(const fs::path& folder, const HalvanaInstalledJSONPlugin& record)
{
    struct stat st {};
    // lstat keeps a link to a folder from passing as the installed package.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    try {
        // Validation throws for a package it cannot accept, which here simply means no match.
        const auto validation = validatePluginPackage(folder, false);
        // A record without a package digest is matched by identifier and executable digest alone.
        return validation.manifest.identifier == record.identifier && validation.executableSHA256 == record.executableSHA256
            && (!record.packageSHA256 || digestsMatch(*record.packageSHA256, validation.packageSHA256));
    } catch (const std::exception&) {
        return false;
    }
}

Outcome recover(const std::optional<std::vector<HalvanaInstalledJSONPlugin>>& stored)
{
    Outcome outcome;
    if (const auto& hold = holdHook())
        hold();
    // Runs before the plug-ins folder is looked at, so staging is swept even when that folder does
    // not exist.
    sweepStaging();
    std::error_code ec;
    // Resolved once, so that the paths built from it and those removeInside() resolves share the
    // same root.
    const fs::path plugins = fs::weakly_canonical(Folders::plugins(), ec);
    if (ec || !fs::is_directory(plugins, ec))
        return outcome;
    // Working copies and folders set aside for removal are never an installed version.
    for (const fs::path& leftover : entriesEndingWith(plugins, workingSuffix))
        Folders::removeInside(leftover, plugins);
    bool setAsideRemoved = false;
    for (const fs::path& leftover : entriesEndingWith(plugins, removingSuffix))
        setAsideRemoved = Folders::removeInside(leftover, plugins) || setAsideRemoved;
    // A missing list is not an empty one. An empty list says nothing is installed, and a marked
    // first install would then be removed; a missing one says nothing, so markers and previous
    // versions must stay.
    if (!stored) {
        // Which version is installed cannot be told: left for a start that can.
        if (!entriesEndingWith(plugins, markerSuffix).empty() || !entriesEndingWith(plugins, previousSuffix).empty())
            log("left an interrupted install or uninstall as it is: the installed plugin list cannot be read");
        return outcome;
    }
    for (const fs::path& path : entriesEndingWith(plugins, markerSuffix)) {
        if (const auto marker = readMarker(path)) {
            if (marker->uninstall) {
                settleUninstall(plugins, marker->identifier, *stored, setAsideRemoved, outcome);
            } else {
                std::optional<fs::path> previous;
                if (!marker->previousName.empty())
                    previous = plugins / marker->previousName;
                settle(plugins, marker->identifier, previous, true, *stored);
            }
        }
        // Deleted after settling, so a recovery that is itself cut short finds the marker again
        // next time. A marker that could not be read goes too.
        fs::remove(path, ec);
    }
    // Folders dealt with through a marker are normally gone by now. The rest have no marker to
    // name their plug-in, so the identifier comes from the package's own manifest.
    for (const fs::path& previous : entriesEndingWith(plugins, previousSuffix)) {
        std::string identifier;
        try {
            identifier = validatePluginPackage(previous, false).manifest.identifier;
        } catch (const std::exception&) {
        }
        if (HalvanaJSONPluginPackageRules::isValidPluginIdentifier(identifier))
            settle(plugins, identifier, previous, false, *stored);
        if (Folders::existsNoFollow(previous))
            Folders::removeInside(previous, plugins);
    }
    return outcome;
}

// Has to be set before recover() starts, which calls it ahead of any work; an empty function
// switches it off.
void setHoldForTesting(std::function<void()> hold) { holdHook() = std::move(hold); }

} // namespace HalvanaJSONPluginInstallRecovery
