/*
 * Checks how a compact strip round a notch, or on a screen without one, is turned into slot
 * widths, insets, paddings, font sizes and fitted visuals. The helpers build a geometry from a
 * screen kind and a few sizes, and the tests compare its results with worked numbers. A side slot
 * is what the centre gap leaves of the total width, halved unless the layout is enforced. From
 * that slot come the paddings first and then the content widths, so a change to the slot width
 * moves most of the later numbers.
 */
#include "HalvanaKit/LiveActivity/LiveActivityGeometry.h"

#include "ScreenFixtures.h"

#include <gtest/gtest.h>

#include <limits>

using nlohmann::json;

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

const auto notchKind = LiveActivityScreenKind::notch();
// The flag separates the two kinds without a notch: false is the plain screen of the tables below,
// true the high-resolution one.
const auto plainKind = LiveActivityScreenKind::nonNotch(false);
const auto highKind = LiveActivityScreenKind::nonNotch(true);

LiveActivityGeometry make(LiveActivityScreenKind kind, double height, double notch = 216,
                          LiveActivitySize size = LiveActivitySize::small, double width = 300,
                          LiveActivitySlotInsets insets = LiveActivitySlotInsets::standard, bool enforced = false,
                          LiveActivitySlotVisualFit fit = LiveActivitySlotVisualFit::proportional())
{
    // The constructor takes size and width before height and notch, unlike this helper. All three
    // lengths are doubles, so a swapped pair would compile and only show up as wrong numbers.
    return LiveActivityGeometry(size, width, height, notch, enforced, insets, fit, kind);
}

// A notch-kind small geometry with notch 216 whose side slots are exactly `slot`
// wide and whose scaled left inset is `inset` (the scale is 1 here).
LiveActivityGeometry slotOf(double slot, double inset, bool enforced, LiveActivitySlotVisualFit fit)
{
    // The enforced layout divides the spare width by 2.3 instead of 2. A slot of 40 therefore
    // needs a total of 216 + 92 = 308 when enforced and 216 + 80 = 296 otherwise.
    const double width = enforced ? 216 + slot * 2.3 : 216 + 2 * slot;
    const auto g = make(notchKind, 32, 216, LiveActivitySize::small, width, {inset, 0, 0}, enforced, fit);
    // Guards the width formula above: if the slot is not the one asked for, the failure is
    // reported here as well as in the layout numbers that depend on it.
    EXPECT_DOUBLE_EQ(g.sideSlotWidth(), slot);
    return g;
}
} // namespace

