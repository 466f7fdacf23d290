/*
 * Tests how the compact panel is laid out around a screen's notch: total width, two equal side
 * slots and the gap between them. Measurements flow one way, from a screen description through
 * ScreenMeasurements to a notch width and default sizes, and from there into LiveActivityGeometry.
 * The main screen is shared state that many of these functions read, so a test installs it with a
 * scoped fixture before calling them. Non-finite and non-positive inputs are tried at each stage
 * and must end in a usable fallback. The remaining tests cover the coded forms of the screen kind,
 * the visual fit and the slot insets.
 */
#include "HalvanaKit/LiveActivity/LiveActivityGeometry.h"
#include "HalvanaKit/LiveActivity/ScreenMeasurements.h"

#include "ScreenFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using nlohmann::json;
using ScreenFixtures::MainScreen;
using ScreenFixtures::notchedScreen;
using ScreenFixtures::screen;

namespace {
// Ordinary comparisons with NaN are false, so a check written as "less than the minimum" lets it
// through. That is why it is tried separately from negative numbers below.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Fixes the insets and the visual fit, so the tests vary just the inputs that decide the widths.
// An empty notch makes the geometry estimate one from the total width and the main screen.
LiveActivityGeometry core(LiveActivitySize size, double width, double height, std::optional<double> notch, bool enforced,
                          LiveActivityScreenKind kind = LiveActivityScreenKind::notch())
{
    return LiveActivityGeometry(size, width, height, notch, enforced, LiveActivitySlotInsets::standard,
                                LiveActivitySlotVisualFit::proportional(), kind);
}
} // namespace

