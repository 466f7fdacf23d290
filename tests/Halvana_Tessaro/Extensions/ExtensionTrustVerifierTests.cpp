/*
 * Checks how an extension earns or loses its verified status, using bundles written to temporary
 * folders and a sample sealed by the build. A status query answers from memory or returns nothing
 * and schedules work: the roots are searched, a single matching bundle has its signature read, and
 * its identifier and team are compared with the trusted registry. When the answer is in,
 * statusesChanged fires and the caller asks again. Fixture wires this to a manual clock and runs
 * background work inline, so a test decides when each step happens; tests about threads or real
 * fetching build their own verifier with a serial queue.
 */
#include "Halvana_Tessaro/Extensions/ExtensionTrustVerifier.h"

#include "Halvana_Tessaro/Extensions/TessaroExtensionsManager.h"
#include "HalvanaKit/ExtensionSeal/HalvanaExtensionSeal.h"
#include "Platform/Crypto/Crypto.h"
#include "Platform/Dispatch/ManualScheduler.h"
#include "Platform/Defaults/DefaultsStore.h"
#include "Platform/Dispatch/SerialQueue.h"
#include "tests/Halvana_Tessaro/Extensions/LocalRegistryServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;
using Reason = ExtensionTrustReason;

namespace {

// The script exists to give a seal some content that a test can change later. The plist has no
// executable entry, as nothing here launches the bundle.
void bundle(const fs::path& folder, const std::string& identifier)
{
    fs::create_directories(folder / "Contents/bin");
    std::ofstream(folder / "Contents/Info.plist")
        << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>" << identifier
        << "</string></dict></plist>";
    std::ofstream(folder / "Contents/bin/extension") << "#!/bin/sh\n";
}

// The seed is 32 copies of one character, so a letter stands for the same key pair wherever it is
// used: 'k' seals as the bundle's author, 'o' as another team, and 'r' signs the registry
// manifest. Dereferencing is fine because an Ed25519 seed is 32 bytes long.
Platform::Crypto::Ed25519KeyPair key(char fill)
{
    return *Platform::Crypto::ed25519KeyPairFromSeed(std::string(32, fill));
}

// Answers for each bundle what the test says, and counts the checks.
class FakeReader final : public ExtensionSignatureReader {
public:
    // Looks the answer up by folder name alone, so the path above it does not matter, and a bundle
    // without an entry counts as unsigned. The lock is needed because the verifier may call this
    // from its background queue.
    ExtensionSigningResult signingDetails(const std::string& path) override
    {
        std::lock_guard lock(mutex);
        ++checks;
        threads.push_back(std::this_thread::get_id());
        const auto it = results.find(fs::path(path).filename().string());
        return it != results.end() ? it->second : ExtensionSigningResult{Reason::invalidSignature(path, "none")};
    }
    // Identity comes from the real files even though the signatures are scripted, so the verifier
    // can still tell whether a bundle has changed.
    std::string fileIdentity(const std::string& path) override { return HalvanaExtensionSeal::fileIdentity(path); }

