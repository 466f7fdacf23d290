/*
 * Pins the conversions from Qt's screen data to the program's own: rectangles, notch override
 * text, display numbers, built-in connectors and the ScreenInfo that brings them together. A Qt
 * rectangle counts from the top left with y growing downwards; the converted one counts from the
 * bottom left of the primary screen with y growing upwards. Overrides are matched to a screen by
 * connector name and supply the notch inset and width, from which the two areas beside the notch
 * follow.
 */
#include "Platform/Screens/ScreenConversion.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Platform;

namespace {

struct ConversionCase {
    const char* name;
    Rect qt;
    Rect primary;
    Rect expected;
};

// x loses the primary's x, and y becomes the primary's bottom edge minus the rectangle's bottom
// edge. The 1440 high screen beside the 1080 high primary gets 1080 - 1440 = -360, and the one at
// y 200 with height 800 gets 1080 - 1000 = 80.
TEST(ScreenCoordinates, FlipsQtTopLeftIntoBottomLeftOfThePrimaryScreen)
{
    const Rect hd{0, 0, 1920, 1080};
    const ConversionCase cases[] = {
        {"primary itself", hd, hd, {0, 0, 1920, 1080}},
        {"available area below a 25 px top bar", {0, 25, 1920, 1055}, hd, {0, 0, 1920, 1055}},
        {"available area above a 40 px bottom bar", {0, 0, 1920, 1040}, hd, {0, 40, 1920, 1040}},
        {"taller screen to the right, tops aligned", {1920, 0, 2560, 1440}, hd, {1920, -360, 2560, 1440}},
        {"screen above the primary", {0, -1080, 1920, 1080}, hd, {0, 1080, 1920, 1080}},
        {"screen left of the primary", {-1280, 200, 1280, 800}, hd, {-1280, 80, 1280, 800}},
        {"primary not at Qt's origin", {100, 50, 800, 600}, {100, 50, 800, 600}, {0, 0, 800, 600}},
        {"strip at the primary's top", {0, 0, 1920, 32}, hd, {0, 1048, 1920, 32}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Rect converted = toSystemCoordinates(c.qt, c.primary);
        EXPECT_EQ(converted, c.expected);
        // Converting back has to give the very rectangle that went in.
        EXPECT_EQ(toQtCoordinates(converted, c.primary), c.qt);
    }
}

struct ParseCase {
    const char* text;
    std::vector<NotchOverride> overrides;
    // Blank entries, as in " ; ;", are skipped and not counted here.
    std::size_t rejected;
};

// Entries are split at semicolons and trimmed. The numbers are found from the end, since
// host:0.0:32:200 keeps host:0.0 as its name. Zero is a valid number; a negative, nan or infinite
// one rejects the entry. When a name comes twice the first entry wins, and the second is dropped
// without counting as rejected.
TEST(NotchOverrideParsing, ReadsEntriesAndRejectsMalformedOnes)
{
    const ParseCase cases[] = {
        {"", {}, 0},
        {" ; ;", {}, 0},
        {"eDP-1:32:200", {{"eDP-1", 32, 200, false}}, 0},
        {"HDMI-1:37.5:185.25:builtin", {{"HDMI-1", 37.5, 185.25, true}}, 0},
        {"HDMI-1:32:200:BuiltIn", {{"HDMI-1", 32, 200, true}}, 0},
        {" eDP-1 : 32 : 200 ; DP-2:24:180 ", {{"eDP-1", 32, 200, false}, {"DP-2", 24, 180, false}}, 0},
        {"DP-1:0:0:builtin", {{"DP-1", 0, 0, true}}, 0},
        {"DP-1:32:0", {{"DP-1", 32, 0, false}}, 0},
        {"host:0.0:32:200", {{"host:0.0", 32, 200, false}}, 0},
        {"eDP-1:32:200;eDP-1:40:220", {{"eDP-1", 32, 200, false}}, 0},
        {"eDP-1:32", {}, 1},
        {"eDP-1", {}, 1},
        {":32:200", {}, 1},
        {"eDP-1:-1:200", {}, 1},
        {"eDP-1:32:wide", {}, 1},
        {"eDP-1:nan:200", {}, 1},
        {"eDP-1:inf:200", {}, 1},
        {"eDP-1:32:200:external", {}, 1},
        {"eDP-1:32px:200", {}, 1},
        {"bad;eDP-1:32:200;also:bad", {{"eDP-1", 32, 200, false}}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const NotchOverrideParse parse = parseNotchOverrides(c.text);
        EXPECT_EQ(parse.overrides, c.overrides);
        EXPECT_EQ(parse.rejectedEntries.size(), c.rejected);
    }
}

// Blanks around an entry are trimmed, but its own text stays untouched.
TEST(NotchOverrideParsing, KeepsRejectedEntriesAsWrittenForTheConsoleLine)
{
    const NotchOverrideParse parse = parseNotchOverrides("eDP-1:x:1; HDMI-1 ");
    EXPECT_EQ(parse.rejectedEntries, (std::vector<std::string>{"eDP-1:x:1", "HDMI-1"}));
}

TEST(DisplayNumber, IsFnv1aOfConnectorAndSerialSoItStaysStableAcrossRuns)
{
    // Persisted screen choices hold this number: it must never change.
    EXPECT_EQ(displayNumberFor("eDP-1", "ABC123"), 2977117946u);
    EXPECT_EQ(displayNumberFor("HDMI-1", ""), 905398047u);
    EXPECT_NE(displayNumberFor("HDMI-1", "A"), displayNumberFor("HDMI-1", "B"));
    // The separator keeps "ab"+"c" apart from "a"+"bc".
    EXPECT_NE(displayNumberFor("ab", "c"), displayNumberFor("a", "bc"));
}

// The match is on the start of the name and heeds case: eDP1 passes without a dash, while edp-1
// and xeDP do not.
TEST(BuiltInConnector, RecognisesPanelConnectors)
{
    const std::pair<const char*, bool> cases[] = {
        {"eDP-1", true}, {"eDP1", true}, {"LVDS-1", true}, {"DSI-1", true}, {"HDMI-1", false},
        {"DP-1", false}, {"edp-1", false}, {"", false}, {"VGA-0", false}, {"xeDP", false},
    };
    for (const auto& [connector, builtIn] : cases) {
        SCOPED_TRACE(connector);
        EXPECT_EQ(isBuiltInConnector(connector), builtIn);
    }
}

// A panel 982 high whose top 32 are taken, which leaves 950 available.
RawScreen laptopPanel()
{
    RawScreen raw;
    raw.connectorName = "eDP-1";
    raw.manufacturer = "BOE";
    raw.model = "NE135FBM";
    raw.serialNumber = "0";
    raw.geometry = {0, 0, 1512, 982};
    raw.availableGeometry = {0, 32, 1512, 950};
    raw.physicalWidthMM = 302;
    raw.physicalHeightMM = 196;
    return raw;
}

// The gap of 200 is centred: each side gets (1512 - 200) / 2 = 656, so the right area starts at
// 656 + 200 = 856. Both sit at y 982 - 32 = 950, in the strip above the visible frame. The
// override's flag is false, so built-in comes from the eDP connector here.
TEST(ScreenInfoFromQt, ADeclaredNotchGivesInsetAndAuxiliaryAreasBesideACentredGap)
{
    const RawScreen raw = laptopPanel();
    const ScreenInfo info = makeScreenInfo(raw, raw.geometry, {{"eDP-1", 32, 200, false}});

    EXPECT_EQ(info.frame, (Rect{0, 0, 1512, 982}));
    EXPECT_EQ(info.visibleFrame, (Rect{0, 0, 1512, 950}));
    EXPECT_EQ(info.safeAreaTopInset, 32);
    ASSERT_TRUE(info.auxiliaryTopLeftArea && info.auxiliaryTopRightArea);
    EXPECT_EQ(*info.auxiliaryTopLeftArea, (Rect{0, 950, 656, 32}));
    EXPECT_EQ(*info.auxiliaryTopRightArea, (Rect{856, 950, 656, 32}));
    EXPECT_EQ(info.auxiliaryTopRightArea->minX() - info.auxiliaryTopLeftArea->maxX(), 200);
    EXPECT_TRUE(info.isBuiltIn);
    EXPECT_EQ(info.displayNumber, displayNumberFor("eDP-1", "0"));
    EXPECT_EQ(info.localizedName, "BOE NE135FBM");
    EXPECT_EQ(info.physicalWidthMM, 302);
}

TEST(ScreenInfoFromQt, AuxiliaryAreasOfASecondScreenSitInItsOwnTopStrip)
{
    RawScreen external;
    external.connectorName = "HDMI-1";
    external.geometry = {1920, 0, 2560, 1440};
    external.availableGeometry = external.geometry;
    // The frame's top edge is -360 + 1440 = 1080, so the strip starts at 1080 - 24 = 1056. Each
    // side is (2560 - 160) / 2 = 1200 wide, and the right one starts at 1920 + 1200 + 160 = 3280.
    const ScreenInfo info = makeScreenInfo(external, {0, 0, 1920, 1080}, {{"HDMI-1", 24, 160, true}});

    EXPECT_EQ(info.frame, (Rect{1920, -360, 2560, 1440}));
    ASSERT_TRUE(info.auxiliaryTopLeftArea && info.auxiliaryTopRightArea);
    EXPECT_EQ(*info.auxiliaryTopLeftArea, (Rect{1920, 1056, 1200, 24}));
    EXPECT_EQ(*info.auxiliaryTopRightArea, (Rect{3280, 1056, 1200, 24}));
    EXPECT_TRUE(info.isBuiltIn) << "the override's built-in flag";
    EXPECT_EQ(info.localizedName, "HDMI-1") << "no model: the connector names it";
}

struct OverrideCase {
    const char* name;
    std::vector<NotchOverride> overrides;
    double inset;
    bool auxiliary;
    bool builtIn;
};

TEST(ScreenInfoFromQt, OverridesApplyOnlyToTheirScreenAndAsDeclared)
{
    RawScreen raw = laptopPanel();
    // DP-3 is no built-in connector, so the flag can only come from an override.
    raw.connectorName = "DP-3";
    // A notch of width 0, or one that leaves nothing beside it, keeps its inset but gives no
    // areas. With 185 of 1512 each side still has 663.5.
    const OverrideCase cases[] = {
        {"no override", {}, 0, false, false},
        {"another screen's override", {{"DP-1", 32, 200, true}}, 0, false, false},
        {"built-in flag only", {{"DP-3", 0, 0, true}}, 0, false, true},
        {"notch without auxiliary areas", {{"DP-3", 32, 0, false}}, 32, false, false},
        {"notch as wide as the screen", {{"DP-3", 32, 1512, false}}, 32, false, false},
        {"notch wider than the screen", {{"DP-3", 32, 2000, false}}, 32, false, false},
        {"ordinary notch", {{"DP-3", 37, 185, false}}, 37, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScreenInfo info = makeScreenInfo(raw, raw.geometry, c.overrides);
        EXPECT_EQ(info.safeAreaTopInset, c.inset);
        EXPECT_EQ(info.auxiliaryTopLeftArea.has_value(), c.auxiliary);
        EXPECT_EQ(info.auxiliaryTopRightArea.has_value(), c.auxiliary);
        EXPECT_EQ(info.isBuiltIn, c.builtIn);
    }
}

TEST(ScreenInfoFromQt, UnknownMeasurementsBecomeZeroOrNone)
{
    RawScreen raw;
    raw.physicalWidthMM = std::nan("");
    raw.physicalHeightMM = -3;
    // The override's empty name equals the empty connector, yet it must not apply.
    const ScreenInfo info = makeScreenInfo(raw, {}, {{"", 32, 200, true}});
    EXPECT_EQ(info.physicalWidthMM, 0);
    EXPECT_EQ(info.physicalHeightMM, 0);
    EXPECT_FALSE(info.displayNumber) << "a screen without a connector has no number";
    EXPECT_EQ(info.safeAreaTopInset, 0) << "an unnamed screen matches no override";
    EXPECT_FALSE(info.isBuiltIn);
}

} // namespace
