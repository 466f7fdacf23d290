// The simulators' numbers: effect metrics, the simulated panels on a screen
// set-up, which sections a mode shows, and the diagnostics rows.
#include "HalvanaKit/Simulators/HalvanaLiveActivitySimulatorGeometry.h"
#include "HalvanaKit/Simulators/HalvanaLiveActivitySimulatorSections.h"

#include "../LiveActivity/ScreenFixtures.h"

#include <gtest/gtest.h>

#include <clocale>

using Shape = HalvanaLiveActivitySimulatorShape;
using Mode = HalvanaLiveActivitySimulatorMode;
using Section = HalvanaLiveActivitySimulatorSection;
namespace G = HalvanaLiveActivitySimulatorGeometry;

namespace {
// The arguments follow the order of the struct's fields: scale, squeeze, scroll-up, hover in x and
// y, then skip.
HalvanaLiveActivitySimulatorEffects effects(double scale, double squeeze, double up, double hx, double hy, double skip)
{
    return {scale, squeeze, up, hx, hy, skip};
}
} // namespace

// The gesture scales, the centred scales and the resulting size are checked separately, since a
// wrong factor in one could be hidden by another in the final size.
TEST(SimulatorEffects, MetricsTable)
{
    struct Row {
        const char* name;
        HalvanaLiveActivitySimulatorEffects effects;
        Halvana::Size size;
        double skipX, verticalY, centredX, centredY;
        Halvana::Size visual;
        double blur, opacity;
    };
    // Squeezing by 10 stretches the height by 1.04 and blurs by 0.4; scrolling up by 10 shrinks it
    // to 17.5 / 32 = 0.546875 and blurs by 1.5. Together the scales multiply to 0.56875 and the
    // blurs add up to 1.9. Scrolling further stops at a scale of 0.54, a blur of 8 and an opacity
    // of 0.2. Skipping acts by its size, not its sign, while negative squeezes and scrolls count
    // as none. A scale of 0 is raised to 0.01, which gives 200 x 0.01 = 2 wide, and a height of
    // 0.32 that is raised to 1.
    const Row rows[] = {
        {"identity", HalvanaLiveActivitySimulatorEffects::identity(), {200, 32}, 1, 1, 1, 1, {200, 32}, 0, 1},
        {"squeeze 10", effects(1, 10, 0, 1, 1, 0), {200, 32}, 1, 1.04, 1, 1, {200, 33.28}, 0.4, 1},
        {"scroll-up 10", effects(1, 0, 10, 1, 1, 0), {200, 32}, 1, 0.546875, 1, 1, {200, 17.5}, 1.5, 0.8},
        {"scroll-up 20", effects(1, 0, 20, 1, 1, 0), {200, 32}, 1, 0.54, 1, 1, {200, 17.28}, 3, 0.6},
        {"scroll-up 40", effects(1, 0, 40, 1, 1, 0), {200, 32}, 1, 0.54, 1, 1, {200, 17.28}, 6, 0.2},
        {"scroll-up 60", effects(1, 0, 60, 1, 1, 0), {200, 32}, 1, 0.54, 1, 1, {200, 17.28}, 8, 0.2},
        {"both", effects(1, 10, 10, 1, 1, 0), {200, 32}, 1, 0.56875, 1, 1, {200, 18.2}, 1.9, 0.8},
        {"negative", effects(1, -10, -10, 1, 1, 0), {200, 32}, 1, 1, 1, 1, {200, 32}, 0, 1},
        {"skip -20", effects(1, 0, 0, 1, 1, -20), {200, 32}, 1.1, 1, 1, 1, {220, 32}, 0, 1},
        {"skip +20", effects(1, 0, 0, 1, 1, 20), {200, 32}, 1.1, 1, 1, 1, {220, 32}, 0, 1},
        {"hover", effects(1, 0, 0, 1.05, 1.1, 0), {200, 32}, 1, 1, 1.05, 1.1, {210, 35.2}, 0, 1},
        {"size 0", HalvanaLiveActivitySimulatorEffects::identity(), {0, 0}, 1, 1, 1, 1, {1, 1}, 0, 1},
        {"scale 0", effects(0, 0, 0, 1, 1, 0), {200, 32}, 1, 1, 0.01, 0.01, {2, 1}, 0, 1},
        {"NaN amounts", effects(1, NAN, NAN, 1, 1, NAN), {200, 32}, 1, 1, 1, 1, {200, 32}, 0, 1},
    };
    for (const auto& row : rows) {
        const auto m = row.effects.metrics(row.size);
        EXPECT_NEAR(m.horizontalSkipScaleX, row.skipX, 1e-9) << row.name;
        EXPECT_NEAR(m.verticalGestureScaleY, row.verticalY, 1e-9) << row.name;
        EXPECT_NEAR(m.centeredScaleX, row.centredX, 1e-9) << row.name;
        EXPECT_NEAR(m.centeredScaleY, row.centredY, 1e-9) << row.name;
        EXPECT_NEAR(m.visualSize.width, row.visual.width, 1e-9) << row.name;
        EXPECT_NEAR(m.visualSize.height, row.visual.height, 1e-9) << row.name;
        EXPECT_NEAR(m.blurRadius, row.blur, 1e-9) << row.name;
        EXPECT_NEAR(m.opacity, row.opacity, 1e-9) << row.name;
    }
}

