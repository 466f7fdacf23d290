/*
 * Checks how the plug-in manager reads a marketplace catalogue kept on disk with a detached
 * Ed25519 signature beside it. Helpers put the catalogue JSON together as text, a key pair signs
 * it, and the fixture writes both files into the cache folder before a fresh manager is asked for
 * its entries. A captured console separates the outcomes: accepted, refused with one printed line,
 * or refused in silence.
 */
#include "PackageTestSupport.h"

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLog.h"
#include "tests/support/LogRecording.h"
#include "Platform/Crypto/Crypto.h"

#include <QByteArray>

#include <optional>

#include <sodium.h>

using namespace PackageTest;

namespace {

struct Keys {
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    Keys()
    {
        // sodium_init returns 1 when the library is already set up, as it is once a second test
        // builds its fixture, so only a negative result is a failure.
        if (sodium_init() < 0)
            std::abort();
        unsigned char seed[crypto_sign_SEEDBYTES];
        // Gives the bytes 1, 8, 15 and so on up to 31 * 7 + 1 = 218, which still fits a byte. A
        // fixed seed yields the same key pair in each run, so a failure can be repeated.
        for (unsigned i = 0; i < sizeof seed; ++i)
            seed[i] = static_cast<unsigned char>(i * 7 + 1);
        crypto_sign_seed_keypair(publicKey, secretKey, seed);
    }
    std::string base64() const
    {
        return QByteArray(reinterpret_cast<const char*>(publicKey), 32).toBase64().toStdString();
    }
    std::string sign(const std::string& message) const
    {
        // The signature is 64 raw bytes and may hold zeros, so it travels with its length and not
        // as a C string. That length is fixed, hence the null pointer for it in the call.
        std::string sig(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(message.data()), message.size(), secretKey);
        return sig;
    }
};

const std::string digest(64, 'a');

// The values go into the JSON unescaped, so a caller has to pass text that is already valid there.
// extra lands just before the closing brace and brings its own leading comma.
std::string entry(const std::string& identifier, const std::string& name, const std::string& extra = "")
{
    return R"({"identifier":")" + identifier + R"(","name":")" + name +
           R"(","version":"1.0","packageURL":"https://market.example/p.zip","packageSHA256":")" + digest +
           R"(","status":"available")" + extra + "}";
}

std::string catalogue(const std::string& entries, int version = 1)
{
    return R"({"version":)" + std::to_string(version) + R"(,"generatedAt":"2025-01-31T12:00:00Z","plugins":[)" + entries + "]}";
}

class MarketplaceCache : public ::testing::Test {
protected:
    IsolatedEnvironment env;
    Keys keys;
    std::vector<std::string> console;
    std::optional<LogObservation> observation;
    fs::path cache;

    void SetUp() override
    {
        observation.emplace([this](const std::string& l) { console.push_back(l); });
        cache = HalvanaJSONPluginPackageManager::marketplaceCacheDirectory();
        fs::create_directories(cache);
    }
    void TearDown() override { observation.reset(); }

    HalvanaJSONPluginMarketplaceConfiguration configuration(std::string key) const
    {
        return {"https://market.example/plugins.json", "https://market.example/plugins.json.sig", std::move(key), 21600};
    }
    void place(const std::string& json, const std::string& signature)
    {
        writeFile(cache / "plugins-cache.json", json);
        writeFile(cache / "plugins-cache.json.sig", signature);
    }
    std::vector<HalvanaJSONPluginMarketplaceEntry> load(const std::string& key)
    {
        // A new manager for each call, so the object cannot carry over what it read for an earlier
        // case.
        RecordingManager manager(nullptr, configuration(key));
        return manager->marketplacePlugins();
    }
};

} // namespace

