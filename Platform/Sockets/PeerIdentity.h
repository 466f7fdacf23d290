#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Platform::Sockets {

struct PeerCredentials {
    std::uint32_t uid = 0;
    std::int32_t pid = 0; // 0 when the kernel does not know it
};

// The user and process at the other end of a connected Unix socket (SO_PEERCRED).
std::optional<PeerCredentials> peerCredentials(int fd);

// The kernel's path of a process's executable (/proc/PID/exe), invalid UTF-8 replaced.
std::optional<std::string> processPath(std::int32_t pid);

// Code-signing information of a process. Linux has no code signing: both
// identifiers are always absent and the path is the process path.
struct CodeSigningInfo {
    std::optional<std::string> signingIdentifier;
    std::optional<std::string> teamIdentifier;
    std::optional<std::string> executablePath;
};
CodeSigningInfo codeSigningInfo(std::int32_t pid);

// Close-on-exec and non-blocking on a descriptor; errno on failure.
int setCloseOnExecAndNonBlocking(int fd);

} // namespace Platform::Sockets
