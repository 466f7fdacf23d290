#include "Halvana_Tessaro/Extensions/TessaroExtensionRegistry.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

void bundle(const fs::path& folder, const std::string& identifier, const std::string& name)
{
    fs::create_directories(folder / "Contents");
    std::ofstream(folder / "Contents" / "Info.plist")
        << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>" << identifier
        << "</string><key>EXAppExtensionAttributes</key><dict><key>EXExtensionPointIdentifier</key><string>"
        << HalvanaExtensionPoint::identifier << "</string></dict><key>HalvanaExtensionDisplayName</key><string>" << name
        << "</string></dict></plist>";
}

TEST(TessaroExtensionRegistry, DeveloperBundlesAreApprovedOnFirstSightOthersWait)
{
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    const fs::path data = root / "data", developer = root / "dev";
    bundle(data / "Clock.appex", "com.example.clock", "Clock");
    bundle(developer / "Build" / "Timer.appex", "com.example.timer", "Timer");
    auto store = std::make_shared<TessaroExtensionApprovalStore>((root / "approvals.json").string());
    std::vector<std::string> lines;
    TessaroRegistryExtensionMonitor monitor(
        store, [&] { return std::vector<std::string>{data.string(), developer.string()}; },
        [&] { return std::vector<std::string>{developer.string()}; }, [&](const std::string& l) { lines.push_back(l); });

    auto state = monitor.state();
    ASSERT_TRUE(state);
    ASSERT_EQ(state->identities.size(), 1u);
    EXPECT_EQ(state->identities[0].bundleIdentifier, "com.example.timer");
    EXPECT_EQ(state->unapprovedCount, 1);
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_EQ(monitor.resolveMetadata(state->identities[0]).details.displayName, "Timer");

    // Approved in the browser; its registry line reads back through the parser.
    store->approve(*TessaroExtensionMetadataResolver::bundleCandidate((data / "Clock.appex").string()), 1700000000);
    state = monitor.state();
    ASSERT_EQ(state->identities.size(), 2u);
    EXPECT_EQ(state->unapprovedCount, 0);
    for (const auto& line : store->plugInKitLines()) {
        const auto entry = TessaroExtensionMetadataResolver::parsePlugInKitLine(line);
        ASSERT_TRUE(entry) << line;
        EXPECT_TRUE(fs::exists(entry->path));
    }
    EXPECT_EQ(lines.size(), 1u); // a developer bundle is approved once

    // An approved bundle that is gone is no identity; a corrupt store is no approvals.
    fs::remove_all(data / "Clock.appex");
    EXPECT_EQ(monitor.state()->identities.size(), 1u);
    std::ofstream(root / "approvals.json") << "{not json";
    EXPECT_TRUE(store->load().empty());
}

// What the monitor reports is what is on disk: a bundle whose approval the
// user withdrew is disabled, one never approved is unapproved.
TEST(TessaroExtensionRegistry, AWithdrawnBundleCountsAsDisabled)
{
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    const fs::path data = root / "data", developer = root / "dev";
    bundle(data / "Clock.appex", "com.example.clock", "Clock");
    bundle(developer / "Timer.appex", "com.example.timer", "Timer");
    auto store = std::make_shared<TessaroExtensionApprovalStore>((root / "approvals.json").string());
    TessaroRegistryExtensionMonitor monitor(
        store, [&] { return std::vector<std::string>{data.string(), developer.string()}; },
        [&] { return std::vector<std::string>{developer.string()}; }, [](const std::string&) {});
    auto state = monitor.state();
    EXPECT_EQ(state->identities.size(), 1u);
    EXPECT_EQ(state->unapprovedCount, 1);
    EXPECT_EQ(state->disabledCount, 0);
    ASSERT_TRUE(store->withdraw((developer / "Timer.appex").string()));
    state = monitor.state();
    EXPECT_TRUE(state->identities.empty());
    EXPECT_EQ(state->unapprovedCount, 1);
    EXPECT_EQ(state->disabledCount, 1);
}

// An approvals file that is not a regular file is never opened: a link to
// /dev/zero does not exhaust the memory, a FIFO does not hang, a link to a
// file of approvals is not followed; each reads as nothing approved.
TEST(TessaroExtensionRegistry, OnlyARegularApprovalsFileIsRead)
{
    const char* rows[] = {"a link to /dev/zero", "a FIFO", "a link to a file of approvals"};
    for (const char* row : rows) {
        QTemporaryDir dir;
        const fs::path root = dir.path().toStdString();
        const fs::path file = root / "approvals.json";
        if (row == rows[0]) {
            fs::create_symlink("/dev/zero", file);
        } else if (row == rows[1]) {
            ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        } else {
            std::ofstream(root / "elsewhere.json")
                << R"({"approved":[{"bundleIdentifier":"com.example.clock","path":"/x/Clock.appex","registrationIdentifier":"R1","approvedAt":1}],"withdrawn":["/x/T.appex"]})";
            fs::create_symlink(root / "elsewhere.json", file);
        }
        TessaroExtensionApprovalStore store(file.string());
        EXPECT_TRUE(store.load().empty()) << row;
        EXPECT_TRUE(store.withdrawnPaths().empty()) << row;
    }
}

