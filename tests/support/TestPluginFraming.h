#pragma once

// The socket framing of the test plug-ins and the benchmark clients: a
// 4-byte big-endian length, then the JSON text. For small programs that only
// speak the protocol.

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace TestPluginFraming {

// A connected stream socket, or -1.
inline int connectTo(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), std::min(path.size(), sizeof address.sun_path - 1));
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// The frame of one payload.
inline std::string frame(const std::string& json)
{
    const auto n = static_cast<std::uint32_t>(json.size());
    const char header[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    return std::string(header, 4) + json;
}

// Waits for room on a non-blocking socket too.
inline bool writeAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
            continue;
        }
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

inline bool readExactly(int fd, char* out, std::size_t n)
{
    std::size_t done = 0;
    while (done < n) {
        const ssize_t r = ::read(fd, out + done, n - done);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        done += static_cast<std::size_t>(r);
    }
    return true;
}

inline bool sendFrame(int fd, const std::string& json) { return writeAll(fd, frame(json)); }

// False at the end of the stream or for a length outside 1...262144.
inline bool readFrame(int fd, std::string& out)
{
    unsigned char header[4];
    if (!readExactly(fd, reinterpret_cast<char*>(header), 4))
        return false;
    const std::uint32_t n = (std::uint32_t(header[0]) << 24) | (std::uint32_t(header[1]) << 16) |
                            (std::uint32_t(header[2]) << 8) | header[3];
    if (n == 0 || n > 262144)
        return false;
    out.resize(n);
    return readExactly(fd, out.data(), n);
}

} // namespace TestPluginFraming
