/*
 * Copies an executable and computes one SHA-256 digest over the bundle folder it lies in.
 * prepareUnsandboxedStart resolves the bundle, makes the copy, then has BundleDigest walk the
 * tree, with walk() and entry() calling each other for nested folders. Both feed a single hasher,
 * so the order of entries is part of the result. Each returns no value on success or a reason as
 * text, and the first reason ends the walk without a digest. Entry and byte counts run over the
 * whole bundle, not per folder.
 */
#include "Platform/Sandbox/UnsandboxedStart.h"

#include "Platform/Crypto/Crypto.h"
#include "Platform/Files/BoundedFileRead.h"

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform::Sandbox {

namespace {

// Feeds one entry's header: its kind, its name and its length, each ended,
// so that no two bundles feed the same bytes.
void feedHeader(Crypto::Sha256& hasher, char kind, const std::string& name, std::uint64_t size)
{
    // A 12-byte file "a/b" feeds "fa/b", a NUL, "12" and a NUL. The NULs are given with a length
    // of 1, as a plain literal would end before them.
    hasher.update(std::string_view(&kind, 1));
    hasher.update(name);
    hasher.update(std::string_view("\0", 1));
    hasher.update(std::to_string(size));
    hasher.update(std::string_view("\0", 1));
}

std::string listFailure(const std::string& prefix, int err)
{
    return "a folder cannot be listed: " + (prefix.empty() ? std::string("(the bundle)") : prefix) + " (" + std::strerror(err) + ")";
}

class BundleDigest {
public:
    BundleDigest(const SealedExecutable& executable, std::string executableName, BundleDigestLimits limits)
        : m_executable(executable), m_executableName(std::move(executableName)), m_limits(limits)
    {
        // The count of 17 takes in the closing NUL after the sixteen characters, which sets this
        // prefix apart from the first entry.
        m_hasher.update(std::string_view("halvana-bundle-1\0", 17));
    }

    // Every entry below the open folder `folder`, named from `prefix`, in byte
    // order of the names; links are not followed.
    std::optional<std::string> walk(int folder, const std::string& prefix, int depth)
    {
        // The bundle itself is depth 0, so a maximum of 2 allows "a/b/" and refuses "a/b/c/".
        if (depth > m_limits.maximumDepth)
            return "its folders nest deeper than " + std::to_string(m_limits.maximumDepth);
        // closedir closes the descriptor it was given, so the listing gets a duplicate and
        // `folder` stays open for entry() and for the caller to close.
        const int listed = ::dup(folder);
        DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
        if (!dir) {
            if (listed >= 0)
                ::close(listed);
            return listFailure(prefix, errno);
        }
        std::vector<std::string> names;
        // readdir returns null both at the end and on an error; only errno tells them apart, so it
        // is cleared before and saved before closedir can change it.
        errno = 0;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            // Counted while listing, before a name is stored, so a huge folder cannot fill memory
            // first. With a maximum of 3, the fourth entry stops the walk.
            if (++m_entries > m_limits.maximumEntries) {
                ::closedir(dir);
                return "it holds more than " + std::to_string(m_limits.maximumEntries) + " entries";
            }
            names.push_back(name);
        }
        const int listError = errno;
        ::closedir(dir);
        if (listError != 0)
            return listFailure(prefix, listError);
        // readdir gives names in no fixed order; unsorted, the same bundle could give different
        // digests.
        std::sort(names.begin(), names.end());
        for (const auto& name : names) {
            if (auto why = entry(folder, name, prefix + name, depth))
                return why;
        }
        return std::nullopt;
    }

    std::string finish()
    {
        // Which file runs is part of what was agreed to.
        feedHeader(m_hasher, 'x', m_executableName, m_executable.size());
        m_hasher.update(m_executable.sha256());
        return Crypto::lowerHex(m_hasher.finish());
    }

private:
    std::optional<std::string> entry(int folder, const std::string& name, const std::string& relative, int depth)
    {
        struct stat info {};
        // Describes a link itself rather than what it points to; otherwise the link branch below
        // would never be reached.
        if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return "an entry cannot be read: " + relative;
        if (S_ISDIR(info.st_mode)) {
            // Fed before the contents, so an empty folder counts too. A folder "lib" holding "x",
            // next to "lib.txt", gives "lib", "lib/x", "lib.txt".
            feedHeader(m_hasher, 'd', relative, 0);
            // Should the entry have become a link since fstatat, O_NOFOLLOW makes this fail
            // instead of leading out of the bundle.
            const int sub = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0)
                return "a folder cannot be opened: " + relative;
            auto why = walk(sub, relative + "/", depth + 1);
            ::close(sub);
            return why;
        }
        if (S_ISLNK(info.st_mode)) {
            std::string target(PATH_MAX, '\0');
            const ssize_t n = ::readlinkat(folder, name.c_str(), target.data(), target.size());
            if (n < 0)
                return "a link cannot be read: " + relative;
            // readlinkat adds no NUL and returns the length, so the buffer is cut to it; the
            // target's text is hashed, not the file it leads to.
            target.resize(static_cast<std::size_t>(n));
            feedHeader(m_hasher, 'l', relative, target.size());
            m_hasher.update(target);
            return std::nullopt;
        }
        if (!S_ISREG(info.st_mode)) {
            // A FIFO, socket or device is named, never opened.
            feedHeader(m_hasher, 'o', relative, 0);
            return std::nullopt;
        }
        if (relative == m_executableName) {
            // What runs is the copy, whatever the file holds by now.
            feedHeader(m_hasher, 'f', relative, m_executable.size());
            m_hasher.update(m_executable.sha256());
            // The copy counts towards the byte limit but is not held to it here; a total above the
            // limit leaves nothing for later files.
            m_bytes += m_executable.size();
            m_sawExecutable = true;
            return std::nullopt;
        }
        // Unsigned, so the subtraction is guarded: with a limit of 100 and 120 bytes counted, it
        // gives 0 rather than wrapping to a huge number.
        const std::uint64_t left = m_limits.maximumBytes > m_bytes ? m_limits.maximumBytes - m_bytes : 0;
        auto file = Files::openRegularFileAt(folder, name, {.maxBytes = left});
        if (!file) {
            if (file.error().error == Files::FileReadError::tooLarge)
                return tooLarge();
            return "a file cannot be read: " + relative + " (" + file.error().message() + ")";
        }
        // The length fed is the one read: the header goes in once the bytes are known.
        Crypto::Sha256 content;
        // The bound is passed again for the reading itself, since a file can grow after it was
        // opened.
        const auto read = file->readChunks(left, [&](std::string_view chunk) { content.update(chunk); });
        if (!read) {
            if (read.error().error == Files::FileReadError::tooLarge)
                return tooLarge();
            return "a file cannot be read: " + relative + " (" + read.error().message() + ")";
        }
        m_bytes += read.value();
        feedHeader(m_hasher, 'f', relative, read.value());
        m_hasher.update(Crypto::lowerHex(content.finish()));
        return std::nullopt;
    }

    std::string tooLarge() const
    {
        const std::uint64_t mebibyte = 1024 * 1024;
        const std::uint64_t limit = m_limits.maximumBytes;
        // A limit of 2097152 reads "2 MiB", one of 1000 reads "1000 bytes"; rounding to whole MiB
        // would misstate the second.
        return "its files hold more than " +
               (limit % mebibyte == 0 ? std::to_string(limit / mebibyte) + " MiB" : std::to_string(limit) + " bytes");
    }

public:
    bool sawExecutable() const { return m_sawExecutable; }

private:
    // A reference, so the copy has to outlive this object.
    const SealedExecutable& m_executable;
    std::string m_executableName;
    BundleDigestLimits m_limits;
    Crypto::Sha256 m_hasher;
    std::size_t m_entries = 0;
    std::uint64_t m_bytes = 0;
    bool m_sawExecutable = false;
};

} // namespace