TEST_F(MarketplaceCache, ReadsASignedCatalogueAndRefusesEveryTampering)
{
    // Beta goes in first and Alpha second, so the check of entries[0] further down shows that the
    // result is sorted and not left in file order.
    const std::string json = catalogue(entry("com.example.b", "Beta") + "," + entry("com.example.a", "Alpha"));
    const std::string signature = keys.sign(json);

    struct Case {
        const char* name;
        std::string json;
        std::string signature;
        std::string key;
        std::size_t expectedEntries;
        std::string expectedLine; // empty: nothing printed
    };
    std::string flipped = json;
    flipped[flipped.size() / 2] ^= 0x01;
    std::string keyWithBreaks = keys.base64();
    // The Base64 text of a 32-byte key has 44 characters, so both breaks fall inside it. The
    // decoding has to skip them and still arrive at the same key.
    keyWithBreaks.insert(10, "\n");
    keyWithBreaks.insert(30, " \r\n");
    const std::string shortKey = QByteArray(31, 'k').toBase64().toStdString();
    const std::string longKey = QByteArray(33, 'k').toBase64().toStdString();
    const std::string line = "[HalvanaJSONPluginMarketplace] ignored invalid cache: ";
    // A key that does not decode to 32 bytes gives no entries and prints nothing, while a
    // signature that does not fit gives the printed line. The version 2 catalogue is signed
    // properly, so its refusal comes from the version.
    const Case cases[] = {
        {"signed", json, signature, keys.base64(), 2, ""},
        {"key text with line breaks", json, signature, keyWithBreaks, 2, ""},
        {"one byte changed", flipped, signature, keys.base64(), 0, line + "invalidMarketplaceSignature"},
        {"short signature", json, signature.substr(0, 63), keys.base64(), 0, line + "invalidMarketplaceSignature"},
        {"long signature", json, signature + "x", keys.base64(), 0, line + "invalidMarketplaceSignature"},
        {"empty signature", json, "", keys.base64(), 0, line + "invalidMarketplaceSignature"},
        {"signature as Base64 text", json, QByteArray::fromStdString(signature).toBase64().toStdString(), keys.base64(), 0,
         line + "invalidMarketplaceSignature"},
        {"key of 31 bytes", json, signature, shortKey, 0, ""},
        {"key of 33 bytes", json, signature, longKey, 0, ""},
        {"version 2", catalogue(entry("com.example.a", "Alpha"), 2), keys.sign(catalogue(entry("com.example.a", "Alpha"), 2)),
         keys.base64(), 0, line + "invalidMarketplaceCatalog"},
    };
    for (const auto& c : cases) {
        console.clear();
        place(c.json, c.signature);
        const auto entries = load(c.key);
        EXPECT_EQ(entries.size(), c.expectedEntries) << c.name;
        if (c.expectedLine.empty())
            EXPECT_TRUE(console.empty()) << c.name << ": " << (console.empty() ? "" : console[0]);
        else
            EXPECT_EQ(console, std::vector<std::string>{c.expectedLine}) << c.name;
    }
    place(json, signature);
    const auto entries = load(keys.base64());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "Alpha");

    // Without a signature file nothing is read and nothing is printed.
    fs::remove(cache / "plugins-cache.json.sig");
    console.clear();
    EXPECT_TRUE(load(keys.base64()).empty());
    EXPECT_TRUE(console.empty());
}

TEST_F(MarketplaceCache, EntriesAreSanitizedAndBadShapesRefuseTheWholeCatalogue)
{
    // Seven entries go in and two come out. Dropped singly are the hidden status, the retired
    // identifier, the two-letter identifier, a version of 41 characters and a digest of 63. The
    // status is swapped by finding the nine letters of "available" in a twin of the same string.
    const std::string entries = entry("com.example.hidden", "H", "").replace(entry("com.example.hidden", "H").find("available"), 9, "hidden") + "," +
                                entry("com.halvana.plugins.codex-claude", "Retired") + "," + entry("ab", "Short") + "," +
                                R"({"identifier":"com.example.longversion","name":"L","version":")" + std::string(41, '9') +
                                R"(","packageURL":"https://m.example/x","packageSHA256":")" + digest + R"(","status":"available"})" + "," +
                                R"({"identifier":"com.example.shortdigest","name":"D","version":"1","packageURL":"https://m.example/x","packageSHA256":")" +
                                std::string(63, 'a') + R"(","status":"available"})" + "," +
                                R"({"identifier":"com.example.upper","name":"U","version":"1","packageURL":"https://m.example/x","packageSHA256":")" +
                                std::string(64, 'A') + R"(\n","status":"available"})" + "," + entry("com.example.kept", "Kept");
    const std::string json = catalogue(entries);
    place(json, keys.sign(json));
    const auto kept = load(keys.base64());
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].identifier, "com.example.kept");
    EXPECT_EQ(kept[1].identifier, "com.example.upper");
    EXPECT_EQ(kept[1].packageSHA256, std::string(64, 'A') + "\n"); // kept unchanged

    // Here one bad part costs the whole catalogue: an unknown status, where "hidden" above cost
    // just its own entry, a time with a fraction of a second, and an icon address that is no URL.
    const std::string badShapes[] = {
        catalogue(entry("com.example.a", "A").replace(entry("com.example.a", "A").find("available"), 9, "retired")),
        R"({"version":1,"generatedAt":"2025-01-31T12:00:00.5Z","plugins":[]})",
        catalogue(entry("com.example.a", "A", R"(,"iconURL":"not a url"})").substr(0, 0) + entry("com.example.a", "A", R"(,"iconURL":"not a url")")),
    };
    for (const auto& bad : badShapes) {
        console.clear();
        // Signed correctly, so the refusal comes from the content and not from the signature.
        place(bad, keys.sign(bad));
        EXPECT_TRUE(load(keys.base64()).empty()) << bad;
        ASSERT_EQ(console.size(), 1u) << bad;
        EXPECT_EQ(console[0].rfind("[HalvanaJSONPluginMarketplace] ignored invalid cache: ", 0), 0u);
    }
}
