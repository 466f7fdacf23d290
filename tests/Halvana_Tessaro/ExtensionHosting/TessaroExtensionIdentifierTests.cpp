// Hostile bundle identifiers: an identifier names the extension's data
// folder, so one that is not reverse-DNS gets no approval, no listing, no
// folder, no mode change and no launch.
#include "Halvana_Tessaro/ExtensionHosting/TessaroExtensionSceneHost.h"
#include "Halvana_Tessaro/Extensions/TessaroExtensionRegistry.h"
#include "HalvanaKit/Core/HalvanaIdentifier.h"
#include "Platform/Defaults/DefaultsStore.h"
#include "Platform/Paths/Paths.h"
#include "tests/support/MainSchedulerStandIn.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// The identifier goes into the plist as it is, without XML escaping, so it must not hold
// characters such as < or &. A line break is fine and reaches the reader unchanged.
void bundle(const fs::path& folder, const std::string& identifier)
{
    fs::create_directories(folder / "Contents");
    std::ofstream(folder / "Contents" / "Info.plist")
        << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>" << identifier
        << "</string><key>CFBundleExecutable</key><string>run</string>"
           "<key>EXAppExtensionAttributes</key><dict><key>EXExtensionPointIdentifier</key><string>"
        << HalvanaExtensionPoint::identifier << "</string></dict></dict></plist>";
    // A program that exists and may be run leaves the identifier as the reason for a refused
    // launch, not a missing or locked executable.
    std::ofstream(folder / "Contents" / "run") << "#!/bin/sh\nexit 0\n";
    fs::permissions(folder / "Contents" / "run", fs::perms::owner_all);
}

// Every folder below `root` with its mode.
std::map<std::string, unsigned> folderModes(const fs::path& root)
{
    // Holds neither `root` itself nor plain files. The iterator does not descend into linked
    // folders, and it throws when `root` does not exist.
    std::map<std::string, unsigned> modes;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        struct stat info {};
        // lstat looks at a link itself, so a link to a folder is left out instead of showing its
        // target's mode. The mask 07777 drops the file type and keeps the permission, setuid,
        // setgid and sticky bits.
        if (::lstat(entry.path().c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            modes[entry.path().string()] = info.st_mode & 07777;
    }
    return modes;
}

struct Hostile {
    const char* name;
    std::string identifier;
};

// `home` becomes the absolute identifier, so the caller can pass a path that does not exist yet
// and check afterwards that nobody created it.
std::vector<Hostile> hostileIdentifiers(const fs::path& home)
{
    return {
        {"parent", ".."},
        {"parents", "../../.."},
        {"parents inside a name", "com.example/../../.."},
        {"absolute", home.string()},
        {"empty label", "com..example"},
        {"leading dot", ".com.example"},
        {"trailing dot", "com.example."},
        {"one label", "example"},
        {"spaces", "com.example evil"},
        {"300 characters", "com." + std::string(296, 'a')},
        {"line break", "com.example\nfake line"},
    };
}

// Runs both validators over one table, since the two rules differ: a name with an underscore, a
// single label or an empty label inside passes only as a plug-in identifier.
TEST(HalvanaIdentifier, BundleIdentifiersAreReverseDNSAndPluginIdentifiersKeepTheirRule)
{
    struct Row {
        std::string text;
        bool bundle;
        bool plugin;
    };
    // The long rows mark the length limit: 64 + 1 + 63 = 128 characters pass both rules, while 64
    // + 1 + 64 = 129 pass neither. At the short end "a.b" passes and "ab" does not.
    const std::vector<Row> rows = {
        {"com.example.clock", true, true},
        {"com.example-co.clock2", true, true},
        {"a.b", true, true},
        {"com.example_clock", false, true}, // underscores: plug-ins only
        {"clock", false, true},             // one label: plug-ins only
        {"a..b", false, true},
        {"com.example.", false, true},
        {"..", false, false},
        {".com.example", false, false},
        {"-com.example", false, false},
        {"com/example", false, false},
        {"/home/user", false, false},
        {"com.example clock", false, false},
        {"ab", false, false},
        {std::string(128, 'a'), false, true},
        {std::string(64, 'a') + "." + std::string(63, 'b'), true, true},
        {std::string(64, 'a') + "." + std::string(64, 'b'), false, false},
        {"com.ex\xc3\xa4mple", false, false},
        {"", false, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(HalvanaIdentifier::isValidBundleIdentifier(row.text), row.bundle) << row.text;
        EXPECT_EQ(HalvanaIdentifier::isValidPluginIdentifier(row.text), row.plugin) << row.text;
    }
    const fs::path parent = "/data/Extensions";
    EXPECT_EQ(HalvanaIdentifier::bundleFolder(parent, "com.example"), fs::path("/data/Extensions/com.example"));
    // A trailing slash on the parent must not change the result.
    EXPECT_EQ(HalvanaIdentifier::bundleFolder("/data/Extensions/", "com.example"), fs::path("/data/Extensions/com.example"));
    for (const char* bad : {"..", "/etc", "a/../..", ""})
        EXPECT_FALSE(HalvanaIdentifier::bundleFolder(parent, bad)) << bad;
    // The backslash is escaped as well as the line break and the quote, so an escape in the output
    // cannot be confused with the same characters in the input.
    EXPECT_EQ(HalvanaIdentifier::quoted("a\nb\"\\"), "\"a\\x0ab\\x22\\x5c\"");
    // Of 200 characters 160 are kept, and the dots stand after the closing quote, where they
    // cannot be taken for part of the identifier.
    EXPECT_EQ(HalvanaIdentifier::quoted(std::string(200, 'x')), "\"" + std::string(160, 'x') + "\"...");
}

// Gives each test its own application support folder inside a temporary directory, next to a
// separate folder for the bundles under test.
class HostileBundleIdentifiers : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::path(dir.path().toStdString());
        support = root / "support";
        developer = root / "dev";
        Platform::Paths::setApplicationSupportForTesting(support);
        // The folders a ".." would name, as the application left them.
        fs::create_directories(support / "Halvana Tessaro" / "Extensions");
        // The modes are set outright because create_directories depends on the umask. Starting
        // from 0755 makes a later change to 0700 visible.
        for (const fs::path& p : {support, support / "Halvana Tessaro", support / "Halvana Tessaro" / "Extensions"})
            fs::permissions(p, fs::perms(0755));
    }
    // The override is static and would outlive the fixture, so it is dropped here, before the
    // destructor of `dir` removes the folder it names.
    void TearDown() override { Platform::Paths::setApplicationSupportForTesting(std::nullopt); }

    QTemporaryDir dir;
    fs::path root, support, developer;
};

