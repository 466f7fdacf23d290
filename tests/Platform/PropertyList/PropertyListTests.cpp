/*
 * Checks that XML property lists are read into typed values and that bad input is refused with a
 * fitting error. Parser tests pass text straight to parse(), mostly wrapped in a full document by
 * plist(). File tests write to a fresh folder and go through readFile(), which must also cope with
 * paths that are no ordinary files. A refusal is judged by two things, a missing value and the
 * exact error, with the detail text printed if they differ.
 */
#include "Platform/PropertyList/PropertyList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace Platform;

namespace {

// Puts the body into a complete document, so that a failing case fails for its body and not for a
// missing header or root.
std::string plist(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

TEST(PropertyListTest, ReadsEveryKindOfValue)
{
    const auto result = PropertyList::parse(plist(R"(<dict>
  <key>CFBundleIdentifier</key><string>com.example.clock &amp; timer</string>
  <key>Count</key><integer>-42</integer>
  <key>Big</key><integer>9223372036854775807</integer>
  <key>Ratio</key><real>0.25</real>
  <key>HalvanaSupportsSettings</key><true/>
  <key>Off</key><false/>
  <key>When</key><date>2024-01-02T03:04:05Z</date>
  <key>Blob</key><data>
    AAEC
    /w==
  </data>
  <key>List</key><array><string>a</string><array/><dict/></array>
  <key>Empty</key><string/>
</dict>)"));
    // The lines below dereference the value, so the test has to stop here if there is none.
    ASSERT_TRUE(result.value) << result.detail;
    const PropertyListValue& root = *result.value;
    EXPECT_EQ(*root.find("CFBundleIdentifier")->string(), "com.example.clock & timer");
    EXPECT_EQ(*root.find("Count")->integer(), -42);
    // The largest signed 64-bit number must come through exactly, which a detour through a double
    // would not allow.
    EXPECT_EQ(*root.find("Big")->integer(), INT64_MAX);
    EXPECT_DOUBLE_EQ(*root.find("Ratio")->real(), 0.25);
    EXPECT_TRUE(*root.find("HalvanaSupportsSettings")->boolean());
    EXPECT_FALSE(*root.find("Off")->boolean());
    // Midnight of 2 January 2024 in UTC is 1704153600; 3 hours, 4 minutes and 5 seconds add 11045.
    EXPECT_EQ(std::get<PropertyListDate>(root.find("When")->value).secondsSince1970, 1704164645.0);
    // AAEC holds the bytes 0, 1, 2 and /w== holds 0xff. The line break and the indentation between
    // them must be skipped.
    EXPECT_EQ(std::get<PropertyListData>(root.find("Blob")->value), (PropertyListData{0, 1, 2, 0xff}));
    EXPECT_EQ(root.find("List")->array()->size(), 3u);
    EXPECT_EQ(*root.find("Empty")->string(), "");
    // An absent key gives a null pointer, so a caller has to check before using the result.
    EXPECT_EQ(root.find("Missing"), nullptr);
}

TEST(PropertyListTest, MalformedDocumentsTable)
{
    struct Case {
        const char* name;
        std::string text;
        PropertyListError error;
    };
    // 200 arrays, each closed again: the text is well formed, so depth is the one reason to refuse
    // it.
    std::string deep;
    for (int i = 0; i < 200; ++i)
        deep += "<array>";
    for (int i = 0; i < 200; ++i)
        deep += "</array>";
    // Most cases break one rule in an otherwise complete document. The integer past 64 bits is
    // 2^64 - 1: it would fit an unsigned number but not the signed one used here. The entity case
    // declares its own entities, which could grow a small text into a large one, and must fail
    // although its XML is well formed.
    const Case cases[] = {
        {"not XML", "hello", PropertyListError::malformed},
        {"empty", "", PropertyListError::malformed},
        {"binary", std::string("bplist00\xd1\x01\x02", 11), PropertyListError::binaryFormat},
        {"no plist root", "<dict/>", PropertyListError::malformed},
        {"two values", plist("<true/><false/>"), PropertyListError::malformed},
        {"no value", plist(""), PropertyListError::malformed},
        {"unclosed", "<plist><dict><key>a</key>", PropertyListError::malformed},
        {"key without value", plist("<dict><key>a</key></dict>"), PropertyListError::malformed},
        {"value without key", plist("<dict><string>a</string></dict>"), PropertyListError::malformed},
        {"text in a dict", plist("<dict>stray</dict>"), PropertyListError::malformed},
        {"element in a string", plist("<string>a<b/></string>"), PropertyListError::malformed},
        {"unknown element", plist("<set/>"), PropertyListError::malformed},
        {"text in true", plist("<true>no</true>"), PropertyListError::malformed},
        {"integer with letters", plist("<integer>12a</integer>"), PropertyListError::malformed},
        {"integer past 64 bits", plist("<integer>18446744073709551615</integer>"), PropertyListError::malformed},
        {"empty integer", plist("<integer></integer>"), PropertyListError::malformed},
        {"real with letters", plist("<real>1.5x</real>"), PropertyListError::malformed},
        {"date without zone", plist("<date>2024-01-02T03:04:05</date>"), PropertyListError::malformed},
        {"data outside Base64", plist("<data>AA*=</data>"), PropertyListError::malformed},
        {"unknown entity", plist("<string>&nope;</string>"), PropertyListError::malformed},
        {"entity declaration",
         "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
         "<plist><string>&b;</string></plist>",
         PropertyListError::malformed},
        {"deep nesting", plist(deep), PropertyListError::tooDeep},
        {"content after the plist", plist("<true/>") + "<plist><true/></plist>", PropertyListError::malformed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = PropertyList::parse(c.text);
        EXPECT_FALSE(result.value);
        EXPECT_EQ(result.error, c.error) << result.detail;
    }
}

TEST(PropertyListTest, ANestingJustInsideTheLimitReads)
{
    // Exactly maximumDepth arrays must still be read, so the limit itself is allowed. Together
    // with the 200 levels above this catches a limit that is too strict or not applied.
    std::string body;
    for (int i = 0; i < PropertyList::maximumDepth; ++i)
        body += "<array>";
    for (int i = 0; i < PropertyList::maximumDepth; ++i)
        body += "</array>";
    EXPECT_TRUE(PropertyList::parse(plist(body)).value);
}

class PropertyListFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An array and not a pointer to the literal, because mkdtemp writes the final name into
        // it.
        char pattern[] = "/tmp/plist-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string write(const std::string& name, const std::string& bytes)
    {
        const std::string path = (m_dir / name).string();
        // The stream is a temporary and closes at the end of the statement, so the bytes are in
        // the file before the path is returned. Binary mode keeps them unchanged.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    fs::path m_dir;
};

TEST_F(PropertyListFileTest, HostileFilesTable)
{
    // Opening a FIFO for reading normally waits for a writer. None comes here, so a plain open
    // would hang the test instead of failing it.
    const std::string fifo = (m_dir / "fifo.plist").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string zeroLink = (m_dir / "zero.plist").string();
    // Reading /dev/zero does not end, so a reader that followed this link and waited for the end
    // would not come back.
    fs::create_symlink("/dev/zero", zeroLink);
    // A good file behind a link: the link is refused, while the last check reads the same file by
    // its own path. The link is thus the cause and not the content.
    const std::string goodTarget = write("target.plist", plist("<true/>"));
    const std::string fileLink = (m_dir / "link.plist").string();
    fs::create_symlink(goodTarget, fileLink);
    // Valid XML, so its size alone must lead to the refusal.
    const std::string big = write("big.plist", plist("<string>" + std::string(2 * 1024 * 1024, 'x') + "</string>"));
    const std::string binary = write("binary.plist", std::string("bplist00\xd1\x01\x02\x51\x61", 13));
    fs::create_directory(m_dir / "folder.plist");

    struct Case {
        const char* name;
        std::string path;
        PropertyListError error;
    };
    // Links count as unreadable, like a missing file, while a FIFO and a folder are reported as
    // not regular. Callers can tell these apart by the error.
    const Case cases[] = {
        {"a FIFO does not block", fifo, PropertyListError::notRegularFile},
        {"a link to /dev/zero", zeroLink, PropertyListError::unreadable},
        {"a link at the end of the path", fileLink, PropertyListError::unreadable},
        {"2 MiB", big, PropertyListError::tooLarge},
        {"binary", binary, PropertyListError::binaryFormat},
        {"a folder", (m_dir / "folder.plist").string(), PropertyListError::notRegularFile},
        {"missing", (m_dir / "missing.plist").string(), PropertyListError::unreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = PropertyList::readFile(c.path);
        EXPECT_FALSE(result.value);
        EXPECT_EQ(result.error, c.error) << result.detail;
    }
    EXPECT_TRUE(PropertyList::readFile(goodTarget).value);
}

} // namespace
