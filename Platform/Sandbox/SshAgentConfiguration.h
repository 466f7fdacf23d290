#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform::Sandbox::SshConfiguration {

// Who ssh runs as and where it reads its configuration: "~" and the tokens
// that do not depend on the host expand from these.
struct Context {
    std::filesystem::path home;                      // "~" and %d
    std::string userName;                            // %u
    unsigned long uid = 0;                           // %i
    std::string hostName;                            // %l (%L: up to its first full stop)
    std::map<std::string, std::string> environment;  // ${NAME} and $NAME
    std::filesystem::path userConfig;                // ~/.ssh/config
    std::filesystem::path systemConfig;              // /etc/ssh/ssh_config
    std::filesystem::path systemFolder;              // where its relative Include paths lie
};

// The context of this process's user with `home` and `environment`: the
// account's name and id, this machine's name, the usual configuration files.
Context contextFor(const std::filesystem::path& home, const std::map<std::string, std::string>& environment);
// Makes contextFor name `file` (and its folder) as the system's configuration
// (none: /etc/ssh/ssh_config again).
void setSystemConfigurationForTesting(std::optional<std::filesystem::path> file);

// How much of a configuration is read, for each of the user's and the
// system's (each has its own): ssh's own depth of Include, and bounds that
// keep a hostile configuration from making this slow. A reading that reaches
// one keeps what it found and says so (Reading::notes).
struct Bounds {
    int includeDepth = 16;
    int files = 1024;
    std::uint64_t bytes = 16ULL * 1024 * 1024;  // of all its files together
    std::size_t globEntries = 16384;            // folder entries Include globs look at (and so match)
};

// When a file or folder the reading depended on was last changed.
struct Stamp {
    std::string path;
    bool exists = false;
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const Stamp&) const = default;
};
Stamp stampOf(const std::string& path);

// What the configuration names: agents by their place (or the folder a
// host-dependent one lies in), patterns for the ones whose name holds a
// token (each token a wildcard, to be matched against the sockets there at
// launch), a line for each bound reached, and what it was read from.
struct Reading {
    std::vector<std::filesystem::path> agents;
    std::vector<std::string> agentPatterns;
    std::vector<std::string> notes;
    std::vector<Stamp> stamps;
};
Reading read(const Context& context, const Bounds& bounds = {});
// Whether every file and folder `reading` was read from is as it was.
bool isCurrent(const Reading& reading);

// One configuration line as ssh splits it: the keyword (in lower case) and
// its arguments, quotes removed and escapes applied. None for a blank line or
// a comment; a "#" that begins an argument ends the line.
struct Line {
    std::string keyword;
    std::vector<std::string> arguments;
    bool operator==(const Line&) const = default;
};
std::optional<Line> splitLine(std::string_view text);

// The socket (or, when the value names the host, the folder it lies in) one
// IdentityAgent argument names, expanded as ssh expands it: "~" and "~user",
// %d %u %i %l %L %%, ${NAME} anywhere and $NAME as the whole value. None for
// no agent ("none"), the one SSH_AUTH_SOCK names, a value ssh refuses (an
// unset variable, an unknown token) and a path that is not absolute.
std::optional<std::filesystem::path> identityAgentPath(const std::string& argument, const Context& context);

// The glob pattern an IdentityAgent argument names when a token is part of
// it: "~", %d, %% and variables expanded as above, every other token "*",
// the rest matched as it stands. None when no token is there or the value
// has no place of its own.
std::optional<std::string> identityAgentPattern(const std::string& argument, const Context& context);

// The sockets that exist at `patterns` now (links to one included), looking
// at no more than `maxEntries` folder entries in all; `stoppedAt` (when
// given) gets the pattern that bound was reached at, if it was.
std::vector<std::filesystem::path> socketsMatching(const std::vector<std::string>& patterns, std::size_t maxEntries = Bounds{}.globEntries,
                                                   std::string* stoppedAt = nullptr);

// Every agent an IdentityAgent line names in the user's and the system's
// configuration: in every Host and Match block (whichever host ssh is asked
// for, it may apply), and in every file an Include line names (globs, paths
// relative to ~/.ssh or the system folder, tokens that name the host read as
// "any"). read(context).agents.
std::vector<std::filesystem::path> identityAgentPaths(const Context& context);

} // namespace Platform::Sandbox::SshConfiguration