// Parsing gives an empty result for an unknown spelling. The raw names are not the titles on
// screen: extraLiveActivity is shown as "Extra".
TEST(SimulatorEffects, RawValuesAreCaseSensitive)
{
    EXPECT_FALSE(halvanaLiveActivitySimulatorMode("Compact"));
    EXPECT_EQ(halvanaLiveActivitySimulatorMode("sneakPeek"), Mode::sneakPeek);
    EXPECT_EQ(halvanaLiveActivitySimulatorShape("pill"), Shape::pill);
    EXPECT_EQ(title(Mode::extraLiveActivity), "Extra");
}

// With no screen to ask, the sizes come from fixed fallbacks, so the expected numbers do not
// depend on the display of the machine running the test.
TEST(SimulatorGeometry, WithoutAMainScreen)
{
    ScreenFixtures::MainScreen none(std::nullopt);
    const HalvanaLiveActivityConfiguration normal("demo");

    const auto notch = G::compact(normal, Shape::notch);
    EXPECT_EQ(notch.logicalSize, (Halvana::Size{240, 31}));
    EXPECT_EQ(notch.geometry.physicalNotchWidth(), 170);
    EXPECT_TRUE(notch.geometry.enforcesMinimumSideSlots());
    EXPECT_NEAR(notch.geometry.sideSlotWidth(), 60 / 2.3, 1e-9);
    EXPECT_EQ(notch.radius, 20);
    EXPECT_EQ(notch.outline.topCornerRadius, 10);
    EXPECT_EQ(notch.outline.bottomCornerRadius, 20);
    EXPECT_EQ(notch.contentScale, 1);

    const auto pill = G::compact(normal, Shape::pill);
    // The pill is 0.6 of the notch's width, 240 to 144, and 0.8 of its height rounded to whole
    // points, 24.8 to 25. Its radius is half that height.
    EXPECT_EQ(pill.logicalSize, (Halvana::Size{144, 25}));
    EXPECT_EQ(pill.geometry.physicalNotchWidth(), 69);
    EXPECT_FALSE(pill.geometry.enforcesMinimumSideSlots());
    EXPECT_NEAR(pill.geometry.sideSlotWidth(), 32.5, 1e-9);
    EXPECT_EQ(pill.radius, 12.5);
    EXPECT_EQ(pill.outline.topCornerRadius, 12.5);
    EXPECT_EQ(pill.contentScale, 0.94);

    const auto peekPill = G::sneakPeek(normal, Shape::pill);
    EXPECT_EQ(peekPill.logicalSize, (Halvana::Size{216, 56}));
    // The separator takes 0.77 of the panel's width: 216 gives 166.32 here and 240 gives 184.8 for
    // the notch.
    EXPECT_NEAR(peekPill.separatorWidth, 166.32, 1e-9);
    EXPECT_EQ(peekPill.outline.bottomCornerRadius, 22.5);
    EXPECT_EQ(peekPill.bandScale, 0.9);
    const auto peekNotch = G::sneakPeek(normal, Shape::notch);
    EXPECT_EQ(peekNotch.logicalSize, (Halvana::Size{240, 62}));
    EXPECT_NEAR(peekNotch.separatorWidth, 184.8, 1e-9);

    EXPECT_EQ(G::extra(normal), (Halvana::Size{41.25, 25}));
    EXPECT_EQ(G::extra(HalvanaLiveActivityConfiguration("big", LiveActivityPriority::normal, LiveActivitySize::large)),
              (Halvana::Size{48, 25}));
}

