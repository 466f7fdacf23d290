#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginInstallRecovery.h"

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLog.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginFolders.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageRules.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageValidation.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>

#include <sys/stat.h>

namespace fs = std::filesystem;
namespace Folders = HalvanaJSONPluginFolders;

namespace HalvanaJSONPluginInstallRecovery {
namespace {

constexpr const char* markerSuffix = ".pending";
constexpr const char* previousSuffix = ".previous";
constexpr const char* workingSuffix = ".installing";

void log(const std::string& line) { HalvanaJSONPluginLog::log("[HalvanaJSONPlugin] " + line); }

// "." + something + suffix: the names the package side gives its own folders.
bool isOwnName(const std::string& name, const std::string& suffix)
{
    return name.size() > suffix.size() + 1 && name.front() == '.' && name.ends_with(suffix)
        && name.find('/') == std::string::npos;
}

struct Marker {
    std::string identifier;
    std::string previousName;
};

std::optional<Marker> readMarker(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string text;
    text.resize(4096);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object() || !json.contains("identifier") || !json["identifier"].is_string()
        || !json.contains("previous") || !json["previous"].is_string())
        return std::nullopt;
    Marker marker{json["identifier"].get<std::string>(), json["previous"].get<std::string>()};
    if (!HalvanaJSONPluginPackageRules::isValidPluginIdentifier(marker.identifier)
        || (!marker.previousName.empty() && !isOwnName(marker.previousName, previousSuffix)))
        return std::nullopt;
    return marker;
}

const HalvanaInstalledJSONPlugin* recordOf(const std::vector<HalvanaInstalledJSONPlugin>& stored, const std::string& identifier)
{
    for (const auto& record : stored)
        if (record.identifier == identifier)
            return &record;
    return nullptr;
}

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
    const bool hasPrevious = previous && Folders::existsNoFollow(*previous);
    if (record && holdsRecordedPackage(installed, *record)) {
        // The install got as far as its record: only the old folder was left to go.
        if (hasPrevious)
            Folders::removeInside(*previous, plugins);
        if (marked)
            log("completed the interrupted install of plugin=" + identifier);
        return;
    }
    if (hasPrevious) {
        if (!marked && !(record && holdsRecordedPackage(*previous, *record))) {
            Folders::removeInside(*previous, plugins);
            return;
        }
        // The new files never got their record: the recorded version comes back.
        if (Folders::existsNoFollow(installed))
            Folders::removeInside(installed, plugins);
        std::error_code ec;
        fs::rename(*previous, installed, ec);
        if (ec)
            log("could not restore plugin=" + identifier + " after an interrupted update: " + ec.message());
        else
            log("restored the installed version of plugin=" + identifier + " after an interrupted update");
        return;
    }
    if (marked && !record && Folders::existsNoFollow(installed)) {
        // A first install that stopped before its record: as if it never began.
        Folders::removeInside(installed, plugins);
        log("removed the half-installed plugin=" + identifier);
    }
}

void sweepStaging()
{
    fs::path staging;
    try {
        staging = Folders::staging();
    } catch (const std::exception&) {
        return;
    }
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(staging, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".halvanaplugin"))
            Folders::removeInside(entry.path(), staging);
    }
}

} // namespace

fs::path writeMarker(const fs::path& plugins, const std::string& identifier, const std::string& previousName)
{
    const fs::path path = plugins / ("." + Folders::uuidText() + markerSuffix);
    const std::string text = nlohmann::json{{"identifier", identifier}, {"previous", previousName}}.dump() + "\n";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out) {
            std::error_code ec;
            fs::remove(path, ec);
            throw fs::filesystem_error("cannot write the install marker", path, std::error_code(ENOSPC, std::generic_category()));
        }
    }
    ::chmod(path.c_str(), 0600);
    return path;
}

bool holdsRecordedPackage(const fs::path& folder, const HalvanaInstalledJSONPlugin& record)
{
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    try {
        const auto validation = validatePluginPackage(folder, false);
        return validation.manifest.identifier == record.identifier && validation.executableSHA256 == record.executableSHA256
            && (!record.packageSHA256 || digestsMatch(*record.packageSHA256, validation.packageSHA256));
    } catch (const std::exception&) {
        return false;
    }
}

void recover(const std::optional<std::vector<HalvanaInstalledJSONPlugin>>& stored)
{
    sweepStaging();
    std::error_code ec;
    const fs::path plugins = fs::weakly_canonical(Folders::plugins(), ec);
    if (ec || !fs::is_directory(plugins, ec))
        return;
    for (const fs::path& working : entriesEndingWith(plugins, workingSuffix))
        Folders::removeInside(working, plugins);
    if (!stored) {
        // Which version is installed cannot be told: left for a start that can.
        if (!entriesEndingWith(plugins, markerSuffix).empty() || !entriesEndingWith(plugins, previousSuffix).empty())
            log("left an interrupted install as it is: the installed plugin list cannot be read");
        return;
    }
    for (const fs::path& path : entriesEndingWith(plugins, markerSuffix)) {
        if (const auto marker = readMarker(path)) {
            std::optional<fs::path> previous;
            if (!marker->previousName.empty())
                previous = plugins / marker->previousName;
            settle(plugins, marker->identifier, previous, true, *stored);
        }
        fs::remove(path, ec);
    }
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
}

} // namespace HalvanaJSONPluginInstallRecovery
