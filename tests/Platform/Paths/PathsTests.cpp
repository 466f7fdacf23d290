/*
 * Checks where the program keeps its temporary and application data, and that the temporary folder
 * is private to the user. Each fixture test works in a fresh folder, points Paths there by an
 * override or by XDG_RUNTIME_DIR, and reads mode and owner back from the file system. Overrides
 * and environment belong to the whole process, so TearDown undoes both. The mapping of system
 * paths is tested apart, on plain strings.
 */
#include "Platform/Paths/Paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace Platform;

namespace {

// lstat describes a link itself and not its target. A path that cannot be read gives 0, which
// fails a comparison with 0700.
mode_t modeOf(const fs::path& p)
{
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

class PathsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so it needs a string it may change.
        std::string pattern = (fs::temp_directory_path() / "paths-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"))
            savedRuntime = runtime;
    }
    void TearDown() override
    {
        Paths::setUserTemporaryDirectoryForTesting(std::nullopt);
        Paths::setApplicationSupportForTesting(std::nullopt);
        if (savedRuntime)
            ::setenv("XDG_RUNTIME_DIR", savedRuntime->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        fs::remove_all(root);
    }
    fs::path root;
    // Empty means the variable was not set, so TearDown removes it instead of setting it to an
    // empty string.
    std::optional<std::string> savedRuntime;
};

TEST_F(PathsTest, PrivateTemporaryFolderIsCreatedWithMode0700)
{
    // The parent "a" does not exist either, so both levels have to be made.
    const fs::path dir = root / "a" / "private";
    Paths::setUserTemporaryDirectoryForTesting(dir);
    EXPECT_EQ(Paths::userTemporaryDirectory(), dir);
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_EQ(modeOf(dir), 0700u);
}

TEST_F(PathsTest, AWiderFolderOfTheUserIsNarrowedTo0700)
{
    const fs::path dir = root / "wide";
    fs::create_directory(dir);
    ::chmod(dir.c_str(), 0777);
    Paths::setUserTemporaryDirectoryForTesting(dir);
    EXPECT_EQ(Paths::userTemporaryDirectory(), dir);
    EXPECT_EQ(modeOf(dir), 0700u);
}

TEST_F(PathsTest, RefusesALinkAFileOrAFolderOfAnotherUser)
{
    // The target would pass by itself, being the user's own with mode 0700, so a refusal can only
    // be due to the link.
    const fs::path target = root / "target";
    fs::create_directory(target);
    ::chmod(target.c_str(), 0700);
    fs::create_directory_symlink(target, root / "link");
    std::ofstream(root / "file") << "x";

    for (const char* name : {"link", "file"}) {
        SCOPED_TRACE(name);
        Paths::setUserTemporaryDirectoryForTesting(root / name);
        EXPECT_FALSE(Paths::userTemporaryDirectory());
    }
    EXPECT_FALSE(Paths::ensurePrivateDirectory(root / "link"));

    // Giving a folder to another user takes root's rights, so this part runs for root alone. The
    // mode is 0700 again, which leaves the owner as the reason to refuse.
    if (::getuid() == 0) {
        const fs::path foreign = root / "foreign";
        fs::create_directory(foreign);
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
        ::chmod(foreign.c_str(), 0700);
        Paths::setUserTemporaryDirectoryForTesting(foreign);
        EXPECT_FALSE(Paths::userTemporaryDirectory()) << "owned by nobody";
    }
}

TEST_F(PathsTest, TheRealTemporaryFolderIsPrivateAndNeverTheSharedTmp)
{
    const fs::path runtime = root / "runtime";
    fs::create_directory(runtime);
    ::chmod(runtime.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    auto dir = Paths::userTemporaryDirectory();
    ASSERT_TRUE(dir);
    EXPECT_EQ(dir->parent_path(), runtime);
    EXPECT_EQ(modeOf(*dir), 0700u);

    // A runtime folder that others may enter is passed over.
    ::chmod(runtime.c_str(), 0755);
    // Asked again in the same process: the answer must follow the folder's present mode and not an
    // earlier result.
    dir = Paths::userTemporaryDirectory();
    ASSERT_TRUE(dir);
    EXPECT_NE(dir->parent_path(), runtime);
    EXPECT_NE(*dir, fs::path("/tmp"));
    EXPECT_EQ(modeOf(*dir), 0700u);
    struct stat st {};
    ASSERT_EQ(::lstat(dir->c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, ::getuid());
}

TEST_F(PathsTest, ApplicationSupportIsTheUsersDataFolderUnlessOverridden)
{
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // The XDG rules treat an empty variable like an unset one; the default folder then ends in
    // "share".
    if (dataHome && *dataHome)
        EXPECT_EQ(Paths::applicationSupportDirectory(), fs::path(dataHome));
    else
        EXPECT_EQ(Paths::applicationSupportDirectory().filename(), "share");
    Paths::setApplicationSupportForTesting(root);
    EXPECT_EQ(Paths::applicationSupportDirectory(), root);
}

TEST(MapSystemPath, PrivateTmpNamesTmp)
{
    // The prefix is replaced at the start of an absolute path and where a path component ends:
    // "/private/tmp/a/b" becomes "/tmp/a/b", while "/private/tmpfoo" stays as it is.
    const std::pair<std::string, std::string> cases[] = {
        {"/private/tmp", "/tmp"},
        {"/private/tmp/", "/tmp/"},
        {"/private/tmp/hvts-json-501.sock", "/tmp/hvts-json-501.sock"},
        {"/private/tmp/a/b", "/tmp/a/b"},
        {"/private/tmpfoo", "/private/tmpfoo"},
        {"/private/var/tmp", "/private/var/tmp"},
        {"private/tmp/x", "private/tmp/x"},
        {"/x/private/tmp", "/x/private/tmp"},
        {"/tmp/x", "/tmp/x"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Paths::mapSystemPath(in), out) << in;
}

} // namespace