// A size given in the configuration replaces the notch's size and is then scaled for the pill: 300
// x 40 becomes 180 x 32. The custom radius of 15 holds for the notch only; the pill uses half its
// height, 16, unless a radius is passed in, and 120 is brought down to 48.
TEST(SimulatorGeometry, CustomSizesAndRadii)
{
    ScreenFixtures::MainScreen none(std::nullopt);
    const HalvanaLiveActivityConfiguration custom("c", LiveActivityPriority::normal, LiveActivitySize::normal,
                                                  LiveActivityColor::defaultLiquidGlassText, true, Halvana::Size{300, 40}, 15.0);
    EXPECT_EQ(G::panelSize(custom, Shape::notch), (Halvana::Size{300, 40}));
    EXPECT_EQ(G::panelSize(custom, Shape::pill), (Halvana::Size{180, 32}));
    EXPECT_EQ(G::panelRadius(custom, Shape::notch), 15);
    EXPECT_EQ(G::panelRadius(custom, Shape::pill), 16);
    EXPECT_EQ(G::panelRadius(custom, Shape::pill, 120.0), 48);
}

TEST(SimulatorGeometry, OnAScreenWithoutANotch)
{
    ScreenFixtures::MainScreen plain(ScreenFixtures::screen());
    const HalvanaLiveActivityConfiguration small("s", LiveActivityPriority::normal, LiveActivitySize::small);
    EXPECT_EQ(G::panelSize(small, Shape::notch).width, 254);
    // Differs from having no screen at all, where the notch shape does enforce the minimum side
    // slots.
    EXPECT_FALSE(G::enforcesMinimumSideSlots(Shape::notch));
    EXPECT_EQ(G::geometry(small, Shape::notch).slotVisualFit(), LiveActivitySlotVisualFit::preserveVisual(14));
}

TEST(SimulatorGeometry, OnANotchedScreenTheWidthFollowsTheReferenceLength)
{
    ScreenFixtures::MainScreen notched(ScreenFixtures::notchedScreen(180));
    const HalvanaLiveActivityConfiguration normal("n");
    const auto size = G::panelSize(normal, Shape::notch);
    // 1.33 x 180 rounds to 239, but the panel may not be narrower than the least width for the
    // notch it surrounds, so the larger one wins. That least width is asked for here, while the
    // notched screen is in place.
    EXPECT_EQ(size.width, std::max(std::round(1.33 * 180),
                                   LiveActivityGeometry::minimumTotalWidth(LiveActivitySize::normal,
                                                                           LiveActivityGeometry::currentPhysicalNotchWidth())));
    // 0.125 x 180 is 22.5, which std::round takes away from zero to 23.
    EXPECT_EQ(G::panelRadius(normal, Shape::notch), std::round(0.125 * 180));
}

