/*
 * Works out the per-user folders and path names that the application uses on a Linux desktop. Both
 * folder getters look first at a test override, shared with its setter under one mutex, and only
 * then at the standard locations and the environment. A temporary folder is handed out only after
 * ensurePrivateDirectory has accepted it, so callers get either a folder with mode 0700 or
 * nullopt. Passing nullopt to a setter brings the normal lookup back.
 */
#include "Platform/Paths/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <mutex>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform::Paths {
namespace {
// Guards both overrides. ensurePrivateDirectory must not take it, because userTemporaryDirectory
// calls that function while holding the lock.
std::mutex overridesMutex;
std::optional<std::filesystem::path> supportOverride;
std::optional<std::filesystem::path> tempOverride;
} // namespace

std::filesystem::path applicationSupportDirectory()
{
    {
        std::lock_guard lock(overridesMutex);
        if (supportOverride)
            return *supportOverride;
    }
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!dir.isEmpty())
        return std::filesystem::path(dir.toStdString());
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : "/tmp") / ".local" / "share";
}

void setApplicationSupportForTesting(std::optional<std::filesystem::path> root)
{
    std::lock_guard lock(overridesMutex);
    supportOverride = std::move(root);
}

bool ensurePrivateDirectory(const std::filesystem::path& dir)
{
    std::error_code ec;
    // The outcome in ec is not examined, since the lstat below settles whether a folder is there.
    std::filesystem::create_directories(dir, ec);
    struct stat st {};
    // lstat describes a link itself, so a link fails S_ISDIR even when it points to a folder of
    // the user.
    if (::lstat(dir.c_str(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    if ((st.st_mode & 0777) != 0700 && ::chmod(dir.c_str(), 0700) != 0)
        return false;
    return true;
}

std::optional<std::filesystem::path> userTemporaryDirectory()
{
    {
        std::lock_guard lock(overridesMutex);
        if (tempOverride)
            return ensurePrivateDirectory(*tempOverride) ? tempOverride : std::nullopt;
    }
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        struct stat st {};
        // The mask 077 picks the group and other bits: 0700 leaves 0 and passes, 0750 leaves 050
        // and falls through to /tmp.
        if (::lstat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0) {
            std::filesystem::path dir = std::filesystem::path(runtime) / "halvana-tessaro";
            if (ensurePrivateDirectory(dir))
                return dir;
        }
    }
    std::filesystem::path dir = std::filesystem::path("/tmp") / ("halvana-tessaro-" + std::to_string(::getuid()));
    // mkdir without parents: /tmp exists, and an attacker's pre-made entry must fail the checks below.
    ::mkdir(dir.c_str(), 0700);
    if (ensurePrivateDirectory(dir))
        return dir;
    return std::nullopt;
}

void setUserTemporaryDirectoryForTesting(std::optional<std::filesystem::path> dir)
{
    std::lock_guard lock(overridesMutex);
    tempOverride = std::move(dir);
}

std::string mapSystemPath(const std::string& path)
{
    static const std::string prefix = "/private/tmp";
    // The character after the prefix must be a slash or the end: "/private/tmp/a" becomes
    // "/tmp/a", while "/private/tmpfiles" stays as it is.
    if (path.compare(0, prefix.size(), prefix) == 0 && (path.size() == prefix.size() || path[prefix.size()] == '/'))
        return "/tmp" + path.substr(prefix.size());
    return path;
}

QString qmlImportFolder(const QString& installed, const QString& buildTree)
{
    const QString folder = QDir::cleanPath(QDir(QCoreApplication::applicationDirPath()).filePath(installed));
    return QFileInfo::exists(folder + QStringLiteral("/HalvanaKit/SlotViews/qmldir")) ? folder : buildTree;
}

} // namespace Platform::Paths
