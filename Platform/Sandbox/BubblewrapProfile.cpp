#include "Platform/Sandbox/BubblewrapProfile.h"

#include "Platform/Sandbox/SshAgentConfiguration.h"
#include "Platform/Sandbox/SshConfigurationCache.h"
#include "Platform/Log/PlatformLog.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <set>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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
        const char* argv[] = {bubblewrapPath, "--ro-bind", "/", "/", "--dev", "/dev", "--unshare-pid", "--as-pid-1",
                              "--unshare-ipc", "--proc", "/proc", "--die-with-parent", "--tmpfs", "/tmp",
                              "--remount-ro", "/tmp", "--", "/bin/true", nullptr};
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
        // Credentials of command-line tools, shell histories and the X cookie.
        ".aws",
        ".git-credentials",
        ".config/git/credentials",
        ".docker",
        ".kube",
        ".config/gh",
        ".config/gcloud",
        ".azure",
        ".bash_history",
        ".zsh_history",
        ".histfile",
        ".local/share/fish/fish_history",
        ".python_history",
        ".lesshst",
        ".Xauthority",
        ".ICEauthority",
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

namespace {
bool isInsideAny(const std::filesystem::path& path, const std::vector<std::filesystem::path>& folders)
{
    for (const auto& folder : folders) {
        auto [f, p] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
        if (f == folder.end())
            return true;
    }
    return false;
}
} // namespace

Profile buildProfile(const ProfilePaths& paths)
{
    Profile profile;
    std::error_code ec;
    auto keepResolved = [&](const std::filesystem::path& path, std::vector<std::filesystem::path>& into) {
        const std::filesystem::path resolved = std::filesystem::canonical(path, ec);
        if (!ec && std::find(into.begin(), into.end(), resolved) == into.end())
            into.push_back(resolved);
    };
    const std::filesystem::path resolvedHome = std::filesystem::weakly_canonical(paths.home, ec);
    for (const auto& relative : privateDataRelativePaths())
        keepResolved(resolvedHome / relative, profile.hiddenPaths);
    for (const auto& path : paths.readOnly)
        keepResolved(path, profile.readOnlyPaths);
    for (const auto& path : paths.writable)
        keepResolved(path, profile.writablePaths);
    for (const auto& path : paths.sockets)
        keepResolved(path, profile.sockets);
    for (const auto& path : paths.runtimeFolders)
        keepResolved(path, profile.hiddenFolders);
    // Secrets in /tmp or a runtime folder are gone with the whole folder; a
    // cover there would only make a stand-in appear.
    std::vector<std::filesystem::path> gone = profile.hiddenFolders;
    gone.emplace_back("/tmp");
    // Nor is a secret covered that holds what the plug-in must reach (GNUPGHOME
    // set to the home itself would hide its data folder).
    std::vector<std::filesystem::path> needed = profile.readOnlyPaths;
    needed.insert(needed.end(), profile.writablePaths.begin(), profile.writablePaths.end());
    needed.insert(needed.end(), profile.sockets.begin(), profile.sockets.end());
    needed.push_back(resolvedHome);
    for (const auto& path : paths.secrets) {
        const std::filesystem::path resolved = std::filesystem::canonical(path, ec);
        const bool holdsNeeded = std::any_of(needed.begin(), needed.end(), [&](const auto& n) { return isInsideAny(n, {resolved}); });
        if (!ec && !holdsNeeded && !isInsideAny(resolved, gone) &&
            std::find(profile.hiddenPaths.begin(), profile.hiddenPaths.end(), resolved) == profile.hiddenPaths.end())
            profile.hiddenPaths.push_back(resolved);
    }
    // What lies inside a covered folder is gone with it; a cover of its own
    // there could not be made in the folder's empty read-only stand-in.
    const std::vector<std::filesystem::path> hidden = profile.hiddenPaths;
    std::erase_if(profile.hiddenPaths, [&](const std::filesystem::path& path) {
        return std::any_of(hidden.begin(), hidden.end(),
                           [&](const std::filesystem::path& other) { return other != path && isInsideAny(path, {other}); });
    });
    return profile;
}

Profile buildProfile(const std::filesystem::path& home, const std::vector<std::filesystem::path>& readOnly)
{
    return buildProfile(ProfilePaths{home, readOnly, {}, {}, {}});
}

std::vector<std::filesystem::path> userRuntimeFolders()
{
    std::vector<std::filesystem::path> folders;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/')
        folders.emplace_back(runtime);
    folders.emplace_back("/run/user/" + std::to_string(::getuid()));
    return folders;
}