TEST(LiveActivityGeometry, CoreConstructionWorkedNumbers)
{
    // The gap of a normal activity gets an extra that depends on the main screen, so the rows
    // below hold only with none installed, where the extra is 10.
    MainScreen none(std::nullopt);
    struct Case {
        const char* name;
        LiveActivitySize size;
        double width;
        double height;
        double notch;
        bool enforced;
        double totalWidth;
        double sideSlot;
        double centerGap;
    };
    // The notch share is 200 / 216 * 64 = 59.26, and adding 256 gives a minimum of about 315.26.
    // The 300 that is asked for lies below it, so the enforced width grows.
    const double enforcedLargeWidth = 200.0 / 216 * 64 + 256;
    // Without enforcement the gap is the notch, plus 10 for normal, and the sides share the rest:
    // (300 - 210) / 2 = 45. At width 150 the gap takes everything and the sides get 0. Enforced
    // large at 400 has sides of 0.22 * 400 = 88, leaving 400 - 176 = 224. Enforced small divides
    // the spare 100 by 2.3, so each side is about 43.48 and the gap about 213.04, wider than the
    // notch.
    const Case cases[] = {
        {"small, not enforced", LiveActivitySize::small, 300, 32, 200, false, 300, 50, 200},
        {"large, enforced, width grows to the minimum", LiveActivitySize::large, 300, 32, 200, true, enforcedLargeWidth,
         (enforcedLargeWidth - 200) / 2, 200},
        {"large, enforced, 0.22 floor", LiveActivitySize::large, 400, 32, 200, true, 400, 88, 224},
        {"small, enforced", LiveActivitySize::small, 300, 32, 200, true, 300, 100 / 2.3, 300 - 2 * (100 / 2.3)},
        {"normal without a main screen adds 10", LiveActivitySize::normal, 300, 32, 200, false, 300, 45, 210},
        {"too narrow for the gap", LiveActivitySize::small, 150, 32, 200, false, 150, 0, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto g = core(c.size, c.width, c.height, c.notch, c.enforced);
        EXPECT_DOUBLE_EQ(g.totalWidth(), c.totalWidth);
        EXPECT_DOUBLE_EQ(g.sideSlotWidth(), c.sideSlot);
        EXPECT_DOUBLE_EQ(g.centerGapWidth(), c.centerGap);
        EXPECT_EQ(g.leftSlotWidth(), g.rightSlotWidth());
    }
    // Plain decimals check the same row again without the formula used for enforcedLargeWidth, so
    // a slip in that expression cannot hide.
    EXPECT_NEAR(core(LiveActivitySize::large, 300, 32, 200, true).totalWidth(), 315.259, 1e-3);
    EXPECT_NEAR(core(LiveActivitySize::large, 300, 32, 200, true).sideSlotWidth(), 57.629, 1e-3);
}

TEST(LiveActivityGeometry, UnusableInputsClampToTheMinimum)
{
    MainScreen none(std::nullopt);
    struct Case {
        double width;
        double height;
        double notch;
    };
    // Zero, negative, NaN and both infinities all have to end at 1. Positive infinity is therefore
    // not treated as a very large size but replaced like the rest.
    for (const Case& c : {Case{0, 0, 0}, Case{-10, -3, -200}, Case{kNaN, kNaN, kNaN}, Case{kInf, -kInf, kInf}, Case{-kInf, kInf, -kInf}}) {
        SCOPED_TRACE(testing::Message() << c.width << " " << c.height << " " << c.notch);
        for (bool enforced : {false, true}) {
            for (auto size : LiveActivitySize::allCases()) {
                const auto g = core(size, c.width, c.height, c.notch, enforced);
                EXPECT_EQ(g.physicalNotchWidth(), 1);
                EXPECT_EQ(g.height(), 1);
                EXPECT_TRUE(std::isfinite(g.totalWidth()));
                EXPECT_GE(g.totalWidth(), 1);
                EXPECT_GE(g.sideSlotWidth(), 0);
                EXPECT_GE(g.centerGapWidth(), 0);
                EXPECT_TRUE(std::isfinite(g.sideSlotWidth()) && std::isfinite(g.centerGapWidth()));
                // With total width and notch both at 1, the gap takes the whole width and the
                // sides get nothing, even for normal, whose extra would ask for more. Enforcement
                // raises the total to the minimum of the size class, so for that branch only the
                // general bounds above are checked.
                if (!enforced) {
                    EXPECT_EQ(g.totalWidth(), 1);
                    EXPECT_EQ(g.sideSlotWidth(), 0);
                    EXPECT_EQ(g.centerGapWidth(), 1);
                }
            }
        }
    }
}

TEST(LiveActivityGeometry, MinimumTotalWidthMatchesTheEnforcedCore)
{
    MainScreen none(std::nullopt);
    for (auto size : LiveActivitySize::allCases()) {
        for (double notch : {1.0, 170.0, 200.0, 216.0}) {
            const double minimum = LiveActivityGeometry::minimumTotalWidth(size, notch);
            // A requested width of 1 is below every minimum tried here, so the enforced total is
            // the minimum itself. This ties the static function to the constructor's own
            // computation.
            EXPECT_DOUBLE_EQ(core(size, 1, 32, notch, true).totalWidth(), minimum) << size.rawValue() << " " << notch;
        }
    }
    // At a notch of 216 the scaled share is exactly 64, and the gap is 216 + 10 = 226, which makes
    // 290.
    EXPECT_DOUBLE_EQ(LiveActivityGeometry::minimumTotalWidth(LiveActivitySize::normal, 216), 64 + 226);
    // The NaN notch is first replaced by 1, which gives 1 / 216 * 64 + 1, about 1.296.
    EXPECT_DOUBLE_EQ(LiveActivityGeometry::minimumTotalWidth(LiveActivitySize::small, kNaN), 1.0 / 216 * 64 + 1);
}

TEST(LiveActivityGeometry, EstimatedNotchScalesWithinTheWindowOnNotchKindOnly)
{
    // The gap between the auxiliary areas gives a notch of 200, the base that the factors below
    // multiply.
    MainScreen main(notchedScreen(180, 200));
    const double defaultWidth = LiveActivitySize(LiveActivitySize::small).defaultTotalSize().width;
    // This stops the test at once if the default is off, because every total in the table is a
    // multiple of it.
    ASSERT_DOUBLE_EQ(defaultWidth, 200.0 / 216 * 64 + 200);
    struct Case {
        double factor;
        LiveActivityScreenKind kind;
        double notch;
    };
    // The notch is the base times the ratio of the total width to the default: 1.5 gives 300, 0.5
    // gives 100 and 1.8 gives 360. Ratios of 0.4 and 2.0 lie outside the accepted window, and the
    // base of 200 is then used unscaled rather than cut to the nearest bound. A kind without a
    // notch is not scaled at all.
    for (const Case& c : {Case{1.5, LiveActivityScreenKind::notch(), 300}, Case{1.0, LiveActivityScreenKind::notch(), 200},
                          Case{0.5, LiveActivityScreenKind::notch(), 100}, Case{1.8, LiveActivityScreenKind::notch(), 360},
                          Case{2.0, LiveActivityScreenKind::notch(), 200}, Case{0.4, LiveActivityScreenKind::notch(), 200},
                          Case{1.5, LiveActivityScreenKind::nonNotch(false), 200}}) {
        SCOPED_TRACE(c.factor);
        const Halvana::Size total{defaultWidth * c.factor, 32};
        EXPECT_EQ(LiveActivityGeometry(LiveActivitySize::small, total, std::nullopt, false, LiveActivitySlotInsets::standard,
                                       LiveActivitySlotVisualFit::proportional(), c.kind)
                      .physicalNotchWidth(),
                  c.notch);
    }
    // With a NaN width or no total size there is no ratio to form, so the base stays at 200.
    EXPECT_EQ(LiveActivityGeometry::estimatedPhysicalNotchWidth(LiveActivitySize::small, Halvana::Size{kNaN, 32},
                                                                LiveActivityScreenKind::notch()),
              200);
    EXPECT_EQ(LiveActivityGeometry::estimatedPhysicalNotchWidth(LiveActivitySize::small, std::nullopt,
                                                                LiveActivityScreenKind::notch()),
              200);
}

TEST(LiveActivityGeometry, CurrentOnActiveScreenPicksTheVisualFit)
{
    MainScreen none(std::nullopt);
    struct Case {
        bool enforced;
        LiveActivityScreenKind kind;
        LiveActivitySlotVisualFit expected;
    };
    // When no fit is given, preserveVisual(14) is chosen just for a kind without a notch and
    // without enforcement, at either resolution. Enforcement or a notch leads to proportional.
    for (const Case& c : {Case{false, LiveActivityScreenKind::notch(), LiveActivitySlotVisualFit::proportional()},
                          Case{true, LiveActivityScreenKind::notch(), LiveActivitySlotVisualFit::proportional()},
                          Case{true, LiveActivityScreenKind::nonNotch(true), LiveActivitySlotVisualFit::proportional()},
                          Case{false, LiveActivityScreenKind::nonNotch(false), LiveActivitySlotVisualFit::preserveVisual(14)},
                          Case{false, LiveActivityScreenKind::nonNotch(true), LiveActivitySlotVisualFit::preserveVisual(14)}}) {
        const auto g = LiveActivityGeometry::currentOnActiveScreen(LiveActivitySize::normal, std::nullopt, std::nullopt,
                                                                   c.enforced, LiveActivitySlotInsets::standard,
                                                                   std::nullopt, c.kind);
        EXPECT_EQ(g.slotVisualFit(), c.expected);
    }
    // These inputs would pick proportional by themselves, so the result shows that a fit passed in
    // wins over the choice.
    const auto given = LiveActivityGeometry::currentOnActiveScreen(
        LiveActivitySize::normal, std::nullopt, std::nullopt, false, LiveActivitySlotInsets::standard,
        LiveActivitySlotVisualFit::preserveVisual(3), LiveActivityScreenKind::notch());
    EXPECT_EQ(given.slotVisualFit(), LiveActivitySlotVisualFit::preserveVisual(3));
}

TEST(LiveActivityGeometry, WithoutAMainScreenEverythingFallsBack)
{
    // With no screen to measure, the fallbacks are a height of 31, a notch of 170, a radius of 20
    // and the notch kind. They have to fit together, as the small default of 230 is also the
    // divisor when a notch is estimated.
    MainScreen none(std::nullopt);
    EXPECT_EQ(LiveActivityScreenKind::current(), LiveActivityScreenKind::notch());
    EXPECT_EQ(LiveActivitySize(LiveActivitySize::large).defaultTotalSize(), (Halvana::Size{320, 31}));
    EXPECT_EQ(LiveActivitySize(LiveActivitySize::small).defaultTotalSize(), (Halvana::Size{230, 31}));
    EXPECT_EQ(LiveActivitySize::panelRadius(), 20);
    EXPECT_EQ(LiveActivityGeometry::currentPhysicalNotchWidth(), 170);
    EXPECT_EQ(LiveActivityGeometry::normalCenterGapExtra(), 10);
    // A width of 230 equals the small default, so the ratio is 1 and the notch stays at 170.
    EXPECT_EQ(core(LiveActivitySize::small, 230, 32, std::nullopt, false).physicalNotchWidth(), 170);
    // The 170 base still scales with the width (300 / 230 of the default).
    EXPECT_EQ(core(LiveActivitySize::small, 300, 32, std::nullopt, false).physicalNotchWidth(), 222);
}

TEST(LiveActivityGeometry, DefaultSizesPerMainScreen)
{
    struct Case {
        const char* name;
        std::optional<Platform::ScreenInfo> main;
        Halvana::Size small;
        Halvana::Size normal;
        Halvana::Size large;
        double radius;
        double notch;
        double normalExtra;
    };
    // The screen still reports a notch, but without a physical width no reference length can be
    // worked out.
    auto unmeasurable = notchedScreen(180);
    unmeasurable.physicalWidthMM = 0;
    auto garbage = notchedScreen(180, 200);
    // An unreadable frame and inset mean that no notch is recognized either. This row therefore
    // gets the widths of a screen without a notch, 242, 252 and 332, and not the 230, 240 and 320
    // of the unmeasurable one.
    garbage.frame = {kNaN, kNaN, kInf, kNaN};
    garbage.safeAreaTopInset = kNaN;
    // The extra in each row is how much wider normal is than small: 252 - 242 = 10 and 239 - 232 =
    // 7. With the 216 notch, small is lifted to 280 while normal stays at 239, so the difference
    // would be negative and the extra is 0.
    const Case cases[] = {
        {"no notch, menu bar 24", screen(180, 24), {242, 24}, {252, 24}, {332, 24}, 20, 170, 10},
        // No auxiliary areas: the notch is round(180) - 5.
        {"notch, R 180", notchedScreen(180), {232, 24}, {239, 24}, {284, 24}, 23, 175, 7},
        // A wide notch lifts small and large to their minimum widths.
        {"notch 216 from the auxiliary gap", notchedScreen(180, 216), {64 + 216, 24}, {239, 24}, {64 + 276, 24}, 23, 216, 0},
        {"notch without physical size", unmeasurable, {230, 24}, {240, 24}, {320, 24}, 20, 170, 10},
        {"unreadable screen", garbage, {242, 31}, {252, 31}, {332, 31}, 20, 170, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Installed anew for each row and gone at the end of the iteration, so no row sees the
        // screen of the one before.
        MainScreen main(c.main);
        EXPECT_EQ(LiveActivitySize(LiveActivitySize::small).defaultTotalSize(), c.small);
        EXPECT_EQ(LiveActivitySize(LiveActivitySize::normal).defaultTotalSize(), c.normal);
        EXPECT_EQ(LiveActivitySize(LiveActivitySize::large).defaultTotalSize(), c.large);
        EXPECT_EQ(LiveActivitySize::panelRadius(), c.radius);
        EXPECT_EQ(LiveActivityGeometry::currentPhysicalNotchWidth(), c.notch);
        EXPECT_EQ(LiveActivityGeometry::normalCenterGapExtra(), c.normalExtra);
        // The radius follows the main screen and not the size or notch handed to the geometry,
        // which are the same in every row.
        EXPECT_EQ(core(LiveActivitySize::large, 300, 30, 100, false).liveActivityPanelRadius(), c.radius);
    }
}

TEST(LiveActivityGeometry, AdaptiveSizeWidensOnlyHighResolutionScreens)
{
    // The main screen is not a high-resolution one, so the first result shows that the kind passed
    // in decides: 242 becomes 282, which is 40 wider, while the height stays at 24.
    MainScreen main(screen(180, 24));
    EXPECT_EQ(LiveActivityGeometry::adaptiveCompactLiveActivityTotalSize(LiveActivitySize::small,
                                                                          LiveActivityScreenKind::nonNotch(true)),
              (Halvana::Size{282, 24}));
    EXPECT_EQ(LiveActivityGeometry::adaptiveCompactLiveActivityTotalSize(LiveActivitySize::small,
                                                                          LiveActivityScreenKind::nonNotch(false)),
              (Halvana::Size{242, 24}));
    EXPECT_EQ(LiveActivityScreenKind::current(), LiveActivityScreenKind::nonNotch(false));
}

TEST(ScreenMeasurements, MenuBarHeightFallsBackToTheMainMenuThen31)
{
    // A screen whose own menu bar measures 0 gives no usable height and forces the next fallback.
    auto flat = screen(180, 0);
    {
        // The second argument supplies a main menu height of 25. The screen's own 37 is preferred
        // to it, and it is used only for the flat screen.
        MainScreen provider(std::nullopt, 25.0);
        EXPECT_EQ(ScreenMeasurements::liveActivityMenuBarHeight(screen(180, 37)), 37);
        EXPECT_EQ(ScreenMeasurements::liveActivityMenuBarHeight(flat), 25);
    }
    // The inner scope has ended, so the 25 is no longer in place and the flat screen falls through
    // to 31.
    MainScreen provider(std::nullopt);
    EXPECT_EQ(ScreenMeasurements::liveActivityMenuBarHeight(flat), 31);
    auto broken = screen(180, 24);
    // A NaN in the visible frame makes the difference to the full frame unusable, which is handled
    // like a menu bar of 0.
    broken.visibleFrame.height = kNaN;
    EXPECT_EQ(ScreenMeasurements::liveActivityMenuBarHeight(broken), 31);
}

TEST(ScreenMeasurements, ReferenceLengthNeedsADisplayAndAPhysicalWidth)
{
    EXPECT_EQ(ScreenMeasurements::notchReferenceLength(screen(180)), 180);
    // Each variant spoils one input of an otherwise measurable screen, so every requirement is
    // shown to matter by itself. An infinite physical width is refused as well as zero and NaN.
    auto noDisplay = screen(180);
    noDisplay.displayNumber.reset();
    auto zeroWidth = screen(180);
    zeroWidth.physicalWidthMM = 0;
    auto nanWidth = screen(180);
    nanWidth.physicalWidthMM = kNaN;
    auto infWidth = screen(180);
    infWidth.physicalWidthMM = kInf;
    auto noFrame = screen(180);
    noFrame.frame.width = 0;
    for (const auto& s : {noDisplay, zeroWidth, nanWidth, infWidth, noFrame})
        EXPECT_EQ(ScreenMeasurements::notchReferenceLength(s), std::nullopt);
}

TEST(ScreenMeasurements, NotchWidthPrefersTheAuxiliaryGapThenTheEstimate)
{
    auto overlapping = notchedScreen(180, 200);
    // The right area starts 1 before the left one ends, so the gap would be -1 and is discarded in
    // favor of the estimate.
    overlapping.auxiliaryTopRightArea->x = overlapping.auxiliaryTopLeftArea->maxX() - 1;
    auto oneArea = notchedScreen(180, 200);
    oneArea.auxiliaryTopRightArea.reset();
    auto areasWithoutNotch = notchedScreen(180, 200);
    // Without a top inset the screen does not count as notched, so the auxiliary areas are ignored
    // and no estimate is made.
    areasWithoutNotch.safeAreaTopInset = 0;
    auto unmeasurable = notchedScreen(180);
    unmeasurable.physicalWidthMM = 0;

    struct Case {
        const char* name;
        std::optional<Platform::ScreenInfo> screen;
        std::optional<double> gap;
        std::optional<double> estimate;
        double notch;
    };
    // The order is gap, then estimate, then 170. The gap itself stays at 199.6 and is rounded to
    // 200 only for the final width. The estimate for a length of 180 is 180 - 5 = 175, while a
    // length of 4 would give -1, which counts as no estimate.
    const Case cases[] = {
        {"no screen", std::nullopt, std::nullopt, std::nullopt, 170},
        {"gap 199.6 rounds", notchedScreen(180, 199.6), 199.6, 175, 200},
        {"no areas: estimate", notchedScreen(180), std::nullopt, 175, 175},
        {"overlapping areas", overlapping, std::nullopt, 175, 175},
        {"one area", oneArea, std::nullopt, 175, 175},
        {"areas but no notch", areasWithoutNotch, std::nullopt, std::nullopt, 170},
        {"nothing measurable", unmeasurable, std::nullopt, std::nullopt, 170},
        {"tiny estimate", notchedScreen(4), std::nullopt, std::nullopt, 170},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.screen) {
            const auto gap = ScreenMeasurements::auxiliaryNotchGapWidth(*c.screen);
            // Presence has to match before both optionals are dereferenced below. The ASSERT ends
            // the test here instead of reading an empty one.
            ASSERT_EQ(gap.has_value(), c.gap.has_value());
            if (gap) {
                EXPECT_NEAR(*gap, *c.gap, 1e-9);
            }
            EXPECT_EQ(ScreenMeasurements::estimatedNotchWidth(*c.screen), c.estimate);
        }
        // Takes the optional screen as it is, so the row without a screen is checked here too.
        EXPECT_EQ(ScreenMeasurements::physicalNotchWidth(c.screen), c.notch);
    }
}

TEST(LiveActivityScreenKind, CodedFormHasExactlyOneCaseKey)
{
    for (auto kind : {LiveActivityScreenKind::notch(), LiveActivityScreenKind::nonNotch(false),
                      LiveActivityScreenKind::nonNotch(true)}) {
        auto decoded = LiveActivityScreenKind::fromJSON(json(kind));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded.value(), kind);
    }
    // A case without details is still coded as a key with an empty object, so both cases have the
    // same shape.
    EXPECT_EQ(json(LiveActivityScreenKind::notch()), json::parse(R"({"notch":{}})"));
    auto high = LiveActivityScreenKind::fromJSON(json::parse(R"({"nonNotch":{"highResolution":true}})"));
    ASSERT_TRUE(high);
    EXPECT_TRUE(high->isHighResolution());
    EXPECT_TRUE(high->isNonNotch());

    // No key, two known keys and one unknown key all end in the same error. An unknown key is not
    // counted as a case, so {"other":{}} fails with the same text as an empty object.
    for (const char* text : {R"({})", R"({"notch":{},"nonNotch":{"highResolution":false}})", R"({"other":{}})"}) {
        SCOPED_TRACE(text);
        auto failed = LiveActivityScreenKind::fromJSON(json::parse(text));
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().kind, Halvana::DecodingError::Kind::typeMismatch);
        EXPECT_EQ(failed.error().debugDescription, "Invalid number of keys found, expected one.");
    }
    // Here the outer shape may be right but the content is not: the flag is absent, the value of
    // the case is a number instead of an object, or the whole is an array.
    EXPECT_FALSE(LiveActivityScreenKind::fromJSON(json::parse(R"({"nonNotch":{}})")));
    EXPECT_FALSE(LiveActivityScreenKind::fromJSON(json::parse(R"({"notch":3})")));
    EXPECT_FALSE(LiveActivityScreenKind::fromJSON(json::parse(R"([1])")));
}

