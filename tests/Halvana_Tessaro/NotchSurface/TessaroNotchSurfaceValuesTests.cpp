/*
 * Checks, with GoogleTest, the functions that turn screen, size, scale and pointer values into the
 * notch's layout, identities and hit area. Small builders make a screen or a hit-test input, a
 * test changes the fields it cares about, and the result is compared with numbers worked out by
 * hand. The builders return fresh values and the tests share only constants, so they can run in
 * any order. The last test pins the design constants to literals, because the others read some of
 * those constants on both sides of a comparison.
 */
#include "Halvana_Tessaro/NotchSurface/TessaroNotchSurfaceValues.h"
#include "Halvana_Tessaro/Design/TessaroDesignSizes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

namespace V = TessaroNotchSurfaceValues;
using Halvana::Size;
using Platform::ScreenInfo;

// The notch's centre in its window: half the window's width.
constexpr double kCentre = TessaroDesignSizes::panelWidth / 2.0;

// The menu bar exists only as the difference in height between the two frames: 1080 - 1056 = 24.
// Passing 0 makes the frames equal, which stands for a hidden menu bar.
ScreenInfo external(double menuBar = 24)
{
    ScreenInfo s;
    s.frame = {1920, 0, 1920, 1080};
    s.visibleFrame = {1920, 0, 1920, 1080 - menuBar};
    s.displayNumber = 9;
    return s;
}

ScreenInfo builtIn()
{
    ScreenInfo s = external();
    s.isBuiltIn = true;
    s.safeAreaTopInset = 32;
    return s;
}

TEST(TessaroNotchSurfaceValues, PillNeedsAScreenTheSettingAndAnExternalOrUnnumberedDisplay)
{
    // Still flagged as built-in, so the last case shows that a missing display number alone is
    // enough to allow the pill. The same screen with its number 9 is refused.
    ScreenInfo unnumbered = builtIn();
    unnumbered.displayNumber.reset();
    struct Case {
        std::optional<ScreenInfo> screen;
        bool setting, expected;
    };
    for (const Case& c : {Case{std::nullopt, true, false}, Case{external(), true, true}, Case{external(), false, false},
                          Case{builtIn(), true, false}, Case{unnumbered, true, true}})
        EXPECT_EQ(V::usesExternalPill(c.screen, c.setting), c.expected);
}

TEST(TessaroNotchSurfaceValues, TopPaddingCentresThePillInTheMenuBar)
{
    // No screen, built-in display: 6.
    EXPECT_DOUBLE_EQ(V::notchTopPadding(std::nullopt, false, 20, 32), 6);
    EXPECT_DOUBLE_EQ(V::notchTopPadding(builtIn(), false, 20, 32), 6);
    // Pill on a 24 pt menu bar with a 15 pt pill: 6 + 4.5.
    EXPECT_DOUBLE_EQ(V::notchTopPadding(external(24), true, 15, 32), 10.5);
    // Taller than the menu bar: exactly 6.
    EXPECT_DOUBLE_EQ(V::notchTopPadding(external(24), true, 40, 32), 6);
    // Menu bar hidden: the model's menu-bar height is used.
    EXPECT_DOUBLE_EQ(V::notchTopPadding(external(0), true, 20, 30), 11);
}

TEST(TessaroNotchSurfaceValues, ScreenHasNotch)
{
    EXPECT_TRUE(V::screenHasNotch(std::nullopt, false, false));
    // With no screen to inspect, the third argument decides the answer. With a built-in screen,
    // the second argument set to true overrides the notch that the screen would otherwise report.
    EXPECT_FALSE(V::screenHasNotch(std::nullopt, false, true));
    EXPECT_FALSE(V::screenHasNotch(builtIn(), true, false));
    EXPECT_TRUE(V::screenHasNotch(builtIn(), false, false));
    EXPECT_FALSE(V::screenHasNotch(external(), false, false));
}

