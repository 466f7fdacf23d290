/*
 * Checks how a registry of trusted extensions gets its list from a signed manifest, a local cache
 * and built-in pairs, and when it refuses one. Most tests create a Fixture, serve a manifest with
 * its signature through a fake fetcher, refresh, and then look at trust, log lines, cache files
 * and request counts. Building a second registry on the same Fixture plays a restart, because the
 * cache folder and the defaults store are shared. The last test swaps in the Qt fetcher and a
 * local server, so it needs a running event loop where the others get their answer at once.
 */
#include "Halvana_Tessaro/Extensions/TrustedExtensionRegistry.h"

#include "Platform/Crypto/Crypto.h"
#include "Platform/Defaults/DefaultsStore.h"
#include "Platform/Dispatch/ManualScheduler.h"
#include "tests/Halvana_Tessaro/Extensions/LocalRegistryServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;
using Kind = TrustedExtensionRegistryError::Kind;

namespace {

// The fixed 32-byte seed makes the key pair the same in every run. Its public half is the key that
// `Fixture::services` configures by default.
const Platform::Crypto::Ed25519KeyPair& signingKey()
{
    static const auto pair = *Platform::Crypto::ed25519KeyPairFromSeed(std::string(32, 's'));
    return pair;
}

// `seed` picks the key: the default matches `signingKey()`, and another letter gives a well-formed
// signature from a key the registry does not know. The result is the raw signature, not Base64.
std::string sign(const std::string& data, char seed = 's')
{
    return Platform::Crypto::signEd25519(data, Platform::Crypto::ed25519KeyPairFromSeed(std::string(32, seed))->secretKey);
}

// Entries are bundle, team and status, pasted in without JSON escaping, so they must not contain
// quotes or backslashes. The signature covers the exact bytes, so a test has to sign and serve the
// same string.
std::string manifest(int version, const std::vector<std::tuple<std::string, std::string, std::string>>& entries)
{
    std::string text = "{\"version\": " + std::to_string(version) + ", \"generatedAt\": \"2026-12-01T10:00:00Z\", \"extensions\": [";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& [bundle, team, status] = entries[i];
        text += (i ? "," : "") + std::string("{\"name\": \"N\", \"bundleIdentifier\": \"") + bundle +
                "\", \"teamIdentifier\": \"" + team + "\", \"status\": \"" + status + "\"}";
    }
    return text + "]}";
}

