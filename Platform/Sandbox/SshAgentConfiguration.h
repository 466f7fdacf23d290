#pragma once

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

// How far Include lines are followed, as ssh bounds its own (depth) and so
// that a configuration cannot make this slow (files, size).
inline constexpr int maxIncludeDepth = 16;
inline constexpr int maxFiles = 256;
inline constexpr std::size_t maxFileBytes = 1024 * 1024;
inline constexpr int maxLinesPerFile = 10000;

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

// Every agent an IdentityAgent line names in the user's and the system's
// configuration: in every Host and Match block (whichever host ssh is asked
// for, it may apply), and in every file an Include line names (globs, paths
// relative to ~/.ssh or the system folder, tokens that name the host read as
// "any").
std::vector<std::filesystem::path> identityAgentPaths(const Context& context);

} // namespace Platform::Sandbox::SshConfiguration
