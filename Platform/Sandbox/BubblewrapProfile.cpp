#include "Platform/Sandbox/BubblewrapProfile.h"

#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Platform::Sandbox {
namespace {
std::mutex probeMutex;
std::optional<bool> probeOverride;
std::optional<bool> probeResult;

bool runProbe()
{
    if (::access(bubblewrapPath, X_OK) != 0)
        return false;
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        const int devnull = ::open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            ::dup2(devnull, 0);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
        }
        const char* argv[] = {bubblewrapPath, "--dev-bind", "/", "/", "--tmpfs", "/tmp", "--remount-ro", "/tmp",
                              "--", "/bin/true", nullptr};
        ::execv(bubblewrapPath, const_cast<char* const*>(argv));
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
} // namespace

const std::vector<std::string>& privateDataRelativePaths()
{
    static const std::vector<std::string> paths = {
        ".ssh",
        ".gnupg",
        ".password-store",
        ".pki",
        ".netrc",
        ".local/share/keyrings",
        ".local/share/kwalletd",
        ".mozilla",
        ".thunderbird",
        ".config/google-chrome",
        ".config/chromium",
        ".config/BraveSoftware",
        ".config/microsoft-edge",
        ".config/vivaldi",
        ".config/opera",
        ".config/evolution",
        ".local/share/evolution",
        ".cache/evolution",
        ".config/goa-1.0",
        ".local/share/akonadi",
        ".local/share/kmail2",
        ".local/share/local-mail",
        ".local/share/contacts",
        ".local/share/TelegramDesktop",
        ".config/Signal",
        ".local/share/recently-used.xbel",
        ".local/share/tracker",
        ".cache/tracker3",
        "Mail",
        ".mail",
    };
    return paths;
}

Profile buildProfile(const std::filesystem::path& home, const std::vector<std::filesystem::path>& readOnly)
{
    Profile profile;
    std::error_code ec;
    const std::filesystem::path resolvedHome = std::filesystem::weakly_canonical(home, ec);
    for (const auto& relative : privateDataRelativePaths()) {
        const std::filesystem::path resolved = std::filesystem::canonical(resolvedHome / relative, ec);
        if (!ec)
            profile.hiddenPaths.push_back(resolved);
    }
    for (const auto& path : readOnly) {
        const std::filesystem::path resolved = std::filesystem::canonical(path, ec);
        if (!ec)
            profile.readOnlyPaths.push_back(resolved);
    }
    return profile;
}

std::vector<std::string> bubblewrapArguments(const Profile& profile, const std::filesystem::path& workingDirectory,
                                             int infoFd, int blockFd)
{
    std::vector<std::string> args = {"--dev-bind", "/", "/"};
    for (const auto& path : profile.hiddenPaths) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            args.insert(args.end(), {"--tmpfs", path.string(), "--remount-ro", path.string()});
        } else {
            args.insert(args.end(), {"--ro-bind", "/dev/null", path.string()});
        }
    }
    for (const auto& path : profile.readOnlyPaths)
        args.insert(args.end(), {"--ro-bind", path.string(), path.string()});
    args.insert(args.end(), {"--chdir", workingDirectory.string(), "--info-fd", std::to_string(infoFd),
                             "--block-fd", std::to_string(blockFd), "--"});
    return args;
}

bool bubblewrapUsable()
{
    std::lock_guard lock(probeMutex);
    if (probeOverride)
        return *probeOverride;
    if (!probeResult)
        probeResult = runProbe();
    return *probeResult;
}

void setBubblewrapUsableForTesting(std::optional<bool> usable)
{
    std::lock_guard lock(probeMutex);
    probeOverride = usable;
}

} // namespace Platform::Sandbox
