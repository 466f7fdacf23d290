#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Platform::Sandbox {

inline constexpr const char* bubblewrapPath = "/usr/bin/bwrap";

// What the sandbox takes away from an otherwise unchanged view of the system:
// hidden paths can be neither read nor written, read-only paths can be read.
struct Profile {
    std::vector<std::filesystem::path> hiddenPaths;
    std::vector<std::filesystem::path> readOnlyPaths;
    bool operator==(const Profile&) const = default;
};

// The home-relative folders and files of a Linux desktop that hold private
// data behind the user's back: mail, browser profiles, contacts and calendars,
// keyrings, SSH and GnuPG keys, messengers, desktop search indexes.
const std::vector<std::string>& privateDataRelativePaths();

// The profile for a home folder and the folders that must stay read-only.
// Paths are resolved (links followed) and only those that exist are kept,
// since bubblewrap can only mount over something that is there.
Profile buildProfile(const std::filesystem::path& home, const std::vector<std::filesystem::path>& readOnly);

// bubblewrap's arguments up to and including "--", without the program.
// The whole file system is bound as it is ("allow by default"), then each
// hidden folder is covered by an empty read-only tmpfs and each hidden file by
// /dev/null, and each read-only path is bound read-only over itself, its
// ancestors bound over themselves so that none can be renamed. The
// plug-in runs as the first process of its own pid namespace (fresh /proc), so
// the pid reported on `infoFd` is the one its socket peer credentials show; no
// --die-with-parent, since plug-ins outlive us.
std::vector<std::string> bubblewrapArguments(const Profile& profile, const std::filesystem::path& workingDirectory,
                                             int infoFd, int blockFd);

// Whether bubblewrap is installed and can set up a sandbox here (user
// namespaces may be switched off). Probed once per process.
bool bubblewrapUsable();
// Forces the probe's answer in tests (none: probe for real).
void setBubblewrapUsableForTesting(std::optional<bool> usable);

} // namespace Platform::Sandbox
