/*
 * Asks the kernel who is at the other end of a Unix socket and which executable a process runs,
 * and sets flags on a descriptor. The pid from peerCredentials can go to processPath, directly or
 * through codeSigningInfo; a pid of 0 yields no path.
 */
#include "Platform/Sockets/PeerIdentity.h"

#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Platform::Sockets {

std::optional<PeerCredentials> peerCredentials(int fd)
{
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials)
        return std::nullopt;
    return PeerCredentials{static_cast<std::uint32_t>(credentials.uid), static_cast<std::int32_t>(credentials.pid)};
}

std::optional<std::string> processPath(std::int32_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    char buffer[4096];
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    const ssize_t n = readlink(link.c_str(), buffer, sizeof buffer);
    if (n <= 0)
        return std::nullopt;
    // readlink writes no closing zero, so the length comes from n.
    std::string bytes(buffer, static_cast<std::size_t>(n));
    if (auto nul = bytes.find('\0'); nul != std::string::npos)
        bytes.resize(nul);
    // Invalid UTF-8 sequences become the replacement character.
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString();
}

CodeSigningInfo codeSigningInfo(std::int32_t pid)
{
    return CodeSigningInfo{std::nullopt, std::nullopt, processPath(pid)};
}

// Each flag is added to those already set. EIO stands in for an errno of 0, so a failure never
// returns 0. If the second step fails, close-on-exec stays set.
int setCloseOnExecAndNonBlocking(int fd)
{
    const int descriptorFlags = fcntl(fd, F_GETFD);
    if (descriptorFlags < 0 || fcntl(fd, F_SETFD, descriptorFlags | FD_CLOEXEC) < 0)
        return errno ? errno : EIO;
    const int statusFlags = fcntl(fd, F_GETFL);
    if (statusFlags < 0 || fcntl(fd, F_SETFL, statusFlags | O_NONBLOCK) < 0)
        return errno ? errno : EIO;
    return 0;
}

} // namespace Platform::Sockets
