// The digest a consent to a start without the sandbox covers: every entry of
// the bundle counts, framed so that no two bundles feed the same bytes, and
// the executable counts as the sealed copy that runs.
#include "Platform/Sandbox/UnsandboxedStart.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cerrno>
#include <fstream>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Platform::Sandbox::prepareUnsandboxedStart;
using Platform::Sandbox::UnsandboxedStart;

namespace {

// A temporary directory that lives as long as the object. Each case makes its own, so a change to
// one bundle never reaches the next.
struct Folder {
    fs::path path;
    Folder()
    {
        char tmpl[] = "/tmp/halvana-bundle-digest-XXXXXX";
        path = fs::canonical(::mkdtemp(tmpl));
    }
    ~Folder()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// Creates or replaces a file and the folders above it. The stream is a temporary, so the bytes are
// flushed and the file is closed before chmod runs. The fixed mode makes bin/run executable
// whatever the umask.
void write(const fs::path& file, const std::string& bytes)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    ::chmod(file.c_str(), 0755);
}

// bin/run (the executable), bin/a, bin/b, lib/data.
fs::path makeBundle(const fs::path& root)
{
    write(root / "bin/run", "#!/bin/sh\nexec sh bin/a\n");
    // bin/a and the empty bin/b are neighbours so that a case can move the y across their border:
    // "xy" plus nothing becomes "x" plus "y", the same bytes in a row.
    write(root / "bin/a", "xy");
    write(root / "bin/b", "");
    write(root / "lib/data", "data");
    return root;
}

// Returns the hex digest, or an empty string after a recorded failure. ADD_FAILURE is used because
// the fatal ASSERT macros cannot stand in a function that returns a value.
std::string digest(const fs::path& bundle)
{
    auto start = prepareUnsandboxedStart(bundle, bundle / "bin/run");
    if (auto* why = std::get_if<std::string>(&start)) {
        ADD_FAILURE() << *why;
        return {};
    }
    return std::get<UnsandboxedStart>(start).consentSHA256;
}

} // namespace

TEST(UnsandboxedStartDigest, EveryEntryOfTheBundleCountsAndNothingElse)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> change;
        bool differs;
    };
    // Each row starts from a fresh bundle, and differs says whether its change must alter the
    // digest. The untouched bundle lies in another folder than the reference, so that row also
    // shows that the location does not count.
    const Case cases[] = {
        {"untouched", [](const fs::path&) {}, false},
        {"times and modes changed", [](const fs::path& b) {
             ::chmod((b / "lib/data").c_str(), 0600);
             fs::last_write_time(b / "bin/a", fs::file_time_type::clock::now() - std::chrono::hours(5));
         }, false},
        {"a payload byte changed", [](const fs::path& b) { write(b / "bin/a", "xz"); }, true},
        {"a byte moved into the next file", [](const fs::path& b) { write(b / "bin/a", "x"); write(b / "bin/b", "y"); }, true},
        {"a file renamed", [](const fs::path& b) { fs::rename(b / "lib/data", b / "lib/data2"); }, true},
        {"a file added", [](const fs::path& b) { write(b / "lib/more", ""); }, true},
        {"an empty folder added", [](const fs::path& b) { fs::create_directories(b / "empty"); }, true},
        {"a file removed", [](const fs::path& b) { fs::remove(b / "bin/b"); }, true},
        {"a file replaced by a link to the same bytes",
         [](const fs::path& b) {
             // The target lies beside the bundle, not in it, and holds the same four bytes as
             // lib/data. Reading through the link would give the old content, so the digest has to
             // tell a link from a file.
             write(b.parent_path() / "outside", "data");
             fs::remove(b / "lib/data");
             fs::create_symlink(b.parent_path() / "outside", b / "lib/data");
         },
         true},
        {"a FIFO added", [](const fs::path& b) { ::mkfifo((b / "lib/pipe").c_str(), 0600); }, true},
        {"the executable changed", [](const fs::path& b) { write(b / "bin/run", "#!/bin/sh\nexec sh bin/b\n"); }, true},
    };
    Folder reference;
    const std::string original = digest(makeBundle(reference.path / "Bundle"));
    // 64 hex digits are the 32 bytes of a SHA-256. The test stops here on an empty digest, which
    // would make the comparisons below meaningless.
    ASSERT_EQ(original.size(), 64u);
    for (const auto& c : cases) {
        Folder folder;
        const fs::path bundle = makeBundle(folder.path / "Bundle");
        c.change(bundle);
        EXPECT_EQ(digest(bundle) != original, c.differs) << c.name;
    }
}

