// The extension parts of the settings: the rows built from the extensions
// manager (approved only, metadata, the trust seam and when its caches are
// cleared), locating a bundle, the icon lookup kept by file identity, and
// the browser's approvals.
#include "Halvana_Tessaro/Extensions/TessaroExtensionRegistry.h"
#include "tests/support/ScratchDefaults.h"
#include "Halvana_Tessaro/Extensions/TessaroExtensionsManager.h"
#include "Halvana_Tessaro/Settings/Window/TessaroExtensionBrowserModel.h"
#include "Halvana_Tessaro/Settings/Window/TessaroExtensionIconLookup.h"
#include "Halvana_Tessaro/Settings/Window/TessaroExtensionsSettingsViewModel.h"
#include "tests/Halvana_Tessaro/Settings/SettingsTestServices.h"
#include "tests/support/MainSchedulerStandIn.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using namespace SettingsTest;

namespace {

// Creates the missing parent folders first, since ofstream does not. The stream is a temporary, so
// the file is flushed and closed before the function returns, and an existing file is replaced.
void write(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Builds a minimal extension plist that uses the identifier as the name too. The extra text goes
// unescaped into the outer dict, so it must consist of complete key and value pairs in valid XML.
std::string infoPlist(const std::string& identifier, const std::string& extra = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleIdentifier</key><string>" + identifier + "</string>"
           "<key>CFBundleName</key><string>" + identifier + "</string>"
           "<key>EXAppExtensionAttributes</key><dict><key>EXExtensionPointIdentifier</key>"
           "<string>com.norvelle.HalvanaOne.HalvanaOne.extension</string></dict>" + extra + "</dict></plist>\n";
}

// Writes only Contents/Info.plist; a test that needs Resources creates it. The returned path is
// not canonical, which is why several expectations wrap it in fs::canonical: the temporary folder
// may lie behind a symbolic link.
fs::path makeBundle(const fs::path& root, const std::string& name, const std::string& identifier, const std::string& extra = {})
{
    const fs::path bundle = root / (name + ".appex");
    write(bundle / "Contents" / "Info.plist", infoPlist(identifier, extra));
    return bundle;
}

// Waits by processing Qt events, so results queued to this thread can arrive while it polls. It
// returns false after ms milliseconds, so callers wrap it in an assertion instead of hanging.
bool spinUntil(const std::function<bool()>& done, int ms = 5000)
{
    return QTest::qWaitFor(done, ms);
}

// Counts what the rows ask of the verifier and answers from a table.
struct RecordingTrust : TessaroExtensionTrustSource {
    // Keyed by bundle identifier. A bundle that is not listed yields nullopt, meaning nothing is
    // reported about it.
    std::map<std::string, TessaroExtensionTrustBadge> statuses;
    int clears = 0;
    // The answer that refreshTrustedRegistry hands to its callback. The callback runs before the
    // call returns, so a test sees the effect without waiting.
    bool registryChanges = false;
    std::optional<TessaroExtensionTrustBadge> trustStatus(const std::optional<std::string>&, const std::string& bundle) override
    {
        const auto it = statuses.find(bundle);
        return it == statuses.end() ? std::nullopt : std::optional(it->second);
    }
    void clearCaches() override { ++clears; }
    void refreshTrustedRegistry(std::function<void(bool)> done) override { done(registryChanges); }
};

// An extensions manager whose metadata and disk scan come from plain members that a test fills in
// before calling discover. The manager's callbacks capture this, so metadata and onDisk are
// declared before it and destroyed after it. hosting refers to the manager and to a file in dir,
// so it comes after both.
struct Fixture {
    std::map<std::string, TessaroExtensionResolvedMetadata> metadata;
    std::vector<TessaroExtensionBundleCandidate> onDisk;
    HalvanaTest::ScratchDefaults scratch;
    std::unique_ptr<TessaroExtensionsManager> manager;
    QTemporaryDir dir;
    RecordingDesktop desktop;
    TessaroNoExtensionTrust noTrust;
    std::unique_ptr<ExtensionHosting> hosting;

    Fixture()
    {
        TessaroExtensionsManager::Services services;
        // operator[] adds an empty entry for an unknown identifier, so an extension without
        // prepared metadata resolves to default values instead of failing.
        services.resolveMetadata = [this](const TessaroExtensionIdentity& identity) { return metadata[identity.bundleIdentifier]; };
        services.scanBundles = [this](const std::function<bool()>&) { return onDisk; };
        // Background work runs at once on the calling thread, so a scan needs no thread to wait
        // for. Its result still needs the event loop, which discover runs.
        services.background = [](std::function<void()> work) { work(); };
        services.log = [](const std::string&) {};
        manager = std::make_unique<TessaroExtensionsManager>(scratch.store, HalvanaTest::installedMainScheduler(), std::move(services));
        hosting = std::make_unique<ExtensionHosting>(*manager, fs::path(dir.path().toStdString()) / "approvals.json");
    }
    // The page over the manager, with `trust` (none: nothing reported).
    TessaroExtensionsSettingsViewModel::Services page(TessaroExtensionTrustSource* trust = nullptr)
    {
        // Tests keep reading counters and lists from trust and desktop after the page is built, so
        // these must be the very objects the page works with.
        return {*manager, trust ? *trust : noTrust, hosting->hosting, desktop, [] {}};
    }
    void discover(const std::vector<TessaroExtensionIdentity>& identities)
    {
        // The snapshot stands for what the system has registered, as opposed to onDisk. Identities
        // passed here count as approved.
        manager->applyIdentitySnapshot(identities);
        QCoreApplication::processEvents(); // the manual scan's result
    }
};

// The description is fixed so that tests can look for it in each row; an argument left empty stays
// unset in the metadata.
HalvanaExtensionMetadata details(std::optional<std::string> developer, std::optional<std::string> version,
                                 std::optional<std::string> support = std::nullopt)
{
    HalvanaExtensionMetadata m;
    m.developerName = std::move(developer);
    m.minimumHalvanaKitVersion = std::move(version);
    m.supportURL = std::move(support);
    m.description = "Shows the time.";
    return m;
}

// Each extension covers one subtitle case: developer and version, version only, and neither. A
// fourth exists only on disk and must not become a row.
TEST(ExtensionSettingsRows, OnlyApprovedExtensionsBecomeRowsWithTheirMetadataAndSubtitle)
{
    Fixture f;
    // The only entry with the leading flag set, which its row reports as supportsSettings. It also
    // has both a developer and a version, so its subtitle shows that the developer name wins.
    f.metadata["com.a.dev"] = {true, std::nullopt, details("Alpha Labs", "1.2")};
    f.metadata["com.b.version"] = {false, std::nullopt, details(std::nullopt, "1.0")};
    f.metadata["com.c.none"] = {false, std::nullopt, details(std::nullopt, std::nullopt)};
    f.onDisk = {{"/x/Disk.appex", "com.d.disk", "Disk only", "com.norvelle.HalvanaOne.HalvanaOne.extension"}};
    f.discover({{"com.a.dev", "A", "REG-A", "/x/A.appex"}, {"com.b.version", "B", "REG-B", "/x/B.appex"},
                {"com.c.none", "C", "REG-C", "/x/C.appex"}});
    ASSERT_EQ(f.manager->discoveredExtensions().size(), 4u) << "three approved and one found only on disk";

    TessaroExtensionsSettingsViewModel page(f.page());
    EXPECT_TRUE(page.hasDiscoveredExtensions());
    const auto items = page.items();
    ASSERT_EQ(items.size(), 3u);
    const std::pair<const char*, std::optional<std::string>> subtitles[] = {
        {"com.a.dev", "Alpha Labs"}, {"com.b.version", "Requires HalvanaKit 1.0"}, {"com.c.none", std::nullopt}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(items[i].id, subtitles[i].first);
        EXPECT_EQ(items[i].subtitle(), subtitles[i].second) << items[i].id;
        EXPECT_EQ(items[i].description, "Shows the time.");
        EXPECT_TRUE(items[i].isApproved);
        EXPECT_EQ(items[i].trustStatus, std::nullopt) << "no verifier: nothing reported";
    }
    // The row keeps the registration identifier apart from the bundle identifier used as its id.
    EXPECT_EQ(items[0].identityID, "REG-A");
    EXPECT_TRUE(items[0].supportsSettings);

    // The switch writes the manager's disabled set; the row follows.
    page.setExtensionEnabled("com.b.version", false);
    // The manager stores what is switched off, not what is on, so an extension that was never
    // touched counts as enabled.
    EXPECT_EQ(f.manager->disabledExtensionBundleIdentifiers(), std::set<std::string>{"com.b.version"});
    const auto rows = page.extensionRows();
    EXPECT_FALSE(rows.at(1).toMap().value("isEnabled").toBool());
    EXPECT_TRUE(rows.at(0).toMap().value("isEnabled").toBool());
    EXPECT_FALSE(rows.at(0).toMap().value("hasTrustStatus").toBool());
    EXPECT_TRUE(rows.at(2).toMap().value("isLast").toBool());
    EXPECT_FALSE(rows.at(1).toMap().value("isLast").toBool());
}

// Rows are rebuilt often, while verifying is costly to repeat, so the caches may be cleared only
// when the approved extensions or their metadata differ from the last evaluation. The clears
// counter follows this through an empty list, a first listing, an unchanged relisting and a
// changed field.
TEST(ExtensionSettingsRows, TheVerifierStartsAfreshOnlyWhenTheApprovedSetChanges)
{
    Fixture f;
    RecordingTrust trust;
    trust.statuses["com.a"] = {true, "Verified extension signed by Team ID ABCDE12345"};
    TessaroExtensionsSettingsViewModel page(f.page(&trust));

    EXPECT_TRUE(page.items().empty());
    EXPECT_EQ(trust.clears, 0) << "nothing approved: the caches are left alone";

    f.metadata["com.a"] = {false, std::nullopt, details("Dev", std::nullopt, "https://a.example/help")};
    // com.b gets no metadata and no entry in the trust table, so it shows that a row can exist
    // with no trust status beside a verified one.
    f.discover({{"com.a", "A", "REG-A", "/x/A.appex"}, {"com.b", "B", "REG-B", "/x/B.appex"}});
    auto items = page.items();
    // Going from no approved extensions to two counts as one change, not one per extension.
    EXPECT_EQ(trust.clears, 1);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].trustStatus, trust.statuses["com.a"]);
    EXPECT_EQ(items[1].trustStatus, std::nullopt);
    const auto row = page.extensionRows().at(0).toMap();
    EXPECT_TRUE(row.value("isVerified").toBool());
    EXPECT_EQ(row.value("trustDetail").toString(), "Verified extension signed by Team ID ABCDE12345");

