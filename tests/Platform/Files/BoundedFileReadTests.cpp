/*
 * Exercises the bounded reader on real files: which paths it opens, how it names a refusal, and
 * that its size limit holds at each stage. The fixture gives each test a directory of its own and
 * removes it afterwards. Some tests go through readRegularFile, which opens and reads in one call;
 * others open first and then call readAll or readChunks, so that the limit at opening and the
 * limit while reading are seen apart. The limit is inclusive, and what counts in the end is the
 * number of bytes read, not the size the file stated.
 */
#include "Platform/Files/BoundedFileRead.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace Platform::Files;

namespace {

class BoundedFileReadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and a random number keep test runs that share the temporary directory out
        // of each other's files.
        m_dir = fs::temp_directory_path() / ("bounded-read-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}()));
        fs::create_directories(m_dir);
    }
    void TearDown() override
    {
        std::error_code ec;
        // Gives back the rights that PathTable takes from this file. The error code keeps the call
        // from throwing in the tests that create no such file.
        fs::permissions(m_dir / "locked", fs::perms::owner_all, ec);
        fs::remove_all(m_dir);
    }

    // Creates or overwrites a file in the test's directory and returns its full path.
    std::string write(const std::string& name, const std::string& bytes)
    {
        const std::string path = (m_dir / name).string();
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the bytes are in the file before the path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    fs::path m_dir;
};

TEST_F(BoundedFileReadTest, PathTable)
{
    const std::string content = "twelve bytes";
    const std::string regular = write("regular", content);
    const std::string empty = write("empty", "");
    const std::string link = (m_dir / "link").string();
    fs::create_symlink(regular, link);
    const std::string deviceLink = (m_dir / "zero").string();
    // This device yields bytes without end, so the row expects it to be refused for its kind, not
    // for running past the limit.
    fs::create_symlink("/dev/zero", deviceLink);
    const std::string fifo = (m_dir / "fifo").string();
    // A plain blocking open of a FIFO for reading waits until a writer appears. None does here, so
    // such an open would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(m_dir / "folder");
    const std::string locked = write("locked", content);
    // Taken away only after the content is written; the check at the end of the test needs a file
    // that exists but may not be opened.
    fs::permissions(locked, fs::perms::none);

    struct Case {
        const char* name;
        std::string path;
        std::uint64_t limit;
        bool followLink;
        std::optional<FileReadError> error; // none: reads `content`
    };
    // The content is 12 bytes: a limit of 12 reads it and a limit of 11 gives tooLarge. A path
    // that goes on below a regular file counts as missing, like a name that does not exist.
    const Case cases[] = {
        {"a regular file", regular, 100, false, std::nullopt},
        {"exactly at the limit", regular, content.size(), false, std::nullopt},
        {"one byte over the limit", regular, content.size() - 1, false, FileReadError::tooLarge},
        {"a link at the end is refused", link, 100, false, FileReadError::link},
        {"a link is followed when asked", link, 100, true, std::nullopt},
        {"a link to a device", deviceLink, 100, true, FileReadError::notRegularFile},
        {"a folder", (m_dir / "folder").string(), 100, false, FileReadError::notRegularFile},
        {"a FIFO does not block", fifo, 100, false, FileReadError::notRegularFile},
        {"missing", (m_dir / "missing").string(), 100, false, FileReadError::missing},
        {"below a file", regular + "/below", 100, false, FileReadError::missing},
        // Opens, then the read itself fails: nothing is mapped at offset 0.
        {"a read error", "/proc/self/mem", 100, false, FileReadError::unreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = readRegularFile(c.path, c.limit, c.followLink);
        if (!c.error) {
            // An ASSERT ends the whole test, not just this row; the trace set above says which row
            // it was.
            ASSERT_TRUE(result) << result.error().message();
            EXPECT_EQ(result.value(), content);
            continue;
        }
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().error, *c.error) << result.error().message();
        EXPECT_FALSE(result.error().message().empty());
    }

    // Zero is a real limit, not a word for none: an empty file fits it and reads as an empty
    // string.
    const auto nothing = readRegularFile(empty, 0);
    ASSERT_TRUE(nothing);
    EXPECT_EQ(nothing.value(), "");

    // Permissions do not stop root.
    const auto refused = readRegularFile(locked, 100);
    if (::geteuid() != 0) {
        ASSERT_FALSE(refused);
        // The failure keeps the system's error number beside the kind, and its message is the
        // system's text for that number.
        EXPECT_EQ(refused.error(), (FileReadFailure{FileReadError::unreadable, EACCES}));
        EXPECT_EQ(refused.error().message(), "Permission denied");
    }
}

TEST_F(BoundedFileReadTest, ReadsFilesLongerThanTheirStatedSize)
{
    // /proc files say they are empty; the reader still reads them to their end.
    const auto status = readRegularFile("/proc/self/status", 1 << 20);
    ASSERT_TRUE(status) << status.error().message();
    EXPECT_NE(status.value().find("Name:"), std::string::npos);
    // And refuses them once past the limit, though fstat said 0.
    const auto capped = readRegularFile("/proc/self/status", 8);
    // The stated size of 0 is within 8, so this refusal can come only from counting the bytes as
    // they are read.
    ASSERT_FALSE(capped);
    EXPECT_EQ(capped.error().error, FileReadError::tooLarge);
}

TEST_F(BoundedFileReadTest, AFileThatGrewAfterOpeningIsRefused)
{
    const std::string path = write("growing", "short");
    // The 5 bytes of "short" fit the limit of 8, so opening succeeds.
    auto file = openRegularFile(path, {.maxBytes = 8});
    ASSERT_TRUE(file);
    EXPECT_EQ(file.value().size(), 5u);
    EXPECT_TRUE(S_ISREG(file.value().info().st_mode));
    // Adds 16 bytes behind the open file's back, 21 in all, while size() was taken from the 5 at
    // opening.
    std::ofstream(path, std::ios::binary | std::ios::app) << " and then longer";
    // The limit is given again for the read. Trusting the size from opening would return 5 bytes
    // of a longer file as if they were the whole.
    const auto bytes = file.value().readAll(8);
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().error, FileReadError::tooLarge);
}

