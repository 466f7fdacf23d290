/*
 * Opens regular files and reads them within a byte limit, reporting each refusal as a
 * FileReadError with a system error number where there is one. The path-based calls all end in
 * openRegularFileAt, which checks the name first and then the opened descriptor. Size is tested at
 * opening from what fstat says and again while reading from the bytes that really arrive, since a
 * file can grow or misstate its size. Reading moves the descriptor's offset, so a second read of
 * the same RegularFile continues where the first stopped.
 */
#include "Platform/Files/BoundedFileRead.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace Platform::Files {

namespace {

FileReadFailure failure(FileReadError error, int systemError = 0) { return {error, systemError}; }

// ELOOP comes from O_NOFOLLOW meeting a link, but also from a chain of links too long to follow,
// so both are reported as link.
FileReadFailure openFailure(int systemError)
{
    switch (systemError) {
    case ENOENT:
    case ENOTDIR: return failure(FileReadError::missing, systemError);
    case ELOOP: return failure(FileReadError::link, systemError);
    default: return failure(FileReadError::unreadable, systemError);
    }
}

// One more than the limit, so a file that grew past it is seen to.
std::uint64_t readCap(std::uint64_t maxBytes) { return maxBytes == noSizeLimit ? maxBytes : maxBytes + 1; }

} // namespace

std::string FileReadFailure::message() const
{
    switch (error) {
    case FileReadError::missing: return "no such file";
    case FileReadError::link: return "a symbolic link";
    case FileReadError::notRegularFile: return "not a regular file";
    case FileReadError::tooLarge: return "larger than its size limit";
    case FileReadError::unreadable: break;
    }
    return systemError != 0 ? std::string(std::strerror(systemError)) : std::string("cannot be read");
}

Halvana::Result<RegularFile, FileReadFailure> openRegularFile(const std::string& path, FileOpenOptions options)
{
    return openRegularFileAt(AT_FDCWD, path, options);
}

Halvana::Result<RegularFile, FileReadFailure> openRegularFileAt(int folder, const std::string& name, FileOpenOptions options)
{
    // Looked at before it is opened: a FIFO or a device is never opened, so
    // its other end sees no reader. The descriptor is checked again below.
    struct stat seen {};
    if (::fstatat(folder, name.c_str(), &seen, options.followFinalLink ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return Halvana::Result<RegularFile, FileReadFailure>::failure(openFailure(errno));
    if (S_ISLNK(seen.st_mode))
        return Halvana::Result<RegularFile, FileReadFailure>::failure(failure(FileReadError::link, ELOOP));
    if (!S_ISREG(seen.st_mode))
        return Halvana::Result<RegularFile, FileReadFailure>::failure(failure(FileReadError::notRegularFile));
    // Non-blocking: a FIFO swapped in since must not wait for a writer.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (options.followFinalLink ? 0 : O_NOFOLLOW);
    UniqueFd fd(::openat(folder, name.c_str(), flags));
    if (!fd)
        return Halvana::Result<RegularFile, FileReadFailure>::failure(openFailure(errno));
    // Taken from the descriptor, so the checks below describe the very file that will be read,
    // even if the name now points elsewhere.
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return Halvana::Result<RegularFile, FileReadFailure>::failure(failure(FileReadError::unreadable, errno));
    if (!S_ISREG(info.st_mode))
        return Halvana::Result<RegularFile, FileReadFailure>::failure(failure(FileReadError::notRegularFile));
    // The sign is tested first, since a negative size would turn into a huge unsigned number. A
    // file of exactly maxBytes passes.
    if (info.st_size < 0 || std::uint64_t(info.st_size) > options.maxBytes)
        return Halvana::Result<RegularFile, FileReadFailure>::failure(failure(FileReadError::tooLarge));
    return RegularFile(std::move(fd), info);
}

Halvana::Result<std::string, FileReadFailure> RegularFile::readAll(std::uint64_t maxBytes)
{
    using R = Halvana::Result<std::string, FileReadFailure>;
    // With maxBytes 100 the cap is 101: a 101st byte proves the file too large, while an end after
    // 100 is accepted.
    const std::uint64_t cap = readCap(maxBytes);
    // The size fstat saw, plus one byte to see the end; grown in steps when
    // the file is longer than it said (as files under /proc are).
    std::string bytes;
    // A 10-byte file under a limit of 100 gets an 11-byte buffer: once 10 bytes are in, the next
    // read returns 0 and the loop ends without growing.
    bytes.resize(std::size_t(std::min<std::uint64_t>(size() + 1, cap)));
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (filled >= cap)
                break;
            // Doubles, but to at least 65536: a file reporting size 0 starts with one byte and
            // then jumps to 65536, or to the cap if that is lower.
            const std::uint64_t grown = std::max<std::uint64_t>(std::uint64_t(bytes.size()) * 2, 65536);
            bytes.resize(std::size_t(std::min(grown, cap)));
        }
        const ssize_t n = ::read(m_fd.get(), bytes.data() + filled, bytes.size() - filled);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return R::failure(failure(FileReadError::unreadable, errno));
        if (n == 0)
            break;
        filled += std::size_t(n);
    }
    if (filled > maxBytes)
        return R::failure(failure(FileReadError::tooLarge));
    bytes.resize(filled);
    return bytes;
}

Halvana::Result<std::uint64_t, FileReadFailure> RegularFile::readChunks(std::uint64_t maxBytes,
                                                                        const std::function<void(std::string_view)>& consume)
{
    using R = Halvana::Result<std::uint64_t, FileReadFailure>;
    std::uint64_t total = 0;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(m_fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return R::failure(failure(FileReadError::unreadable, errno));
        if (n == 0)
            return total;
        total += std::uint64_t(n);
        // Tested before consume, so the chunk that crosses the limit is never delivered, though
        // earlier chunks have been by the time the call fails.
        if (total > maxBytes)
            return R::failure(failure(FileReadError::tooLarge));
        // The view points into the local buffer, which the next read overwrites, so consume must
        // copy what it wants to keep.
        consume(std::string_view(buffer, std::size_t(n)));
    }
}

Halvana::Result<std::string, FileReadFailure> readRegularFile(const std::string& path, std::uint64_t maxBytes,
                                                              bool followFinalLink)
{
    auto file = openRegularFile(path, {maxBytes, followFinalLink});
    if (!file)
        return Halvana::Result<std::string, FileReadFailure>::failure(file.error());
    return file.value().readAll(maxBytes);
}

} // namespace Platform::Files