TEST(LiveActivityScreenKind, EqualityAndHashFollowTheFlag)
{
    const std::hash<LiveActivityScreenKind> hash;
    EXPECT_NE(LiveActivityScreenKind::nonNotch(true), LiveActivityScreenKind::nonNotch(false));
    EXPECT_NE(LiveActivityScreenKind::notch(), LiveActivityScreenKind::nonNotch(false));
    // The standard does not promise different hashes for different values. This checks that the
    // flag goes into the hash, so the two kinds without a notch do not always collide.
    EXPECT_NE(hash(LiveActivityScreenKind::nonNotch(true)), hash(LiveActivityScreenKind::nonNotch(false)));
    EXPECT_EQ(hash(LiveActivityScreenKind::notch()), hash(LiveActivityScreenKind::notch()));
}

TEST(LiveActivitySlotVisualFit, CodedFormHasExactlyOneCaseKey)
{
    for (auto fit : {LiveActivitySlotVisualFit::proportional(), LiveActivitySlotVisualFit::preserveVisual(14.5)}) {
        auto decoded = LiveActivitySlotVisualFit::fromJSON(json(fit));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded.value(), fit);
    }
    // The inset is nested under its own name inside the case, so it is not written directly as the
    // value of "preserveVisual".
    EXPECT_EQ(json(LiveActivitySlotVisualFit::preserveVisual(14)), json::parse(R"({"preserveVisual":{"minimumInset":14}})"));
    // Each half would decode on its own. Together they are refused, rather than one case quietly
    // winning.
    auto both = LiveActivitySlotVisualFit::fromJSON(json::parse(R"({"proportional":{},"preserveVisual":{"minimumInset":1}})"));
    ASSERT_FALSE(both);
    EXPECT_EQ(both.error().debugDescription, "Invalid number of keys found, expected one.");
    EXPECT_FALSE(LiveActivitySlotVisualFit::fromJSON(json::parse(R"({"preserveVisual":{}})")));
    EXPECT_NE(LiveActivitySlotVisualFit::preserveVisual(14), LiveActivitySlotVisualFit::preserveVisual(13));
    // The case counts even when its inset is 0, so a zero inset does not turn preserveVisual into
    // proportional.
    EXPECT_NE(LiveActivitySlotVisualFit::preserveVisual(0), LiveActivitySlotVisualFit::proportional());
}

