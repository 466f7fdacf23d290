/*
 * Checks how screen descriptions turn into notch metrics, live activity panel sizes and radii, and
 * stable screen identities. Raw screens pass through makeScreenInfo, and the resulting ScreenInfo
 * reaches the TessaroScreen functions as an argument and, through useMain, as the provider's list.
 * Both routes matter: the argument supplies a screen's own measurements, while the framework's
 * panel defaults come from the main screen. Tests that expect such defaults therefore call useMain
 * first. The identity tests fill in their values by hand and need no provider.
 */
#include "Halvana_Tessaro/Screens/TessaroScreens.h"

#include "Platform/Screens/ScreenConversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <unordered_set>

using Platform::FakeScreenProvider;
using Platform::NotchOverride;
using Platform::RawScreen;
using Platform::Rect;
using Platform::ScopedScreenProvider;
using Platform::ScreenInfo;

namespace {

// Screens as the Qt provider builds them, with the notch declared the way
// HALVANA_TESSARO_NOTCH declares it.
ScreenInfo screenFromQt(RawScreen raw, std::vector<NotchOverride> overrides = {})
{
    // raw.geometry goes in twice, inside raw and as the second argument, so no other screen's
    // geometry takes part in the conversion.
    return Platform::makeScreenInfo(raw, raw.geometry, overrides);
}

// A 1512 x 982 built-in panel, 302 mm wide (44 mm = 220.29 points), with a
// 32-point menu bar and a declared 200-point notch.
ScreenInfo notchedLaptop(double physicalWidthMM = 302, double notchWidth = 200)
{
    // A physicalWidthMM of 0 gives a panel of unknown size, and a notchWidth of 0 leaves
    // auxiliaryTopLeftArea empty. The tests use the two to switch off each source of the notch
    // width in turn.
    RawScreen raw;
    raw.connectorName = "eDP-1";
    raw.model = "Built-in Display";
    raw.geometry = {0, 0, 1512, 982};
    // The menu bar is the height missing here: 982 - 950 = 32.
    raw.availableGeometry = {0, 32, 1512, 950};
    raw.physicalWidthMM = physicalWidthMM;
    return screenFromQt(raw, {{"eDP-1", 32, notchWidth, false}});
}

// An external 1920 x 1080 monitor with a 25-point menu bar and no notch.
ScreenInfo externalMonitor()
{
    RawScreen raw;
    raw.connectorName = "HDMI-1";
    raw.model = "U2720Q";
    raw.geometry = {0, 0, 1920, 1080};
    raw.availableGeometry = {0, 25, 1920, 1055};
    raw.physicalWidthMM = 597;
    return screenFromQt(raw);
}

class TessaroScreenTest : public ::testing::Test {
protected:
    // The framework's defaults measure the main screen; make `main` it.
    void useMain(const std::optional<ScreenInfo>& main)
    {
        // The list is replaced, not extended, so a test can change its main screen halfway. An
        // empty optional leaves no screens at all.
        provider.list.clear();
        if (main)
            provider.list.push_back(*main);
    }
    FakeScreenProvider provider;
    // Declared after provider because it is built from it: members are destroyed in reverse order,
    // so provider outlives scope.
    ScopedScreenProvider scope{provider};
};

TEST_F(TessaroScreenTest, NotchedBuiltInScreen)
{
    const ScreenInfo laptop = notchedLaptop();
    useMain(laptop);

    EXPECT_TRUE(TessaroScreen::hasUsableNotchMetrics(laptop));
    // Idle: round(220.29) - 5 wide (the estimate wins over the 200-point gap), the inset high.
    EXPECT_EQ(TessaroScreen::idleNotchMetrics(laptop, false), (TessaroIdleNotchMetrics{{215, 32}, 16, 16, 32, true}));
    // The small pill scales with the inset: round(0.7 x 32) = 22 high, with radii of half that,
    // 11.
    EXPECT_EQ(TessaroScreen::idleNotchMetrics(laptop, true),
              (TessaroIdleNotchMetrics{{90, 22}, 11, 11, 32, true}));

    // The widths build on the rounded 44 mm estimate, 220: the three sizes come out 64, 73 and 127
    // wider. The minimum total widths do not take effect here.
    EXPECT_EQ(TessaroScreen::liveActivityPanelSize(laptop, LiveActivitySize::small), (Halvana::Size{284, 32}));
    EXPECT_EQ(TessaroScreen::liveActivityPanelSize(laptop, LiveActivitySize::normal), (Halvana::Size{293, 32}));
    EXPECT_EQ(TessaroScreen::liveActivityPanelSize(laptop, LiveActivitySize::large), (Halvana::Size{347, 32}));
    EXPECT_EQ(TessaroScreen::liveActivityPanelRadius(laptop, false, LiveActivitySize::large), 28);
    // The pill radius follows the 32-point height: round(0.8 x 32) = 26, half of which is 13.
    EXPECT_EQ(TessaroScreen::liveActivityPanelRadius(laptop, true, LiveActivitySize::small), 13);

    const auto d = TessaroScreenDescriptor::from(laptop);
    EXPECT_EQ(d, (TessaroScreenDescriptor{std::to_string(*laptop.displayNumber), "Built-in Display", true, true}));
}

TEST_F(TessaroScreenTest, NotchedScreenIsUsableOnlyOnceItsPhysicalSizeIsKnown)
{
    // With a physical width of 0 there is no points-per-millimetre ratio, so 44 mm cannot be
    // converted and only the declared 200-point gap is left to measure by.
    const ScreenInfo unknownSize = notchedLaptop(0);
    useMain(unknownSize);
    EXPECT_FALSE(TessaroScreen::hasUsableNotchMetrics(unknownSize));
    // Meanwhile the auxiliary gap gives the idle width, and the panel keeps the framework's defaults.
    EXPECT_EQ(TessaroScreen::idleNotchMetrics(unknownSize, false).size, (Halvana::Size{200, 32}));
    EXPECT_EQ(TessaroScreen::liveActivityPanelSize(unknownSize, LiveActivitySize::normal), (Halvana::Size{240, 32}));
    EXPECT_EQ(TessaroScreen::liveActivityPanelRadius(unknownSize, false, LiveActivitySize::normal), 20);

    ScreenInfo noNumber = notchedLaptop();
    noNumber.displayNumber.reset();
    EXPECT_FALSE(TessaroScreen::hasUsableNotchMetrics(noNumber)) << "no display number: no physical size";
}

TEST_F(TessaroScreenTest, NotchWithoutAuxiliaryAreasAndNeitherMeasurement)
{
    // The estimate is enough without the gap: 220 - 5 = 215, the same width as with both present.
    const ScreenInfo noAreas = notchedLaptop(302, 0);
    ASSERT_FALSE(noAreas.auxiliaryTopLeftArea);
    useMain(noAreas);
    EXPECT_EQ(TessaroScreen::idleNotchMetrics(noAreas, false).size.width, 215);

    // With both sources gone the width falls back to 170, as on a screen without a notch, while
    // the height, radii and notch flag stay those of a notched screen.
    const ScreenInfo nothing = notchedLaptop(0, 0);
    useMain(nothing);
    EXPECT_EQ(TessaroScreen::idleNotchMetrics(nothing, false), (TessaroIdleNotchMetrics{{170, 32}, 16, 16, 32, true}));
}

TEST_F(TessaroScreenTest, EverySizeIsHeldToItsMinimumTotalWidth)
{
    // A small panel with a wide notch: 44 mm = 146.67 points, the notch 250.
    RawScreen raw;
    raw.connectorName = "eDP-1";
    raw.geometry = {0, 0, 1000, 700};
    raw.availableGeometry = {0, 30, 1000, 670};
    raw.physicalWidthMM = 300;
    const ScreenInfo screen = screenFromQt(raw, {{"eDP-1", 30, 250, true}});
    useMain(screen);
    // The wings scale with the notch: 250 / 216 x 64 = 74.07. The estimate of about 147, widened
    // by the laptop's 64, 73 and 127, would give only 211, 220 and 274. The minimums of 324.07,
    // 324.07 and 394.07 are larger, so they decide.
    const double wing = 250.0 / 216 * 64;
    EXPECT_DOUBLE_EQ(TessaroScreen::liveActivityPanelSize(screen, LiveActivitySize::small).width, wing + 250);
    EXPECT_DOUBLE_EQ(TessaroScreen::liveActivityPanelSize(screen, LiveActivitySize::normal).width, wing + 250);
    EXPECT_DOUBLE_EQ(TessaroScreen::liveActivityPanelSize(screen, LiveActivitySize::large).width, wing + 320);
}

TEST_F(TessaroScreenTest, ExternalScreenWithoutANotch)
{
    const ScreenInfo monitor = externalMonitor();
    useMain(monitor);
    // Usable does not mean notched: a measurable screen without a notch passes too.
    EXPECT_TRUE(TessaroScreen::hasUsableNotchMetrics(monitor));
    // Menu bar 25: pill (71, round(0.7 x 22)) with radii 7.5; menu-bar height 24.
    EXPECT_EQ(TessaroScreen::idleNotchMetrics(monitor, true), (TessaroIdleNotchMetrics{{71, 15}, 7.5, 7.5, 24, false}));
    EXPECT_EQ(TessaroScreen::idleNotchMetrics(monitor, false), (TessaroIdleNotchMetrics{{170, 22}, 10, 17, 24, false}));
    // 12 wider than the framework's default (242 on this main screen), as high as the menu bar.
    EXPECT_EQ(TessaroScreen::liveActivityPanelSize(monitor, LiveActivitySize::small), (Halvana::Size{254, 25}));
    EXPECT_EQ(TessaroScreen::liveActivityPanelRadius(monitor, false, LiveActivitySize::large), 20);
    EXPECT_EQ(TessaroScreen::liveActivityPanelRadius(monitor, true, LiveActivitySize::large), 10);
    EXPECT_EQ(TessaroScreenDescriptor::from(monitor),
              (TessaroScreenDescriptor{std::to_string(*monitor.displayNumber), "U2720Q", false, false}));
}

TEST_F(TessaroScreenTest, ExternalPanelOnANotchedMainScreenStartsFromTheMainScreensDefault)
{
    // The two screens each give one dimension. The width is the notched main screen's default plus
    // 12, 284 + 12 = 296, and the height is the external monitor's own menu bar, 25.
    useMain(notchedLaptop());
    EXPECT_EQ(TessaroScreen::liveActivityPanelSize(externalMonitor(), LiveActivitySize::small), (Halvana::Size{296, 25}));
}

TEST_F(TessaroScreenTest, NoScreenAtAll)
{
    useMain(std::nullopt);
    EXPECT_FALSE(TessaroScreen::hasUsableNotchMetrics(std::nullopt));
    // The idle height is 2 below the menu-bar height, 31 - 2 = 29, and the small pill is round(0.7
    // x 29) = 20 high.
    EXPECT_EQ(TessaroScreen::idleNotchMetrics(std::nullopt, false),
              (TessaroIdleNotchMetrics{{170, 29}, 10, 17, 31, false}));
    EXPECT_EQ(TessaroScreen::idleNotchMetrics(std::nullopt, true), (TessaroIdleNotchMetrics{{71, 20}, 10, 10, 31, false}));
    EXPECT_EQ(TessaroScreen::liveActivityPanelSize(std::nullopt, LiveActivitySize::large), (Halvana::Size{320, 31}));
    EXPECT_EQ(TessaroScreen::liveActivityPanelRadius(std::nullopt, false, LiveActivitySize::small), 20);

    // The provider is read again on each call, so the new height shows without another useMain: 24
    // - 2 = 22.
    provider.menuBarHeight = 24;
    EXPECT_EQ(TessaroScreen::idleNotchMetrics(std::nullopt, false).size, (Halvana::Size{170, 22}));
    // 2.5 - 2 leaves 0.5, which is held to the minimum height of 1, for the pill as well.
    provider.menuBarHeight = 2.5;
    EXPECT_EQ(TessaroScreen::idleNotchMetrics(std::nullopt, true).size, (Halvana::Size{71, 1}));
    EXPECT_EQ(TessaroScreen::idleNotchMetrics(std::nullopt, false).size, (Halvana::Size{170, 1}));
}

TEST_F(TessaroScreenTest, UnmeasurableFramesAreNotUsable)
{
    struct Case {
        const char* name;
        Rect frame;
        bool usable;
    };
    // NaN fails every ordered comparison, so a check such as width <= 0 would let it through. The
    // NaN and infinity rows make sure finiteness is tested as well.
    const double nan = std::nan("");
    const Case cases[] = {
        {"ordinary", {0, 0, 1920, 1080}, true},
        {"zero width", {0, 0, 0, 1080}, false},
        {"zero height", {0, 0, 1920, 0}, false},
        {"negative width", {0, 0, -1920, 1080}, false},
        {"width not a number", {0, 0, nan, 1080}, false},
        {"infinite height", {0, 0, 1920, INFINITY}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenInfo screen = externalMonitor();
        // Only the frame is overwritten; visibleFrame and the display number stay as the
        // conversion made them, so the frame alone decides the outcome.
        screen.frame = c.frame;
        EXPECT_EQ(TessaroScreen::hasUsableNotchMetrics(screen), c.usable);
        // Whatever the frame, the metrics come out finite and at least 1.
        const auto idle = TessaroScreen::idleNotchMetrics(screen, true);
        EXPECT_TRUE(std::isfinite(idle.size.height) && idle.size.height >= 1);
        EXPECT_GE(TessaroScreen::liveActivityPanelSize(screen, LiveActivitySize::normal).height, 1);
    }
}

TEST_F(TessaroScreenTest, PillRadiusStaysBetweenOneAndFortyEight)
{
    // Traced: 4 gives round(3.2) = 3, so 1.5; 32 gives round(25.6) = 26, so 13; 500 gives 200, cut
    // to 48. At 1 the half would be 0.5, so the lower bound of 1 applies.
    const std::pair<double, double> cases[] = {
        // menu-bar height -> radius: round(0.8 x height) / 2 when above 1, else 1; at most 48
        {1, 1}, {2, 1}, {3, 1}, {4, 1.5}, {25, 10}, {32, 13}, {120, 48}, {500, 48},
    };
    for (const auto& [menuBar, radius] : cases) {
        ScreenInfo screen = externalMonitor();
        // The menu-bar height is not stored but derived from the gap between frame and
        // visibleFrame, so shrinking the visible height sets it.
        screen.visibleFrame.height = screen.frame.height - menuBar;
        EXPECT_EQ(TessaroScreen::liveActivityPanelRadius(screen, true, LiveActivitySize::normal), radius) << menuBar;
    }
}

TEST(TessaroScreenIdentity, StableIdentifierIsTheDisplayNumberElseNameAndFrame)
{
    struct Case {
        const char* name;
        std::optional<std::uint32_t> number;
        Rect frame;
        std::string id;
    };
    // 4,000,000,000 does not fit a signed 32-bit integer and would print as a negative number if
    // narrowed. In the fallback form, -360.7 becomes -360, not -361, and its minus sign after the
    // separator gives the double hyphen. Values that are not finite become 0.
    const Case cases[] = {
        {"with a display number", 4'000'000'000u, {10, 20, 30, 40}, "4000000000"},
        {"whole frame", std::nullopt, {0, 0, 1920, 1080}, "Screen-0-0-1920-1080"},
        {"fractions dropped towards zero", std::nullopt, {1512.9, -360.7, 2560.5, 1440.2}, "Screen-1512--360-2560-1440"},
        {"left of the main screen", std::nullopt, {-1280, 80, 1280, 800}, "Screen--1280-80-1280-800"},
        {"not finite", std::nullopt, {std::nan(""), INFINITY, 1, 1}, "Screen-0-0-1-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenInfo screen;
        screen.localizedName = "Screen";
        screen.displayNumber = c.number;
        screen.frame = c.frame;
        // Set in each case, so a false in the descriptor can only come from the missing display
        // number.
        screen.isBuiltIn = true;
        EXPECT_EQ(TessaroScreen::stableScreenID(screen), c.id);
        EXPECT_EQ(TessaroScreen::displayID(screen), c.number);
        EXPECT_EQ(TessaroScreenDescriptor::from(screen).isBuiltIn, c.number.has_value())
            << "without a display number a screen is never built in";
    }
}

TEST(TessaroScreenIdentity, DescriptorsCompareAndHashOverAllFields)
{
    // The other four descriptors each differ from this one in a single field. If equality skipped
    // a field, that entry would merge with this one and the set would hold fewer than five.
    const TessaroScreenDescriptor a{"1", "A", true, true};
    std::unordered_set<TessaroScreenDescriptor> set{a, {"1", "A", true, false}, {"1", "A", false, true},
                                                    {"1", "B", true, true}, {"2", "A", true, true}};
    EXPECT_EQ(set.size(), 5u);
    // A separately built equal value must hash the same to be found.
    EXPECT_EQ(set.count(TessaroScreenDescriptor{"1", "A", true, true}), 1u);
}

} // namespace
