/*
 * Pins down how plugin manifests, their settings and installed records are read from JSON,
 * normalised and written back, along with status texts, environment names and limits. Most tests
 * walk a table of cases in which each row is an input with its expected outcome, and many rows
 * carry a label that is printed on failure. Manifest decoding judges shape and types, while
 * repairing values such as out-of-range numbers or blank options happens later, in the normalising
 * calls. The tests share no state, so they can run in any order.
 */
#include "Halvana_Tessaro/Log/Logi.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaInstalledJSONPlugin.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginManifest.h"

#include <gtest/gtest.h>

using nlohmann::json;
using Value = HalvanaJSONPluginSettingValue;

namespace {
// Builds one setting from JSON text for the tests below. A refused setting is reported together
// with its text, and an empty definition is returned so that the calling test can carry on. EXPECT
// is used because the fatal ASSERT macros work only in functions returning void. Text that is not
// JSON makes json::parse throw instead.
HalvanaJSONPluginSettingDefinition setting(const std::string& text)
{
    auto d = HalvanaJSONPluginSettingDefinition::fromJSON(json::parse(text));
    EXPECT_TRUE(d.ok()) << text;
    return d.ok() ? d.value() : HalvanaJSONPluginSettingDefinition{};
}
} // namespace

// Rows marked false are structural failures: a required key missing or null, a wrong JSON type, or
// an unknown setting type. Unknown keys are tolerated at each level tried, so a manifest with
// extra keys still loads.
TEST(Manifest, DecodesShapeAndTypesOnly)
{
    struct Case {
        const char* name;
        std::string text;
        bool decodes;
    };
    // Holds the required keys without the surrounding braces, so that a case can append its own
    // keys after a comma and close the object itself. Cases that break a required key spell out
    // the whole object instead.
    const std::string base = R"("schemaVersion":1,"identifier":"a.b","name":"N","version":"1","executable":"run")";
    const Case cases[] = {
        {"minimal", "{" + base + "}", true},
        {"unknown keys everywhere", "{" + base + R"(,"x":1,"lake":{"y":2,"glance":{"systemImage":"star","z":3}},"settings":[{"id":"a","type":"switch","title":"A","w":0}]})", true},
        {"autoStart null is absent", "{" + base + R"(,"autoStart":null})", true},
        {"autoStart number", "{" + base + R"(,"autoStart":1})", false},
        {"missing executable", R"({"schemaVersion":1,"identifier":"a.b","name":"N","version":"1"})", false},
        {"null required key", R"({"schemaVersion":1,"identifier":null,"name":"N","version":"1","executable":"run"})", false},
        {"schemaVersion text", R"({"schemaVersion":"1","identifier":"a.b","name":"N","version":"1","executable":"run"})", false},
        {"schemaVersion fraction", R"({"schemaVersion":1.5,"identifier":"a.b","name":"N","version":"1","executable":"run"})", false},
        {"root array", "[]", false},
        {"not JSON", "{", false},
        {"glance without symbol", "{" + base + R"(,"lake":{"glance":{}}})", false},
        {"setting type toggle", "{" + base + R"(,"settings":[{"id":"a","type":"toggle","title":"A"}]})", false},
        {"setting default array", "{" + base + R"(,"settings":[{"id":"a","type":"switch","title":"A","default":[]}]})", false},
        {"setting url not a URL", "{" + base + R"(,"settings":[{"id":"a","type":"button","title":"A","url":"not a url"}]})", false},
        {"arguments with a number", "{" + base + R"(,"arguments":["a",1]})", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HalvanaJSONPluginManifest::decode(c.text).ok(), c.decodes) << c.name;

    // Checks what decoding leaves behind, not just that it succeeds: a null autoStart must end up
    // absent, whereas an explicit false for clickLake must survive as false.
    auto m = HalvanaJSONPluginManifest::decode("{" + base + R"(,"autoStart":null,"lake":{"clickLake":false}})");
    ASSERT_TRUE(m.ok());
    EXPECT_FALSE(m->autoStart.has_value());
    ASSERT_TRUE(m->lake.has_value());
    EXPECT_EQ(m->lake->clickLake, false);
}

// The JSON type alone decides the kind of value. The text "0.5" stays text here and is turned into
// a number only when a slider normalises it.
TEST(SettingValue, ReadsBooleanThenNumberThenText)
{
    EXPECT_EQ(Value::fromJSON(json(true)).value(), Value::boolean(true));
    EXPECT_EQ(Value::fromJSON(json(0.5)).value(), Value::number(0.5));
    EXPECT_EQ(Value::fromJSON(json("0.5")).value(), Value::string("0.5"));
    const auto bad = Value::fromJSON(json::array());
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error(), "Plugin setting values must be a boolean, number, or string.");
    // A null default is no default.
    EXPECT_FALSE(setting(R"({"id":"a","type":"switch","title":"A","default":null})").defaultValue.has_value());
}