TEST(TessaroExtensionRegistry, MetadataIsReadWithTheIdentitiesNotWhenAsked)
{
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    const fs::path developer = root / "dev";
    bundle(developer / "Timer.appex", "com.example.timer", "Timer");
    auto store = std::make_shared<TessaroExtensionApprovalStore>((root / "approvals.json").string());
    TessaroRegistryExtensionMonitor monitor(
        store, [&] { return std::vector<std::string>{developer.string()}; },
        [&] { return std::vector<std::string>{developer.string()}; }, [](const std::string&) {});

    const auto identity = monitor.state()->identities.at(0);
    // The asking thread reads no file: the bundle gone since the poll changes nothing yet.
    fs::rename(developer / "Timer.appex", root / "away.appex");
    EXPECT_EQ(monitor.resolveMetadata(identity).details.displayName, "Timer");
    fs::rename(root / "away.appex", developer / "Timer.appex");

    // An edited Info.plist is read again at the next poll.
    bundle(developer / "Timer.appex", "com.example.timer", "Egg Timer");
    const auto edited = monitor.state()->identities.at(0);
    EXPECT_EQ(edited.identifier, identity.identifier);
    EXPECT_EQ(monitor.resolveMetadata(edited).details.displayName, "Egg Timer");

    // An identity the monitor never reported has no metadata.
    TessaroExtensionIdentity stranger = identity;
    stranger.identifier = "another registration";
    EXPECT_EQ(monitor.resolveMetadata(stranger), TessaroExtensionResolvedMetadata{});
}

} // namespace

// Two bundles declaring one identifier, whatever its case: the one approved
// first, else the first found, is the extension; the other is never
// approved, reported or counted, and one line names both folders.
TEST(TessaroExtensionRegistry, OneIdentifierWhateverItsCaseIsOneBundle)
{
    struct Row {
        const char* name;
        std::vector<std::pair<std::string, std::string>> bundles; // folder below the root, identifier
        std::vector<std::string> approvedFirst;                   // approved in the browser beforehand, in order
        std::string kept;                                         // the folder that is the extension
        std::string refused;                                      // the folder refused
    };
    const std::vector<Row> table = {
        {"two developer bundles", {{"dev/A.appex", "com.example.weather"}, {"dev/B.appex", "com.example.weather"}}, {},
         "dev/A.appex", "dev/B.appex"},
        {"the same identifier in capitals", {{"dev/A.appex", "com.example.weather"}, {"dev/B.appex", "COM.EXAMPLE.WEATHER"}},
         {}, "dev/A.appex", "dev/B.appex"},
        {"an approved bundle against a newcomer found before it",
         {{"system/Z.appex", "com.example.weather"}, {"dev/A.appex", "Com.Example.Weather"}}, {"system/Z.appex"}, "system/Z.appex",
         "dev/A.appex"},
        {"two approvals: the earlier holds",
         {{"system/Y.appex", "com.example.weather"}, {"system/X.appex", "COM.example.weather"}}, {"system/Y.appex", "system/X.appex"},
         "system/Y.appex", "system/X.appex"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        // The developer folder sorts before the other: a scan finds its bundles first.
        const fs::path root = fs::canonical(dir.path().toStdString());
        const fs::path others = root / "system", developer = root / "dev";
        for (const auto& [folder, identifier] : row.bundles)
            bundle(root / folder, identifier, folder);
        auto store = std::make_shared<TessaroExtensionApprovalStore>((root / "approvals.json").string());
        for (const auto& folder : row.approvedFirst)
            ASSERT_TRUE(store->approve(*TessaroExtensionMetadataResolver::bundleCandidate((root / folder).string()), 1700000000));
        std::vector<std::string> lines;
        TessaroRegistryExtensionMonitor monitor(
            store, [&] { return std::vector<std::string>{developer.string(), others.string()}; },
            [&] { return std::vector<std::string>{developer.string()}; }, [&](const std::string& l) { lines.push_back(l); });
        for (int poll = 0; poll < 2; ++poll) {
            const auto state = monitor.state();
            ASSERT_TRUE(state);
            ASSERT_EQ(state->identities.size(), 1u);
            EXPECT_EQ(state->identities[0].path, (root / row.kept).string());
            EXPECT_EQ(state->unapprovedCount, 0);
        }
        std::vector<std::string> refusals;
        for (const auto& line : lines) {
            if (line.rfind("refused", 0) == 0)
                refusals.push_back(line);
        }
        ASSERT_EQ(refusals.size(), 1u); // once, however often it is looked at
        EXPECT_NE(refusals[0].find("\"" + (root / row.refused).string() + "\""), std::string::npos) << refusals[0];
        EXPECT_NE(refusals[0].find("\"" + (root / row.kept).string() + "\""), std::string::npos) << refusals[0];
        for (const auto& approval : store->load()) {
            if (std::find(row.approvedFirst.begin(), row.approvedFirst.end(),
                          fs::path(approval.path).lexically_relative(root).string()) == row.approvedFirst.end())
                EXPECT_EQ(approval.path, (root / row.kept).string()); // never approved on sight
        }
    }
}