// Takes the same identifiers through discovery, the approval store, the extensions manager and the
// launcher in turn. Each layer is handed them directly, so none can rely on an earlier one having
// filtered them.
TEST_F(HostileBundleIdentifiers, NoneIsApprovedListedGivenAFolderAModeChangeOrALaunch)
{
    const auto hostile = hostileIdentifiers(root / "home");
    for (std::size_t i = 0; i < hostile.size(); ++i)
        bundle(developer / ("Hostile" + std::to_string(i) + ".appex"), hostile[i].identifier);
    // One valid bundle beside the others shows that discovery works; without it an empty list
    // would prove nothing.
    bundle(developer / "Clock.appex", "com.example.clock");
    // Taken before the monitor first reads, so the comparison at the end covers every layer.
    const auto modesBefore = folderModes(support);

    auto store = std::make_shared<TessaroExtensionApprovalStore>((root / "approvals.json").string());
    std::vector<std::string> lines;
    TessaroRegistryExtensionMonitor monitor(
        store, [&] { return std::vector<std::string>{developer.string()}; },
        [&] { return std::vector<std::string>{developer.string()}; }, [&](const std::string& l) { lines.push_back(l); });
    auto state = monitor.state();
    ASSERT_TRUE(state);
    ASSERT_EQ(state->identities.size(), 1u);
    EXPECT_EQ(state->identities[0].bundleIdentifier, "com.example.clock");
    ASSERT_EQ(store->load().size(), 1u);
    EXPECT_EQ(store->load()[0].bundleIdentifier, "com.example.clock");

    // One line per refused bundle, with its identifier escaped, and not again on the next read.
    monitor.state();
    // The count spans both reads, so a repeated line would make it 2. The quotes are part of the
    // search text, which keeps the entry for ".." from matching the line for "../../..".
    for (const auto& row : hostile) {
        const std::string quoted = HalvanaIdentifier::quoted(row.identifier);
        const auto count = std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find("refused extension bundle") == 0 && l.find(quoted) != std::string::npos;
        });
        EXPECT_EQ(count, 1) << row.name;
    }
    for (const auto& line : lines)
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;

    // A forged approval in the store is no identity either.
    {
        // Opening the stream replaces the approvals saved so far, and the inner block closes it so
        // that the text is on disk before load() reads it. Hostile1.appex really carries
        // "../../..", so the forged entry agrees with its bundle and only the identifier rule can
        // reject it.
        std::ofstream(root / "approvals.json")
            << R"({"approved":[{"bundleIdentifier":"../../..","path":")" << (developer / "Hostile1.appex").string()
            << R"(","registrationIdentifier":"X","approvedAt":1}]})";
    }
    EXPECT_TRUE(store->load().empty());
    const auto again = monitor.matchingIdentities();
    ASSERT_TRUE(again);
    for (const auto& identity : *again)
        EXPECT_EQ(identity.bundleIdentifier, "com.example.clock"); // approved again on sight

    // Past discovery (a strategy reporting them): the manager lists none of them.
    Platform::DefaultsStore defaults(QString::fromStdString((root / "defaults.conf").string()));
    TessaroExtensionsManager::Services services;
    services.log = [&](const std::string& l) { lines.push_back(l); };
    TessaroExtensionsManager manager(defaults, HalvanaTest::installedMainScheduler(), std::move(services));
    std::vector<TessaroExtensionIdentity> forged;
    // Each entry points at a bundle that exists, and the valid one comes last, so a refusal must
    // skip one entry and not end the whole snapshot.
    for (std::size_t i = 0; i < hostile.size(); ++i)
        forged.push_back({hostile[i].identifier, "Hostile", "R" + std::to_string(i),
                          (developer / ("Hostile" + std::to_string(i) + ".appex")).string()});
    forged.push_back({"com.example.clock", "Clock", "R", (developer / "Clock.appex").string()});
    manager.applyIdentitySnapshot(forged);
    ASSERT_EQ(manager.extensions().size(), 1u);
    EXPECT_EQ(manager.extensions()[0].bundleIdentifier, "com.example.clock");

    // And the launcher, handed one anyway, makes no folder and starts nothing.
    auto launch = TessaroExtensionSceneHost::processLauncher([](const std::string&) {});
    for (std::size_t i = 0; i < hostile.size(); ++i) {
        // Built by hand, as the manager would never list such an extension.
        TessaroInstalledExtension extension;
        extension.bundleIdentifier = hostile[i].identifier;
        extension.bundlePath = (developer / ("Hostile" + std::to_string(i) + ".appex")).string();
        auto launched = launch(extension);
        ASSERT_TRUE(std::holds_alternative<std::string>(launched)) << hostile[i].name;
        // The wording is checked because a launch can fail for other reasons, and those must not
        // count as the refusal meant here.
        EXPECT_NE(std::get<std::string>(launched).find("not a reverse-DNS name"), std::string::npos) << hostile[i].name;
        EXPECT_TRUE(std::holds_alternative<std::string>(TessaroExtensionSceneHost::dataFolder(hostile[i].identifier)))
            << hostile[i].name;
    }
    // Comparing whole maps catches a folder added, removed or given another mode anywhere below
    // the support folder.
    EXPECT_EQ(folderModes(support), modesBefore);
    // The absolute identifier named this path, which lies outside the support folder and so
    // outside the comparison above.
    EXPECT_FALSE(fs::exists(root / "home"));
}