TEST(TessaroNotchSurfaceValues, IdentitiesAndContentFrames)
{
    EXPECT_EQ(V::idleIdentityPlugin("plugin.timer", "t1", "0F8E-X"), "idle.plugin.plugin.timer#t1#0F8E-X");
    EXPECT_EQ(V::idleIdentityExtension("com.a.b", "x"), "idle.extension.com.a.b#x");
    EXPECT_EQ(V::extraIdentityPlugin("p", "a", "U"), "extra.plugin.p#a#U");
    EXPECT_EQ(V::contentIdentity(V::RenderedContent::lake, "idle.none"), "lake");
    EXPECT_EQ(V::contentIdentity(V::RenderedContent::pluginLake, "idle.none"), "pluginLake");
    EXPECT_EQ(V::contentIdentity(V::RenderedContent::idle, "idle.music"), "idle.music");
    // The extra parentheses keep the macro from splitting the braced sizes at their commas. The
    // music lake ignores the sizes passed in, the plug-in lake adds the third argument to its
    // height (150 + 40 = 190), and idle takes the last two as they are.
    EXPECT_EQ(V::contentFrameSize(V::RenderedContent::lake, {1, 1}, 5, 200, 32), (Size{TessaroDesignSizes::musicLake.width, TessaroDesignSizes::musicLake.height}));
    EXPECT_EQ(V::contentFrameSize(V::RenderedContent::pluginLake, {300, 150}, 40, 200, 32), (Size{300, 190}));
    EXPECT_EQ(V::contentFrameSize(V::RenderedContent::idle, {300, 150}, 40, 200, 32), (Size{200, 32}));
    EXPECT_DOUBLE_EQ(V::contentHorizontalPadding(V::RenderedContent::idle, false), 14);
    EXPECT_DOUBLE_EQ(V::contentHorizontalPadding(V::RenderedContent::idle, true), 0);
    EXPECT_DOUBLE_EQ(V::contentHorizontalPadding(V::RenderedContent::lake, false), 0);
}

TEST(TessaroNotchSurfaceValues, ScaleIsPressedTimesHoverAndNeverBelowAHundredth)
{
    EXPECT_EQ(V::notchScale(1.1, 1.4, false, 1), (V::NotchScale{1.1, 1.4}));
    // The fourth argument stretches the height only, so x stays at the pressed factor 0.94 while y
    // becomes 1.5 * 0.94 = 1.41.
    const auto pressed = V::notchScale(1, 1, true, 1.5);
    EXPECT_DOUBLE_EQ(pressed.x, 0.94);
    EXPECT_DOUBLE_EQ(pressed.y, 1.5 * 0.94);
    EXPECT_EQ(V::notchScale(0, -3, false, 1), (V::NotchScale{0.01, 0.01}));
    // NaN has to land on the floor too: x is NaN directly, and y becomes NaN through 1 * NaN.
    EXPECT_EQ(V::notchScale(std::nan(""), 1, false, std::nan("")), (V::NotchScale{0.01, 0.01}));
}

TEST(TessaroNotchSurfaceValues, SwipeBlurAndOpacity)
{
    EXPECT_DOUBLE_EQ(V::contentOpacity(0), 1);
    EXPECT_DOUBLE_EQ(V::contentOpacity(40), 0.2);
    EXPECT_DOUBLE_EQ(V::contentOpacity(50), 0.2);
    EXPECT_DOUBLE_EQ(V::contentBlurRadius(40, 0), 6);
    EXPECT_DOUBLE_EQ(V::contentBlurRadius(50, 40), 8);
}

TEST(TessaroNotchSurfaceValues, TapIsAPressThatMovedLessThanEightPoints)
{
    struct Case {
        double dx, dy;
        bool tap;
    };
    // The limit applies to each axis on its own and excludes 8 itself. A move of 7.9 by -7.9
    // covers about 11.2 points diagonally and still counts as a tap.
    for (const Case c : {Case{0, 0, true}, Case{7.9, -7.9, true}, Case{8, 0, false}, Case{0, -8, false},
                         Case{-20, 3, false}})
        EXPECT_EQ(V::isTap(c.dx, c.dy), c.tap) << c.dx << "," << c.dy;
}

TEST(TessaroNotchSurfaceValues, PillReductionRoundsHalvesAwayFromZero)
{
    // The results fit factors of 0.6 for width and 0.8 for height, then rounding: 138 and 24.8
    // give 138 x 25. Half a point would round to 0 on both sides, so 1 is the smallest result.
    EXPECT_EQ(V::pillReduced({230, 31}), (Size{138, 25}));
    EXPECT_EQ(V::pillReduced({0.5, 0.5}), (Size{1, 1}));
    EXPECT_EQ(V::pillReduced({232.5, 30}), (Size{140, 24})); // 139.5 rounds up
    EXPECT_DOUBLE_EQ(V::compactPillScale(true), 0.94);
    EXPECT_DOUBLE_EQ(V::sneakPeekPillScale(true), 0.9);
    EXPECT_DOUBLE_EQ(V::sneakPeekPillScale(false), 1);
}