std::vector<std::filesystem::path> sessionSecretPaths(const std::filesystem::path& home,
                                                      const std::map<std::string, std::string>& environment)
{
    return sessionSecretPaths(SshConfiguration::contextFor(home, environment));
}

namespace {

// The agents a reading names, and the sockets its patterns match now.
void appendAgents(std::vector<std::filesystem::path>& paths, const SshConfiguration::Reading& reading)
{
    paths.insert(paths.end(), reading.agents.begin(), reading.agents.end());
    std::string stoppedAt;
    const std::size_t entries = SshConfiguration::Bounds{}.globEntries;
    for (auto& socket : SshConfiguration::socketsMatching(reading.agentPatterns, entries, &stoppedAt))
        paths.push_back(std::move(socket));
    if (!stoppedAt.empty())
        Platform::logLine("[Sandbox] ssh agents named " + stoppedAt + ": " + std::to_string(entries) +
                          " folder entries reached, looked no further; the sockets found so far are covered");
}

// Agents and session files the environment and the usual places name.
std::vector<std::filesystem::path> environmentSecretPaths(const std::filesystem::path& home,
                                                          const std::map<std::string, std::string>& environment)
{
    std::vector<std::filesystem::path> paths;
    auto absolute = [&](const char* name) {
        const auto it = environment.find(name);
        if (it != environment.end() && !it->second.empty() && it->second.front() == '/')
            paths.emplace_back(it->second);
    };
    absolute("SSH_AUTH_SOCK");
    absolute("GNUPGHOME");
    absolute("XAUTHORITY");
    // The agents of password managers, where they listen by default.
    for (const char* relative : {".1password/agent.sock", ".bitwarden-ssh-agent.sock",
                                 "snap/bitwarden/current/.bitwarden-ssh-agent.sock",
                                 ".var/app/com.bitwarden.desktop/data/.bitwarden-ssh-agent.sock",
                                 ".var/app/com.onepassword.OnePassword/data/.1password/agent.sock",
                                 ".var/app/org.keepassxc.KeePassXC/data/keepassxc-ssh-agent.sock"})
        paths.push_back(home / relative);
    return paths;
}

} // namespace

std::vector<std::filesystem::path> sessionSecretPaths(const SshConfiguration::Context& ssh)
{
    std::vector<std::filesystem::path> paths = environmentSecretPaths(ssh.home, ssh.environment);
    // Every agent the user's or the system's ssh configuration names.
    const SshConfiguration::Reading reading = SshConfiguration::read(ssh);
    for (const auto& line : reading.notes)
        Platform::logLine(line);
    appendAgents(paths, reading);
    return paths;
}

namespace {
std::map<std::string, std::string> processEnvironment()
{
    // IdentityAgent may name any variable.
    std::map<std::string, std::string> environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        if (equals != std::string::npos)
            environment.emplace(text.substr(0, equals), text.substr(equals + 1));
    }
    return environment;
}
} // namespace

std::vector<std::filesystem::path> sessionSecretPaths(const std::filesystem::path& home)
{
    const auto environment = processEnvironment();
    std::vector<std::filesystem::path> paths = environmentSecretPaths(home, environment);
    // The configuration as last read off this thread; only the sockets its
    // patterns match are looked for now.
    appendAgents(paths, *sshConfigurationCache().reading(home, environment));
    return paths;
}

void primeSessionSecrets(const std::filesystem::path& home)
{
    sshConfigurationCache().prime(home, processEnvironment());
}

std::vector<std::filesystem::path> coveredPaths(const Profile& profile)
{
    std::vector<std::filesystem::path> paths = {"/tmp", "/proc", "/sys", "/dev", "/run/user"};
    paths.insert(paths.end(), profile.hiddenPaths.begin(), profile.hiddenPaths.end());
    paths.insert(paths.end(), profile.hiddenFolders.begin(), profile.hiddenFolders.end());
    return paths;
}


