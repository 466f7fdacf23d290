/*
 * Checks the defaults an activity gets when it implements just the required members, and the
 * configuration type that carries the same properties as values with a coded JSON form. Panel
 * defaults are worked out from the size class and the current main screen, so tests that read them
 * first install a screen through a fixture object. Decoding returns a result that holds either a
 * value or an error, and the tests check that result before they read it. The last test covers the
 * empty activity state, which accepts whatever JSON it is given.
 */
#include "HalvanaKit/LiveActivity/HalvanaActivity.h"

#include "ScreenFixtures.h"

#include <gtest/gtest.h>

#include <unordered_set>

using nlohmann::json;

namespace {
// An adopter that implements only the required members.
struct MinimalActivity final : HalvanaActivity {
    std::string id() const override { return "minimal"; }
    LiveActivityPriority priority() const override { return LiveActivityPriority::high; }
    // The size class is what the default panel size is derived from, so the test below compares
    // against the default of this same class.
    LiveActivitySize size() const override { return LiveActivitySize::large; }
    LiveActivityColor liquidGlassTextColor() const override { return LiveActivityColor::white; }
};

// Sets every optional value, so the coded form has all keys and the decoding tests can remove or
// replace them one at a time. Each call builds a new, equal value, which the equality test depends
// on.
HalvanaLiveActivityConfiguration full()
{
    return HalvanaLiveActivityConfiguration("timer", LiveActivityPriority::low, LiveActivitySize::small,
                                            LiveActivityColor{0.1, 0.2, 0.3, 0.4}, false, Halvana::Size{300, 40}, 12.5,
                                            3, -2);
}
} // namespace

TEST(HalvanaActivity, DefaultsComeFromTheSizeClassAndMainScreen)
{
    // The fixture has to be alive while the defaults are read, as they are computed from the main
    // screen at that time.
    ScreenFixtures::MainScreen main(ScreenFixtures::notchedScreen(180));
    const MinimalActivity activity;
    EXPECT_TRUE(activity.supportsSneakPeek());
    EXPECT_EQ(activity.panelSize(), LiveActivitySize(LiveActivitySize::large).defaultTotalSize());
    // A measurable notched screen gives 23. The screen without a notch in the next test gives 20.
    EXPECT_EQ(activity.panelRadius(), 23);
}

TEST(HalvanaLiveActivityConfiguration, CustomSizeAndRadiusReplaceTheDefaults)
{
    ScreenFixtures::MainScreen main(ScreenFixtures::screen(180, 24));
    HalvanaLiveActivityConfiguration configuration("a", LiveActivityPriority::normal, LiveActivitySize::normal);
    EXPECT_EQ(configuration.panelSize(), (Halvana::Size{252, 24}));
    EXPECT_EQ(configuration.panelRadius(), 20);
    // Unset custom values are left out of the coded form instead of being written as null.
    const json coded = configuration;
    EXPECT_FALSE(coded.contains("customPanelSize"));
    EXPECT_FALSE(coded.contains("customPanelRadius"));

    configuration.setCustomPanelSize(Halvana::Size{300, 40});
    configuration.setCustomPanelRadius(9);
    EXPECT_EQ(configuration.panelSize(), (Halvana::Size{300, 40}));
    EXPECT_EQ(configuration.panelRadius(), 9);
    // A size is coded as an array of two numbers, width first, and not as an object with named
    // members.
    EXPECT_EQ(json(configuration)["customPanelSize"], json::parse("[300, 40]"));
}

TEST(HalvanaLiveActivityConfiguration, CodedFormRoundTrips)
{
    // The first value has both custom fields set and the second has neither, so the round trip
    // covers present and absent optionals.
    for (const auto& configuration : {full(), HalvanaLiveActivityConfiguration("plain")}) {
        const json coded = configuration;
        auto decoded = HalvanaLiveActivityConfiguration::fromJSON(coded);
        ASSERT_TRUE(decoded) << decoded.error().debugDescription;
        EXPECT_EQ(decoded.value(), configuration);
        // Equal values must have equal hashes, or a decoded configuration would not be found in an
        // unordered container that holds the original.
        EXPECT_EQ(std::hash<HalvanaLiveActivityConfiguration>()(decoded.value()),
                  std::hash<HalvanaLiveActivityConfiguration>()(configuration));
    }
    const json coded = full();
    // The priority is coded as a number, with low as -1, while the size is coded as its text. The
    // opacity is the fourth color component, 0.4 in full().
    EXPECT_EQ(coded["priority"], -1);
    EXPECT_EQ(coded["size"], "small");
    EXPECT_EQ(coded["liquidGlassTextColor"]["opacity"], 0.4);
}