std::variant<UnsandboxedStart, std::string> prepareUnsandboxedStart(const std::filesystem::path& bundle,
                                                                    const std::filesystem::path& executable,
                                                                    BundleDigestLimits limits)
{
    std::error_code ec;
    const auto root = std::filesystem::canonical(bundle, ec);
    if (ec)
        return "its bundle cannot be opened: " + ec.message();
    // Compares the paths as text, with only the bundle's links resolved. For a root of /opt/App,
    // /opt/App/bin/run gives "bin/run", while /opt/Other/run gives "../Other/run" and is refused.
    const auto relative = executable.lexically_relative(root);
    if (relative.empty() || relative.is_absolute() || *relative.begin() == "..")
        return std::string("the executable is not inside its bundle");
    // Copied before the walk, which feeds the copy's size and hash in place of the file's.
    auto sealed = SealedExecutable::copy(executable);
    if (auto* why = std::get_if<std::string>(&sealed))
        return *why;
    auto& copy = std::get<SealedExecutable>(sealed);
    const int folder = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return "its bundle cannot be opened: " + std::string(std::strerror(errno));
    BundleDigest digest(copy, relative.generic_string(), limits);
    auto why = digest.walk(folder, "", 0);
    ::close(folder);
    if (why)
        return "its bundle cannot be checked: " + *why;
    // The textual check above does not prove this: an executable that is a link, or lies under a
    // linked folder, is never met as a regular file by the walk.
    if (!digest.sawExecutable())
        return std::string("the executable is not inside its bundle");
    return UnsandboxedStart{std::move(copy), digest.finish()};
}

} // namespace Platform::Sandbox