TEST_F(BoundedFileReadTest, ChunksCoverTheWholeFileInOrder)
{
    std::string content;
    // The letters repeat every 26 bytes, which divides no power of two, so blocks of such a size
    // that were swapped or repeated would not match.
    for (int i = 0; i < 200000; ++i)
        content += char('a' + i % 26);
    const std::string path = write("large", content);
    auto file = openRegularFile(path);
    ASSERT_TRUE(file);
    std::string seen;
    // The view is copied into the string inside the callback, so nothing relies on the chunk's
    // memory after the callback returns.
    const auto total = file.value().readChunks(noSizeLimit, [&](std::string_view chunk) { seen.append(chunk); });
    ASSERT_TRUE(total);
    EXPECT_EQ(total.value(), content.size());
    EXPECT_EQ(seen, content);

    // Opened anew to start from the beginning, and without a limit, so the refusal below comes
    // from the 1000 given to readChunks.
    auto again = openRegularFile(path);
    ASSERT_TRUE(again);
    const auto capped = again.value().readChunks(1000, [](std::string_view) {});
    ASSERT_FALSE(capped);
    EXPECT_EQ(capped.error().error, FileReadError::tooLarge);
}

TEST_F(BoundedFileReadTest, OpeningRefusesAFileOverTheLimitBeforeReading)
{
    const std::string path = write("big", std::string(4096, 'x'));
    // One byte under the file's 4096. The refusal comes from opening itself, with no read asked
    // for; the last line shows that a limit equal to the size opens.
    const auto file = openRegularFile(path, {.maxBytes = 4095});
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().error, FileReadError::tooLarge);
    EXPECT_TRUE(openRegularFile(path, {.maxBytes = 4096}));
}

} // namespace