    // Re-evaluated, and the same set listed again: no new verification.
    (void)page.items();
    // A full rescan that finds the same extensions must compare equal to the previous set.
    // Comparing by discovery run instead of by content would clear the caches here.
    f.manager->refreshDiscoveredExtensions();
    QCoreApplication::processEvents();
    (void)page.items();
    EXPECT_EQ(trust.clears, 1);

    // One metadata field changes: verified afresh once.
    f.metadata["com.a"].details.supportURL = "https://a.example/support";
    // The identities are the same as before; only the support address differs. So the comparison
    // has to cover metadata too, and the second items() call below must not clear again.
    f.discover({{"com.a", "A", "REG-A", "/x/A.appex"}, {"com.b", "B", "REG-B", "/x/B.appex"}});
    (void)page.items();
    (void)page.items();
    EXPECT_EQ(trust.clears, 2);

    // A registry refresh that reports a change raises the revision by one.
    QSignalSpy revisions(&page, &TessaroExtensionsSettingsViewModel::trustRegistryRevisionChanged);
    // The first appearance reports no change, so the revision stays 0. The spy was attached before
    // it, so a count of 1 at the end also shows that this appearance emitted nothing.
    page.pageDidAppear();
    EXPECT_EQ(page.trustRegistryRevision(), 0);
    trust.registryChanges = true;
    page.pageDidAppear();
    EXPECT_EQ(page.trustRegistryRevision(), 1);
    EXPECT_EQ(revisions.count(), 1);
}

