/*
 * Checks the notch's size and position calculations against tables of expected numbers: when the
 * pill is used and how far it shrinks, the expanded outline, and the offset that centres a view in
 * the menu bar. The functions get plain values, so no model is built; the screens come from the
 * fixture's builders and are altered where a case needs it.
 */
#include "NotchModelFixture.h"

#include "Halvana_Tessaro/Notch/TessaroNotchGeometry.h"

using G = TessaroNotchGeometry;

TEST(TessaroNotchGeometry, PillRuleAndReduction)
{
    struct Case {
        const char* name;
        std::optional<Platform::ScreenInfo> screen;
        bool setting;
        bool pill;
    } cases[] = {
        {"no screen", std::nullopt, true, false},
        {"built-in display", builtInScreen(), true, false},
        {"external display", externalScreen(), true, true},
        {"external display, setting off", externalScreen(), false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(G::usesPill(c.screen, c.setting), c.pill) << c.name;

    // The width shrinks to 0.6 and the height to 0.8 of the original: 230 gives 138 and 31 gives
    // 24.8.
    EXPECT_EQ(G::pillReduced({230, 31}), QSizeF(138, 25)); // 24.8 rounds to 25
    // Zero and negative results are raised to one point.
    EXPECT_EQ(G::pillReduced({0, -3}), QSizeF(1, 1));
    EXPECT_EQ(G::pillReduced({2.5, 0.625}), QSizeF(2, 1)); // 1.5 rounds away from zero
}

TEST(TessaroNotchGeometry, ExpandedShape)
{
    TessaroNotchSourceGeometry source;
    // A bottom radius equal to one of these two keeps the compact top radius, passed as 10; the
    // lake's 64 gets 34 instead.
    source.compactBottomRadius = 14;
    source.sneakPeekBottomRadius = 24;
    struct Case {
        const char* name;
        double width, height, bottom, current;
        TessaroNotchShapeValues shape;
    } cases[] = {
        {"lake", 410, 192, 64, 17, {410, 192, 34, 64}},
        {"at least one point", 0, -5, 64, 17, {1, 1, 34, 64}},
        {"the same radius again is nudged", 410, 192, 64, 64, {410, 192, 34, 63.9}},
        {"the compact radius keeps the compact top", 300, 60, 14, 17, {300, 60, 10, 14}},
        {"the sneak-peek radius keeps the compact top", 300, 62, 24, 17, {300, 62, 10, 24}},
    };
    for (const auto& c : cases) {
        const auto shape = G::expanded(c.width, c.height, c.bottom, c.current, source, 10);
        EXPECT_EQ(shape.width, c.shape.width) << c.name;
        EXPECT_EQ(shape.height, c.shape.height) << c.name;
        EXPECT_EQ(shape.topCornerRadius, c.shape.topCornerRadius) << c.name;
        // The nudged radius, 64 less 0.1, has no exact binary form, so this comparison allows for
        // rounding.
        EXPECT_DOUBLE_EQ(shape.bottomCornerRadius, c.shape.bottomCornerRadius) << c.name;
    }
}

TEST(TessaroNotchGeometry, MenuBarCenteringOffset)
{
    Platform::ScreenInfo notched = builtInScreen();
    // A top inset alone brings the offset to 0, although the frames still leave a menu bar of 25
    // points.
    notched.safeAreaTopInset = 32;
    Platform::ScreenInfo hiddenMenuBar = externalScreen();
    // Equal frames leave a menu bar of height 0, so the kept height of 32 is used: (32 - 20) / 2 =
    // 6.
    hiddenMenuBar.visibleFrame = hiddenMenuBar.frame;
    struct Case {
        const char* name;
        std::optional<Platform::ScreenInfo> screen;
        double viewHeight;
        double offset;
    } cases[] = {
        {"no screen", std::nullopt, 20, 0},
        {"camera housing", notched, 20, 0},
        {"menu bar of 25 points", externalScreen(), 19, 3},
        {"hidden menu bar uses the kept height", hiddenMenuBar, 20, 6},
        {"taller than the menu bar", externalScreen(), 40, 0},
    };
    // Half the spare height is expected: (25 - 19) / 2 = 3. A view of 40 would give a negative
    // offset and gets 0.
    for (const auto& c : cases)
        EXPECT_EQ(G::menuBarCenteringOffset(c.screen, 32, c.viewHeight), c.offset) << c.name;
}