TEST(HalvanaLiveActivityConfiguration, DecodingFailures)
{
    const json valid = full();
    struct Case {
        const char* name;
        json coded;
        bool succeeds;
    };
    // Works on a copy, so every case starts from the same valid form and differs from it in one
    // key.
    auto without = [&](const char* key) {
        json copy = valid;
        copy.erase(key);
        return copy;
    };
    auto with = [&](const char* key, json value) {
        json copy = valid;
        copy[key] = std::move(value);
        return copy;
    };
    // The two custom values are optional, and an absent key and an explicit null both decode. The
    // other keys tried here are required, and no value is coerced: 1 is not taken as true, "Large"
    // does not match "large", and a size must be an array with enough numbers.
    const Case cases[] = {
        {"no leftSymbolExtraLeadingPadding", without("leftSymbolExtraLeadingPadding"), false},
        {"no id", without("id"), false},
        {"no liquidGlassTextColor", without("liquidGlassTextColor"), false},
        {"no customPanelRadius", without("customPanelRadius"), true},
        {"no customPanelSize", without("customPanelSize"), true},
        {"null customPanelSize", with("customPanelSize", nullptr), true},
        {"null customPanelRadius", with("customPanelRadius", nullptr), true},
        {"priority 5", with("priority", 5), false},
        {"size Large", with("size", "Large"), false},
        {"supportsSneakPeek as number", with("supportsSneakPeek", 1), false},
        {"customPanelSize as object", with("customPanelSize", json{{"width", 1}, {"height", 2}}), false},
        {"customPanelSize with one number", with("customPanelSize", json::array({1})), false},
        {"a number", json(3), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HalvanaLiveActivityConfiguration::fromJSON(c.coded).ok(), c.succeeds);
    }
    // The kind of error matters as well as the failure: an absent required key is reported as
    // keyNotFound, which sets it apart from a value of the wrong type.
    auto missing = HalvanaLiveActivityConfiguration::fromJSON(without("leftSymbolExtraLeadingPadding"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, Halvana::DecodingError::Kind::keyNotFound);
    auto noRadius = HalvanaLiveActivityConfiguration::fromJSON(without("customPanelRadius"));
    ASSERT_TRUE(noRadius);
    // The decoded radius stays empty and is not filled with the current default. panelRadius can
    // therefore still follow the screen later.
    EXPECT_EQ(noRadius->customPanelRadius(), std::nullopt);
}

TEST(HalvanaLiveActivityConfiguration, EqualityCoversOptionalPresence)
{
    auto a = full();
    auto b = full();
    EXPECT_EQ(a, b);
    b.setCustomPanelRadius(std::nullopt);
    EXPECT_NE(a, b);
    // Starting again from full() leaves the padding as the sole difference. Otherwise the radius
    // cleared above would already make the two unequal.
    b = full();
    b.setRightAccessoryExtraTrailingPadding(-1);
    EXPECT_NE(a, b);
    // Two separately built equal values collapse into one entry, which needs equality and hash to
    // agree.
    std::unordered_set<HalvanaLiveActivityConfiguration> set{a, full()};
    EXPECT_EQ(set.size(), 1u);
}

TEST(HalvanaEmptyLiveActivityState, DecodesFromAnythingAndEncodesEmpty)
{
    // A number, null, an object with an unknown key, an array and a text all decode, so the state
    // places no demand on its input.
    for (const char* text : {"3", "null", R"({"a":1})", "[]", R"("x")"})
        EXPECT_TRUE(HalvanaEmptyLiveActivityState::fromJSON(json::parse(text))) << text;
    EXPECT_EQ(HalvanaEmptyLiveActivityState{}.toJSON(), json::object());
    EXPECT_EQ(HalvanaEmptyLiveActivityState{}, HalvanaEmptyLiveActivityState{});
}