TEST(ExtensionSettingsRows, LinksFallBackToEachOther)
{
    Fixture f;
    // Only the support address is set. The website action has nothing of its own to open and takes
    // that address, so it is opened twice, once per action.
    HalvanaExtensionMetadata supportOnly;
    supportOnly.supportURL = "mailto:help@a.example";
    f.metadata["com.a"] = {false, std::nullopt, supportOnly};
    f.discover({{"com.a", "A", "REG-A", "/x/A.appex"}});
    // A reference, not a copy, so it shows the addresses that are opened later.
    const std::vector<QUrl>& opened = f.desktop.opened;
    TessaroExtensionsSettingsViewModel page(f.page());
    page.openExtensionWebsite("com.a");
    page.openSupport("com.a");
    EXPECT_EQ(opened, (std::vector<QUrl>{QUrl("mailto:help@a.example"), QUrl("mailto:help@a.example")}));
}

// The search goes from the approval store to the folders on disk. A registration that is not known
// must not end it, since the bundle identifier can still match. When nothing matches, the page
// sounds the bell instead of copying.
TEST(ExtensionSettingsLocation, TheRegistryEntryElseTheDiskElseTheBell)
{
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    const fs::path approvedBundle = makeBundle(root / "user", "Approved", "com.approved");
    const fs::path diskBundle = makeBundle(root / "user", "Disk", "com.disk");
    TessaroExtensionApprovalStore store((root / "approvals.json").string());
    // Only this bundle is approved. com.disk lies in the same folder but not in the store, so
    // finding it proves that the folders are searched.
    ASSERT_TRUE(store.approve({approvedBundle.string(), "com.approved"}, 1000));
    const std::vector<std::string> roots{(root / "user").string()};

    EXPECT_EQ(tessaroLocateExtensionBundle(store, roots, "com.approved", std::nullopt), fs::canonical(approvedBundle));
    EXPECT_EQ(tessaroLocateExtensionBundle(store, roots, "com.approved", "NO-SUCH-REGISTRATION"), fs::canonical(approvedBundle));
    EXPECT_EQ(tessaroLocateExtensionBundle(store, roots, "com.disk", std::nullopt), diskBundle);
    EXPECT_EQ(tessaroLocateExtensionBundle(store, roots, "com.missing", std::nullopt), std::nullopt);

    // Through the page: found → copied; missing → the bell, nothing copied.
    Fixture f;
    // /gone is neither in the approval store nor under the roots, so com.missing is listed on the
    // page yet cannot be located.
    f.discover({{"com.approved", "Approved", "REG", approvedBundle.string()}, {"com.missing", "Missing", "REG-M", "/gone"}});
    const std::vector<QString>& copied = f.desktop.copied;
    const int& beeps = f.desktop.beeps;
    // The hosting over the same store and folders.
    TessaroBundleExtensionHosting hosting(*f.manager, std::make_shared<TessaroExtensionApprovalStore>((root / "approvals.json").string()),
                                          roots, [] {});
    // Uses the local hosting instead of the fixture's own, which reads a different approvals file
    // and would not know com.approved.
    TessaroExtensionsSettingsViewModel page({*f.manager, f.noTrust, hosting, f.desktop, [] {}});
    page.copyLocation("com.approved");
    // The lookup finishes after copyLocation returns, so the test waits for its effect.
    ASSERT_TRUE(spinUntil([&] { return copied.size() == 1; }));
    EXPECT_EQ(copied, std::vector<QString>{QString::fromStdString(fs::canonical(approvedBundle).string())});
    page.copyLocation("com.missing");
    // Waiting for the bell first shows that the second lookup is over. Without that, the clipboard
    // check below could pass merely because nothing had happened yet.
    ASSERT_TRUE(spinUntil([&] { return beeps == 1; }));
    EXPECT_EQ(copied.size(), 1u) << "the clipboard keeps what it holds";
}

