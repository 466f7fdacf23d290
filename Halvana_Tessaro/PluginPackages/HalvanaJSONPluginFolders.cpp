/*
 * Builds the folder paths the package side works in and guards its deletions. The settings,
 * decisions and data paths hang off plugins(), so a change there moves them together, while
 * staging() and marketplaceCache() have roots of their own.
 */
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginFolders.h"

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginClientIdentity.h"

#include "Platform/Paths/Paths.h"

#include <QUuid>

#include <cerrno>
#include <system_error>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace HalvanaJSONPluginFolders {

fs::path plugins() { return Platform::Paths::applicationSupportDirectory() / "Halvana Tessaro" / "Plugins" / "JSON"; }

fs::path settings() { return plugins() / ".settings"; }

fs::path settingsFile(const std::string& identifier) { return settings() / (identifier + ".json"); }

fs::path decisions() { return plugins() / ".permissions"; }

fs::path data(const std::string& identifier) { return plugins() / ".data" / identifier; }

fs::path staging()
{
    const auto temporary = Platform::Paths::userTemporaryDirectory();
    if (!temporary)
        throw fs::filesystem_error("no private temporary folder", std::error_code(EACCES, std::generic_category()));
    return *temporary / "HalvanaPluginInstallConfirmations";
}

fs::path marketplaceCache()
{
    const fs::path support = Platform::Paths::applicationSupportDirectory();
    fs::create_directories(support); // throws
    return support / "Halvana" / "PluginMarketplace";
}

void ensurePlugins()
{
    const fs::path folder = plugins();
    // An existing folder keeps its mode here, which is why the chmod follows on each call.
    fs::create_directories(folder); // throws
    ::chmod(folder.c_str(), 0700);
}

std::string uuidText() { return halvanaUUIDText(QUuid::createUuid()); }

bool isInsideFolder(const fs::path& path, const fs::path& folder)
{
    // With "/a/JSON" as the folder, "/a/JSON/x" passes while "/a/JSON-old" and the folder itself
    // do not. Only text is compared, so both paths must be resolved beforehand.
    std::string prefix = folder.string();
    if (prefix.empty() || prefix.back() != '/')
        prefix += '/';
    return path.string().compare(0, prefix.size(), prefix) == 0;
}

bool existsNoFollow(const fs::path& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool removeInside(const fs::path& path, const fs::path& folder)
{
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(folder, ec);
    if (ec)
        return false;
    // Only the parent is resolved; resolving the last component too would delete what a link
    // points to.
    const fs::path parent = fs::weakly_canonical(fs::absolute(path, ec).lexically_normal().parent_path(), ec);
    if (ec)
        return false;
    const fs::path target = parent / path.filename();
    // A last name of ".." would pass the prefix test as text and still lead out.
    if (path.filename().empty() || path.filename() == "." || path.filename() == ".." || !isInsideFolder(target, root))
        return false;
    // A target that is already gone is no error, so the result is true then as well.
    fs::remove_all(target, ec);
    return !ec;
}

} // namespace HalvanaJSONPluginFolders
