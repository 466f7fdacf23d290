#pragma once

#include "Platform/Result/Result.h"
#include "Platform/Sockets/UniqueFd.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

#include <sys/stat.h>

namespace Platform::Files {

// Why a file was not read. Callers map these onto their own messages.
enum class FileReadError {
    missing,        // no such file, or a folder on the way is not one
    link,           // the path ends in a symbolic link, which is not followed
    notRegularFile, // a folder, FIFO, device or socket
    tooLarge,       // longer than the limit, also when it grew while being read
    unreadable,     // the system refused to open or read it
};

struct FileReadFailure {
    FileReadError error = FileReadError::unreadable;
    int systemError = 0; // errno where the system refused, else 0

    // A short plain text, such as "not a regular file".
    std::string message() const;
    bool operator==(const FileReadFailure&) const = default;
};

constexpr std::uint64_t noSizeLimit = std::numeric_limits<std::uint64_t>::max();

struct FileOpenOptions {
    std::uint64_t maxBytes = noSizeLimit; // refused at open when the file is longer
    bool followFinalLink = false;
};

// An open regular file: the descriptor and what fstat said when it was opened.
class RegularFile {
public:
    RegularFile(UniqueFd fd, const struct stat& info) : m_fd(std::move(fd)), m_info(info) {}

    int descriptor() const { return m_fd.get(); }
    const struct stat& info() const { return m_info; }
    std::uint64_t size() const { return std::uint64_t(m_info.st_size); }

    // The rest of the file; a file that is now longer than `maxBytes` is refused.
    Halvana::Result<std::string, FileReadFailure> readAll(std::uint64_t maxBytes);
    // Hands the rest of the file to `consume` chunk by chunk (for digests).
    Halvana::Result<std::uint64_t, FileReadFailure> readChunks(std::uint64_t maxBytes,
                                                               const std::function<void(std::string_view)>& consume);

private:
    UniqueFd m_fd;
    struct stat m_info;
};

// Opens `path` for reading without blocking on a FIFO and, unless asked,
// without following a link at its end; anything but a regular file no longer
// than `options.maxBytes` is refused before a byte is read.
Halvana::Result<RegularFile, FileReadFailure> openRegularFile(const std::string& path, FileOpenOptions options = {});

// The same for `name` in the open folder `folder` (a descriptor), so that the
// folders on the way are the ones already opened.
Halvana::Result<RegularFile, FileReadFailure> openRegularFileAt(int folder, const std::string& name,
                                                                FileOpenOptions options = {});

// The whole file, at most `maxBytes` long.
Halvana::Result<std::string, FileReadFailure> readRegularFile(const std::string& path, std::uint64_t maxBytes,
                                                              bool followFinalLink = false);

} // namespace Platform::Files
