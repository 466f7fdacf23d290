/*
 * Checks how plug-in configurations, known clients and custom setting values are loaded, saved,
 * forgotten and resolved against a defaults store. The fixture opens a store over a file in a
 * temporary directory of its own, so a test begins with no data. Tests reach the store in two
 * ways: through the load and save functions, and as raw JSON text, which lets them plant entries a
 * save would not produce and see what a load leaves out.
 */
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginStore.h"

#include "Platform/Defaults/DefaultsStore.h"

#include <QTemporaryDir>

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

namespace {

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GoogleTest builds a new fixture for each test, so the directory is new too and nothing
        // saved by one test reaches the next.
        store = std::make_unique<Platform::DefaultsStore>(dir.path() + "/defaults.conf");
    }
    void put(const char* key, const std::string& json) { store->setData(key, json); }
    // The key must already hold a value, since the optional is dereferenced unchecked. Text that
    // is not JSON makes the parse throw, which fails the test.
    nlohmann::json stored(const char* key) { return nlohmann::json::parse(*store->dataValue(key)); }

    // Declared before the store because members are destroyed in reverse order: the store goes
    // first, while its directory still exists.
    QTemporaryDir dir;
    std::unique_ptr<Platform::DefaultsStore> store;
};

// The enabled flag is false, unlike the default of true, so a test that reads false knows the
// value came from this entry and not from a fallback.
const char* goodConfiguration = R"({"isEnabled":false,"allowsActionCallbacks":true,"sizeLimit":"Small","updatesPerSecond":5})";

} // namespace

TEST_F(StoreTest, DefaultsWithoutStoredData)
{
    EXPECT_TRUE(loadJSONPluginConfigurations(*store).empty());
    EXPECT_TRUE(loadJSONPluginKnownClients(*store).empty());
    EXPECT_TRUE(loadJSONPluginCustomSettingValues(*store).empty());
    const auto configuration = jsonPluginConfiguration(*store, "plugin.x");
    EXPECT_TRUE(configuration.isEnabled);
    EXPECT_TRUE(configuration.allowsActionCallbacks);
    EXPECT_EQ(configuration.sizeLimit, HalvanaJSONPluginSizeLimit::pluginChoice);
    EXPECT_EQ(configuration.updatesPerSecond, 10.0);
}

TEST_F(StoreTest, RoundTripsEveryMap)
{
    // All four values differ from the defaults (true, true, the plug-in's choice, 10), so a field
    // lost on the way would not compare equal.
    HalvanaJSONPluginConfiguration configuration{false, false, HalvanaJSONPluginSizeLimit::large, 22.5};
    saveJSONPluginConfigurations(*store, {{"plugin.a", configuration}});
    EXPECT_EQ(loadJSONPluginConfigurations(*store).at("plugin.a"), configuration);
    EXPECT_EQ(stored(HalvanaJSONPluginDefaultsKey::configurations)["plugin.a"]["sizeLimit"], "Large");

    HalvanaJSONPluginKnownClient client;
    client.stableID = "T.s";
    client.displayName = "Name";
    client.teamIdentifier = "T";
    client.isCodeSignatureTrusted = true;
    // 100.25 and 200.5 are exact in binary, so the JSON numbers can be compared for equality
    // without a tolerance.
    client.firstSeenAt = halvanaTimeFromReferenceSeconds(100.25);
    client.lastSeenAt = halvanaTimeFromReferenceSeconds(200.5);
    saveJSONPluginKnownClients(*store, {{"T.s", client}});
    EXPECT_EQ(loadJSONPluginKnownClients(*store).at("T.s"), client);
    const auto json = stored(HalvanaJSONPluginDefaultsKey::knownClients)["T.s"];
    EXPECT_EQ(json["firstSeenAt"], 100.25);
    EXPECT_FALSE(json.contains("executablePath")); // absent optionals are left out

    saveJSONPluginCustomSettingValues(*store, {{"plugin.a", {{"on", true}, {"level", 0.5}, {"name", "x"}}}});
    EXPECT_EQ(customJSONPluginSettingValues(*store, "plugin.a").at("level"), 0.5);
}