TEST(SettingValue, BooleanReading)
{
    // Text is trimmed and compared without regard to case, so " Yes \n" reads as true and "OFF" as
    // false. Any number tried other than zero is true, and negative zero still counts as zero.
    // Text that means neither gives no answer instead of false, which lets the caller fall back to
    // a default.
    const std::pair<Value, std::optional<bool>> cases[] = {
        {Value::boolean(false), false}, {Value::number(0), false},       {Value::number(-0.0), false},
        {Value::number(2), true},       {Value::string(" Yes \n"), true}, {Value::string("OFF"), false},
        {Value::string("1"), true},     {Value::string("maybe"), std::nullopt},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(value.boolValue(), expected);
}

TEST(SettingDefinition, NormalizesValuesByType)
{
    struct Case {
        const char* name;
        const char* definition;
        // An empty stored value means nothing has been saved for the setting; an empty expected
        // value means the setting yields no value at all.
        std::optional<Value> stored;
        std::optional<Value> expected;
    };
    // The inverted slider range fixes the order of clamping: 7 raised to the minimum 10 and then
    // capped at the maximum 5 gives 5, while the reverse order would give 10. Switch text is
    // trimmed but slider text is not, so "12.5 " is unreadable and the default 3 is used. In the
    // case-sensitive select, "high" does not match "High" and there is no default, so the first
    // option with a non-blank title, "Low", wins. A numeric default of 2 is matched as the text
    // "2.0", not "2".
    const Case cases[] = {
        {"toggle text with blanks", R"({"id":"a","type":"switch","title":"A"})", Value::string("  Yes "), Value::boolean(true)},
        {"toggle falls back to default", R"({"id":"a","type":"switch","title":"A","default":"off"})", Value::string("perhaps"), Value::boolean(false)},
        {"toggle nothing", R"({"id":"a","type":"switch","title":"A"})", std::nullopt, Value::boolean(false)},
        {"slider clamps to 100", R"({"id":"a","type":"slider","title":"A"})", Value::number(250), Value::number(100)},
        {"slider boolean", R"({"id":"a","type":"slider","title":"A"})", Value::boolean(true), Value::number(1)},
        {"slider text", R"({"id":"a","type":"slider","title":"A","default":3})", Value::string("12.5"), Value::number(12.5)},
        {"slider padded text uses default", R"({"id":"a","type":"slider","title":"A","default":3})", Value::string("12.5 "), Value::number(3)},
        {"slider inverted range", R"({"id":"a","type":"slider","title":"A","min":10,"max":5})", Value::number(7), Value::number(5)},
        {"slider bad text default", R"({"id":"a","type":"slider","title":"A","default":"many"})", std::nullopt, Value::number(0)},
        {"select case-sensitive", R"({"id":"a","type":"select","title":"A","options":[" ","Low",{"title":"High","systemImage":" "}]})", Value::string("high"), Value::string("Low")},
        {"select no value no default", R"({"id":"a","type":"select","title":"A","options":["Low","High"]})", std::nullopt, Value::string("Low")},
        {"select number default", R"({"id":"a","type":"select","title":"A","options":["1","2.0"],"default":2})", std::nullopt, Value::string("2.0")},
        {"select without options", R"({"id":"a","type":"select","title":"A"})", Value::string("x"), std::nullopt},
        {"button never", R"({"id":"a","type":"button","title":"A","url":"https://x.example"})", Value::string("x"), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(setting(c.definition).normalizedValue(c.stored), c.expected) << c.name;

    // Options with a blank title are dropped, the remaining titles are trimmed, and a blank
    // systemImage becomes absent. Order is kept, which matters because the first option serves as
    // the fallback value.
    const auto options = setting(R"({"id":"a","type":"select","title":"A","options":[" ","Low",{"title":" High ","systemImage":" "}]})").normalizedOptions();
    EXPECT_EQ(options, (std::vector<HalvanaJSONPluginSettingOption>{{"Low", std::nullopt}, {"High", std::nullopt}}));
}

// Each capital starts a new word, even within a run of capitals, so "URLPath" becomes U_R_L_PATH.
// Hyphens and underscores separate words, repeated separators collapse into one, and those at
// either end vanish. Digits stay attached to their word. Different ids can share a name: "myKey"
// and "my_key" both give MY_KEY.
TEST(SettingDefinition, EnvironmentVariableNames)
{
    // The last id is split into two literals because a hex escape takes in every hex digit that
    // follows, and the final "e" would otherwise be read as part of it. Its sharp s becomes two
    // letters in upper case, so the result is longer than a letter-by-letter conversion would
    // give.
    const std::pair<const char*, const char*> cases[] = {
        {"refreshInterval", "HALVANA_SETTING_REFRESH_INTERVAL"}, {"api-key", "HALVANA_SETTING_API_KEY"},
        {"a__b", "HALVANA_SETTING_A_B"},                          {"URLPath", "HALVANA_SETTING_U_R_L_PATH"},
        {"showIcon2", "HALVANA_SETTING_SHOW_ICON2"},              {"myKey", "HALVANA_SETTING_MY_KEY"},
        {"my_key", "HALVANA_SETTING_MY_KEY"},                     {"MYKEY", "HALVANA_SETTING_M_Y_K_E_Y"},
        {"_x_", "HALVANA_SETTING_X"},                             {"stra\xc3\x9f" "e", "HALVANA_SETTING_STRASSE"},
    };
    for (const auto& [id, expected] : cases) {
        // Only the id is set on an otherwise default definition, which shows that the name does
        // not need a type or title.
        HalvanaJSONPluginSettingDefinition d;
        d.id = id;
        EXPECT_EQ(d.environmentVariableName(), expected) << id;
    }
}

TEST(SettingDefinition, StoredFormRoundTripsAndWritesBareOptionTitles)
{
    // The three options cover a bare title, an object whose symbol is blank, and an object whose
    // symbol needs trimming.
    const auto d = setting(R"({"id":"a","type":"select","title":"A","default":"Low","min":1,"destructive":true,
        "options":["Low",{"title":"High","systemImage":"  "},{"title":"Max","systemImage":" flame "}]})");
    const json written = d.toJSON();
    EXPECT_EQ(written["type"], "select");
    // An option is written as an object only when it has a symbol left after trimming, so "High"
    // shrinks to a bare string while "Max" stays an object.
    EXPECT_EQ(written["options"], json::parse(R"(["Low","High",{"title":"Max","systemImage":"flame"}])"));
    EXPECT_EQ(written["default"], "Low");
    EXPECT_EQ(written["destructive"], true);
    // An absent field is left out of the written form, not stored as null.
    EXPECT_FALSE(written.contains("description"));
    auto toggle = setting(R"({"id":"t","type":"switch","title":"T"})");
    EXPECT_EQ(toggle.toJSON()["type"], "switch");
}

TEST(InstalledRecord, StrictStoredForm)
{
    // A readable record to which the cases below each make one change. It has a null developerName
    // and no key for lakeAllowsClick, so both count as absent.
    const json valid = json::parse(R"({"identifier":"a.b.c","name":"N","version":"1","developerName":null,
        "packagePath":"/p","executableRelativePath":"run","arguments":[],"executableSHA256":"ab",
        "isEnabled":true,"autoStart":false,"installedAt":700000000.5,"permissions":["camera"],"lakeSize":"big"})");
    const auto record = HalvanaInstalledJSONPlugin::fromJSON(valid);
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->developerName.has_value());
    EXPECT_FALSE(record->toJSON().contains("developerName"));
    // With a lake size present and no word on clicking, a click opens the lake; it takes an
    // explicit false to turn that off.
    EXPECT_TRUE(record->opensLakeOnClick());
    // Compares records, not JSON, because the null developerName is dropped on writing and the two
    // JSON forms therefore differ.
    EXPECT_EQ(HalvanaInstalledJSONPlugin::fromJSON(record->toJSON()), record);

    struct Case {
        const char* name;
        std::function<void(json&)> change;
    };
    // Unlike unknown keys in a manifest, unknown names for a permission or lake size make the
    // stored record unreadable. Nothing is coerced either, so the text "true" does not pass for a
    // boolean.
    const Case unreadable[] = {
        {"unknown permission", [](json& j) { j["permissions"] = {"fullDiskAccess"}; }},
        {"unknown lake size", [](json& j) { j["lakeSize"] = "huge"; }},
        {"missing digest", [](json& j) { j.erase("executableSHA256"); }},
        {"enabled as text", [](json& j) { j["isEnabled"] = "true"; }},
        {"arguments missing", [](json& j) { j.erase("arguments"); }},
    };
    for (const auto& c : unreadable) {
        // A fresh copy for each case, so that one change does not carry over into the next.
        json j = valid;
        c.change(j);
        EXPECT_FALSE(HalvanaInstalledJSONPlugin::fromJSON(j)) << c.name;
        // One unreadable record makes the whole list unreadable, even beside a valid one. Callers
        // get a failure and not a silently shortened list.
        EXPECT_FALSE(decodeInstalledJSONPlugins(json::array({valid, j}).dump())) << c.name;
    }

    // Having a lake at all depends on its size, so permission to click has no effect once the size
    // is gone.
    HalvanaInstalledJSONPlugin noLake = *record;
    noLake.lakeSize.reset();
    noLake.lakeAllowsClick = true;
    EXPECT_FALSE(noLake.hasLake());
    EXPECT_FALSE(noLake.opensLakeOnClick());
    HalvanaInstalledJSONPlugin noClick = *record;
    noClick.lakeAllowsClick = false;
    EXPECT_FALSE(noClick.opensLakeOnClick());
}

