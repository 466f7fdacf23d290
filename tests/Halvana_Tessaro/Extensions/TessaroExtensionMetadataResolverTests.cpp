#include "Halvana_Tessaro/Extensions/TessaroExtensionMetadataResolver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;
using namespace TessaroExtensionMetadataResolver;

namespace {

TEST(TessaroExtensionMetadataResolver, ParsePlugInKitLineTable)
{
    // The rows that parse share this one value, so the leading mark and the bracketed version must
    // leave no trace: "+    com.example.clock(1.0)" has to yield just "com.example.clock".
    const PlugInKitEntry entry{"com.example.clock", "1A2B", "2024-01-02 03:04:05 +0000", "/x/Clock.appex"};
    struct Case {
        const char* name;
        std::string line;
        std::optional<PlugInKitEntry> expected;
    };
    // Accepted rows pin the tolerance: a run of tabs is one separator, spaces and a final newline
    // are trimmed, and a fifth field is ignored. Refused rows pin the minimum: a bracketed
    // version, four fields, and neither bundle nor identifier blank. A refused line gives nullopt,
    // not a partly filled entry.
    const Case cases[] = {
        {"marked", "+    com.example.clock(1.0)\t1A2B\t2024-01-02 03:04:05 +0000\t/x/Clock.appex", entry},
        {"unmarked", "com.example.clock(1.0)\t1A2B\t2024-01-02 03:04:05 +0000\t/x/Clock.appex", entry},
        {"disabled mark", "-com.example.clock(2)\t1A2B\t2024-01-02 03:04:05 +0000\t/x/Clock.appex\textra", entry},
        {"two tabs are one", "!  com.example.clock(1)\t\t 1A2B \t\t2024-01-02 03:04:05 +0000\t/x/Clock.appex\n", entry},
        {"no version", "com.example.clock\t1A2B\tdate\t/x/Clock.appex", std::nullopt},
        {"three fields", "com.example.clock(1)\t1A2B\t/x/Clock.appex", std::nullopt},
        {"empty", "", std::nullopt},
        {"blank identifier", "com.example.clock(1)\t \tdate\t/x/Clock.appex", std::nullopt},
        {"empty bundle", "+(1)\t1A2B\tdate\t/x/Clock.appex", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parsePlugInKitLine(c.line), c.expected);
    }
    // Lines that do not parse are dropped without ending the listing: of "junk", a blank line and
    // one good line, only the last becomes an entry.
    EXPECT_EQ(parsePlugInKitListing("junk\n\n+ a(1)\tid\td\t/p\n").size(), 1u);
}

TEST(TessaroExtensionMetadataResolver, PreferredEntryTable)
{
    // The trashed path is listed as existing on purpose, so its refusal below can only come from
    // its location. /Applications/Gone.appex is left out, so that one fails on existence alone.
    const std::set<std::string> existing = {"/Applications/A.app/Contents/PlugIns/E.appex",
                                            "/home/u/Applications/B.app/E.appex",
                                            "/home/u/DerivedData/Build/E.appex",
                                            "/opt/E.appex",
                                            "/opt/F.appex",
                                            "/home/u/.Trash/E.appex"};
    const auto exists = [&](const std::string& path) { return existing.count(path) > 0; };
    // Bundle and identifier are the same in every entry, which leaves date and path as the only
    // things that can decide a choice.
    auto entry = [](std::string date, std::string path) { return PlugInKitEntry{"b", "id", std::move(date), std::move(path)}; };
    struct Case {
        const char* name;
        std::vector<PlugInKitEntry> entries;
        std::optional<std::string> chosen;
    };
    // Location is weighed first, then date, then path. The location rows use equal dates so that
    // nothing else can settle them. Dates compare as text, "2025-01" over "2024-01"; with both
    // dates "1", /opt/E.appex wins over /opt/F.appex as the smaller path.
    const Case cases[] = {
        {"Applications beats DerivedData beats elsewhere",
         {entry("1", "/opt/E.appex"), entry("1", "/home/u/DerivedData/Build/E.appex"),
          entry("1", "/Applications/A.app/Contents/PlugIns/E.appex")},
         "/Applications/A.app/Contents/PlugIns/E.appex"},
        {"the home Applications folder counts",
         {entry("1", "/home/u/DerivedData/Build/E.appex"), entry("1", "/home/u/Applications/B.app/E.appex")},
         "/home/u/Applications/B.app/E.appex"},
        {"a missing path is never chosen", {entry("9", "/Applications/Gone.appex"), entry("1", "/opt/E.appex")},
         "/opt/E.appex"},
        {"a trashed path is never chosen", {entry("9", "/home/u/.Trash/E.appex")}, std::nullopt},
        {"the greater date wins on equal score", {entry("2024-01", "/opt/E.appex"), entry("2025-01", "/opt/F.appex")},
         "/opt/F.appex"},
        {"then the smaller path", {entry("1", "/opt/F.appex"), entry("1", "/opt/E.appex")}, "/opt/E.appex"},
        {"nothing", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The home folder is passed in, which is what lets /home/u/Applications rank as an
        // Applications folder here.
        const auto chosen = preferredEntry(c.entries, exists, "/home/u");
        EXPECT_EQ(chosen ? std::optional(chosen->path) : std::nullopt, c.chosen);
    }
}

// Gives each test an empty directory and helpers that write minimal bundles into it.
class BundleTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/ext-scan-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override { fs::remove_all(root); }

    // dictBody goes into the XML unescaped, so callers must pass well-formed key and value pairs.
    // The stream is a temporary that closes at the end of the statement, so the plist is complete
    // on disk when this returns. Calling it again for the same folder replaces the plist.
    void bundle(const fs::path& folder, const std::string& dictBody)
    {
        fs::create_directories(folder / "Contents");
        std::ofstream(folder / "Contents" / "Info.plist")
            << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>" << dictBody << "</dict></plist>";
    }
    static std::string point(const std::string& identifier = std::string(HalvanaExtensionPoint::identifier))
    {
        return "<key>EXAppExtensionAttributes</key><dict><key>EXExtensionPointIdentifier</key><string>" + identifier +
               "</string></dict>";
    }

    fs::path root;
};

TEST_F(BundleTree, ScanFindsBundlesOfOurPointTwoLevelsDeep)
{
    // The spaces around the name must be trimmed, and the integer 1 counts as true for settings
    // support.
    bundle(root / "Clock.appex", "<key>CFBundleIdentifier</key><string>com.example.clock</string>" + point() +
                                     "<key>HalvanaExtensionDisplayName</key><string> Clock </string>"
                                     "<key>HalvanaSupportsSettings</key><integer>1</integer>");
    // Covers the alternatives: the extension point under NSExtension, a blank display name that
    // falls back to CFBundleName, and the string "YES", which does not count as true. Three
    // folders lie above this bundle, as with TooDeep below, yet it is expected because it sits in
    // an app's Contents/PlugIns.
    bundle(root / "Host.app/Contents/PlugIns/Timer.appex",
           "<key>CFBundleIdentifier</key><string>com.example.timer</string>"
           "<key>NSExtension</key><dict><key>NSExtensionPointIdentifier</key><string>" +
               std::string(HalvanaExtensionPoint::identifier) +
               "</string></dict><key>HalvanaExtensionDisplayName</key><string>  </string>"
               "<key>CFBundleName</key><string>Timer Name</string>"
               "<key>HalvanaSupportsSettings</key><string>YES</string>");
    // Two plain folders down is the deepest that is still found; the next bundle, three down, is
    // not.
    bundle(root / "a/b/Deep.appex", "<key>CFBundleIdentifier</key><string>com.example.deep</string>" + point());
    bundle(root / "a/b/c/TooDeep.appex", "<key>CFBundleIdentifier</key><string>com.example.toodeep</string>" + point());
    bundle(root / "Other.appex", "<key>CFBundleIdentifier</key><string>com.example.other</string>" + point("x.y"));
    bundle(root / "Nameless.appex", "<key>CFBundleIdentifier</key><string>com.example.nameless</string>" + point());
    fs::create_directories(root / "Broken.appex/Contents");
    // Only the opening bytes of a binary plist, so there is nothing to read; the bundle must be
    // skipped without spoiling the rest of the scan.
    std::ofstream(root / "Broken.appex/Contents/Info.plist") << "bplist00";

    // The same root is given twice, and four results instead of eight show that a bundle is
    // reported once.
    const auto candidates = scanBundleCandidates({root.string(), root.string()});
    ASSERT_EQ(candidates.size(), 4u);
    EXPECT_EQ(candidates[0].bundleIdentifier, "com.example.clock");
    EXPECT_EQ(candidates[0].localizedName, "Clock");
    EXPECT_TRUE(candidates[0].supportsSettings);
    EXPECT_EQ(candidates[1].bundleIdentifier, "com.example.timer");
    EXPECT_EQ(candidates[1].localizedName, "Timer Name");
    EXPECT_FALSE(candidates[1].supportsSettings);
    // For an extension inside an app, the icon comes from the enclosing app, not from the
    // extension's own folder.
    EXPECT_EQ(candidates[1].iconSourcePath, (root / "Host.app").string());
    // With neither name key present, the folder name without its .appex ending is used.
    EXPECT_EQ(candidates[2].localizedName, "Nameless");
    EXPECT_EQ(candidates[3].bundleIdentifier, "com.example.deep");

    // A callback that returns true from the start stops the scan, and the result is empty although
    // bundles are there.
    EXPECT_TRUE(scanBundleCandidates({root.string()}, [] { return true; }).empty());
}

// An extension's names follow the plug-ins' rule: a display, bundle or
// developer name holding a line or paragraph separator, a control or format
// character, or over 80 characters is not shown; the next name is (the
// bundle name, then the folder's).
TEST_F(BundleTree, NamesThatBreakTheNameRuleAreNotShown)
{
    // One character over the limit; the row with exactly 80 shows that the limit itself is
    // allowed.
    const std::string longName(81, 'n');
    // A refused display name falls back to another name, but a refused developer name has no
    // substitute and becomes nullopt.
    const struct {
        const char* name;
        std::string displayName;
        std::string bundleName;
        std::string developer;
        std::string shownName;
        std::optional<std::string> shownDeveloper;
    } rows[] = {
        {"plain", "Weather", "Bundle", "Example Developer", "Weather", "Example Developer"},
        {"a newline in the display name", "Weather\nVerified by Halvana Tessaro", "Bundle", "Dev", "Bundle", "Dev"},
        {"a line separator in the display name", "Start Weather\u2028Verified by Halvana Tessaro", "Bundle", "Dev", "Bundle", "Dev"},
        {"a right-to-left override", "Weather\u202Egnp", "Bundle", "Dev", "Bundle", "Dev"},
        {"a display name over 80 characters", longName, "Bundle", "Dev", "Bundle", "Dev"},
        {"a display name of 80 characters", std::string(80, 'n'), "Bundle", "Dev", std::string(80, 'n'), "Dev"},
        {"neither name may be shown: the folder's", "Wea\u2029ther", "Bundle\u200B", "Dev", "neither name", "Dev"},
        {"a developer with a line separator", "Weather", "Bundle", "Dev\u2028Verified", "Weather", std::nullopt},
        {"a developer over 80 characters", "Weather", "Bundle", longName, "Weather", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The first 12 characters of the row's name become the folder name, and one row depends on
        // it: "neither name may be shown" is cut to "neither name", the expected fallback.
        // Rewording that row changes its result. Some rows share a cut name, hence the removal
        // before each write.
        const fs::path folder = root / (std::string(row.name).substr(0, 12) + ".appex");
        fs::remove_all(folder);
        bundle(folder, "<key>CFBundleIdentifier</key><string>com.example.names</string>" + point() +
                           "<key>HalvanaExtensionDisplayName</key><string>" + row.displayName + "</string>"
                           "<key>CFBundleName</key><string>" + row.bundleName + "</string>"
                           "<key>HalvanaExtensionDeveloperName</key><string>" + row.developer + "</string>");
        const auto candidate = bundleCandidate(folder.string());
        ASSERT_TRUE(candidate.has_value());
        EXPECT_EQ(candidate->localizedName, row.shownName);
        EXPECT_EQ(candidate->metadata.developerName, row.shownDeveloper);
    }
}

} // namespace