TEST_F(StoreTest, UnreadableEntriesAreSkippedOneByOne)
{
    struct Case {
        const char* name;
        const char* entry;
    };
    // The first four rows differ from a readable entry in one field alone, and the last is no
    // object at all, so a row that loads names the check that let it in.
    const Case bad[] = {
        {"missing rate", R"({"isEnabled":true,"allowsActionCallbacks":true,"sizeLimit":"Small"})"},
        {"lower-case limit", R"({"isEnabled":true,"allowsActionCallbacks":true,"sizeLimit":"small","updatesPerSecond":5})"},
        {"rate as text", R"({"isEnabled":true,"allowsActionCallbacks":true,"sizeLimit":"Small","updatesPerSecond":"5"})"},
        {"flag as number", R"({"isEnabled":1,"allowsActionCallbacks":true,"sizeLimit":"Small","updatesPerSecond":5})"},
        {"not an object", R"([1,2])"},
    };
    for (const auto& c : bad) {
        // Builds one object with two members, the readable entry and the row's. One bad member
        // must not cost its neighbour, so the map has to come back with a size of 1.
        put(HalvanaJSONPluginDefaultsKey::configurations,
            std::string(R"({"plugin.good":)") + goodConfiguration + R"(,"plugin.bad":)" + c.entry + "}");
        const auto map = loadJSONPluginConfigurations(*store);
        EXPECT_EQ(map.size(), 1u) << c.name;
        EXPECT_FALSE(map.at("plugin.good").isEnabled) << c.name;
    }
}

TEST_F(StoreTest, AMapThatCannotBeEncodedWritesNothing)
{
    // The bytes 0xff and 0xfe occur in no UTF-8 text, and nlohmann's dump throws on such a string
    // by default. The NaN row takes another path: dump writes NaN as null without throwing, so an
    // exception alone would not reveal it.
    const std::string notUTF8 = "bad \xff\xfe";
    HalvanaJSONPluginKnownClient plain;
    plain.stableID = "plugin.a";
    plain.displayName = "ok";
    HalvanaJSONPluginKnownClient named = plain;
    named.displayName = notUTF8;
    struct Case {
        const char* name;
        const char* key;
        std::function<void()> saveGood;
        std::function<void()> saveBad;
    };
    const Case cases[] = {
        {"rate that is not a number", HalvanaJSONPluginDefaultsKey::configurations,
         [&] { saveJSONPluginConfigurations(*store, {{"plugin.a", {}}}); },
         [&] { saveJSONPluginConfigurations(*store, {{"plugin.a", {true, true, HalvanaJSONPluginSizeLimit::small, std::nan("")}}}); }},
        {"setting text that is not UTF-8", HalvanaJSONPluginDefaultsKey::customSettingValues,
         [&] { saveJSONPluginCustomSettingValues(*store, {{"plugin.a", {{"k", "ok"}}}}); },
         [&] { saveJSONPluginCustomSettingValues(*store, {{"plugin.a", {{"k", notUTF8}}}}); }},
        {"client name that is not UTF-8", HalvanaJSONPluginDefaultsKey::knownClients,
         [&] { saveJSONPluginKnownClients(*store, {{"plugin.a", plain}}); },
         [&] { saveJSONPluginKnownClients(*store, {{"plugin.a", named}}); }},
    };
    for (const auto& c : cases) {
        // The good save comes first so that there is a value to lose. Without it, both readings
        // could be absent and compare equal, which would prove nothing.
        c.saveGood();
        const auto before = store->dataValue(c.key);
        ASSERT_TRUE(before) << c.name;
        EXPECT_NO_THROW(c.saveBad()) << c.name;
        EXPECT_EQ(store->dataValue(c.key), before) << c.name;
    }
}

TEST_F(StoreTest, MalformedDataReadsEmptyAndStaysUntilSaved)
{
    put(HalvanaJSONPluginDefaultsKey::configurations, "{not json");
    EXPECT_TRUE(loadJSONPluginConfigurations(*store).empty());
    // The load must not write its empty result back: the broken text is still there, byte for
    // byte.
    EXPECT_EQ(*store->dataValue(HalvanaJSONPluginDefaultsKey::configurations), "{not json");
}

TEST_F(StoreTest, SavingKeepsAnUnreadableEntryAsStored)
{
    put(HalvanaJSONPluginDefaultsKey::configurations,
        std::string(R"({"plugin.good":)") + goodConfiguration + R"(,"plugin.bad":{"isEnabled":"yes"}})");
    // This map lacks plugin.bad, whose flag is text. The save therefore has to carry that entry
    // over from the stored JSON; writing the map alone would delete it.
    auto map = loadJSONPluginConfigurations(*store);
    map["plugin.new"] = HalvanaJSONPluginConfiguration{};
    saveJSONPluginConfigurations(*store, map);
    const auto json = stored(HalvanaJSONPluginDefaultsKey::configurations);
    EXPECT_EQ(json["plugin.bad"], nlohmann::json::parse(R"({"isEnabled":"yes"})"));
    EXPECT_TRUE(json.contains("plugin.good"));
    EXPECT_TRUE(json.contains("plugin.new"));
}

