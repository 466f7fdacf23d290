#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Platform::Sandbox {

namespace SshConfiguration {
struct Context;
}

inline constexpr const char* bubblewrapPath = "/usr/bin/bwrap";

// What a sandboxed plug-in sees: the system and the home read-only, a private
// /tmp, no runtime folder of the user; hidden paths can be neither read nor
// written, read-only paths are bound over themselves, writable paths are the
// only ones it can change, and the listed sockets stay reachable even where
// they lie in a hidden folder.
struct Profile {
    std::vector<std::filesystem::path> hiddenPaths;
    std::vector<std::filesystem::path> readOnlyPaths;
    std::vector<std::filesystem::path> writablePaths;
    std::vector<std::filesystem::path> sockets;
    // Folders covered by an empty tmpfs besides /tmp: the user's runtime folder.
    std::vector<std::filesystem::path> hiddenFolders;
    // A network namespace of its own. The launcher asks for it whenever the
    // kernel cannot keep abstract sockets (X server, session bus) out of reach.
    bool unshareNetwork = false;
    bool operator==(const Profile&) const = default;
};

// The home-relative folders and files of a Linux desktop that hold private
// data behind the user's back: mail, browser profiles, contacts and calendars,
// keyrings, SSH and GnuPG keys, messengers, desktop search indexes, credential
// stores of command-line tools, shell histories and the X cookie.
const std::vector<std::string>& privateDataRelativePaths();

struct ProfilePaths {
    std::filesystem::path home;
    std::vector<std::filesystem::path> readOnly;
    std::vector<std::filesystem::path> writable;
    std::vector<std::filesystem::path> sockets;
    // The user's runtime folders ($XDG_RUNTIME_DIR, /run/user/<uid>).
    std::vector<std::filesystem::path> runtimeFolders;
    // Agent sockets and session files outside the private list
    // (sessionSecretPaths), covered like it.
    std::vector<std::filesystem::path> secrets = {};
};

// The profile for these paths. Paths are resolved (links followed) and only
// those that exist are kept, since bubblewrap can only mount what is there.
Profile buildProfile(const ProfilePaths& paths);
Profile buildProfile(const std::filesystem::path& home, const std::vector<std::filesystem::path>& readOnly);

// The user's runtime folders as this process sees them.
std::vector<std::filesystem::path> userRuntimeFolders();

// Agents and session secrets that the user's configuration names outside the
// private list: SSH_AUTH_SOCK's target, every agent an IdentityAgent line of
// the user's or the system's ssh configuration names (with the files it
// includes), GNUPGHOME, XAUTHORITY and the usual places of password managers'
// ssh agents. A read-only mount does not stop connect(), so each
// is covered; the kernels here have no Landlock rule for connecting to a
// socket file. Paths as named (not resolved, they need not exist).
std::vector<std::filesystem::path> sessionSecretPaths(const std::filesystem::path& home,
                                                      const std::map<std::string, std::string>& environment);
// The same with the ssh configuration read as `ssh` says (home and
// environment included).
std::vector<std::filesystem::path> sessionSecretPaths(const SshConfiguration::Context& ssh);
// The same for this process's environment, the configuration taken as
// sshConfigurationCache() last read it (waiting only for a first reading).
std::vector<std::filesystem::path> sessionSecretPaths(const std::filesystem::path& home);
// Starts that first reading on the cache's thread (at start-up).
void primeSessionSecrets(const std::filesystem::path& home);
// Every path the sandbox shows the plug-in something else at (or nothing):
// the hidden paths and folders of `profile`, /tmp (its own), /proc, /sys,
// /dev and every user's runtime folder.
std::vector<std::filesystem::path> coveredPaths(const Profile& profile);

// bubblewrap's arguments up to and including "--", without the program.
// The plug-in runs as the first process of its own pid namespace (fresh
// /proc), so the pid reported on `infoFd` is the one its socket peer
// credentials show, and it dies with bubblewrap, which dies with us.
std::vector<std::string> bubblewrapArguments(const Profile& profile, const std::filesystem::path& workingDirectory,
                                             int infoFd, int blockFd);

// The environment without what points a program at the user's agents, buses
// and display (ssh and GnuPG agents, keyrings, D-Bus, X11, Wayland, sound
// servers, the runtime folder).
std::map<std::string, std::string> withoutSessionAccess(std::map<std::string, std::string> environment);
bool isSessionAccessVariable(const std::string& name);

// Whether bubblewrap is installed and can set up a sandbox here (user
// namespaces may be switched off). Probed once per process.
bool bubblewrapUsable();
// Forces the probe's answer in tests (none: probe for real).
void setBubblewrapUsableForTesting(std::optional<bool> usable);

// Whether the kernel can keep a process away from abstract Unix sockets and
// signals outside its own domain (Landlock scopes). Probed once per process.
bool abstractSocketScopeAvailable();
// In a child after fork: restricts it (and all it starts) to its own domain.
// Async-signal-safe; false when the kernel refused.
bool restrictToOwnScope();

} // namespace Platform::Sandbox