std::vector<std::string> bubblewrapArguments(const Profile& profile, const std::filesystem::path& workingDirectory,
                                             int infoFd, int blockFd)
{
    // The whole system read-only (the home with it), a device folder and a
    // /tmp of its own: nothing outside the writable paths can be changed, and
    // neither the X socket folder nor anything another program left in /tmp
    // is there. A pid namespace with its own /proc keeps other processes'
    // /proc/<pid>/root out of reach; with --as-pid-1 the plug-in is its
    // first process, so the pid on `infoFd` matches its socket peer
    // credentials. No user namespace is asked for: as root it would show
    // every file as nobody's.
    std::vector<std::string> args = {"--ro-bind", "/", "/", "--dev", "/dev", "--unshare-pid", "--as-pid-1",
                                     "--unshare-ipc", "--proc", "/proc", "--die-with-parent"};
    if (profile.unshareNetwork)
        args.emplace_back("--unshare-net");
    args.insert(args.end(), {"--tmpfs", "/tmp"});
    // Made read-only only at the end, once the sockets are bound inside.
    for (const auto& path : profile.hiddenFolders)
        args.insert(args.end(), {"--tmpfs", path.string()});
    for (const auto& path : profile.readOnlyPaths)
        args.insert(args.end(), {"--ro-bind", path.string(), path.string()});
    // The working folder may lie in the hidden /tmp (packages under test).
    if (!isInsideAny(workingDirectory, profile.writablePaths) && !isInsideAny(workingDirectory, profile.readOnlyPaths))
        args.insert(args.end(), {"--ro-bind-try", workingDirectory.string(), workingDirectory.string()});
    for (const auto& path : profile.writablePaths)
        args.insert(args.end(), {"--bind", path.string(), path.string()});
    // Hidden after the binds, so that no bind can show a private path again.
    for (const auto& path : profile.hiddenPaths) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            args.insert(args.end(), {"--tmpfs", path.string(), "--remount-ro", path.string()});
        } else {
            args.insert(args.end(), {"--ro-bind", "/dev/null", path.string()});
        }
    }
    // Last: the broker's socket stays reachable wherever it lies.
    for (const auto& path : profile.sockets)
        args.insert(args.end(), {"--ro-bind", path.string(), path.string()});
    for (const auto& path : profile.hiddenFolders)
        args.insert(args.end(), {"--remount-ro", path.string()});
    args.insert(args.end(), {"--chdir", workingDirectory.string(), "--info-fd", std::to_string(infoFd),
                             "--block-fd", std::to_string(blockFd), "--"});
    return args;
}

bool isSessionAccessVariable(const std::string& name)
{
    static const std::set<std::string> names = {
        "SSH_AUTH_SOCK", "SSH_AGENT_PID", "SSH_ASKPASS", "GPG_AGENT_INFO", "GNUPGHOME", "GPG_TTY",
        "GNOME_KEYRING_CONTROL", "GNOME_KEYRING_PID", "KRB5CCNAME",
        "DBUS_SESSION_BUS_ADDRESS", "DBUS_STARTER_ADDRESS", "DBUS_STARTER_BUS_TYPE",
        "AT_SPI_BUS_ADDRESS", "SESSION_MANAGER",
        "DISPLAY", "XAUTHORITY", "XAUTHLOCALHOSTNAME", "WAYLAND_DISPLAY", "WAYLAND_SOCKET",
        "PULSE_SERVER", "PULSE_COOKIE", "PIPEWIRE_REMOTE", "XDG_RUNTIME_DIR",
    };
    return names.count(name) > 0;
}

std::map<std::string, std::string> withoutSessionAccess(std::map<std::string, std::string> environment)
{
    for (auto it = environment.begin(); it != environment.end();)
        it = isSessionAccessVariable(it->first) ? environment.erase(it) : std::next(it);
    return environment;
}

namespace {
// Landlock's ABI 6 scopes, defined here since the installed headers may predate them.
struct LandlockRulesetAttributes {
    std::uint64_t handledAccessFs = 0;
    std::uint64_t handledAccessNet = 0;
    std::uint64_t scoped = 0;
};
constexpr std::uint64_t scopeAbstractUnixSocket = 1U << 0;
constexpr std::uint64_t scopeSignal = 1U << 1;
constexpr unsigned createRulesetVersion = 1U << 0;
} // namespace

bool abstractSocketScopeAvailable()
{
    static const bool available = [] {
        const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, createRulesetVersion);
        if (abi < 6)
            return false;
        // A set-uid bubblewrap cannot start once no_new_privs is set.
        struct stat st {};
        return ::stat(bubblewrapPath, &st) == 0 && (st.st_mode & S_ISUID) == 0;
    }();
    return available;
}

bool restrictToOwnScope()
{
    LandlockRulesetAttributes attributes;
    attributes.scoped = scopeAbstractUnixSocket | scopeSignal;
    const long fd = ::syscall(SYS_landlock_create_ruleset, &attributes, sizeof attributes, 0);
    if (fd < 0)
        return false;
    const bool done = ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
                      ::syscall(SYS_landlock_restrict_self, static_cast<int>(fd), 0) == 0;
    ::close(static_cast<int>(fd));
    return done;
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