TEST(TessaroNotchSurfaceValues, SneakPeekRowsWidenToTheCompactWidth)
{
    // The wider of the two widths, 400, drives the rows: 400 - 24 = 376 for a row and 0.77 * 400 =
    // 308 for the separator. With zero sizes the subtraction would go negative, hence the minimum
    // of 1 below.
    const auto f = V::sneakPeekFrames({400, 32}, {345, 62});
    EXPECT_DOUBLE_EQ(f.outerWidth, 400);
    EXPECT_DOUBLE_EQ(f.frameWidth, 345); // the outer frame keeps the sneak-peek width
    EXPECT_DOUBLE_EQ(f.rowWidth, 376);
    EXPECT_DOUBLE_EQ(f.separatorWidth, std::min(376.0, 0.77 * 400));
    EXPECT_DOUBLE_EQ(f.compactHeight, 32);
    const auto tiny = V::sneakPeekFrames({0, 0}, {0, 0});
    EXPECT_DOUBLE_EQ(tiny.rowWidth, 1);
    EXPECT_DOUBLE_EQ(tiny.separatorWidth, 1);
    EXPECT_DOUBLE_EQ(tiny.compactHeight, 1);
    const auto music = V::musicSneakPeekFrames(230, 31, 345);
    EXPECT_DOUBLE_EQ(music.frameWidth, 345);
    EXPECT_DOUBLE_EQ(music.frameHeight, 61);
}

TEST(TessaroNotchSurfaceValues, CapsuleSizeFollowsTheCompactPanelAndTheMenuBar)
{
    struct Case {
        double width, height, menuBar;
        Size expected;
    };
    for (const Case c : {Case{180, 32, 32, {29, 26}}, Case{100, 32, 32, {24, 26}}, Case{250, 32, 32, {34, 26}},
                         Case{180, 32, 24, {29, 19}}, Case{0, 0, 0, {24, 1}}})
        EXPECT_EQ(V::extraCapsuleSize({c.width, c.height}, c.menuBar), c.expected) << c.width << " " << c.menuBar;
    // No screen: a menu bar of 32.
    EXPECT_DOUBLE_EQ(V::menuBarHeight(std::nullopt, 32), 32);
}

TEST(TessaroNotchSurfaceValues, CapsuleSitsThirtyPointsRightOfTheNotchCentredOnTheCompactHeight)
{
    // The capsule's centre is 494 + 90 + 30 = 614, so its left edge is 614 - 14.5 = 599.5, the
    // value the clip test starts from. Vertically, (32 - 19) / 2 = 6.5 is added to the top padding
    // of 6.
    const auto r = V::extraCapsuleRect({180, 32}, 24, 6, 180);
    EXPECT_DOUBLE_EQ(r.width, 29);
    EXPECT_DOUBLE_EQ(r.height, 19);
    EXPECT_DOUBLE_EQ(r.x + r.width / 2, kCentre + 90 + 30);
    EXPECT_DOUBLE_EQ(r.y, 6 + 6.5);
}

