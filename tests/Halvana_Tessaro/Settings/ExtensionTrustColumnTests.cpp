// The extension rows' trust column over the real verifier: each status as
// its badge and text, nothing while a status is being worked out, and the
// rows told to rebuild when statuses arrive, change on disk or are
// forgotten after a registry change.
#include "Halvana_Tessaro/Extensions/ExtensionTrustVerifier.h"
#include "Halvana_Tessaro/Extensions/TessaroExtensionsManager.h"
#include "Halvana_Tessaro/Settings/Window/TessaroExtensionsSettingsViewModel.h"
#include "Halvana_Tessaro/Settings/Window/TessaroVerifierExtensionTrust.h"
#include "HalvanaKit/ExtensionSeal/HalvanaExtensionSeal.h"
#include "tests/Halvana_Tessaro/Settings/SettingsTestServices.h"
#include "Platform/Defaults/DefaultsStore.h"
#include "Platform/Crypto/Crypto.h"
#include "Platform/Dispatch/ManualScheduler.h"
#include "tests/support/MainSchedulerStandIn.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>

namespace fs = std::filesystem;
using Reason = ExtensionTrustReason;

namespace {

// Writes only an Info.plist, with no executable and no seal. The folder name and the identifier
// are independent, and any verdict on the signature has to come from TableReader.
void bundle(const fs::path& folder, const std::string& identifier)
{
    // An ofstream does not create missing directories, so without this step the plist would
    // silently not be written.
    fs::create_directories(folder / "Contents");
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // plist is complete when bundle() returns.
    std::ofstream(folder / "Contents/Info.plist")
        << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>" << identifier
        << "</string></dict></plist>";
}

// Answers for each bundle folder what the test says.
class TableReader final : public ExtensionSignatureReader {
public:
    // Looks up only the last path component, such as "good.appex", so the key given to set() must
    // include the extension. A folder with no entry reads as an invalid signature, not as a
    // missing bundle.
    ExtensionSigningResult signingDetails(const std::string& path) override
    {
        std::lock_guard lock(mutex);
        ++checks;
        const auto it = results.find(fs::path(path).filename().string());
        return it != results.end() ? it->second : ExtensionSigningResult{Reason::invalidSignature(path, "none")};
    }
    // The identity comes from the real path on disk while the signing result is canned. A test
    // that alters a bundle therefore has to do both: change its files and set() a new result.
    std::string fileIdentity(const std::string& path) override { return HalvanaExtensionSeal::fileIdentity(path); }
    void set(const std::string& folder, ExtensionSigningResult result)
    {
        std::lock_guard lock(mutex);
        // Replaces an earlier answer for the same folder. A plain insert would keep the old one,
        // and the altered bundle would still read as signed.
        results.insert_or_assign(folder, std::move(result));
    }
    std::mutex mutex;
    std::map<std::string, ExtensionSigningResult> results;
    int checks = 0;
};

// The seed is fixed and has the 32 bytes Ed25519 needs, so each call yields the same pair. That is
// why the signature made in ManifestFetcher matches the public key Fixture configures.
Platform::Crypto::Ed25519KeyPair registryKey() { return *Platform::Crypto::ed25519KeyPairFromSeed(std::string(32, 'r')); }

// A registry that lists (com.example.later, LATERTEAM0) once asked.
class ManifestFetcher final : public TrustedExtensionRegistryFetcher {
public:
    // Calls done before returning, so no network or thread is involved.
    void get(const std::string& url, std::size_t, double, std::function<void(Result)> done) override
    {
        // The text is rebuilt identically for both URLs, so the signature served for the ".sig"
        // one covers exactly the bytes served for the other.
        const std::string text = R"({"version": 1, "extensions": [{"name": "L", "bundleIdentifier": "com.example.later", )"
                                 R"("teamIdentifier": "LATERTEAM0", "status": "verified"}]})";
        done({url.ends_with(".sig") ? Platform::Crypto::signEd25519(text, registryKey().secretKey) : text, std::nullopt});
    }
};

// Wires a real registry, verifier and column source to a canned reader, a canned fetcher and a
// clock moved by hand. Services hold lambdas that capture this, so a Fixture has to stay where it
// was built.
struct Fixture {
    Fixture()
    {
        TrustedExtensionRegistry::Services r;
        // The one pair trusted from the start. LATERTEAM0 stays untrusted until the manifest has
        // been fetched.
        r.builtIn = {{"com.example.good", "GOODTEAM00"}};
        r.configuration.manifestURL = "https://registry.test/trusted-extensions.json";
        r.configuration.signatureURL = "https://registry.test/trusted-extensions.json.sig";
        r.configuration.signingPublicKeyBase64 = Platform::Crypto::encodeBase64(registryKey().publicKey);
        r.fetcher = std::make_shared<ManifestFetcher>();
        r.log = [](const std::string&) {};
        // Kept inside the fixture's own temporary folder, so a manifest cached by one test cannot
        // reach another.
        r.cacheDirectory = [this] { return root / "cache"; };
        registry = std::make_unique<TrustedExtensionRegistry>(std::move(r), defaults, clock);
        ExtensionTrustVerifier::Services s;
        s.roots = [this] { return std::vector<std::string>{(root / "extensions").string()}; };
        s.reader = reader;
        // Runs the check at once on the calling thread. Results still show only after
        // clock.runReady(), which lets the tests observe the time in between.
        s.background = [](std::function<void()> work) { work(); };
        verifier = std::make_unique<ExtensionTrustVerifier>(*registry, clock, std::move(s));
        source = std::make_unique<TessaroVerifierExtensionTrust>(*verifier);
    }
    fs::path folder(const std::string& name) const { return root / "extensions" / (name + ".appex"); }
    ExtensionSigningDetails signedBy(const std::string& name, std::optional<std::string> identifier, std::string team) const
    {
        return {folder(name).string(), std::move(identifier), std::move(team)};
    }

