#pragma once

#include "Platform/Sockets/UniqueFd.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <filesystem>
#include <string>
#include <variant>

namespace Platform::Sandbox {

// A private copy of an executable that nobody can change: its bytes are
// copied once into sealed memory, hashed there and run from there by
// descriptor, so what runs is what was hashed, whatever happens to the file
// afterwards. Move-only; the descriptor is read-only and close-on-exec.
class SealedExecutable {
public:
    static constexpr std::uint64_t maximumBytes = 256ull * 1024 * 1024;

    // The copy of the regular file at `file` (a final link is followed: the
    // callers name resolved paths); the reason when it cannot be made.
    static std::variant<SealedExecutable, std::string> copy(const std::filesystem::path& file,
                                                            std::uint64_t maxBytes = maximumBytes);

    int descriptor() const { return m_fd.get(); }
    // Lower-case hex SHA-256 of the copy's bytes.
    const std::string& sha256() const { return m_sha256; }
    std::uint64_t size() const { return m_size; }
    // Begins with "#!": the interpreter reads the script through
    // /proc/self/fd, so the descriptor must survive the exec.
    bool isScript() const { return m_isScript; }
    // Feeds the copy's bytes to `consume`, from its start.
    bool read(const std::function<void(std::string_view)>& consume) const;

private:
    SealedExecutable(UniqueFd fd, std::string sha256, std::uint64_t size, bool isScript)
        : m_fd(std::move(fd)), m_sha256(std::move(sha256)), m_size(size), m_isScript(isScript)
    {
    }

    UniqueFd m_fd;
    std::string m_sha256;
    std::uint64_t m_size = 0;
    bool m_isScript = false;
};

} // namespace Platform::Sandbox