// Asking for an icon does not block: the first call returns nullopt and starts a read,
// iconsChanged announces the result, and later calls answer from memory until the bundle's files
// change. The injected reader counts the real reads.
TEST(ExtensionIconLookup, ReadsOncePerFileIdentity)
{
    QTemporaryDir dir;
    // The plist names the icon without an extension; the lookup still has to find icon.png.
    const fs::path bundle = makeBundle(dir.path().toStdString(), "Icon", "com.icon", "<key>CFBundleIconFile</key><string>icon</string>");
    write(bundle / "Contents" / "Resources" / "icon.png", "png");
    int reads = 0;
    TessaroExtensionIconLookup lookup([&](const std::string& path) {
        ++reads;
        return TessaroExtensionIconLookup::readIconFile(path);
    });
    QSignalSpy changed(&lookup, &TessaroExtensionIconLookup::iconsChanged);
    EXPECT_EQ(lookup.iconFile(bundle.string()), std::nullopt) << "the first ask starts the read";
    // Asking again before the signal could still give nullopt, so the test waits for it here.
    ASSERT_TRUE(spinUntil([&] { return changed.count() == 1; }));
    const auto icon = fs::canonical(bundle / "Contents" / "Resources" / "icon.png").string();
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(lookup.iconFile(bundle.string()), icon);
    EXPECT_EQ(reads, 1) << "redraws read nothing";

    // The bundle changes: read again.
    write(bundle / "Contents" / "Info.plist", infoPlist("com.icon", "<key>CFBundleIconFile</key><string>other.png</string>"));
    // Both files are in place before the next ask. If the plist were read while other.png was
    // missing, the read would find no icon. The bundle path is unchanged, so a cache keyed by path
    // alone would keep returning the old one.
    write(bundle / "Contents" / "Resources" / "other.png", "png");
    (void)lookup.iconFile(bundle.string());
    ASSERT_TRUE(spinUntil([&] { return changed.count() == 2; }));
    // One read for each state of the bundle, although the icon was asked for more than a hundred
    // times.
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(lookup.iconFile(bundle.string()), fs::canonical(bundle / "Contents" / "Resources" / "other.png").string());
    EXPECT_EQ(lookup.iconFile((dir.path() + "/Missing.appex").toStdString()), std::nullopt);
}