// What runs is the copy: sealed, its bytes those that were hashed, whatever
// the file becomes afterwards.
TEST(UnsandboxedStartDigest, TheCopyIsSealedAndKeepsTheHashedBytes)
{
    Folder folder;
    const fs::path bundle = makeBundle(folder.path / "Bundle");
    auto prepared = prepareUnsandboxedStart(bundle, bundle / "bin/run");
    ASSERT_TRUE(std::holds_alternative<UnsandboxedStart>(prepared));
    const auto& copy = std::get<UnsandboxedStart>(prepared).executable;
    EXPECT_TRUE(copy.isScript());
    write(bundle / "bin/run", "changed");
    std::string bytes;
    ASSERT_TRUE(copy.read([&](std::string_view chunk) { bytes.append(chunk); }));
    EXPECT_EQ(bytes, "#!/bin/sh\nexec sh bin/a\n");
    EXPECT_EQ(::write(copy.descriptor(), "x", 1), -1);
    // Opening the /proc entry gives a new open file with its own access mode, so a refusal below
    // comes from the seal and not from how descriptor() was opened.
    const std::string self = "/proc/self/fd/" + std::to_string(copy.descriptor());
    // Sealed against every writer, also one that opens it again for writing.
    const int writable = ::open(self.c_str(), O_RDWR);
    ASSERT_GE(writable, 0);
    EXPECT_EQ(::pwrite(writable, "x", 1, 0), -1);
    EXPECT_EQ(errno, EPERM);
    EXPECT_EQ(::ftruncate(writable, 0), -1);
    ::close(writable);
}

TEST(UnsandboxedStartDigest, ABundleItCannotReadWholeIsNotStarted)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> prepare;
        Platform::Sandbox::BundleDigestLimits limits;
        std::string reason;
    };
    // The limits are bytes, entries and depth, and each limit row makes just one of them tight:
    // 4096 bytes against 4000, four files and their folders against 3, four nested folders against
    // 2. The last row keeps the defaults.
    const Case cases[] = {
        {"too many bytes", [](const fs::path& b) { write(b / "lib/big", std::string(4096, 'x')); }, {4000, 100, 8},
         "its bundle cannot be checked: its files hold more than 4000 bytes"},
        {"too many entries", [](const fs::path&) {}, {1 << 20, 3, 8}, "its bundle cannot be checked: it holds more than 3 entries"},
        {"too deep", [](const fs::path& b) { fs::create_directories(b / "1/2/3/4"); }, {1 << 20, 100, 2},
         "its bundle cannot be checked: its folders nest deeper than 2"},
        {"executable outside", [](const fs::path&) {}, {}, "the executable is not inside its bundle"},
    };
    for (const auto& c : cases) {
        Folder folder;
        const fs::path bundle = makeBundle(folder.path / "Bundle");
        c.prepare(bundle);
        write(folder.path / "elsewhere", "#!/bin/sh\n");
        // The row is picked by its name, so renaming it above means renaming it here. The file
        // elsewhere exists in every case, so the refusal is about its place and not about a
        // missing file.
        const fs::path executable = std::string(c.name) == "executable outside" ? folder.path / "elsewhere" : bundle / "bin/run";
        auto prepared = prepareUnsandboxedStart(bundle, executable, c.limits);
        ASSERT_TRUE(std::holds_alternative<std::string>(prepared)) << c.name;
        EXPECT_EQ(std::get<std::string>(prepared), c.reason) << c.name;
    }
}
