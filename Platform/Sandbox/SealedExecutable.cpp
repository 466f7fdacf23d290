/*
 * Copies an executable into an anonymous memory file, seals it, then hashes the sealed bytes
 * rather than the source file. The source passes chunk by chunk through writeAll(); the finished
 * copy is reopened read-only and read() feeds it back to the hasher. That order matters: a source
 * changing during the copy can alter what is captured, but the hash still describes the captured
 * bytes.
 */
#include "Platform/Sandbox/SealedExecutable.h"

#include "Platform/Crypto/Crypto.h"
#include "Platform/Files/BoundedFileRead.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform::Sandbox {

namespace {

constexpr std::size_t chunkBytes = 1024 * 1024;

std::string systemText(const std::string& what, int err) { return what + ": " + std::strerror(err); }

// A write may take only part of the data, so the loop advances by what was taken: of 1000 bytes
// with 600 taken, the next call offers the last 400.
bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

std::variant<SealedExecutable, std::string> SealedExecutable::copy(const std::filesystem::path& file, std::uint64_t maxBytes)
{
    auto source = Files::openRegularFile(file.string(), {.maxBytes = maxBytes, .followFinalLink = true});
    if (!source)
        return "the executable cannot be read: " + source.error().message();
    // Without MFD_ALLOW_SEALING the kernel would refuse the F_ADD_SEALS below.
    UniqueFd memory(::memfd_create("halvana-executable", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!memory)
        return systemText("no sealed copy of the executable", errno);
    bool written = true;
    const auto copied = source->readChunks(maxBytes, [&](std::string_view chunk) {
        // Once a write has failed, later chunks are skipped, so nothing lands after a gap.
        written = written && writeAll(memory.get(), chunk.data(), chunk.size());
    });
    if (!copied)
        return "the executable cannot be read: " + copied.error().message();
    if (!written)
        return systemText("no sealed copy of the executable", errno);
    // Sealed before it is hashed: from here on no descriptor can change it.
    if (::fchmod(memory.get(), 0500) != 0 ||
        ::fcntl(memory.get(), F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0)
        return systemText("the copy of the executable cannot be sealed", errno);
    // The copy is kept by a read-only descriptor of its own: the one that
    // reaches a script's interpreter cannot even ask to write.
    const std::string self = "/proc/self/fd/" + std::to_string(memory.get());
    // Opening through /proc gives a new open file description with its own access mode; a dup
    // would still be writable.
    UniqueFd readOnly(::open(self.c_str(), O_RDONLY | O_CLOEXEC));
    if (!readOnly)
        return systemText("the sealed copy of the executable cannot be reopened", errno);
    SealedExecutable sealed(std::move(readOnly), {}, copied.value(), false);
    Crypto::Sha256 hasher;
    std::string head;
    // The first two bytes are gathered across chunks, in case the first holds only one.
    if (!sealed.read([&](std::string_view chunk) {
            if (head.size() < 2)
                head.append(chunk.substr(0, 2 - head.size()));
            hasher.update(chunk);
        }))
        return systemText("the sealed copy of the executable cannot be read", errno);
    sealed.m_sha256 = Crypto::lowerHex(hasher.finish());
    // A copy shorter than two bytes never matches.
    sealed.m_isScript = head == "#!";
    return sealed;
}

bool SealedExecutable::read(const std::function<void(std::string_view)>& consume) const
{
    std::string buffer(chunkBytes, '\0');
    off_t offset = 0;
    while (true) {
        // pread leaves the descriptor's file position alone, so repeated calls each start at byte
        // 0.
        const ssize_t n = ::pread(m_fd.get(), buffer.data(), buffer.size(), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        consume(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        offset += n;
    }
}

} // namespace Platform::Sandbox