TEST(InstalledRecord, CatalogueOrderIsByScalarsNotLocale)
{
    auto make = [](std::string name, std::string identifier) {
        HalvanaInstalledJSONPlugin p;
        p.name = std::move(name);
        p.identifier = std::move(identifier);
        return p;
    };
    // The two entries named "Same" start in the wrong order, so a stable sort by name alone would
    // leave them that way and fail.
    std::vector<HalvanaInstalledJSONPlugin> list = {make("beta", "x"), make("Zeta", "y"), make("Same", "b.c.d"),
                                                    make("Same", "a.b.c"), make("Alpha", "z")};
    sortIntoCatalogueOrder(list);
    std::vector<std::string> ids;
    for (const auto& p : list)
        ids.push_back(p.identifier);
    // Names compare by character code, which puts capitals before small letters: "Zeta" comes
    // before "beta", where a dictionary order would reverse them. Equal names are then ordered by
    // identifier, a.b.c before b.c.d.
    EXPECT_EQ(ids, (std::vector<std::string>{"z", "a.b.c", "b.c.d", "y", "x"}));
}

TEST(RuntimeStatus, DetailTexts)
{
    EXPECT_EQ(HalvanaJSONPluginRuntimeStatus::running(42).detailText(), "Running with pid 42");
    // This ending is shared by the crash texts. The log path is asked from Logi because it can
    // differ between machines.
    const std::string where = ". Its start and end are in the log, " + Logi::standardFileURL().string() +
                              "; what it prints goes to the terminal Halvana Tessaro was started from.";
    EXPECT_EQ(HalvanaJSONPluginRuntimeStatus::crashed(3).detailText(), "Plugin exited with status 3" + where);
    // The second argument says that the number is a signal and not an exit status, so 11 is shown
    // by its signal name whereas 3 above is shown as a plain status.
    EXPECT_EQ(HalvanaJSONPluginRuntimeStatus::crashed(11, true).detailText(),
              "Plugin stopped by signal SIGSEGV (segmentation fault)" + where);
    EXPECT_EQ(HalvanaJSONPluginRuntimeStatus::crashed(6, true).detailText(), "Plugin stopped by signal SIGABRT (aborted)" + where);
    // A blocked reason is passed through unchanged, line break included, and without the pointer
    // to the log.
    EXPECT_EQ(HalvanaJSONPluginRuntimeStatus::blocked("a\nb").detailText(), "a\nb");
    EXPECT_EQ(HalvanaJSONPluginRuntimeStatus::stopped().detailText(), "Plugin is not running");
}