TEST(TessaroNotchSurfaceValues, ContentClipStopsSixPointsShortOfTheCapsuleAsTheNotchGrowsTowardsIt)
{
    // A 180-wide notch; its capsule's left edge 15.5 right of the notch's.
    const V::CapsuleReach atRest{599.5, 29, 1};
    struct Case {
        const char* name;
        double scaleX;
        std::optional<V::CapsuleReach> capsule;
        double clip;
    };
    // The clip is measured from the notch's left edge in unscaled points, so the room right of the
    // centre is divided by the scale. At rest that room is 599.5 - 494 - 6 = 99.5, more than the
    // 90 needed, and the full 180 stays. At 1.2 it is 99.5 / 1.2, about 82.9, giving 172.9. A
    // hovered capsule grows about its own centre, moving its left edge 29 * 0.02 = 0.58 closer.
    // The literals 599.5 and 400 assume a window 988 wide and must be recalculated if that
    // changes.
    const Case cases[] = {
        {"no capsule", 1.2, std::nullopt, 180},
        {"capsule clear of the notch", 1, atRest, 180},
        {"notch grown a fifth", 1.2, atRest, 90 + 99.5 / 1.2},
        {"capsule hovered as well", 1.2, V::CapsuleReach{599.5, 29, 1.04}, 90 + (99.5 - 29 * 0.02) / 1.2},
        {"capsule over the notch's middle", 1, V::CapsuleReach{400, 29, 1}, 0},
        {"no scale", 0, atRest, 180},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(V::notchContentClipWidth(180, c.scaleX, c.capsule), c.clip, 1e-9) << c.name;
}

TEST(TessaroNotchSurfaceValues, MusicTile)
{
    const auto tile = V::musicTile({29, 19});
    EXPECT_NEAR(tile.size, 13.68, 1e-12);
    EXPECT_DOUBLE_EQ(tile.cornerRadius, 4);
}

V::HitTestInput idle(double w = 200, double h = 32)
{
    V::HitTestInput in;
    in.viewWidth = w;
    in.viewHeight = h;
    in.topCornerRadius = 10;
    in.bottomCornerRadius = 17;
    return in;
}

TEST(TessaroNotchSurfaceValues, HitTestOfTheIdleNotchFollowsTheOutline)
{
    const auto in = idle();
    // Grown rectangle: x from the centre - 100 - 6, top 0, 212 x 44.
    const auto rect = *V::hitRectangle(in);
    EXPECT_DOUBLE_EQ(rect.x, kCentre - 106);
    EXPECT_DOUBLE_EQ(rect.y, 0);
    EXPECT_DOUBLE_EQ(rect.width, 212);
    EXPECT_DOUBLE_EQ(rect.height, 44);
    EXPECT_TRUE(V::isPointInsideVisualNotch(in, {kCentre, 20}));
    // One point inside the grown rectangle's left and bottom edges, so only the rounded corner can
    // exclude it. The same point is accepted below once isIdle is false.
    EXPECT_FALSE(V::isPointInsideVisualNotch(in, {kCentre - 105, 43})); // beyond the rounded bottom-left corner
    EXPECT_FALSE(V::isPointInsideVisualNotch(in, {kCentre, 45}));
    EXPECT_FALSE(V::isPointInsideVisualNotch(in, {100, 10}));
    // Once content shows, the whole grown rectangle counts.
    auto open = in;
    open.isIdle = false;
    EXPECT_TRUE(V::isPointInsideVisualNotch(open, {kCentre - 105, 43}));
}

TEST(TessaroNotchSurfaceValues, HitTestScalesFromTheTopCentreAndShiftsOnAPill)
{
    auto in = idle();
    in.hoverScaleX = 1.1;
    in.hoverScaleY = 1.4;
    const auto grown = *V::hitRectangle(in);
    // The margin of 6 a side is added after scaling: 200 * 1.1 + 12 = 232. Scaling the grown 212
    // instead would give 233.2.
    EXPECT_DOUBLE_EQ(grown.width, 220 + 12);
    EXPECT_DOUBLE_EQ(grown.height, 32 * 1.4 + 12);
    EXPECT_DOUBLE_EQ(grown.x + grown.width / 2, kCentre);
    in.topGap = V::hitTopGap(true, 4.5);
    EXPECT_DOUBLE_EQ(V::hitRectangle(in)->y, 4.5);
    EXPECT_DOUBLE_EQ(V::hitTopGap(false, 4.5), 6);
}

TEST(TessaroNotchSurfaceValues, UnusableModelSizeIsNeverInside)
{
    const double inf = std::numeric_limits<double>::infinity();
    // One unusable side is enough to refuse the notch, whether zero, negative, infinite or NaN.
    // The point tested lies inside a normal 200 x 32 notch, so the refusal comes from the size
    // alone.
    for (const auto& size : {Size{0, 32}, Size{200, -1}, Size{inf, 32}, Size{200, std::nan("")}}) {
        const auto in = idle(size.width, size.height);
        EXPECT_FALSE(V::isPointInsideVisualNotch(in, {kCentre, 10}));
        EXPECT_FALSE(V::hitPath(in));
    }
}

} // namespace

// The design's sizes, said once; every other test reads them from TessaroDesignSizes.
TEST(TessaroDesignSizes, TheLakesAndTheWindowAreTheDesignsSizes)
{
    using L = TessaroDesignSizes::LakeSize;
    struct Case {
        const char* name;
        L size, expected;
    } cases[] = {
        {"music lake", TessaroDesignSizes::musicLake, {410, 192, 64}},
        {"small plug-in lake", TessaroDesignSizes::pluginLakeSmall, {390, 110, 64}},
        {"normal plug-in lake", TessaroDesignSizes::pluginLakeNormal, {410, 192, 64}},
        {"big plug-in lake", TessaroDesignSizes::pluginLakeBig, {540, 230, 50}},
        {"notification plug-in lake", TessaroDesignSizes::pluginLakeNotification, {390, 80, 50}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.size.width, c.expected.width) << c.name;
        EXPECT_EQ(c.size.height, c.expected.height) << c.name;
        EXPECT_EQ(c.size.bottomRadius, c.expected.bottomRadius) << c.name;
    }
    // Half of this width is the notch's centre, 494, on which the hit-test and capsule positions
    // above depend.
    EXPECT_EQ(TessaroDesignSizes::panelWidth, 988);
    EXPECT_EQ(TessaroDesignSizes::panelHeight, 524);
}