// Covers the three things dataFolder can find at the path: nothing, a folder, or a link.
TEST_F(HostileBundleIdentifiers, ADataFolderIsMadePrivateButAnExistingOneKeepsItsMode)
{
    const fs::path extensions = support / "Halvana Tessaro" / "Extensions";
    auto made = TessaroExtensionSceneHost::dataFolder("com.example.clock");
    ASSERT_TRUE(std::holds_alternative<fs::path>(made)) << std::get<std::string>(made);
    // The returned path has its links resolved, so the expected one must be canonical too; the
    // temporary directory may itself be reached through a link.
    EXPECT_EQ(std::get<fs::path>(made), fs::canonical(extensions / "com.example.clock"));
    EXPECT_EQ(folderModes(extensions).at((extensions / "com.example.clock").string()), 0700u);

    fs::create_directories(extensions / "com.example.timer");
    // 0750 differs from the 0700 given to new folders and from the usual 0755, so any reset of the
    // mode would show.
    fs::permissions(extensions / "com.example.timer", fs::perms(0750));
    ASSERT_TRUE(std::holds_alternative<fs::path>(TessaroExtensionSceneHost::dataFolder("com.example.timer")));
    EXPECT_EQ(folderModes(extensions).at((extensions / "com.example.timer").string()), 0750u);

    // A link where the folder should be leads elsewhere: refused, its target untouched.
    fs::create_directories(root / "elsewhere");
    fs::permissions(root / "elsewhere", fs::perms(0755));
    fs::create_directory_symlink(root / "elsewhere", extensions / "com.example.link");
    EXPECT_TRUE(std::holds_alternative<std::string>(TessaroExtensionSceneHost::dataFolder("com.example.link")));
    // The modes are read from `root` because the link's target lies outside the extensions folder.
    // A chmod that followed the link would have left 0700 here.
    EXPECT_EQ(folderModes(root).at((root / "elsewhere").string()), 0755u);
}

} // namespace