// A mode names the sections it wants and the two flags remove those that have no content. Nothing
// is put in their place, so a sneak peek mode without sneak peeks shows an empty list. "both"
// means compact and sneak peek, and leaves out the extra section even when there is one.
TEST(SimulatorSections, VisibilityTable)
{
    struct Row {
        Mode mode;
        bool sneak, extra;
        std::vector<Section> shown;
    };
    const Row rows[] = {
        {Mode::compact, true, true, {Section::compact}},
        {Mode::all, true, false, {Section::compact, Section::sneakPeek}},
        {Mode::all, true, true, {Section::compact, Section::sneakPeek, Section::extra}},
        {Mode::sneakPeek, false, true, {}},
        {Mode::both, false, true, {Section::compact}},
        {Mode::extraLiveActivity, true, true, {Section::extra}},
        {Mode::extraLiveActivity, true, false, {}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(visibleSimulatorSections(row.mode, row.sneak, row.extra), row.shown) << rawValue(row.mode);
    // Without sneak peeks the three modes that include one are dropped, "all" among them, although
    // it would still have two sections to show.
    EXPECT_EQ(simulatorModeOptions(false), (std::vector<Mode>{Mode::compact, Mode::extraLiveActivity}));
    EXPECT_EQ(simulatorModeOptions(true).size(), 5u);
}

// The diagnostics work from the geometry they are given. The pill's is 25 high and gives 33 x 20
// for the extra section, four fifths of the 41.25 x 25 that is drawn from the configuration.
TEST(SimulatorSections, ThePillsExtraDiagnosticsComeFromThePillGeometry)
{
    ScreenFixtures::MainScreen none(std::nullopt);
    const HalvanaLiveActivityConfiguration normal("n");
    const auto pillGeometry = G::geometry(normal, Shape::pill);
    EXPECT_EQ(simulatorSectionLogicalSize(Section::extra, pillGeometry, Shape::pill), (Halvana::Size{33, 20}));
    EXPECT_EQ(G::extra(normal), (Halvana::Size{41.25, 25})); // what is drawn
    EXPECT_EQ(simulatorSectionLogicalSize(Section::sneakPeek, pillGeometry, Shape::pill), (Halvana::Size{216, 56}));
}

TEST(SimulatorDiagnostics, RowsIgnoreTheLocale)
{
    ScreenFixtures::MainScreen none(std::nullopt);
    const auto geometry = G::geometry(HalvanaLiveActivityConfiguration("n"), Shape::notch);
    // A hover scale of 1.05 in x alone makes 240 wide into 252 and leaves the height, so the
    // logical and visual rows differ in one number.
    const auto metrics = HalvanaLiveActivitySimulatorEffects{1, 0, 0, 1.05, 1, 0}.metrics({240, 31});
    // A decimal-comma locale where the machine has one; the rows must not follow it.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied now, because the next setlocale call may overwrite the text that previous points to.
    const std::string saved = previous ? previous : "C";
    // If the machine lacks this locale the call changes nothing, and the rows are then checked
    // under the current one.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    const auto text = simulatorDiagnostics("halvana.liveActivity.compact", "n", metrics, geometry);
    // Put back before the assertions, since a failing ASSERT leaves the test at once and would
    // keep the other locale for later tests.
    std::setlocale(LC_NUMERIC, saved.c_str());
    using R = HalvanaLiveActivitySimulatorDiagnosticRow;
    ASSERT_EQ(text.rows.size(), 7u);
    EXPECT_EQ(text.rows[2], (R{"logical", "240 x 31"}));
    EXPECT_EQ(text.rows[3], (R{"visual", "252 x 31"}));
    EXPECT_EQ(text.rows[4], (R{"scale", "x 1.05 y 1.00"}));
    // The slot width of 60 / 2.3, about 26.09, is shown in whole points.
    EXPECT_EQ(text.rows[5], (R{"slots", "left 26 right 26"}));
    EXPECT_EQ(text.rows[6].label, "right");
    EXPECT_FALSE(text.nearZeroWarning);
    // A width of 1 is enough for the warning, whatever the height. The geometry is optional here.
    EXPECT_TRUE(simulatorDiagnostics("s", "a", HalvanaLiveActivitySimulatorEffects::identity().metrics({1, 40}), std::nullopt)
                    .nearZeroWarning);
}