TEST(LiveActivitySlotInsets, InsetNeverGoesNegativeAndRoundTrips)
{
    const auto standard = LiveActivitySlotInsets::standard;
    // The standard left inset is 32 before the adjustment: 32 + 5 = 37, while 32 - 40 = -8 is
    // raised to 0.
    EXPECT_EQ(standard.inset(LiveActivitySlotSide::left, -40), 0);
    EXPECT_EQ(standard.inset(LiveActivitySlotSide::left, 5), 37);
    // The values are the base, the left extra and the right extra, so the sides come to 10 + 3 =
    // 13 and 10 - 4 = 6. A negative extra is allowed as long as the sum is what gets clamped.
    const LiveActivitySlotInsets sided{10, 3, -4};
    EXPECT_EQ(sided.inset(LiveActivitySlotSide::left, 0), 13);
    EXPECT_EQ(sided.inset(LiveActivitySlotSide::right, 0), 6);
    // A NaN adjustment makes the sum NaN, and the result must still be 0 so that it does not
    // spread into the layout.
    EXPECT_EQ(sided.inset(LiveActivitySlotSide::right, kNaN), 0);

    auto decoded = LiveActivitySlotInsets::fromJSON(json(sided));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded.value(), sided);
    json missing = sided;
    // The extra for a side is required when decoding and does not default to 0 when its key is
    // absent.
    missing.erase("rightExtraInset");
    EXPECT_FALSE(LiveActivitySlotInsets::fromJSON(missing));
}