TEST_F(StoreTest, KnownClientOptionalTexts)
{
    // A null optional text counts as absent, while a number in its place makes the whole entry
    // unreadable. Times of plus and minus 1e300 seconds test both ends of the range.
    put(HalvanaJSONPluginDefaultsKey::knownClients,
        R"({"a":{"stableID":"a","displayName":"A","isCodeSignatureTrusted":false,"firstSeenAt":1,"lastSeenAt":2,"signingIdentifier":null},
            "b":{"stableID":"b","displayName":"B","isCodeSignatureTrusted":false,"firstSeenAt":1,"lastSeenAt":2,"executablePath":7},
            "c":{"stableID":"c","displayName":"C","isCodeSignatureTrusted":false,"firstSeenAt":1e300,"lastSeenAt":-1e300}})");
    const auto map = loadJSONPluginKnownClients(*store);
    ASSERT_TRUE(map.count("a"));
    EXPECT_FALSE(map.at("a").signingIdentifier);
    EXPECT_FALSE(map.at("a").executablePath);
    EXPECT_FALSE(map.count("b")); // a wrong type is unreadable
    EXPECT_TRUE(map.count("c")); // huge times are clamped, not undefined
}

TEST_F(StoreTest, ForgetRemovesTheClientFromAllThreeMaps)
{
    // The second client is the control: it must survive when the first is forgotten.
    saveJSONPluginConfigurations(*store, {{"plugin.a", {}}, {"plugin.b", {}}});
    HalvanaJSONPluginKnownClient client;
    client.stableID = "plugin.a";
    saveJSONPluginKnownClients(*store, {{"plugin.a", client}});
    saveJSONPluginCustomSettingValues(*store, {{"plugin.a", {{"k", 1}}}});
    // An unreadable stored entry of the same client goes too.
    auto values = stored(HalvanaJSONPluginDefaultsKey::customSettingValues);
    values["plugin.a"] = "broken";
    put(HalvanaJSONPluginDefaultsKey::customSettingValues, values.dump());

    forgetJSONPluginClient(*store, "plugin.a");
    EXPECT_EQ(loadJSONPluginConfigurations(*store).count("plugin.a"), 0u);
    EXPECT_EQ(loadJSONPluginConfigurations(*store).count("plugin.b"), 1u);
    EXPECT_TRUE(loadJSONPluginKnownClients(*store).empty());
    // Looked up in the raw JSON because a load skips unreadable entries and would hide one that
    // was left behind.
    EXPECT_FALSE(stored(HalvanaJSONPluginDefaultsKey::customSettingValues).contains("plugin.a"));
}

TEST_F(StoreTest, EffectiveValuesNormaliseStoredValuesAndFallBackToDefaults)
{
    // Saved under "plugin.p" but asked for as "p" below: the lookup adds the prefix itself.
    saveJSONPluginCustomSettingValues(*store, {{"plugin.p", {{"toggle", "yes"}, {"level", "bad"}, {"gone", 3}}}});
    // A rule's function returns the value to use, converted if need be, or none to refuse it. Here
    // the text "yes" becomes true.
    auto asBool = [](const nlohmann::json& v) -> std::optional<nlohmann::json> {
        if (v.is_boolean())
            return v;
        if (v == "yes")
            return true;
        return std::nullopt;
    };
    auto asNumber = [](const nlohmann::json& v) -> std::optional<nlohmann::json> {
        if (v.is_number())
            return v;
        return std::nullopt;
    };
    const std::vector<HalvanaJSONPluginSettingRule> rules = {
        {"toggle", asBool, false},
        {"level", asNumber, 0.25},
        {"button", asNumber, std::nullopt},
    };
    // The toggle is converted to true, and the level's "bad" is refused, so its default of 0.25
    // stands in. The button has neither a stored value nor a default and is left out, as is
    // "gone", which no rule names. That leaves two values.
    const auto values = effectiveJSONPluginSettingValues(*store, "p", rules);
    EXPECT_EQ(values.size(), 2u);
    EXPECT_EQ(values.at("toggle"), true);
    EXPECT_EQ(values.at("level"), 0.25);
    EXPECT_FALSE(values.count("gone"));
    EXPECT_TRUE(effectiveJSONPluginSettingValues(*store, "p", {}).empty());
}