    std::map<std::string, ExtensionSigningResult> results; // by bundle folder name
    std::mutex mutex;
    int checks = 0;
    // One entry for each check, in order, so a test can prove that none ran on its own thread.
    std::vector<std::thread::id> threads;
};

// Counts the real seal checks.
class CountingSealReader final : public ExtensionSignatureReader {
public:
    // Passes the question on to the real reader, so results stay genuine while a test can see
    // whether the verifier checked again or reused its answer.
    ExtensionSigningResult signingDetails(const std::string& path) override
    {
        ++checks;
        return seal.signingDetails(path);
    }
    std::string fileIdentity(const std::string& path) override { return seal.fileIdentity(path); }
    ExtensionSealSignatureReader seal;
    std::atomic<int> checks = 0;
};

// Serves one manifest that trusts (com.example.a, TEAMAAAAAA), signed.
class ManifestFetcher final : public TrustedExtensionRegistryFetcher {
public:
    // Calls `done` before returning, so a refresh through this fetcher is finished when the
    // refresh call returns. The signature is made over the same text that the other address serves
    // and is sent as raw bytes; changing the text needs no other edit.
    void get(const std::string& url, std::size_t, double, std::function<void(Result)> done) override
    {
        const std::string text = R"({"version": 1, "extensions": [{"name": "A", "bundleIdentifier": "com.example.a", )"
                                 R"("teamIdentifier": "TEAMAAAAAA", "status": "verified"}]})";
        done({url.ends_with(".sig") ? Platform::Crypto::signEd25519(text, key('r').secretKey) : text, std::nullopt});
    }
};

// A registry and a verifier joined over a temporary folder, with counters for searches and change
// signals. The services capture `this`, so a fixture must stay where it was constructed.
struct Fixture {
    explicit Fixture(std::shared_ptr<ExtensionSignatureReader> reader, std::set<ExtensionTrustKey> builtIn = {},
                     std::function<void(TrustedExtensionRegistry::Services&)> configure = {})
    {
        TrustedExtensionRegistry::Services r;
        r.builtIn = std::move(builtIn);
        r.log = [](const std::string&) {};
        r.cacheDirectory = [this] { return root / "cache"; };
        // Runs after the defaults are set, so a test can override them, and before the services
        // are moved into the registry, after which changes to `r` would have no effect.
        if (configure)
            configure(r);
        registry = std::make_unique<TrustedExtensionRegistry>(std::move(r), defaults, clock);
        ExtensionTrustVerifier::Services s;
        // Reads `roots` at each search, not once, so a test may replace the list after
        // construction.
        s.roots = [this] {
            ++searches;
            return roots;
        };
        s.reader = std::move(reader);
        // Work runs inline on the calling thread, so runReady() alone is enough to finish a check
        // and no test using this needs to wait.
        s.background = [](std::function<void()> work) { work(); };
        verifier = std::make_unique<ExtensionTrustVerifier>(*registry, clock, std::move(s));
        QObject::connect(verifier.get(), &ExtensionTrustVerifier::statusesChanged, [this] { ++changes; });
    }
    // The status once the background has answered.
    ExtensionTrustStatus status(const ExtensionTrustVerifiable& item)
    {
        if (auto cached = verifier->trustStatus(item))
            return *cached;
        clock.runReady();
        auto known = verifier->trustStatus(item);
        EXPECT_TRUE(known);
        return known.value_or(ExtensionTrustStatus::unverified(Reason::bundleNotFound("?")));
    }
    // Lets the verifier look at the disk again.
    void revalidate(const ExtensionTrustVerifiable& item)
    {
        clock.advanceSeconds(ExtensionTrustVerifier::revalidationInterval);
        verifier->trustStatus(item);
        clock.runReady();
    }