    // Declaration order matters from here on: root and defaults take their paths from dir, the
    // registry uses defaults and clock, the verifier refers to the registry and source to the
    // verifier. Destruction runs in reverse, so each goes before what it refers to.
    QTemporaryDir dir;
    fs::path root = dir.path().toStdString();
    Platform::DefaultsStore defaults{dir.filePath(QStringLiteral("defaults.conf"))};
    Platform::ManualScheduler clock;
    // Shared with the verifier, so a test can change the answers after construction.
    std::shared_ptr<TableReader> reader = std::make_shared<TableReader>();
    std::unique_ptr<TrustedExtensionRegistry> registry;
    std::unique_ptr<ExtensionTrustVerifier> verifier;
    std::unique_ptr<TessaroVerifierExtensionTrust> source;
};

TEST(ExtensionTrustColumn, EachStatusShowsAsItsBadgeAndText)
{
    Fixture f;
    struct Case {
        const char* bundleIdentifier;
        std::optional<ExtensionSigningResult> seal; // none: no bundle on disk
        TessaroExtensionTrustBadge badge;
    };
    // The extensions folder itself, used as the path for the invalid seals. The expected texts
    // contain no path, so its exact value does not matter.
    const std::string at = f.folder("x").parent_path().string();
    // The "good" case must stay first, because the last check reads cases[0]. "other" carries the
    // trusted team with a foreign identifier, which shows that a trusted team alone is not enough.
    const Case cases[] = {
        {"com.example.good", f.signedBy("good", "com.example.good", "GOODTEAM00"),
         {true, "Verified extension signed by Team ID GOODTEAM00"}},
        {"com.example.stranger", f.signedBy("stranger", "com.example.stranger", "OTHERTEAM0"),
         {false, "Unverified extension: signed by untrusted Team ID OTHERTEAM0."}},
        {"com.example.altered", Reason::invalidSignature(at, "The bundle changed after it was sealed: Contents/bin/x was changed."),
         {false, "Unverified extension: invalid code signature. The bundle changed after it was sealed: Contents/bin/x was changed."}},
        {"com.example.unsealed", Reason::invalidSignature(at, "The bundle is not sealed."),
         {false, "Unverified extension: invalid code signature. The bundle is not sealed."}},
        {"com.example.other", f.signedBy("other", "com.example.else", "GOODTEAM00"),
         {false, "Unverified extension: signing identifier does not match the extension bundle identifier."}},
        {"com.example.anonymous", f.signedBy("anonymous", std::nullopt, "GOODTEAM00"),
         {false, "Unverified extension: the code signature does not include a signing identifier."}},
        {"com.example.gone", std::nullopt, {false, "Unverified extension: could not find the extension bundle on disk."}},
    };
    for (const auto& c : cases) {
        if (!c.seal)
            continue;
        // Drops the 12 characters of "com.example.", so "com.example.good" becomes "good" and its
        // folder "good.appex".
        const std::string name = std::string(c.bundleIdentifier).substr(std::string("com.example.").size());
        bundle(f.folder(name), c.bundleIdentifier);
        f.reader->set(name + ".appex", *c.seal);
    }
    // Every status is requested before the clock runs, so none can have arrived yet and each must
    // be empty.
    for (const auto& c : cases)
        EXPECT_EQ(f.source->trustStatus(std::nullopt, c.bundleIdentifier), std::nullopt)
            << c.bundleIdentifier << ": nothing while it is worked out";
    f.clock.runReady();
    for (const auto& c : cases) {
        EXPECT_EQ(f.source->trustStatus(std::nullopt, c.bundleIdentifier), c.badge) << c.bundleIdentifier;
        // This request also starts the check for the entry with an identity, which the next
        // runReady() delivers. It ends with the same badge as the entry without one.
        EXPECT_EQ(f.source->trustStatus(std::string("IDENTITY"), c.bundleIdentifier), std::nullopt)
            << c.bundleIdentifier << ": another identity is its own entry";
    }
    f.clock.runReady();
    EXPECT_EQ(f.source->trustStatus(std::string("IDENTITY"), "com.example.good"), cases[0].badge);
}

TEST(ExtensionTrustColumn, TheRowsRebuildWhenStatusesArriveChangeOnDiskOrAreForgotten)
{
    Fixture f;
    bundle(f.folder("good"), "com.example.good");
    bundle(f.folder("later"), "com.example.later");
    f.reader->set("good.appex", f.signedBy("good", "com.example.good", "GOODTEAM00"));
    f.reader->set("later.appex", f.signedBy("later", "com.example.later", "LATERTEAM0"));

    TessaroExtensionsManager::Services m;
    // Empty metadata and an empty scan leave the identity snapshot below as the source of the
    // rows.
    m.resolveMetadata = [](const TessaroExtensionIdentity&) { return TessaroExtensionResolvedMetadata{}; };
    m.scanBundles = [](const std::function<bool()>&) { return std::vector<TessaroExtensionBundleCandidate>{}; };
    m.background = [](std::function<void()> work) { work(); };
    m.log = [](const std::string&) {};
    // The manager runs on the installed main scheduler and not on f.clock, so its work is pumped
    // with processEvents() and the trust statuses with runReady().
    TessaroExtensionsManager manager(f.defaults, HalvanaTest::installedMainScheduler(), std::move(m));
    manager.applyIdentitySnapshot({{"com.example.good", "Good", "REG-G", f.folder("good").string()},
                                   {"com.example.later", "Later", "REG-L", f.folder("later").string()}});
    QCoreApplication::processEvents();

    SettingsTest::RecordingDesktop desktop;
    SettingsTest::ExtensionHosting hosting(manager, f.root / "approvals.json");
    // Held by pointer so that the test can destroy the page while the verifier and source live on.
    auto page = std::make_unique<TessaroExtensionsSettingsViewModel>(
        TessaroExtensionsSettingsViewModel::Services{manager, *f.source, hosting.hosting, desktop, [] {}});
    QSignalSpy rebuilt(page.get(), &TessaroExtensionsSettingsViewModel::extensionsChanged);
    // Reads the rows afresh on each call, so a value is never left over from before a status
    // changed. Row 0 is Good and row 1 is Later, as in the snapshot.
    const auto row = [&](int i) { return page->extensionRows().at(i).toMap(); };

    EXPECT_FALSE(row(0).value("hasTrustStatus").toBool()) << "the column stays empty until the status is known";
    f.clock.runReady();
    ASSERT_GE(rebuilt.count(), 1) << "a status that arrives redraws the rows";
    EXPECT_TRUE(row(0).value("isVerified").toBool());
    EXPECT_EQ(row(0).value("trustDetail").toString(), "Verified extension signed by Team ID GOODTEAM00");
    EXPECT_TRUE(row(1).value("hasTrustStatus").toBool());
    EXPECT_FALSE(row(1).value("isVerified").toBool());
    EXPECT_EQ(row(1).value("trustDetail").toString(), "Unverified extension: signed by untrusted Team ID LATERTEAM0.");

    // The bundle is altered on disk: the next look finds it and the row follows.
    rebuilt.clear();
    // The added file changes the bundle on disk, and the new answer below supplies the verdict for
    // it.
    std::ofstream(f.folder("good") / "Contents/added") << "x";
    f.reader->set("good.appex", Reason::invalidSignature(f.folder("good").string(), "The bundle changed after it was sealed."));
    // A status is looked at again only after this interval. Without the step, the read that
    // follows would keep the old verdict.
    f.clock.advanceSeconds(ExtensionTrustVerifier::revalidationInterval);
    (void)page->extensionRows();
    f.clock.runReady();
    EXPECT_GE(rebuilt.count(), 1);
    EXPECT_EQ(row(0).value("trustDetail").toString(),
              "Unverified extension: invalid code signature. The bundle changed after it was sealed.");
    EXPECT_FALSE(row(0).value("isVerified").toBool());

    // Shown again: the registry now lists the other pair; statuses start afresh.
    rebuilt.clear();
    const int checks = f.reader->checks;
    // Appearing leads to the manifest fetch. The first runReady() brings the new registry in, the
    // read after it asks for the statuses again, and the second runReady() delivers them.
    page->pageDidAppear();
    f.clock.runReady();
    EXPECT_EQ(page->trustRegistryRevision(), 1);
    (void)page->extensionRows();
    f.clock.runReady();
    EXPECT_GT(f.reader->checks, checks) << "every bundle checked again";
    // Later's seal is the same as before. Only the registry changed, so LATERTEAM0 goes from
    // untrusted to verified.
    EXPECT_TRUE(row(1).value("isVerified").toBool());
    EXPECT_EQ(row(1).value("trustDetail").toString(), "Verified extension signed by Team ID LATERTEAM0");
    // Leaves room for one rebuild when the statuses are forgotten and another when the fresh ones
    // arrive.
    EXPECT_GE(rebuilt.count(), 2);

    // A page gone stops listening; later statuses reach no one.
    page.reset();
    f.verifier->forgetStatuses();
    // Asks again after the forgetting so that a status is on its way with the page already
    // destroyed. No expectation follows: the test passes if delivering it does not touch the page.
    f.verifier->trustStatus({"REG-G", "com.example.good"});
    f.clock.runReady();
}

} // namespace
