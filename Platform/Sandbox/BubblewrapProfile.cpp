#include "Platform/Sandbox/BubblewrapProfile.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <set>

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
        // The same kinds of mounts and namespace the launch asks for.
        const char* argv[] = {bubblewrapPath, "--dev-bind", "/", "/", "--unshare-pid", "--as-pid-1", "--proc", "/proc",
                              "--tmpfs", "/tmp", "--remount-ro", "/tmp", "--", "/bin/true", nullptr};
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
        // The same programs packaged as snaps or flatpaks keep their profiles here.
        "snap/firefox",
        "snap/chromium",
        "snap/thunderbird",
        "snap/telegram-desktop",
        "snap/signal-desktop",
        ".var/app/org.mozilla.firefox",
        ".var/app/org.mozilla.Thunderbird",
        ".var/app/org.chromium.Chromium",
        ".var/app/com.google.Chrome",
        ".var/app/com.brave.Browser",
        ".var/app/com.microsoft.Edge",
        ".var/app/com.vivaldi.Vivaldi",
        ".var/app/com.opera.Opera",
        ".var/app/org.gnome.Evolution",
        ".var/app/org.telegram.desktop",
        ".var/app/org.signal.Signal",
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
    // A pid namespace with its own /proc: the host's /proc would let the
    // plug-in reach every path hidden here through /proc/<pid>/root of any
    // other process of the user. With --as-pid-1 the plug-in itself is the
    // namespace's first process, so the pid on `infoFd` stays the plug-in's
    // and matches its socket peer credentials.
    std::vector<std::string> args = {"--dev-bind", "/", "/", "--unshare-pid", "--as-pid-1", "--proc", "/proc"};
    // Every folder above a read-only path is bound over itself (still
    // writable): a mount point cannot be renamed, so the plug-in cannot move
    // an ancestor aside and put a writable stand-in at the read-only path.
    std::set<std::filesystem::path> ancestors;
    for (const auto& path : profile.readOnlyPaths) {
        for (auto p = path.parent_path(); !p.empty() && p != p.root_path(); p = p.parent_path())
            ancestors.insert(p);
    }
    std::vector<std::filesystem::path> outerFirst(ancestors.begin(), ancestors.end());
    std::stable_sort(outerFirst.begin(), outerFirst.end(), [](const auto& a, const auto& b) {
        return std::distance(a.begin(), a.end()) < std::distance(b.begin(), b.end());
    });
    for (const auto& path : outerFirst)
        args.insert(args.end(), {"--bind", path.string(), path.string()});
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
