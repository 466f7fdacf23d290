/*
 * Carries a frame's pixels through anonymous memory files. The sending side creates a file, writes
 * through its mapping, then drops the mapping and seals the size, after which the descriptor can
 * be handed on. The receiving side checks dimensions, seals and file size before it maps anything,
 * because touching pages past the end of a shrunken file raises SIGBUS. Both mapping classes are
 * move-only: a moved-from object holds null and size 0, so one mapping is never unmapped twice.
 */
#include "Platform/SceneChannel/FrameBuffer.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform::FrameBuffer {

Writable Writable::create(std::size_t bytes)
{
    Writable w;
    if (bytes == 0)
        return w;
    UniqueFd fd(::memfd_create("halvana-frame", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!fd || ::ftruncate(fd.get(), static_cast<off_t>(bytes)) != 0)
        return w;
    void* data = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
    if (data == MAP_FAILED)
        return w;
    // Members are filled only once every step has worked, so any earlier return gives an object
    // whose isValid() is false.
    w.m_fd = std::move(fd);
    w.m_data = static_cast<unsigned char*>(data);
    w.m_size = bytes;
    return w;
}

Writable::Writable(Writable&& other) noexcept
    : m_fd(std::move(other.m_fd)), m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0))
{
}

Writable& Writable::operator=(Writable&& other) noexcept
{
    if (this != &other) {
        if (m_data)
            ::munmap(m_data, m_size);
        m_fd = std::move(other.m_fd);
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

Writable::~Writable()
{
    if (m_data)
        ::munmap(m_data, m_size);
}

// After this m_data is null, so isValid() is false and the destructor does not unmap again, while
// size() and descriptor() still answer. F_SEAL_SEAL keeps further seals from being added.
bool Writable::seal()
{
    if (m_data) {
        ::munmap(m_data, m_size);
        m_data = nullptr;
    }
    return m_fd && ::fcntl(m_fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) == 0;
}

Mapped::Mapped(Mapped&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0))
{
}

Mapped& Mapped::operator=(Mapped&& other) noexcept
{
    if (this != &other) {
        if (m_data)
            ::munmap(const_cast<unsigned char*>(m_data), m_size);
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

Mapped::~Mapped()
{
    if (m_data)
        ::munmap(const_cast<unsigned char*>(m_data), m_size);
}

std::variant<Mapped, std::string> mapSealed(int descriptor, std::uint32_t width, std::uint32_t height, std::uint32_t stride)
{
    // For width 100 and height 50, row is 400: a stride of 400 needs 20000 bytes, a stride of 399
    // is refused.
    std::uint64_t row = 0, needed = 0;
    if (width == 0 || height == 0 || __builtin_mul_overflow(std::uint64_t(width), std::uint64_t(bytesPerPixel), &row) ||
        stride < row || __builtin_mul_overflow(std::uint64_t(stride), std::uint64_t(height), &needed))
        return std::string("stride does not hold a row");
    const int seals = ::fcntl(descriptor, F_GET_SEALS);
    if (seals < 0)
        return std::string("not a sealable memory file");
    // Tested before fstat, so the size read below can no longer change.
    if ((seals & F_SEAL_SHRINK) == 0 || (seals & F_SEAL_GROW) == 0)
        return std::string("memory file not sealed against resizing");
    struct stat st {};
    if (::fstat(descriptor, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0)
        return std::string("not a regular memory file");
    if (static_cast<std::uint64_t>(st.st_size) < needed)
        return std::string("memory file smaller than stride x height");
    // Maps the needed bytes rather than the file's full length, so size() is stride x height even
    // for a larger file.
    void* data = ::mmap(nullptr, needed, PROT_READ, MAP_SHARED, descriptor, 0);
    if (data == MAP_FAILED)
        return std::string("could not map: ") + std::strerror(errno);
    Mapped mapped;
    mapped.m_data = static_cast<const unsigned char*>(data);
    mapped.m_size = needed;
    return mapped;
}

} // namespace Platform::FrameBuffer