TEST(AIAgentsConfiguration, RoundsAndLimits)
{
    struct Case {
        double stale, completed, expectedStale, expectedCompleted;
    };
    // Values are rounded first and then held to 15 to 600 for stale and 0 to 120 for completed.
    // For example, 12.5 rounds to 13 and is raised to 15, and 120.5 rounds to 121 and is cut to
    // 120. Halves round away from zero: 90.5 gives 91 and 20.5 gives 21, where rounding to even
    // would give 90 and 20.
    const Case cases[] = {{7.4, 0.49, 15, 0}, {600.4, 120.5, 600, 120}, {12.5, 0.5, 15, 1}, {700, -3, 600, 0}, {90.5, 20.5, 91, 21}};
    for (const auto& c : cases) {
        HalvanaAIAgentsPluginConfiguration config{true, false, c.stale, c.completed};
        const auto limited = config.limited();
        EXPECT_EQ(limited.staleSeconds, c.expectedStale) << c.stale;
        EXPECT_EQ(limited.completedVisibleSeconds, c.expectedCompleted) << c.completed;
    }
    // The completed time is absent here, and the configuration is refused instead of being filled
    // in with a default.
    EXPECT_FALSE(HalvanaAIAgentsPluginConfiguration::fromJSON(
        json::parse(R"({"isCodexEnabled":true,"isClaudeEnabled":true,"staleSeconds":30})")));
}

