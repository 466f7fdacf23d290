/*
 * Prepares what a plug-in process starts with. The environment is the inherited one after the
 * sandbox code has filtered it, overlaid with the search path, socket, folders and one variable
 * for each defined setting that has a value. The settings file takes a separate path: its folders
 * are opened as descriptors, a temporary file is filled and synced, and a rename puts it in place.
 * Nothing is kept between calls, so the caller passes in every value.
 */
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginRuntimeFiles.h"

#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginFolders.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageRules.h"
#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginProtocol.h"
#include "Platform/Sandbox/BubblewrapProfile.h"

#include <cerrno>
#include <cmath>
#include <set>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace HalvanaJSONPluginPackageConstants;

namespace HalvanaJSONPluginRuntimeFiles {
namespace {

[[noreturn]] void fail(const std::string& what, const fs::path& path, int err)
{
    throw fs::filesystem_error(what, path, std::error_code(err, std::generic_category()));
}

// Owns one descriptor and closes it on leaving scope, also when fail throws. Copying is barred
// because two owners would close the same number twice.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int f) : fd(f) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

// The fixed folders come first, so their programs win over inherited ones. An inherited
// "/usr/bin::/x/bin" adds only "/x/bin" at the end: "/usr/bin" is already listed and the empty
// piece is skipped.
std::string pluginSearchPath(const std::optional<std::string>& inherited, const fs::path& home)
{
    std::vector<std::string> list = {"/opt/homebrew/bin", "/opt/homebrew/sbin", "/usr/local/bin", "/usr/local/sbin",
                                     "/usr/bin", "/bin", "/usr/sbin", "/sbin", (home / ".local" / "bin").string()};
    if (inherited) {
        std::size_t start = 0;
        while (start <= inherited->size()) {
            // Without a further ':' find gives npos, which is clamped to the size, so the last
            // piece is taken too; start then becomes size + 1 and the loop ends.
            const std::size_t end = std::min(inherited->find(':', start), inherited->size());
            if (end > start)
                list.push_back(inherited->substr(start, end - start));
            start = end + 1;
        }
    }
    std::set<std::string> seen;
    std::string out;
    for (const auto& entry : list) {
        const std::string t = HalvanaJSONPluginPackageRules::trimmed(entry);
        if (t.empty() || !seen.insert(t).second)
            continue;
        if (!out.empty())
            out += ':';
        out += entry;
    }
    return out;
}

std::map<std::string, std::string> processEnvironment(const HalvanaInstalledJSONPlugin& record, const EnvironmentInputs& inputs)
{
    // A plug-in draws nothing and speaks only its socket: nothing points it
    // at the user's agents, buses or display.
    std::map<std::string, std::string> env = Platform::Sandbox::withoutSessionAccess(inputs.inherited);
    // Read after the filtering and copied before PATH is overwritten below.
    std::optional<std::string> inheritedPath;
    if (auto it = env.find("PATH"); it != env.end())
        inheritedPath = it->second;
    env["PATH"] = pluginSearchPath(inheritedPath, inputs.home);
    env["HALVANA_JSON_SOCKET"] = inputs.socketPath;
    env["HALVANA_PLUGIN_IDENTIFIER"] = record.identifier;
    env["HALVANA_PLUGIN_PACKAGE"] = record.packagePath;
    env["HALVANA_PLUGIN_SETTINGS_PATH"] = inputs.settingsFile.string();
    env["HALVANA_PLUGIN_DATA"] = inputs.dataFolder.string();
    env[std::string(HalvanaJSONPluginProtocol::featuresEnvironmentKey)] = HalvanaJSONPluginProtocol::supportedFeaturesEnvironmentValue();

    // JSON has no infinity or NaN, so one such value keeps the whole JSON variable from being set
    // here; the separate variables still carry their texts.
    bool finite = true;
    nlohmann::json object = nlohmann::json::object();
    // Goes by the definitions: a value without a definition is passed over, and a definition
    // without a value adds nothing.
    for (const auto& definition : record.settings.value_or(std::vector<HalvanaJSONPluginSettingDefinition>{})) {
        auto it = inputs.values.find(definition.id);
        if (it == inputs.values.end())
            continue;
        const auto& p = it->second.payload;
        std::string text;
        if (const bool* b = std::get_if<bool>(&p))
            text = *b ? "1" : "0";
        else if (const double* d = std::get_if<double>(&p)) {
            text = HalvanaJSONPluginPackageRules::numberText(*d);
            finite = finite && std::isfinite(*d);
        } else
            text = std::get<std::string>(p);
        env[definition.environmentVariableName()] = text;
        object[definition.id] = it->second.toJSON();
    }
    if (finite)
        env["HALVANA_PLUGIN_SETTINGS_JSON"] = object.dump();

    // Either identifier gets these variables. The limits are applied before the casts, which cut a
    // fraction: 90.7 seconds would be passed as "90".
    if (record.identifier == aiAgentsPluginIdentifier || record.identifier == retiredPluginIdentifier) {
        const auto c = inputs.agents.limited();
        env["AI_AGENTS_ENABLE_CODEX"] = c.isCodexEnabled ? "1" : "0";
        env["AI_AGENTS_ENABLE_CLAUDE"] = c.isClaudeEnabled ? "1" : "0";
        env["AI_AGENTS_STALE_SECONDS"] = std::to_string(static_cast<long long>(c.staleSeconds));
        env["AI_AGENTS_COMPLETED_VISIBLE_SECONDS"] = std::to_string(static_cast<long long>(c.completedVisibleSeconds));
    }
    return env;
}

void writeSettingsFile(const fs::path& pluginsFolder, const std::string& identifier, const std::string& bytes)
{
    const fs::path folder = pluginsFolder / ".settings";
    // The identifier becomes a file name. A '/' would lead into another folder, and barring a
    // leading '.' rules out ".." and any clash with the temporary names below.
    if (identifier.empty() || identifier.find('/') != std::string::npos || identifier[0] == '.')
        fail("invalid identifier", folder, EINVAL);
    fs::create_directories(pluginsFolder); // throws
    // The later calls work relative to this descriptor, so they stay in the same folder even if
    // its path is renamed meanwhile.
    const Descriptor plugins(::open(pluginsFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (plugins.fd < 0)
        fail("cannot open", pluginsFolder, errno);
    // An existing entry is the normal case after the first write; the open below finds out whether
    // it is a real folder.
    if (::mkdirat(plugins.fd, ".settings", 0700) != 0 && errno != EEXIST)
        fail("cannot create", folder, errno);
    const Descriptor settings(::openat(plugins.fd, ".settings", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // On Linux, opening a link with both O_DIRECTORY and O_NOFOLLOW gives ENOTDIR, so that is
    // reported as ELOOP. A plain file of this name is reported the same way.
    if (settings.fd < 0)
        fail("cannot open", folder, errno == ENOTDIR ? ELOOP : errno);
    struct stat st {};
    // Asked of the open descriptor, so the folder checked is the one written to. The mode is
    // changed only once the owner is known.
    if (::fstat(settings.fd, &st) != 0 || st.st_uid != ::geteuid())
        fail("not the user's folder", folder, EPERM);
    ::fchmod(settings.fd, 0700);

    const std::string name = identifier + ".json";
    // Lies in the same folder as the final file, so the rename stays within one file system and
    // can be atomic.
    const std::string temporary = "." + identifier + "." + HalvanaJSONPluginFolders::uuidText() + ".tmp";
    {
        // Private to the user (the values may hold keys), created fresh, and
        // on disk before it replaces the old file.
        const Descriptor file(::openat(settings.fd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        // Failures name the settings file, not its temporary: that is the path a user can look for.
        if (file.fd < 0)
            fail("cannot create", folder / name, errno);
        std::size_t written = 0;
        int err = 0;
        // A write may take fewer bytes than asked: if 4 of 10 are taken, the next round sends the
        // other 6 from offset 4. Empty input skips the loop and leaves an empty file.
        while (written < bytes.size()) {
            const ssize_t n = ::write(file.fd, bytes.data() + written, bytes.size() - written);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                // Kept at once, since the unlink below can change errno.
                err = errno;
                break;
            }
            written += static_cast<std::size_t>(n);
        }
        // Skipped after a failed write, so the first error is the one reported.
        if (err == 0 && ::fsync(file.fd) != 0)
            err = errno;
        if (err != 0) {
            ::unlinkat(settings.fd, temporary.c_str(), 0);
            fail("cannot write", folder / name, err);
        }
    }
    // Replaces whatever has the name, a planted link included, without following it.
    if (::renameat(settings.fd, temporary.c_str(), settings.fd, name.c_str()) != 0) {
        // Saved before the clean-up call can overwrite it.
        const int err = errno;
        ::unlinkat(settings.fd, temporary.c_str(), 0);
        fail("cannot replace", folder / name, err);
    }
}

} // namespace HalvanaJSONPluginRuntimeFiles