TEST(LiveActivitySlotMetrics, VisualWidthsWorkedNumbers)
{
    struct Case {
        const char* name;
        LiveActivityScreenKind kind;
        double height;
        double slimScale;
        double symbol;
        double accessory;
        double button;
        double progress;
        double ring;
    };
    // The notched and plain rows follow from the scale: 30 * 0.96 = 28.8 gives a symbol of 29, and
    // 30 * 184 / 216 = 25.6 gives 26. At height 24 the plain symbol would be 21.6 but is held at
    // 24. In the last row the scale stops at 184 / 216, although 40 would give 1.2 at the rate of
    // the other rows.
    const Case cases[] = {
        {"notched 216, H 32", notchKind, 32, 0.96, 29, 23, 23, 19, 17},
        {"plain, H 24", plainKind, 24, 0.72, 24, 20, 24, 20, 16},
        {"high resolution, H 24", highKind, 24, 0.72, 26, 26, 26, 22, 18},
        {"plain, H 40", plainKind, 40, 184.0 / 216, 26, 20, 24, 20, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto g = make(c.kind, c.height);
        EXPECT_DOUBLE_EQ(g.slimScale(), c.slimScale);
        EXPECT_EQ(g.compactSymbolVisualWidth(), c.symbol);
        EXPECT_EQ(g.artworkVisualWidth(), c.symbol);
        EXPECT_EQ(g.accessoryVisualWidth(), c.accessory);
        EXPECT_EQ(g.compactAccessoryButtonVisualWidth(), c.button);
        EXPECT_EQ(g.compactProgressAccessoryVisualWidth(), c.progress);
        EXPECT_EQ(g.compactProgressRingVisualWidth(), c.ring);
    }
}

TEST(LiveActivitySlotMetrics, FixedAndMinimumWidthsPerScreenKind)
{
    struct Case {
        LiveActivityScreenKind kind;
        double status;
        double appIconAtH40;
        double waveformAtH32;
    };
    for (const Case& c : {Case{notchKind, 12, 22, 16.575000000000003 * 0.96}, Case{plainKind, 18, 24, 20},
                          Case{highKind, 22, 26, 26}}) {
        // Heights far below and above the usual one show that the status width depends on the
        // screen kind and not on the height.
        for (double height : {10.0, 32.0, 80.0})
            EXPECT_EQ(make(c.kind, height).compactStatusAccessoryVisualWidth(), c.status);
        EXPECT_EQ(make(c.kind, 40).compactAppIconVisualWidth(), c.appIconAtH40);
        // On a notch the waveform width is not rounded, so it is compared with a floating-point
        // tolerance.
        EXPECT_DOUBLE_EQ(make(c.kind, 32).liveWaveformVisualWidth(), c.waveformAtH32);
    }
    EXPECT_EQ(make(notchKind, 20).compactAppIconVisualWidth(), 14);
}

TEST(LiveActivitySlotMetrics, ReferenceScaledVisualWidth)
{
    // A high-resolution screen never goes below the reference size without minimums.
    for (double height : {1.0, 10.0, 24.0, 40.0})
        EXPECT_GE(make(highKind, height).slotVisualWidth(30, std::nullopt, std::nullopt), 30) << height;
    // On a notch both minimums are ignored: 30 * 0.96 = 28.8 rounds to 29 even though 100 is
    // passed twice.
    EXPECT_EQ(make(notchKind, 32).slotVisualWidth(30, 100, 100), 29);
    // Plain: the floor is round(0.8 * r) when no minimum is given.
    EXPECT_EQ(make(plainKind, 24).slotVisualWidth(30, std::nullopt, std::nullopt), 22);
    // The scaled width of 22 is lifted to the given minimum of 25.
    EXPECT_EQ(make(plainKind, 24).slotVisualWidth(30, 25, std::nullopt), 25);
    // The third argument is the minimum for high resolution. It wins over the 25 and also replaces
    // the default floor of 30, so the result may drop to 27.
    EXPECT_EQ(make(highKind, 24).slotVisualWidth(30, 25, 27), 27);
}

TEST(LiveActivitySlotMetrics, FontSizes)
{
    EXPECT_EQ(make(plainKind, 24).compactMenuBarFontSize(), 13);
    EXPECT_EQ(make(plainKind, 24).compactTextFontSize(), 10);
    EXPECT_EQ(make(notchKind, 32, 180).compactTextFontSize(), 10);
    // With the height unchanged, a notch of 50 instead of 180 takes the text from 10 to 9, so on
    // this kind the size follows the notch width.
    EXPECT_EQ(make(notchKind, 32, 50).compactTextFontSize(), 9);
    EXPECT_EQ(make(notchKind, 32, 216).compactProminentTextFontSize(), 12);
    // Symbol fonts: 0.7 and 0.9 of the artwork width, at least 12.
    EXPECT_EQ(make(notchKind, 32).compactSymbolFontSize(), 20);
    EXPECT_EQ(make(notchKind, 32).compactOverlaySymbolFontSize(), 26);
    // At height 5 the artwork is so narrow that 0.7 of it falls below the floor, which then
    // decides.
    EXPECT_EQ(make(notchKind, 5).compactSymbolFontSize(), 12);
}

TEST(LiveActivitySlotMetrics, ScaledSlotInset)
{
    struct Case {
        LiveActivityScreenKind kind;
        LiveActivitySize size;
        double notch;
        double inset;
        double expected;
    };
    // On a notch the inset is scaled by notch / 216, so 32 at notch 108 gives 16, and the normal
    // size loses 8 more, so 32 gives 24 and 4 gives 0. Without a notch the inset stops at 14.
    // Fractions are rounded, 9.5 to 10, and a negative or NaN inset becomes 0.
    for (const Case& c : {Case{notchKind, LiveActivitySize::normal, 216, 32, 24}, Case{notchKind, LiveActivitySize::small, 216, 32, 32},
                          Case{notchKind, LiveActivitySize::large, 108, 32, 16}, Case{notchKind, LiveActivitySize::normal, 216, 4, 0},
                          Case{plainKind, LiveActivitySize::normal, 216, 32, 14}, Case{plainKind, LiveActivitySize::small, 216, 32, 14},
                          Case{highKind, LiveActivitySize::large, 216, 9.5, 10}, Case{plainKind, LiveActivitySize::small, 216, -3, 0},
                          Case{plainKind, LiveActivitySize::small, 216, kNaN, 0}, Case{notchKind, LiveActivitySize::small, 216, kNaN, 0}}) {
        SCOPED_TRACE(testing::Message() << c.size.rawValue() << " " << c.inset);
        EXPECT_EQ(make(c.kind, 32, c.notch, c.size).scaledSlotInset(c.inset), c.expected);
    }
}

TEST(LiveActivitySlotMetrics, PaddingsAndContentWidths)
{
    // Side slots 40, artwork 29, accessory 23: padding floor(min(5.5, 32)) = 5.
    const auto g = make(notchKind, 32, 216, LiveActivitySize::small, 296, {32, 4, -40});
    ASSERT_EQ(g.sideSlotWidth(), 40);
    EXPECT_EQ(g.slotContentPadding(), 5);
    // The base inset 32 plus the left extra 4.
    EXPECT_EQ(g.leftSlotContentPadding(0), 36);
    EXPECT_EQ(g.leftSlotContentPadding(10), 40); // capped at the slot width
    EXPECT_EQ(g.rightSlotContentPadding(0), 0);  // 32 - 40 counts as 0
    // The right extra is added before clamping: 32 - 40 + 20 = 12. Clamping the first two to 0
    // would give 20.
    EXPECT_EQ(g.rightSlotContentOffset(20), 12);
    // 40 - 36 - 5 is -1, and a content width does not go below 0.
    EXPECT_EQ(g.leftSlotContentWidth(), 0);
    EXPECT_EQ(g.rightSlotContentWidth(), 35);
    // 40 less the offset 12 and the padding 5 is 23. A NaN offset in the next check counts as 0,
    // which leaves 40 - 5 = 35.
    EXPECT_EQ(g.rightSlotAvailableContentWidth(20), 23);
    EXPECT_EQ(g.rightSlotAvailableContentWidth(kNaN), 35);

    // A slot narrower than its visual gives no negative padding.
    EXPECT_EQ(make(notchKind, 32, 216, LiveActivitySize::small, 230).slotContentPadding(), 0);
}

TEST(LiveActivitySlotMetrics, FittingAVisualIntoASideSlot)
{
    struct Case {
        const char* name;
        double slot;
        bool enforced;
        LiveActivitySlotVisualFit fit;
        double visual;
        LiveActivitySlotVisualLayout expected;
    };
    const auto proportional = LiveActivitySlotVisualFit::proportional();
    // This fit gives up inset first, down to 14, and shrinks the visual only if it still does not
    // fit.
    const auto preserve = LiveActivitySlotVisualFit::preserveVisual(14);
    // Visual 30 and inset 20 need 50 points. In a slot of 40 the enforced layout scales both by 40
    // / 50 = 0.8. The proportional fit uses 34 / 50 = 0.68 and rounds down, so 20.4 and 13.6
    // become 20 and 13. Preserving the visual leaves 40 - 14 = 26 for it. A need of exactly 50 in
    // a slot of 50 still counts as fitting.
    const Case cases[] = {
        {"enforced, too wide", 40, true, proportional, 30, {24, 16, 0.8}},
        {"proportional, too wide", 40, false, proportional, 30, {20, 13, 0.68}},
        {"preserve visual, too wide", 40, false, preserve, 30, {26, 14, 26.0 / 30}},
        {"fits", 60, false, proportional, 30, {30, 20, 1}},
        {"fits, enforced", 50, true, proportional, 30, {30, 20, 1}},
        {"no room at all, proportional", 0, false, proportional, 30, {0, 0, 0}},
        {"no room at all, preserve keeps the inset to the slot", 0, false, preserve, 30, {0, 0, 0}},
        {"preserve, visual wider than the slot", 20, false, preserve, 30, {6, 14, 6.0 / 30}},
        {"negative visual counts as 0", 40, false, proportional, -30, {0, 20, 1}},
        {"NaN visual counts as 0", 40, false, proportional, kNaN, {0, 20, 1}},
        {"infinite visual counts as 0", 40, false, proportional, kInf, {0, 20, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto g = slotOf(c.slot, 20, c.enforced, c.fit);
        const auto layout = g.leftSlotVisualLayout(c.visual, 0);
        EXPECT_EQ(layout.visualWidth, c.expected.visualWidth);
        EXPECT_EQ(layout.inset, c.expected.inset);
        EXPECT_DOUBLE_EQ(layout.scale, c.expected.scale);
        // The inset on its own must agree with the one in the full layout, or a visual and its
        // padding would drift apart.
        EXPECT_EQ(g.slotInset(c.visual, 0), layout.inset);
    }
}

TEST(LiveActivitySlotMetrics, RightLayoutUsesTheRightExtraInset)
{
    const auto g = make(notchKind, 32, 216, LiveActivitySize::small, 336, {20, 10, -10});
    ASSERT_EQ(g.sideSlotWidth(), 60);
    EXPECT_EQ(g.leftSlotVisualLayout(20, 0), (LiveActivitySlotVisualLayout{20, 30, 1}));
    EXPECT_EQ(g.rightSlotVisualLayout(20, 0), (LiveActivitySlotVisualLayout{20, 10, 1}));
    // The accessory sits on the right, so its inset is 20 - 10 + 5 = 15.
    EXPECT_EQ(g.accessorySlotInset(20, 5), 15);
}

TEST(LiveActivitySlotMetrics, TextSlots)
{
    struct Case {
        const char* name;
        LiveActivityGeometry geometry;
        std::optional<double> edge;
        double extra;
        double padding;
        double content;
    };
    // Without a main screen the normal centre gap is the notch + 10.
    ScreenFixtures::MainScreen none(std::nullopt);
    // The small notched row has a slot of (400 - 216) / 2 = 92, and 92 - 29 leaves 63. The normal
    // row has (400 - 226) / 2 = 87, and 87 - 21 leaves 66. The plain rows lose 2 more points: 92 -
    // 14 - 2 = 76. Content stays at least 1 wide, even when the strip is narrower than the notch
    // and the slot is 0.
    const Case cases[] = {
        {"notched normal", make(notchKind, 32, 216, LiveActivitySize::normal, 400), std::nullopt, 0, 21, 66},
        {"notched small", make(notchKind, 32, 216, LiveActivitySize::small, 400), std::nullopt, 0, 29, 63},
        {"plain", make(plainKind, 32, 216, LiveActivitySize::small, 400), std::nullopt, 0, 14, 76},
        {"given edge and extra", make(plainKind, 32, 216, LiveActivitySize::small, 400), 4.0, 2, 6, 84},
        {"padding capped at slot - 1", make(notchKind, 32, 216, LiveActivitySize::small, 400), 500.0, 0, 91, 1},
        {"negative padding counts as 0", make(notchKind, 32, 216, LiveActivitySize::small, 400), -10.0, 0, 0, 92},
        {"zero side slots", make(notchKind, 32, 216, LiveActivitySize::small, 100), std::nullopt, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto side : LiveActivitySlotSide::allCases()) {
            EXPECT_EQ(c.geometry.compactTextSlotEdgePadding(side, c.edge, c.extra), c.padding);
            EXPECT_EQ(c.geometry.compactTextSlotContentWidth(side, c.edge, c.extra), c.content);
        }
    }
}

TEST(LiveActivitySlotVisualLayout, CodedFormRoundTrips)
{
    const LiveActivitySlotVisualLayout layout{24, 16, 0.8};
    auto decoded = LiveActivitySlotVisualLayout::fromJSON(json(layout));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded.value(), layout);
    // The scale is missing here, and decoding refuses the object instead of filling in a default.
    EXPECT_FALSE(LiveActivitySlotVisualLayout::fromJSON(json::parse(R"({"visualWidth":1,"inset":2})")));
    EXPECT_EQ(LiveActivitySlotSide::fromRawValue("right"), LiveActivitySlotSide::right);
    EXPECT_EQ(LiveActivitySlotSide::fromRawValue("Right"), std::nullopt);
}