// The guide promises the setting's id in every reason a setting is refused for.
TEST(Manifest, ARefusedSettingIsNamedByItsID)
{
    struct Case {
        const char* name;
        std::string setting;
        std::string reason;
    };
    // With an id present, the reason opens with the setting's name and then says what is wrong.
    // Without one there is nothing to quote, so the reason names the missing key itself.
    const Case cases[] = {
        {"an unknown type", R"({"id":"refresh","type":"toggle","title":"A"})",
         "plugin.json: Setting \"refresh\": type \"toggle\" is not one of switch, slider, select, button."},
        {"no title", R"({"id":"refresh","type":"switch"})", "plugin.json: Setting \"refresh\": title is missing."},
        {"options that are no list", R"({"id":"refresh","type":"select","title":"A","options":"a"})",
         "plugin.json: Setting \"refresh\": options is not an array."},
        {"a url that is none", R"({"id":"refresh","type":"button","title":"A","url":"not a url"})",
         "plugin.json: Setting \"refresh\": url is not a URL."},
        {"no id (nothing to name)", R"({"type":"switch","title":"A"})", "plugin.json: Key \"id\" is missing."},
    };
    const std::string base = R"("schemaVersion":1,"identifier":"a.b","name":"N","version":"1","executable":"run")";
    for (const auto& c : cases) {
        const auto decoded = HalvanaJSONPluginManifest::decode("{" + base + R"(,"settings":[)" + c.setting + "]}");
        // Fatal, because the next line reads the error, which a successful result would not have.
        ASSERT_FALSE(decoded.ok()) << c.name;
        // The decoder's own reason does not mention the file, so the prefix is added here to
        // compare the full sentence.
        EXPECT_EQ("plugin.json: " + decoded.error(), c.reason) << c.name;
    }
}