TEST(ExtensionIconLookup, TheIconStaysInsideTheBundleAndSmall)
{
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    write(root / "outside.png", "png");
    // name is both the plist's icon value and the label of a failure. prepare receives the
    // Resources path before that folder exists: write creates it on its own, but the symbolic link
    // case has to do so first.
    const struct {
        const char* name;
        std::function<void(const fs::path& resources)> prepare;
        bool found;
    } cases[] = {
        {"icon.png", [](const fs::path& r) { write(r / "icon.png", "png"); }, true},
        {"icon", [](const fs::path& r) { write(r / "icon.svg", "<svg/>"); }, true},
        {"../../../outside.png", [](const fs::path&) {}, false},
        {"link.png", [&](const fs::path& r) { fs::create_directories(r); fs::create_symlink(root / "outside.png", r / "link.png"); }, false},
        {"big.png", [](const fs::path& r) { write(r / "big.png", std::string(2 * 1024 * 1024, 'x')); }, false},
        {"folder.png", [](const fs::path& r) { fs::create_directories(r / "folder.png"); }, false},
        {"", [](const fs::path&) {}, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case gets its own numbered folder, so a file prepared for one case cannot satisfy
        // another.
        const fs::path bundle = makeBundle(root / std::to_string(n++), "B", "com.b",
                                           std::string("<key>CFBundleIconFile</key><string>") + c.name + "</string>");
        c.prepare(bundle / "Contents" / "Resources");
        EXPECT_EQ(TessaroExtensionIconLookup::readIconFile(bundle.string()).has_value(), c.found) << c.name;
    }
}

// Follows one bundle from discovery through approval to withdrawal, checking the store after each
// step because the store, not the browser's list, is what lasts.
TEST(ExtensionBrowser, ApprovesABundleFoundOnlyOnDiskAndWithdrawsIt)
{
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    const fs::path bundle = makeBundle(root / "user", "Disk", "com.disk", "<key>HalvanaExtensionDeveloperName</key><string>Dev</string>");
    auto store = std::make_shared<TessaroExtensionApprovalStore>((root / "approvals.json").string());
    auto extensions = quietExtensionsManager();
    RecordingDesktop desktop;
    TessaroBundleExtensionHosting hosting(*extensions, store, {(root / "user").string()}, [] {});
    TessaroExtensionBrowserModel browser(hosting, desktop);
    QSignalSpy rows(&browser, &TessaroExtensionBrowserModel::rowsChanged);
    browser.refresh();
    // The scan runs asynchronously, so entries may be read only once isScanning has turned false.
    ASSERT_TRUE(spinUntil([&] { return !browser.isScanning(); }));
    ASSERT_EQ(browser.entries().size(), 1u);
    EXPECT_FALSE(browser.entries()[0].isApproved);
    EXPECT_EQ(browser.rows().at(0).toMap().value("developerName").toString(), "Dev");

    // Rows are addressed by index, and 0 is the single bundle found above.
    browser.setApproved(0, true);
    auto approvals = store->load();
    ASSERT_EQ(approvals.size(), 1u);
    EXPECT_EQ(approvals[0].bundleIdentifier, "com.disk");
    // The canonical path is stored, so the same bundle reached through a symbolic link is the same
    // entry.
    EXPECT_EQ(approvals[0].path, fs::canonical(bundle).string());
    // A new scan rebuilds the entries, so the flag checked next cannot be a leftover from
    // setApproved.
    browser.refresh();
    ASSERT_TRUE(spinUntil([&] { return !browser.isScanning(); }));
    EXPECT_TRUE(browser.entries().at(0).isApproved) << "read back from the store";

    browser.setApproved(0, false);
    EXPECT_TRUE(store->load().empty());
    // Withdrawing does more than delete the approval: the path is remembered, which keeps a
    // refusal distinct from a bundle nobody has decided on.
    EXPECT_EQ(store->withdrawnPaths(), std::set<std::string>{fs::canonical(bundle).string()});
    // Index 7 is past the only row, so the call must change nothing and must not read beyond the
    // list.
    browser.setApproved(7, true); // no such row
    EXPECT_TRUE(store->load().empty());
}

// Bundles in a developer folder are approved when first seen. The remembered withdrawal is what
// stops the next look from approving the same bundle again.
TEST(ExtensionBrowser, AWithdrawnDeveloperBundleIsNotApprovedAgainOnSight)
{
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    const fs::path bundle = makeBundle(root / "dev", "Dev", "com.dev");
    auto store = std::make_shared<TessaroExtensionApprovalStore>((root / "approvals.json").string());
    const std::vector<std::string> folders{(root / "dev").string()};
    TessaroRegistryExtensionMonitor monitor(store, [&] { return folders; }, [&] { return folders; }, [](const std::string&) {});
    // This call is what approves the bundle: nothing was put in the store beforehand. Each later
    // call evaluates the store anew, so the changes below show at once.
    ASSERT_EQ(monitor.matchingIdentities()->size(), 1u) << "approved on first sight";
    ASSERT_TRUE(store->withdraw(bundle.string()));
    EXPECT_TRUE(monitor.matchingIdentities()->empty());
    EXPECT_EQ(monitor.state()->disabledCount, 1); // withdrawn: switched off, not unapproved
    EXPECT_EQ(monitor.state()->unapprovedCount, 0);
    // An explicit approval overrides the withdrawal and must also erase it; otherwise the path
    // would be both approved and withdrawn.
    ASSERT_TRUE(store->approve({bundle.string(), "com.dev"}, 5));
    EXPECT_EQ(monitor.matchingIdentities()->size(), 1u);
    EXPECT_TRUE(store->withdrawnPaths().empty());
}

// Approving adds to a list kept in one file. If both stores read the old list and then wrote their
// own version, the later write would drop the other's entry.
TEST(ExtensionBrowser, TwoStoresOfOneFileLoseNoApproval)
{
    // Discovery's store and the browser's approve at the same time.
    QTemporaryDir dir;
    const std::string file = (dir.path() + QStringLiteral("/approvals.json")).toStdString();
    // Two separate objects on purpose: a lock held inside one store would not keep the other away
    // from the file.
    TessaroExtensionApprovalStore discovery(file), browser(file);
    // The prefix keeps paths and identifiers distinct across the threads, so no approval replaces
    // another and 20 + 20 must give 40.
    auto approveMany = [](TessaroExtensionApprovalStore& store, const std::string& prefix) {
        for (int i = 0; i < 20; ++i)
            store.approve({"/x/" + prefix + std::to_string(i) + ".appex", "com." + prefix + std::to_string(i)}, i);
    };
    std::thread a([&] { approveMany(discovery, "a"); });
    std::thread b([&] { approveMany(browser, "b"); });
    // Both threads must have finished before the count, or approvals still being written would be
    // missed.
    a.join();
    b.join();
    EXPECT_EQ(discovery.load().size(), 40u);
}

} // namespace
