#pragma once

// The socket framing of the test plug-ins: a 4-byte big-endian length, then
// the JSON text. Blocking, for small programs that only speak the protocol.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

#include <sys/socket.h>
#include <unistd.h>

namespace TestPluginFraming {

inline bool writeAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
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

inline bool sendFrame(int fd, const std::string& json)
{
    const auto n = static_cast<std::uint32_t>(json.size());
    const char header[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    return writeAll(fd, std::string(header, 4) + json);
}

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