// Binary mode keeps raw signature bytes unchanged for comparison. A file that cannot be opened
// reads as an empty string.
std::string read(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Serves what the test put under each location, at once.
class FakeFetcher final : public TrustedExtensionRegistryFetcher {
public:
    // Calls `done` before returning, which is what lets `Fixture::refresh` work without an event
    // loop. The size and time arguments are ignored, so limits can only be tested with the real
    // fetcher.
    void get(const std::string& url, std::size_t, double, std::function<void(Result)> done) override
    {
        // Recorded before the lookup, so requests that fail are counted too.
        requests.push_back(url);
        const auto it = bodies.find(url);
        if (it == bodies.end())
            done({std::nullopt, TrustedExtensionRegistryError{Kind::transport, 0, "Host unreachable"}});
        else
            done({it->second, std::nullopt});
    }
    void serve(const std::string& manifestText, const std::string& signatureBody)
    {
        bodies["https://registry.test/trusted-extensions.json"] = manifestText;
        bodies["https://registry.test/trusted-extensions.json.sig"] = signatureBody;
    }
    std::map<std::string, std::string> bodies;
    std::vector<std::string> requests;
};

// Registries hold on to this object: the service callbacks capture `this`, and tests pass in the
// store and the clock by reference. It must therefore outlive each registry built on it and must
// not be moved or copied.
struct Fixture {
    Fixture()
    {
        Platform::DefaultsStore::setReporter([](const std::string&) {});
        defaults = std::make_unique<Platform::DefaultsStore>(dir.filePath(QStringLiteral("defaults.conf")));
    }
    // Callers may still change the returned value, for example to add built-in pairs, before
    // moving it into a registry.
    TrustedExtensionRegistry::Services services(std::string key = Platform::Crypto::encodeBase64(signingKey().publicKey))
    {
        TrustedExtensionRegistry::Services s;
        s.configuration.manifestURL = "https://registry.test/trusted-extensions.json";
        s.configuration.signatureURL = "https://registry.test/trusted-extensions.json.sig";
        s.configuration.signingPublicKeyBase64 = key;
        s.fetcher = fetcher;
        s.cacheDirectory = [this] { return cacheFolder; };
        s.log = [this](const std::string& line) { lines.push_back(line); };
        return s;
    }
    // Pass false for `ifNeeded` to refresh again without advancing the clock, since
    // `refreshIfNeeded` would skip a second attempt inside the interval. The callback writes to a
    // local variable, so it has to run before this method returns.
    bool refresh(TrustedExtensionRegistry& registry, bool ifNeeded = true)
    {
        std::optional<bool> result;
        if (ifNeeded)
            registry.refreshIfNeeded([&](bool changed) { result = changed; });
        else
            registry.refresh([&](bool changed) { result = changed; });
        // Tests that the callback ran at all, not that it reported a change; a skipped refresh
        // must answer as well.
        EXPECT_TRUE(result);
        return result.value_or(false);
    }

    QTemporaryDir dir;
    // Initialised from `dir`, so it has to stay declared after it. The folder is not created here:
    // a successful refresh has to make it.
    fs::path cacheFolder = fs::path(dir.path().toStdString()) / "Halvana" / "TrustedExtensions";
    std::shared_ptr<FakeFetcher> fetcher = std::make_shared<FakeFetcher>();
    std::unique_ptr<Platform::DefaultsStore> defaults;
    Platform::ManualScheduler clock;
    std::vector<std::string> lines;
};

// One bad entry or field rejects the complete manifest; nothing is kept from the valid rest.
TEST(TrustedExtensionRegistryManifest, DecodesStrictlyAsAWhole)
{
    // Left without its closing brace so that a row can append further members before closing the
    // object.
    const std::string entry = R"({"name": "Clock", "bundleIdentifier": "b", "teamIdentifier": "T", "status": "verified")";
    struct Case {
        const char* name;
        std::string text;
        bool valid;
    };
    // Rows without generatedAt show that it is optional, but a date that is present has to carry a
    // zone and whole seconds. The years 4052 and 1013 lie outside what a 64-bit nanosecond clock
    // counted from 1970 can hold, roughly 1677 to 2262, and must be refused, not wrapped.
    const Case cases[] = {
        {"valid", R"({"version": 3, "generatedAt": "2026-12-01T10:00:00+01:00", "extensions": [)" + entry + "}]}", true},
        {"unknown keys and null optionals", R"({"version": 3, "x": 1, "extensions": [)" + entry +
                                                R"(, "developer": null, "homepage": "https://example.org", "y": []}]})",
         true},
        {"unknown status", R"({"version": 1, "extensions": [{"name": "N", "bundleIdentifier": "b", "teamIdentifier": "T", "status": "pending"}]})", false},
        {"fractional seconds", R"({"version": 1, "generatedAt": "2026-12-01T10:00:00.5Z", "extensions": []})", false},
        {"no zone", R"({"version": 1, "generatedAt": "2026-12-01T10:00:00", "extensions": []})", false},
        {"a date past what the clock holds", R"({"version": 1, "generatedAt": "4052-12-01T10:00:00+01:00", "extensions": []})", false},
        {"a date before it", R"({"version": 1, "generatedAt": "1013-12-01T10:00:00Z", "extensions": []})", false},
        {"homepage not a URL", R"({"version": 1, "extensions": [)" + entry + R"(, "homepage": "not a url"}]})", false},
        {"name missing", R"({"version": 1, "extensions": [{"bundleIdentifier": "b", "teamIdentifier": "T", "status": "verified"}]})", false},
        {"version as text", R"({"version": "1", "extensions": []})", false},
        {"version fractional", R"({"version": 1.5, "extensions": []})", false},
        {"extensions missing", R"({"version": 1})", false},
        {"not JSON", "{", false},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto decoded = TrustedExtensionRegistryManifest::decode(c.text, &error);
        EXPECT_EQ(decoded.has_value(), c.valid) << c.name << ": " << error;
    }
}

// A pair is trusted if it is built in or verified, unless the manifest also revokes it. The twin
// rows hold the same two entries in both orders, so neither the first nor the last entry may
// simply win. Bundle and team have to match together.
TEST(TrustedExtensionRegistry, TrustedSetsAndRevocationsWin)
{
    struct Case {
        const char* name;
        std::string manifest;
        std::set<ExtensionTrustKey> builtIn;
        bool trusted;
    };
    const Case cases[] = {
        {"verified", manifest(1, {{"b", "T", "verified"}}), {}, true},
        {"revoked", manifest(1, {{"b", "T", "revoked"}}), {}, false},
        {"verified and revoked twins", manifest(1, {{"b", "T", "verified"}, {"b", "T", "revoked"}}), {}, false},
        {"revoked and verified twins", manifest(1, {{"b", "T", "revoked"}, {"b", "T", "verified"}}), {}, false},
        {"another team's pair", manifest(1, {{"b", "U", "verified"}}), {}, false},
        {"built in only", manifest(1, {}), {{"b", "T"}}, true},
        {"built in, revoked remotely", manifest(1, {{"b", "T", "revoked"}}), {{"b", "T"}}, false},
    };
    for (const auto& c : cases) {
        // A new Fixture for each row, because all the manifests have version 1 and an earlier
        // row's cache would otherwise be loaded.
        Fixture f;
        auto services = f.services();
        services.builtIn = c.builtIn;
        TrustedExtensionRegistry registry(std::move(services), *f.defaults, f.clock);
        f.fetcher->serve(c.manifest, sign(c.manifest));
        // An accepted manifest reports true even when it lists no extensions, as in the "built in
        // only" row.
        EXPECT_TRUE(f.refresh(registry)) << c.name;
        EXPECT_EQ(registry.isTrusted({"b", "T"}), c.trusted) << c.name;
    }
}

TEST(TrustedExtensionRegistry, AnOlderManifestIsRefusedFromTheNetworkAndTheCache)
{
    Fixture f;
    const std::string v5 = manifest(5, {{"b", "T", "revoked"}});
    const std::string v4 = manifest(4, {{"b", "T", "verified"}});
    {
        TrustedExtensionRegistry registry(f.services(), *f.defaults, f.clock);
        f.fetcher->serve(v5, sign(v5));
        EXPECT_TRUE(f.refresh(registry));
        // Served stale (or replayed) later: validly signed, still refused.
        f.fetcher->serve(v4, sign(v4));
        // Forced, because the clock has not moved since the first refresh.
        EXPECT_FALSE(f.refresh(registry, false));
        EXPECT_EQ(f.lines.back(), "[TrustedExtensionRegistry] refresh failed: staleManifest(4)");
        // The revocation from version 5 stays in force; taking version 4 would have made the pair
        // trusted.
        EXPECT_FALSE(registry.isTrusted({"b", "T"}));
        // The same version again is a successful refresh.
        f.fetcher->serve(v5, sign(v5));
        EXPECT_TRUE(f.refresh(registry, false));
    }
    // The older manifest written into the cache does not bring the pair back after a restart.
    std::ofstream(f.cacheFolder / TrustedExtensionRegistry::cacheFileName, std::ios::binary) << v4;
    // The signature has to match the older text, so that the version is the only reason left to
    // refuse the cache.
    std::ofstream(f.cacheFolder / TrustedExtensionRegistry::cacheSignatureFileName, std::ios::binary) << sign(v4);
    // The constructor loads the cache, with no refresh involved. Both cache files now hold version
    // 4, so the knowledge that version 5 was accepted must come from somewhere else; the defaults
    // store is shared with the first registry.
    TrustedExtensionRegistry restarted(f.services(), *f.defaults, f.clock);
    EXPECT_FALSE(restarted.isTrusted({"b", "T"}));
    EXPECT_EQ(f.lines.back(), "[TrustedExtensionRegistry] ignored invalid cache: staleManifest(4)");
}

TEST(TrustedExtensionRegistry, SignatureBodiesAndBadSignatures)
{
    const std::string text = manifest(1, {{"b", "T", "verified"}});
    const std::string signature = sign(text);
    struct Case {
        const char* name;
        std::string body;
        std::string failure; // empty: verifies
        int requests = 0;    // how many the server answers (0: not counted)
    };
    // A signature may arrive as Base64 or as its 64 raw bytes. An empty body and one of white
    // space fail with different errors. The last row signs one extra space, which shows that the
    // signature is checked against the exact bytes.
    const Case cases[] = {
        {"Base64 with a trailing line end", Platform::Crypto::encodeBase64(signature) + "\n", ""},
        {"64 raw bytes", signature, ""},
        {"empty", "", "invalidSignatureFile"},
        {"white space only", " \n\t", "invalidSignature"},
        {"another key's signature", sign(text, 'x'), "invalidSignature"},
        {"a signature of other bytes", sign(text + " "), "invalidSignature"},
    };
    for (const auto& c : cases) {
        Fixture f;
        TrustedExtensionRegistry registry(f.services(), *f.defaults, f.clock);
        f.fetcher->serve(text, c.body);
        const bool changed = f.refresh(registry);
        EXPECT_EQ(changed, c.failure.empty()) << c.name;
        if (c.failure.empty()) {
            EXPECT_TRUE(registry.isTrusted({"b", "T"})) << c.name;
            // The cache holds the 64 raw bytes whichever form was served, so the Base64 row must
            // end with the same file as the raw one.
            EXPECT_EQ(read(f.cacheFolder / TrustedExtensionRegistry::cacheSignatureFileName), signature) << c.name;
            EXPECT_EQ(read(f.cacheFolder / TrustedExtensionRegistry::cacheFileName), text) << c.name;
        } else {
            EXPECT_FALSE(registry.isTrusted({"b", "T"})) << c.name;
            ASSERT_FALSE(f.lines.empty()) << c.name;
            EXPECT_EQ(f.lines.back(), "[TrustedExtensionRegistry] refresh failed: " + c.failure) << c.name;
            // A manifest must be verified before it is written, or the next start would find a
            // refused one in the cache.
            EXPECT_FALSE(fs::exists(f.cacheFolder / TrustedExtensionRegistry::cacheFileName)) << c.name;
        }
    }
}

TEST(TrustedExtensionRegistry, AFailureKeepsTheLastGoodListAndTheCacheReadsBackAtStart)
{
    Fixture f;
    const std::string good = manifest(2, {{"b", "T", "verified"}});
    {
        TrustedExtensionRegistry registry(f.services(), *f.defaults, f.clock);
        f.fetcher->serve(good, sign(good));
        ASSERT_TRUE(f.refresh(registry));
        // A higher version that would revoke the pair, so only the wrong key stands in the way of
        // it replacing the good list.
        const std::string bad = manifest(3, {{"b", "T", "revoked"}});
        f.fetcher->serve(bad, sign(bad, 'x'));
        EXPECT_FALSE(f.refresh(registry, false));
        EXPECT_TRUE(registry.isTrusted({"b", "T"}));
        // With no bodies left the fake fetcher answers with a transport error, whose text ends up
        // in the log line as it is.
        f.fetcher->bodies.clear();
        EXPECT_FALSE(f.refresh(registry, false));
        EXPECT_EQ(f.lines.back(), "[TrustedExtensionRegistry] refresh failed: Host unreachable");
    }
    // Nothing is fetched for this registry, so its trust in the pair can only come from the cache.
    TrustedExtensionRegistry restarted(f.services(), *f.defaults, f.clock);
    EXPECT_TRUE(restarted.isTrusted({"b", "T"}));
    // A cache whose signature does not verify is ignored with a line.
    std::ofstream(f.cacheFolder / TrustedExtensionRegistry::cacheSignatureFileName, std::ios::binary) << sign(good, 'x');
    // The manifest in the cache is still the good one; only its signature was replaced, and that
    // alone must cost the pair its trust.
    TrustedExtensionRegistry tampered(f.services(), *f.defaults, f.clock);
    EXPECT_FALSE(tampered.isTrusted({"b", "T"}));
    EXPECT_EQ(f.lines.back(), "[TrustedExtensionRegistry] ignored invalid cache: invalidSignature");
}

// The six hours count from the last attempt, whether it succeeded or failed, and a refresh is due
// once exactly six hours have passed. A skipped request still calls back, with false.
TEST(TrustedExtensionRegistry, RefreshesAtMostEverySixHoursFailedOrNot)
{
    Fixture f;
    TrustedExtensionRegistry registry(f.services(), *f.defaults, f.clock);
    const std::string text = manifest(1, {{"b", "T", "verified"}});
    f.fetcher->serve(text, sign(text));
    EXPECT_TRUE(f.refresh(registry)); // the first request always refreshes
    // One request for the manifest and one for its signature.
    EXPECT_EQ(f.fetcher->requests.size(), 2u);
    f.clock.advanceSeconds(5 * 3600 + 59 * 60);
    EXPECT_FALSE(f.refresh(registry));
    EXPECT_EQ(f.fetcher->requests.size(), 2u);
    // 5 h 59 min plus this minute makes exactly 6 h, so the next call has to go out.
    f.clock.advanceSeconds(60);
    f.fetcher->bodies.clear(); // fails: the attempt still counts
    EXPECT_FALSE(f.refresh(registry));
    // Only one more request, because the signature is not asked for once the manifest has failed.
    EXPECT_EQ(f.fetcher->requests.size(), 3u);
    f.clock.advanceSeconds(5 * 3600);
    EXPECT_FALSE(f.refresh(registry));
    EXPECT_EQ(f.fetcher->requests.size(), 3u);
    f.fetcher->serve(text, sign(text));
    // Together with the five hours above this is six hours after the failed attempt, so that
    // attempt did restart the interval.
    f.clock.advanceSeconds(3600);
    EXPECT_TRUE(f.refresh(registry)); // an equal manifest is still a completed refresh
}

TEST(TrustedExtensionRegistry, ACacheWriteFailureStillReportsTheNewList)
{
    Fixture f;
    // A plain file named like the parent folder keeps the cache directory from being created. The
    // temporary stream closes at the end of the statement, so the file exists before the registry
    // starts.
    std::ofstream((fs::path(f.dir.path().toStdString()) / "Halvana").string()) << "a file where the folder goes";
    TrustedExtensionRegistry registry(f.services(), *f.defaults, f.clock);
    const std::string text = manifest(1, {{"b", "T", "verified"}});
    f.fetcher->serve(text, sign(text));
    EXPECT_TRUE(f.refresh(registry));
    EXPECT_TRUE(registry.isTrusted({"b", "T"}));
    ASSERT_FALSE(f.lines.empty());
    // Compares only the start of the line, since the rest is the reason for the failure and may
    // differ between systems.
    EXPECT_EQ(f.lines.back().rfind("[TrustedExtensionRegistry] cache not written: ", 0), 0u) << f.lines.back();
}

// An Ed25519 public key has 32 bytes, so 31 and 33 are tried along with text that is not Base64.
// The remote part then stays off without a log line, while built-in pairs remain trusted.
TEST(TrustedExtensionRegistry, AnUnusableKeyMeansNoRequestAndNoCacheRead)
{
    const std::string text = manifest(1, {{"b", "T", "verified"}});
    for (const std::string& key : {Platform::Crypto::encodeBase64(std::string(31, 'k')),
                                  Platform::Crypto::encodeBase64(std::string(33, 'k')), std::string("not base64 at all!")}) {
        Fixture f;
        // Made by hand because no registry has written here yet; without the folder the two
        // streams below would fail silently and the cache would be missing for the wrong reason.
        fs::create_directories(f.cacheFolder);
        std::ofstream(f.cacheFolder / TrustedExtensionRegistry::cacheFileName, std::ios::binary) << text;
        // Correctly signed with the usual key, so this cache would be accepted if the configured
        // key were usable.
        std::ofstream(f.cacheFolder / TrustedExtensionRegistry::cacheSignatureFileName, std::ios::binary) << sign(text);
        auto services = f.services(key);
        services.builtIn = {{"m", "M"}};
        TrustedExtensionRegistry registry(std::move(services), *f.defaults, f.clock);
        f.fetcher->serve(text, sign(text));
        EXPECT_FALSE(f.refresh(registry)) << key;
        EXPECT_TRUE(f.fetcher->requests.empty()) << key;
        EXPECT_FALSE(registry.isTrusted({"b", "T"})) << key;
        EXPECT_TRUE(registry.isTrusted({"m", "M"})) << key;
        EXPECT_TRUE(f.lines.empty()) << key;
    }
}

// The remote registry needs both a key and an endpoint. The endpoint has to use https, except that
// plain http is accepted for the loopback address.
TEST(TrustedExtensionRegistryConfiguration, NothingIsConfiguredUntilTheSettingsNameItAll)
{
    QTemporaryDir dir;
    Platform::DefaultsStore settings(dir.filePath(QStringLiteral("settings.conf")));
    using C = TrustedExtensionRegistryConfiguration;
    EXPECT_FALSE(C::standard(settings).isRemoteRegistryEnabled());
    EXPECT_TRUE(C::builtInTrustedExtensions(settings).empty());
    settings.setString(C::signingKeySettingKey, Platform::Crypto::encodeBase64(signingKey().publicKey));
    EXPECT_FALSE(C::standard(settings).isRemoteRegistryEnabled()); // a key without an endpoint
    // The trailing slash must not be doubled when the file names are appended, as the two URLs
    // below show.
    settings.setString(C::endpointSettingKey, "https://registry.example/");
    const auto c = C::standard(settings);
    EXPECT_TRUE(c.isRemoteRegistryEnabled());
    EXPECT_EQ(c.manifestURL, "https://registry.example/trusted-extensions.json");
    EXPECT_EQ(c.signatureURL, "https://registry.example/trusted-extensions.json.sig");
    // In seconds: 6 x 3600.
    EXPECT_EQ(c.refreshInterval, 21600);
    for (const char* endpoint : {"http://registry.example", "ftp://registry.example", "file:///tmp/x"}) {
        settings.setString(C::endpointSettingKey, endpoint);
        EXPECT_FALSE(C::standard(settings).isRemoteRegistryEnabled()) << endpoint;
    }
    settings.setString(C::endpointSettingKey, "http://127.0.0.1:8080");
    EXPECT_TRUE(C::standard(settings).isRemoteRegistryEnabled()); // a registry on this machine
    settings.setString(C::builtInBundleIdentifierSettingKey, "com.example.own");
    settings.setString(C::builtInTeamIdentifierSettingKey, "ABCDEFGHIJ");
    EXPECT_EQ(C::builtInTrustedExtensions(settings), (std::set<ExtensionTrustKey>{{"com.example.own", "ABCDEFGHIJ"}}));
}

// Counterpart of `Fixture::refresh` for the real fetcher, whose answer arrives through the event
// loop.
bool refreshOverNetwork(TrustedExtensionRegistry& registry)
{
    std::optional<bool> result;
    QEventLoop loop;
    registry.refresh([&](bool changed) {
        result = changed;
        loop.quit();
    });
    // If the callback has already run, `quit` came before `exec` and had no effect, so entering
    // the loop now would wait for the timer.
    if (!result) {
        // A backstop well above the request deadlines used here. If it fires first, `result` is
        // still empty and the expectation below fails instead of the test hanging.
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    EXPECT_TRUE(result);
    return result.value_or(false);
}

TEST(TrustedExtensionRegistryNetwork, FetchesOverHttpWithDeadlineAndCaps)
{
    const std::string text = manifest(1, {{"b", "T", "verified"}});
    struct Case {
        const char* name;
        LocalRegistryServer::Route manifest;
        LocalRegistryServer::Route signature;
        std::string failure; // empty: verifies
        int requests = 0;    // how many the server answers (0: not counted)
    };
    // Rows with an empty signature route fail on the manifest already. The limits set below are
    // 1024 and 256 bytes: 2000 added spaces exceed the first and 300 letters the second, while a
    // real signature in Base64 is 88 characters plus the line end.
    const Case cases[] = {
        {"served", {LocalRegistryServer::Behaviour::serve, text}, {LocalRegistryServer::Behaviour::serve, Platform::Crypto::encodeBase64(sign(text)) + "\n"}, ""},
        {"not modified", {LocalRegistryServer::Behaviour::notModified, ""}, {}, "invalidHTTPStatus(304)"},
        {"oversized manifest", {LocalRegistryServer::Behaviour::serve, text + std::string(2000, ' ')}, {}, "bodyTooLarge(1024)"},
        {"oversized signature", {LocalRegistryServer::Behaviour::serve, text}, {LocalRegistryServer::Behaviour::serve, std::string(300, 'A')}, "bodyTooLarge(256)"},
        {"dripping body", {LocalRegistryServer::Behaviour::drip, ""}, {}, "timedOut"},
        // Every hop of a redirect is held to the rule of the configured address.
        {"redirect on this machine", {LocalRegistryServer::Behaviour::redirect, "/moved.json"},
         {LocalRegistryServer::Behaviour::serve, Platform::Crypto::encodeBase64(sign(text)) + "\n"}, ""},
        {"redirect to another host", {LocalRegistryServer::Behaviour::redirect, "http://192.0.2.7:9/m.json"}, {},
         "redirect refused to http://192.0.2.7:9/m.json"},
        {"redirect to a file", {LocalRegistryServer::Behaviour::redirect, "file:///etc/passwd"}, {},
         "redirect refused to file:///etc/passwd"},
        // Loopback, then `localhost`, then plain http elsewhere: each loopback hop asked once.
        {"redirect chain through localhost", {LocalRegistryServer::Behaviour::redirect, "http://localhost:PORT/hop.json"}, {},
         "redirect refused to http://192.0.2.7:9/m.json", 2},
    };
    for (const auto& c : cases) {
        Fixture f;
        LocalRegistryServer server;
        server.routes["/trusted-extensions.json"] = c.manifest;
        // The port is known only once the server exists, so the table carries a placeholder that
        // is replaced here in the stored route, not in the row.
        if (const auto port = c.manifest.body.find("PORT"); port != std::string::npos)
            server.routes["/trusted-extensions.json"].body.replace(port, 4, std::to_string(QUrl(QString::fromStdString(server.endpoint())).port()));
        server.routes["/hop.json"] = {LocalRegistryServer::Behaviour::redirect, "http://192.0.2.7:9/m.json"};
        server.routes["/trusted-extensions.json.sig"] = c.signature;
        // Target of the redirect that stays on this machine. The body is the signed text itself,
        // so the signature still verifies after the move.
        server.routes["/moved.json"] = {LocalRegistryServer::Behaviour::serve, text};
        auto services = f.services();
        services.configuration.manifestURL = server.endpoint() + "/trusted-extensions.json";
        services.configuration.signatureURL = server.endpoint() + "/trusted-extensions.json.sig";
        services.configuration.maximumManifestBytes = 1024;
        services.configuration.maximumSignatureBytes = 256;
        // Short only where the deadline is what the row is about: a chain of
        // hops on a loaded machine takes longer than one answer.
        services.configuration.requestDeadline = c.failure == "timedOut" ? 0.6 : 3.0;
        services.fetcher = std::make_shared<QtTrustedExtensionRegistryFetcher>();
        // The manual clock is never advanced in this test, so the "timedOut" row depends on real
        // time passing in the fetcher.
        TrustedExtensionRegistry registry(std::move(services), *f.defaults, f.clock);
        QElapsedTimer elapsed;
        elapsed.start();
        EXPECT_EQ(refreshOverNetwork(registry), c.failure.empty()) << c.name;
        EXPECT_LT(elapsed.elapsed(), 5000) << c.name; // bounded by the deadline, not by the sender
        if (c.failure.empty()) {
            EXPECT_TRUE(registry.isTrusted({"b", "T"})) << c.name;
        } else {
            ASSERT_FALSE(f.lines.empty()) << c.name;
            EXPECT_EQ(f.lines.back(), "[TrustedExtensionRegistry] refresh failed: " + c.failure) << c.name;
        }
        // The busy flag has to be cleared after a failure as well as after a success.
        EXPECT_FALSE(registry.isRefreshing()) << c.name;
        // In the redirect chain the two answers are the manifest address and the `localhost` hop.
        // The refused third address gets no request, and neither does the signature.
        if (c.requests) {
            EXPECT_EQ(server.requests(), c.requests) << c.name;
        }
    }
}

} // namespace
