#pragma once

#include "Platform/Sockets/UniqueFd.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

namespace Platform::FrameBuffer {

// A frame's pixels in shared memory the sender can write (extension side).
class Writable {
public:
    // An anonymous memory file of `bytes`, mapped for writing; invalid on failure.
    static Writable create(std::size_t bytes);
    Writable() = default;
    Writable(Writable&&) noexcept;
    Writable& operator=(Writable&&) noexcept;
    ~Writable();

    bool isValid() const { return m_data != nullptr; }
    unsigned char* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    int descriptor() const { return m_fd.get(); }
    // Unmaps and seals the file against any change of size, so the receiver
    // can map it without fear of a later shrink; false when sealing failed.
    bool seal();

private:
    UniqueFd m_fd;
    unsigned char* m_data = nullptr;
    std::size_t m_size = 0;
};

// A received frame mapped read-only (application side); unmapped when destroyed.
class Mapped {
public:
    Mapped() = default;
    Mapped(Mapped&&) noexcept;
    Mapped& operator=(Mapped&&) noexcept;
    ~Mapped();
    const unsigned char* data() const { return m_data; }
    std::size_t size() const { return m_size; }

private:
    friend std::variant<Mapped, std::string> mapSealed(int, std::uint32_t, std::uint32_t, std::uint32_t);
    const unsigned char* m_data = nullptr;
    std::size_t m_size = 0;
};

inline constexpr std::uint32_t bytesPerPixel = 4;

// Maps a frame of 4-byte pixels only when the descriptor is a memory file
// sealed against shrinking and growing, the stride holds a row, and the file
// covers stride x height (both products checked for overflow). Otherwise
// gives why not; nothing is mapped.
std::variant<Mapped, std::string> mapSealed(int descriptor, std::uint32_t width, std::uint32_t height,
                                            std::uint32_t stride);

} // namespace Platform::FrameBuffer