    // Declaration order counts. `root`, `roots` and `defaults` are initialised from `dir`, and the
    // verifier, which refers to the registry and the clock, is declared after both so that it is
    // destroyed before them.
    QTemporaryDir dir;
    fs::path root = dir.path().toStdString();
    std::vector<std::string> roots{(root / "data").string(), (root / "developer").string()};
    Platform::DefaultsStore defaults{dir.filePath(QStringLiteral("defaults.conf"))};
    Platform::ManualScheduler clock;
    std::unique_ptr<TrustedExtensionRegistry> registry;
    std::unique_ptr<ExtensionTrustVerifier> verifier;
    int searches = 0;
    int changes = 0;
};

// Pins the exact sentences shown to users. Paths and bundle identifiers carried by a reason do not
// appear in them, whereas the Team ID does.
TEST(ExtensionTrustStatus, DetailTexts)
{
    const std::pair<ExtensionTrustStatus, std::string> cases[] = {
        {ExtensionTrustStatus::verified({"/x.appex", "b", "C2JWZHVPU4"}), "Verified extension signed by Team ID C2JWZHVPU4"},
        {ExtensionTrustStatus::unverified(Reason::bundleNotFound("b")),
         "Unverified extension: could not find the extension bundle on disk."},
        {ExtensionTrustStatus::unverified(Reason::duplicateBundles("b", {"/a", "/b"})),
         "Unverified extension: more than one extension bundle uses this bundle identifier."},
        {ExtensionTrustStatus::unverified(Reason::invalidSignature("/x", "The bundle is not sealed.")),
         "Unverified extension: invalid code signature. The bundle is not sealed."},
        {ExtensionTrustStatus::unverified(Reason::missingSigningIdentifier("/x")),
         "Unverified extension: the code signature does not include a signing identifier."},
        {ExtensionTrustStatus::unverified(Reason::missingTeamIdentifier("/x")),
         "Unverified extension: the code signature does not include a Team ID."},
        {ExtensionTrustStatus::unverified(Reason::signingIdentifierMismatch("b", "B", "/x")),
         "Unverified extension: signing identifier does not match the extension bundle identifier."},
        {ExtensionTrustStatus::unverified(Reason::untrustedDeveloper("C2JWZHVPU4", "b", "/x")),
         "Unverified extension: signed by untrusted Team ID C2JWZHVPU4."},
    };
    for (const auto& [status, text] : cases)
        EXPECT_EQ(status.detailText(), text);
}

// Every case describes the same bundle on disk and varies only what the signature reader reports,
// so the resulting status can be traced to that one difference.
TEST(ExtensionTrustVerifier, SignatureRulesInOrder)
{
    struct Case {
        const char* name;
        ExtensionSigningResult signing;
        std::function<ExtensionTrustStatus(const std::string& path)> expected;
    };
    // The bundle path stays empty here because it depends on the temporary folder, which exists
    // only once the case's fixture is built.
    const ExtensionSigningDetails good{"", "com.example.a", "TEAMAAAAAA"};
    const std::vector<Case> cases = {
        {"signed by a trusted team", good,
         [&](const std::string& p) { return ExtensionTrustStatus::verified({p, "com.example.a", "TEAMAAAAAA"}); }},
        {"no signing identifier", ExtensionSigningDetails{"", std::nullopt, "TEAMAAAAAA"},
         [](const std::string& p) { return ExtensionTrustStatus::unverified(Reason::missingSigningIdentifier(p)); }},
        {"identifier differs in case only", ExtensionSigningDetails{"", "com.example.A", "TEAMAAAAAA"},
         [](const std::string& p) {
             // Identifiers are compared exactly: "com.example.A" does not match "com.example.a",
             // although only the case differs.
             return ExtensionTrustStatus::unverified(Reason::signingIdentifierMismatch("com.example.a", "com.example.A", p));
         }},
        {"a team nobody trusts", ExtensionSigningDetails{"", "com.example.a", "TEAMBBBBBB"},
         [](const std::string& p) {
             return ExtensionTrustStatus::unverified(Reason::untrustedDeveloper("TEAMBBBBBB", "com.example.a", p));
         }},
        {"no team", Reason::missingTeamIdentifier("P"),
         [](const std::string&) { return ExtensionTrustStatus::unverified(Reason::missingTeamIdentifier("P")); }},
        {"unsealed", Reason::invalidSignature("P", "The bundle is not sealed."),
         [](const std::string&) {
             // The reason keeps the reader's own "P" in place of the real path, which shows that
             // the verifier hands a reader's refusal on unchanged.
             return ExtensionTrustStatus::unverified(Reason::invalidSignature("P", "The bundle is not sealed."));
         }},
    };
    for (const auto& c : cases) {
        auto reader = std::make_shared<FakeReader>();
        // A new fixture for each case keeps a status cached by one from answering for the next. It
        // trusts exactly one pair of identifier and team.
        Fixture f(reader, {{"com.example.a", "TEAMAAAAAA"}});
        const fs::path path = f.root / "data" / "A.appex";
        bundle(path, "com.example.a");
        auto signing = c.signing;
        // Only successful answers have a path to fill in; the cases that hold a reason are left as
        // they are.
        if (auto* d = std::get_if<ExtensionSigningDetails>(&signing))
            d->bundleURL = path.string();
        reader->results["A.appex"] = signing;
        EXPECT_EQ(f.status({"row", "com.example.a"}), c.expected(path.string())) << c.name;
    }
}

// Lays out bundles at different depths, inside applications, hidden and behind links, then checks
// which the search finds and what the verifier says when it finds none or two for an identifier.
TEST(ExtensionTrustVerifier, BundlesOnDisk)
{
    auto reader = std::make_shared<FakeReader>();
    Fixture f(reader);
    const fs::path data = f.root / "data", developer = f.root / "developer";
    // Two bundles share an identifier across the two roots under different folder names, so a
    // duplicate has to be recognised by what the plist says.
    bundle(data / "One.appex", "com.example.twice");
    bundle(developer / "Build" / "Two.appex", "com.example.twice");
    // These two mark the depth limit: Z.appex lies three levels below its root and is found,
    // W.appex lies four below and is not.
    bundle(data / "F" / "G" / "Z.appex", "com.example.deep");
    bundle(data / "F" / "G" / "H" / "W.appex", "com.example.deeper");
    bundle(data / "Host.app" / "Contents" / "PlugIns" / "P.appex", "com.example.plugin");
    bundle(data / "Host.app" / "Contents" / "Extensions" / "E.appex", "com.example.inner");
    // An application inside another application is not searched, though the outer one's PlugIns
    // and Extensions folders are.
    bundle(data / "Host.app" / "Contents" / "Applications" / "Inner.app" / "Contents" / "PlugIns" / "I.appex",
           "com.example.nested");
    bundle(data / ".Hidden.appex", "com.example.hidden");
    bundle(f.root / "elsewhere" / "Linked.appex", "com.example.linked");
    fs::create_directories(developer / "links");
    // The real bundle is outside both roots. The first link points to it and the second points to
    // the first, so resolving either gives the same folder.
    fs::create_directory_symlink(f.root / "elsewhere" / "Linked.appex", data / "Linked.appex");
    fs::create_directory_symlink(data / "Linked.appex", developer / "Linked.appex");

    const auto found = ExtensionTrustBundleSearch::extensionBundleCandidates(f.roots);
    auto has = [&](const fs::path& p) { return std::find(found.begin(), found.end(), p.string()) != found.end(); };
    EXPECT_TRUE(has(data / "F" / "G" / "Z.appex"));
    EXPECT_FALSE(has(data / "F" / "G" / "H" / "W.appex"));
    EXPECT_TRUE(has(data / "Host.app" / "Contents" / "PlugIns" / "P.appex"));
    EXPECT_TRUE(has(data / "Host.app" / "Contents" / "Extensions" / "E.appex"));
    EXPECT_FALSE(has(data / "Host.app" / "Contents" / "Applications" / "Inner.app" / "Contents" / "PlugIns" / "I.appex"));
    EXPECT_FALSE(has(data / ".Hidden.appex"));
    // One bundle reached through two links counts once.
    EXPECT_EQ(std::count_if(found.begin(), found.end(), [](const std::string& p) { return p.find("Linked.appex") != std::string::npos; }), 1);
    // A fixed order keeps results repeatable whatever order the file system lists entries in. It
    // also settles the duplicates expected below, where the path under "data" comes before the one
    // under "developer".
    EXPECT_TRUE(std::is_sorted(found.begin(), found.end()));

    EXPECT_EQ(f.status({"a", "com.example.missing"}),
              ExtensionTrustStatus::unverified(Reason::bundleNotFound("com.example.missing")));
    EXPECT_EQ(f.status({"b", "com.example.twice"}),
              ExtensionTrustStatus::unverified(Reason::duplicateBundles(
                  "com.example.twice", {(data / "One.appex").string(), (developer / "Build" / "Two.appex").string()})));
    // The bundle exists but lies beyond the depth limit, so for the verifier it is the same as
    // missing.
    EXPECT_EQ(f.status({"c", "com.example.deeper"}),
              ExtensionTrustStatus::unverified(Reason::bundleNotFound("com.example.deeper")));
    EXPECT_EQ(reader->checks, 0); // none of them had one bundle to check
}

// Builds its own verifier, since the fixture's runs background work inline and could not show a
// change of thread. The fixture still supplies the registry, clock, folders and search counter.
TEST(ExtensionTrustVerifier, ChecksRunInTheBackgroundAndOneSearchServesATurn)
{
    auto reader = std::make_shared<FakeReader>();
    Fixture f(reader, {{"com.example.a", "TEAMAAAAAA"}, {"com.example.b", "TEAMAAAAAA"}});
    bundle(f.root / "data" / "A.appex", "com.example.a");
    bundle(f.root / "data" / "B.appex", "com.example.b");
    reader->results["A.appex"] = ExtensionSigningDetails{(f.root / "data/A.appex").string(), "com.example.a", "TEAMAAAAAA"};
    reader->results["B.appex"] = ExtensionSigningDetails{(f.root / "data/B.appex").string(), "com.example.b", "TEAMAAAAAA"};
    // Declared before the verifier so that it is destroyed after it; the verifier's background
    // service holds a reference to this queue.
    Platform::SerialQueue queue("test.trust");
    ExtensionTrustVerifier::Services s;
    s.roots = [&] {
        ++f.searches;
        return f.roots;
    };
    s.reader = reader;
    s.background = [&](std::function<void()> work) { queue.async(std::move(work)); };
    ExtensionTrustVerifier verifier(*f.registry, f.clock, std::move(s));
    int changes = 0;
    QObject::connect(&verifier, &ExtensionTrustVerifier::statusesChanged, [&] { ++changes; });

    // Nothing is known at once; the rows of one turn share one search.
    EXPECT_FALSE(verifier.trustStatus({"a", "com.example.a"}));
    EXPECT_FALSE(verifier.trustStatus({"b", "com.example.b"}));
    // Asking again for the same row while its check is pending must not add a second one, which
    // the count of two checks below confirms.
    EXPECT_FALSE(verifier.trustStatus({"a", "com.example.a"}));
    EXPECT_EQ(verifier.detailText(QStringLiteral("b"), QStringLiteral("com.example.b")), QString());
    QElapsedTimer waited;
    waited.start();
    // The clock has to be run repeatedly: it starts the scheduled search and later delivers the
    // answer that the queue worked out meanwhile. The limit of ten seconds turns a lost answer
    // into a failure instead of a hang.
    while (changes == 0 && waited.elapsed() < 10000) {
        f.clock.runReady();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Three queries for two rows end in one search, two signature checks and a single signal, so a
    // view redraws once for the whole batch.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(f.searches, 1);
    EXPECT_EQ(reader->checks, 2);
    for (const auto& id : reader->threads)
        EXPECT_NE(id, std::this_thread::get_id());
    EXPECT_EQ(verifier.detailText(QStringLiteral("b"), QStringLiteral("com.example.b")),
              QStringLiteral("Verified extension signed by Team ID TEAMAAAAAA"));
    EXPECT_TRUE(verifier.isVerified(QStringLiteral("a"), QStringLiteral("com.example.a")));
}

// Uses real seals and real file changes. One item is followed through a series of edits, and each
// must replace the status remembered from before.
TEST(ExtensionTrustVerifier, AStatusLastsOnlyWhileItsBundleStaysAsItWas)
{
    auto reader = std::make_shared<CountingSealReader>();
    // The Team ID is derived from the public key, so whoever holds the key is the team, and
    // sealing with another key gives another team.
    const std::string team = HalvanaExtensionSeal::teamIdentifier(key('k').publicKey);
    Fixture f(reader, {{"com.example.a", team}});
    const fs::path path = f.root / "data" / "A.appex";
    bundle(path, "com.example.a");
    // seal() returns something that tests false on success, hence ASSERT_FALSE.
    ASSERT_FALSE(HalvanaExtensionSeal::seal(path.string(), "com.example.a", key('k').secretKey));
    const ExtensionTrustVerifiable item{"row", "com.example.a"};
    EXPECT_EQ(f.status(item), ExtensionTrustStatus::verified({path.string(), "com.example.a", team}));
    EXPECT_EQ(reader->checks, 1);

    // Unchanged on disk: looked at again, not checked again.
    f.revalidate(item);
    // The interval has passed and the disk was looked at, but the bundle's identity is the same,
    // so the costlier seal check is skipped and the count stays at 1.
    EXPECT_EQ(reader->checks, 1);
    EXPECT_TRUE(f.status(item).isVerified());

    struct Step {
        const char* name;
        std::function<void()> change;
        std::string text;
    };
    // The steps build on each other and cannot be reordered: the second seals the content the
    // first wrote, the third replaces that bundle, the fourth copies the replacement, and the last
    // removes both.
    const std::vector<Step> steps = {
        {"a file changed", [&] { std::ofstream(path / "Contents/bin/extension") << "evil"; },
         "Unverified extension: invalid code signature. The bundle changed after it was sealed: Contents/bin/extension was changed."},
        {"sealed again by its author",
         [&] { ASSERT_FALSE(HalvanaExtensionSeal::seal(path.string(), "com.example.a", key('k').secretKey)); },
         "Verified extension signed by Team ID " + team},
        {"replaced by another team's copy",
         [&] {
             // The author's bundle is removed first, so nothing of the old seal is left beside the
             // one made with key 'o'.
             fs::remove_all(path);
             bundle(path, "com.example.a");
             ASSERT_FALSE(HalvanaExtensionSeal::seal(path.string(), "com.example.a", key('o').secretKey));
         },
         "Unverified extension: signed by untrusted Team ID " + HalvanaExtensionSeal::teamIdentifier(key('o').publicKey) + "."},
        {"a second copy appears",
         [&] {
             // fs::copy creates the destination folder but not its parents, so "developer" has to
             // exist first. The copy is named B.appex and still clashes, because its plist has the
             // same identifier.
             fs::create_directories(f.root / "developer");
             fs::copy(path, f.root / "developer" / "B.appex", fs::copy_options::recursive);
         },
         "Unverified extension: more than one extension bundle uses this bundle identifier."},
        {"both removed", [&] { fs::remove_all(f.root / "data"); fs::remove_all(f.root / "developer"); },
         "Unverified extension: could not find the extension bundle on disk."},
    };
    for (const auto& step : steps) {
        // Remembered before the step so that the test can demand exactly one signal for it: none
        // would leave a view out of date, and two would mean needless work.
        const int changes = f.changes;
        step.change();
        f.revalidate(item);
        EXPECT_EQ(f.changes, changes + 1) << step.name;
        EXPECT_EQ(f.status(item).detailText(), step.text) << step.name;
    }
}

// Runs once without a configured registry and once with one that lists the bundle. With no
// built-in pairs, the first status is untrusted in both rounds.
TEST(ExtensionTrustVerifier, ARegistryRefreshForgetsStatusesOnlyWhenItCompletes)
{
    for (const bool configured : {false, true}) {
        auto reader = std::make_shared<FakeReader>();
        Fixture f(reader, {}, [&](TrustedExtensionRegistry::Services& r) {
            if (!configured)
                return;
            r.configuration.manifestURL = "https://registry.test/trusted-extensions.json";
            r.configuration.signatureURL = "https://registry.test/trusted-extensions.json.sig";
            // Must belong to the same key that ManifestFetcher signs with, or the manifest would
            // not pass its signature check.
            r.configuration.signingPublicKeyBase64 = Platform::Crypto::encodeBase64(key('r').publicKey);
            r.fetcher = std::make_shared<ManifestFetcher>();
        });
        bundle(f.root / "data" / "A.appex", "com.example.a");
        reader->results["A.appex"] = ExtensionSigningDetails{(f.root / "data/A.appex").string(), "com.example.a", "TEAMAAAAAA"};
        const ExtensionTrustVerifiable item{"row", "com.example.a"};
        EXPECT_FALSE(f.status(item).isVerified());
        EXPECT_EQ(reader->checks, 1);

        std::optional<bool> changed;
        f.verifier->refreshTrustedRegistry([&](bool c) { changed = c; });
        // An empty optional equals neither true nor false, so this also fails if the callback was
        // never called. It can be checked at once because ManifestFetcher answers before get()
        // returns.
        EXPECT_EQ(changed, configured);
        if (!configured) {
            // No refresh: the status stays (the disk is looked at again, unchanged).
            f.clock.runReady();
            EXPECT_TRUE(f.verifier->trustStatus(item));
            EXPECT_EQ(reader->checks, 1);
        } else {
            // Forgotten and worked out again against the new list.
            EXPECT_FALSE(f.verifier->trustStatus(item));
            // Nothing changed on disk, yet the second check takes place, since the refresh dropped
            // the old status and not just its age.
            EXPECT_TRUE(f.status(item).isVerified());
            EXPECT_EQ(reader->checks, 2);
        }
        // Two items of one bundle identifier are kept apart.
        EXPECT_FALSE(f.verifier->trustStatus({"other", "com.example.a"}));
        f.clock.runReady();
        EXPECT_TRUE(f.verifier->trustStatus({"other", "com.example.a"}));
    }
}

// Works out the Team ID that the sample is expected to carry from the test key's seed, stored as
// Base64. The result is empty if the text does not decode or gives no key pair, so callers assert
// that it is not empty before comparing messages.
std::string sampleTeam()
{
    const char* source = std::getenv("HALVANA_TEST_SOURCE_DIR");
    std::ifstream in(fs::path(source ? source : ".") / "tests/data/extension-seal/test-seal-key");
    std::string seed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto bytes = Platform::Crypto::decodeBase64Lenient(seed);
    const auto pair = bytes ? Platform::Crypto::ed25519KeyPairFromSeed(*bytes) : std::nullopt;
    return pair ? HalvanaExtensionSeal::teamIdentifier(pair->publicKey) : std::string();
}

// Keeps Qt's event loop turning while it waits, since work sent to the main scheduler needs this
// thread to process it. The condition is called many times, and once more after the 15 seconds are
// up, so it must tolerate repetition.
bool waitFor(const std::function<bool()>& condition)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition() && waited.elapsed() < 15000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return condition();
}

// The same sealed bundle is judged twice, and only the built-in list differs, so a valid seal
// alone does not make an extension verified.
TEST(ExtensionTrustVerifier, TheSampleExtensionAsTheBuildSealedIt)
{
    // The tests' key, configured here as a registry would list it.
    const std::string team = sampleTeam();
    ASSERT_FALSE(team.empty());
    for (const bool listed : {true, false}) {
        Fixture f(std::make_shared<ExtensionSealSignatureReader>(),
                  listed ? std::set<ExtensionTrustKey>{{"com.halvana.samples.clock", team}} : std::set<ExtensionTrustKey>{});
        // Replaces the fixture's folders with the one that holds the built sample. This takes
        // effect because the roots are read at each search.
        f.roots = {fs::path(HALVANA_SAMPLE_EXTENSION_BUNDLE).parent_path().string()};
        TessaroInstalledExtension installed;
        installed.bundleIdentifier = "com.halvana.samples.clock";
        EXPECT_EQ(f.status(ExtensionTrustVerifiable::of(installed)).detailText(),
                  listed ? "Verified extension signed by Team ID " + team
                         : "Unverified extension: signed by untrusted Team ID " + team + ".");
    }
}

TEST(ExtensionTrustVerifier, TheSampleTurnsVerifiedOnceTheConfiguredRegistryListsIt)
{
    // What a user sees: the registry named in the settings, served on this
    // machine, lists the sample's pair; the sealed sample goes from
    // untrusted to verified on the next refresh.
    const std::string team = sampleTeam();
    ASSERT_FALSE(team.empty());
    const auto registryKey = key('r');
    const std::string manifest = R"({"version": 7, "generatedAt": "2026-12-18T08:00:00Z", "extensions": [)"
                                 R"({"name": "Clock", "bundleIdentifier": "com.halvana.samples.clock", "teamIdentifier": ")" +
                                 team + R"(", "developer": "Halvana Samples", "status": "verified"}]})";
    LocalRegistryServer server;
    server.routes["/trusted-extensions.json"] = {LocalRegistryServer::Behaviour::serve, manifest};
    // Here the signature is Base64 with a line break at the end, as a file on a server would be,
    // while ManifestFetcher sends raw bytes; both forms have to be accepted. It covers the
    // manifest exactly as served, so both routes must use the same string.
    server.routes["/trusted-extensions.json.sig"] = {
        LocalRegistryServer::Behaviour::serve,
        Platform::Crypto::encodeBase64(Platform::Crypto::signEd25519(manifest, registryKey.secretKey)) + "\n"};

    QTemporaryDir dir;
    Platform::DefaultsStore settings(dir.filePath(QStringLiteral("settings.conf")));
    // Both settings have to be written before the configuration is read from them further down.
    settings.setString(TrustedExtensionRegistryConfiguration::endpointSettingKey, server.endpoint());
    settings.setString(TrustedExtensionRegistryConfiguration::signingKeySettingKey,
                       Platform::Crypto::encodeBase64(registryKey.publicKey));
    TrustedExtensionRegistry::Services r;
    r.configuration = TrustedExtensionRegistryConfiguration::standard(settings);
    r.builtIn = TrustedExtensionRegistryConfiguration::builtInTrustedExtensions(settings);
    r.fetcher = std::make_shared<QtTrustedExtensionRegistryFetcher>();
    r.cacheDirectory = [&] { return fs::path(dir.path().toStdString()) / "Halvana" / "TrustedExtensions"; };
    // Collects what the registry logs, so that a failed refresh can show its last line in the
    // test's message.
    std::vector<std::string> lines;
    r.log = [&](const std::string& line) { lines.push_back(line); };
    TrustedExtensionRegistry registry(std::move(r), settings, Platform::Scheduler::main());

    // Outlives the verifier because it is declared first, as the verifier's background work is
    // queued here.
    Platform::SerialQueue queue("test.trust.sample");
    ExtensionTrustVerifier::Services s;
    s.roots = [] { return std::vector<std::string>{fs::path(HALVANA_SAMPLE_EXTENSION_BUNDLE).parent_path().string()}; };
    s.reader = std::make_shared<ExtensionSealSignatureReader>();
    s.background = [&](std::function<void()> work) { queue.async(std::move(work)); };
    ExtensionTrustVerifier verifier(registry, Platform::Scheduler::main(), std::move(s));
    const QString id = QStringLiteral("com.halvana.samples.clock");

    // The first call to detailText also starts the check, and the text stays empty until the
    // answer arrives, so the wait both triggers the work and notices its end.
    ASSERT_TRUE(waitFor([&] { return !verifier.detailText(id, id).isEmpty(); }));
    EXPECT_EQ(verifier.detailText(id, id).toStdString(), "Unverified extension: signed by untrusted Team ID " + team + ".");
    std::optional<bool> changed;
    verifier.refreshTrustedRegistry([&](bool c) { changed = c; });
    // With the real fetcher the refresh ends later through the event loop, so the callback has to
    // be waited for.
    ASSERT_TRUE(waitFor([&] { return changed.has_value(); }));
    EXPECT_TRUE(*changed) << (lines.empty() ? "" : lines.back());
    // The completed refresh forgot the old status, which leaves the text empty until the bundle is
    // judged against the new list.
    ASSERT_TRUE(waitFor([&] { return !verifier.detailText(id, id).isEmpty(); }));
    EXPECT_EQ(verifier.detailText(id, id).toStdString(), "Verified extension signed by Team ID " + team);
    // An accepted manifest is also written to the cache directory given above.
    EXPECT_TRUE(fs::exists(fs::path(dir.path().toStdString()) / "Halvana/TrustedExtensions" / TrustedExtensionRegistry::cacheFileName));
}

} // namespace
