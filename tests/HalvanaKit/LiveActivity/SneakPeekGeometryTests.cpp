/*
 * Checks the band shown under the compact strip: its size, the points where its side slots are
 * centred, and the frames of its left, centre and right slots. The strip is centred in the band,
 * and each side anchor lies under the middle of the matching compact visual. The layout places the
 * side slots round those anchors, pushes them inside the band and gives the centre what is left
 * between them. Slot sizings supply the widths and later place the content inside a slot. The last
 * tests cover the coded forms.
 */
#include "HalvanaKit/LiveActivity/SneakPeekGeometry.h"

#include "ScreenFixtures.h"

#include <gtest/gtest.h>

#include <limits>
#include <unordered_set>

using nlohmann::json;
using Halvana::Rect;

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Compact strip 296 wide (side slots 40) round a 216 notch, standard insets.
LiveActivityGeometry compact(LiveActivityScreenKind kind = LiveActivityScreenKind::notch())
{
    // The strip leaves (296 - 216) / 2 = 40 for each side slot, too little for a 30-point visual
    // with its standard inset, so the anchor numbers below rest on fitted visuals.
    return LiveActivityGeometry(LiveActivitySize::small, 296, 32, 216, false, LiveActivitySlotInsets::standard,
                                LiveActivitySlotVisualFit::proportional(), kind);
}

// A 400 wide sneak peek over that strip with 30-point anchor visuals: each
// anchor visual is fitted to (16, inset 17), so the anchors are at 52 + 25 = 77
// and 52 + 296 - 25 = 323.
SneakPeekGeometry peek(double width = 400)
{
    // Both anchor widths are given, so the screen kind's default visual widths play no part in the
    // layout tests.
    return SneakPeekGeometry(width, 30, compact(), 30.0, 30.0, 0, 0);
}
} // namespace

TEST(SneakPeekGeometry, CreationClampsAndFillsAnchorWidths)
{
    // Width and height are clamped to at least 1, and missing anchor widths are filled from the
    // strip: the artwork on the left, the accessory button on the right. The extra paddings are
    // stored as given, NaN and negatives included.
    const SneakPeekGeometry tiny(-5, 0, compact(), std::nullopt, std::nullopt, kNaN, -3);
    EXPECT_EQ(tiny.width(), 1);
    EXPECT_EQ(tiny.height(), 1);
    EXPECT_EQ(tiny.leftAnchorVisualWidth(), compact().artworkVisualWidth());
    EXPECT_EQ(tiny.rightAnchorVisualWidth(), compact().compactAccessoryButtonVisualWidth());
    EXPECT_EQ(tiny.rightAnchorExtraPadding(), -3);
    // NaN is unequal to itself, so an equality check could not succeed here.
    EXPECT_TRUE(std::isnan(tiny.leftAnchorExtraPadding()));
    // Positive infinity also falls back to 1; it is not treated as a very large size.
    for (double bad : {kNaN, kInf, -kInf}) {
        const SneakPeekGeometry g(bad, bad, compact(), std::nullopt, std::nullopt, 0, 0);
        EXPECT_EQ(g.width(), 1);
        EXPECT_EQ(g.height(), 1);
    }

    // The height of 10 scales the visuals down hard, so the high-resolution minimum of 26 is what
    // keeps the filled anchor widths up.
    const auto high = LiveActivityGeometry(LiveActivitySize::small, 296, 10, 216, false, LiveActivitySlotInsets::standard,
                                           LiveActivitySlotVisualFit::proportional(), LiveActivityScreenKind::nonNotch(true));
    const SneakPeekGeometry onHigh(400, 30, high, std::nullopt, std::nullopt, 0, 0);
    EXPECT_GE(onHigh.leftAnchorVisualWidth(), 26);
    EXPECT_GE(onHigh.rightAnchorVisualWidth(), 26);
}

TEST(SneakPeekGeometry, CurrentSizesThePanelAndBand)
{
    // The empty provider keeps the screen of the machine running the test out of the numbers, and
    // it must outlive the geometries made below.
    ScreenFixtures::MainScreen none(std::nullopt);
    const HalvanaLiveActivityConfiguration activity("a", LiveActivityPriority::normal, LiveActivitySize::small,
                                                    LiveActivityColor::white, true, Halvana::Size{200, 32});
    struct Case {
        const char* name;
        std::optional<Halvana::Size> panel;
        std::optional<double> contentHeight;
        double width;
        double height;
    };
    // Without a panel the width is the strip's 200. The band height is the panel height less the
    // strip height of 32, but at least 30: 40 - 32 = 8 gives 30, and 100 - 32 gives 68. A height
    // passed in skips that minimum, so 12 stays 12 and NaN is clamped to 1.
    for (const Case& c : {Case{"defaults", std::nullopt, std::nullopt, 200, 30},
                          Case{"short panel keeps 30", Halvana::Size{400, 40}, std::nullopt, 400, 30},
                          Case{"tall panel", Halvana::Size{400, 100}, std::nullopt, 400, 68},
                          Case{"given band", Halvana::Size{400, 100}, 12.0, 400, 12},
                          Case{"NaN band clamps", std::nullopt, kNaN, 200, 1}}) {
        SCOPED_TRACE(c.name);
        const auto g = SneakPeekGeometry::current(activity, c.panel, c.contentHeight, std::nullopt, false, std::nullopt,
                                                  std::nullopt, 0, 0, LiveActivityScreenKind::notch());
        EXPECT_EQ(g.width(), c.width);
        EXPECT_EQ(g.height(), c.height);
        // A wider panel widens only the band; the strip inside keeps the activity's own width.
        EXPECT_EQ(g.liveActivityGeometry().totalWidth(), 200);
        EXPECT_EQ(g.liveActivityGeometry().slotVisualFit(), LiveActivitySlotVisualFit::proportional());
    }
    // On a plain screen the fit changes to one that preserves the visual with an inset of 14, and
    // the notch width passed in is used as it is.
    const auto plain = SneakPeekGeometry::current(activity, std::nullopt, std::nullopt, 150, false, std::nullopt,
                                                  std::nullopt, 0, 0, LiveActivityScreenKind::nonNotch(false));
    EXPECT_EQ(plain.liveActivityGeometry().slotVisualFit(), LiveActivitySlotVisualFit::preserveVisual(14));
    EXPECT_EQ(plain.liveActivityGeometry().physicalNotchWidth(), 150);
    EXPECT_EQ(plain.leftAnchorVisualWidth(), plain.liveActivityGeometry().artworkVisualWidth());
}

TEST(SneakPeekGeometry, AnchorsSitUnderTheCompactVisuals)
{
    const auto g = peek();
    EXPECT_EQ(g.anchorX(SneakPeekSlotSide::left), 77);
    // The centre anchor is half the band width and does not depend on the visuals.
    EXPECT_EQ(g.anchorX(SneakPeekSlotSide::center), 200);
    EXPECT_EQ(g.anchorX(SneakPeekSlotSide::right), 323);

    // As wide as the strip: the left anchor is the compact left visual's centre.
    const auto narrow = peek(296);
    const auto visual = compact().leftSlotVisualLayout(30, 0);
    // At 296 the strip starts at 0, so nothing is added to the compact position: 17 + 16 / 2 = 25.
    EXPECT_EQ(narrow.anchorX(SneakPeekSlotSide::left), visual.inset + visual.visualWidth / 2);
    EXPECT_EQ(narrow.anchorX(SneakPeekSlotSide::center), 148);
}

TEST(SneakPeekGeometry, ThreeSlotLayoutWorkedNumbers)
{
    struct Case {
        const char* name;
        double width;
        SneakPeekSlotSizing left;
        SneakPeekSlotSizing right;
        double spacing;
        Rect leftFrame;
        Rect centerFrame;
        Rect rightFrame;
    };
    // A slot of 40 at anchor 77 runs from 57 to 97, and the right one starts at 303. With spacing
    // 8 the centre runs from 105 to 295, which is 190 wide. Slots of 200 would start at -23 and
    // 223 and are moved to 0 and 200; the centre then has no room and gets width 0, not a negative
    // one. In the 300-wide panel the 500 is cut to 300 and the centre's start is held at the right
    // edge.
    const Case cases[] = {
        {"fixed slots under their anchors", 400, SneakPeekSlotSizing::fixed(40), SneakPeekSlotSizing::fixed(40), 8,
         {57, 0, 40, 30}, {105, 0, 190, 30}, {303, 0, 40, 30}},
        {"negative spacing is 0", 400, SneakPeekSlotSizing::fixed(40), SneakPeekSlotSizing::fixed(40), -8,
         {57, 0, 40, 30}, {97, 0, 206, 30}, {303, 0, 40, 30}},
        {"NaN spacing is 0", 400, SneakPeekSlotSizing::fixed(40), SneakPeekSlotSizing::fixed(40), kNaN,
         {57, 0, 40, 30}, {97, 0, 206, 30}, {303, 0, 40, 30}},
        {"empty sides leave the centre between the anchors", 400, SneakPeekSlotSizing::empty(),
         SneakPeekSlotSizing::empty(), 0, {77, 0, 0, 30}, {77, 0, 246, 30}, {323, 0, 0, 30}},
        {"reserved width counts its reserves", 400, SneakPeekSlotSizing::reserved(20, 10, 10),
         SneakPeekSlotSizing::fixed(40), 8, {57, 0, 40, 30}, {105, 0, 190, 30}, {303, 0, 40, 30}},
        {"wide slots are pushed inside", 400, SneakPeekSlotSizing::fixed(200), SneakPeekSlotSizing::fixed(200), 8,
         {0, 0, 200, 30}, {208, 0, 0, 30}, {200, 0, 200, 30}},
        {"a slot wider than the panel", 300, SneakPeekSlotSizing::fixed(500), SneakPeekSlotSizing::fixed(-4), 8,
         {0, 0, 300, 30}, {300, 0, 0, 30}, {273, 0, 0, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto metrics = peek(c.width).layout(c.left, c.right, c.spacing);
        EXPECT_EQ(metrics.left.frame, c.leftFrame);
        EXPECT_EQ(metrics.center.frame, c.centerFrame);
        EXPECT_EQ(metrics.right.frame, c.rightFrame);
    }
}

TEST(SneakPeekGeometry, FittingKeepsCompactGeometryAndAnchors)
{
    const SneakPeekGeometry g(400, 30, compact(), 22.0, std::nullopt, 4, 5);
    // An empty argument keeps the current value, while 0.0 is a real height and is clamped to 1.
    // The other fields are carried over unchanged.
    const auto fitted = g.fitting(std::nullopt, 0.0);
    EXPECT_EQ(fitted.width(), 400);
    EXPECT_EQ(fitted.height(), 1);
    EXPECT_EQ(fitted.leftAnchorVisualWidth(), 22);
    // The right width was filled in at creation, and the copy must carry that value on.
    EXPECT_EQ(fitted.rightAnchorVisualWidth(), g.rightAnchorVisualWidth());
    EXPECT_EQ(fitted.leftAnchorExtraPadding(), 4);
    EXPECT_EQ(fitted.liveActivityGeometry(), g.liveActivityGeometry());
    EXPECT_EQ(g.fitting(-3.0, kNaN).width(), 1);
    EXPECT_EQ(g.fitting(std::nullopt, std::nullopt), g);
    EXPECT_NE(g.fitting(401.0, std::nullopt), g);
}

TEST(SneakPeekSlotSizing, DerivedValuesAndBuilders)
{
    struct Case {
        const char* name;
        SneakPeekSlotSizing sizing;
        double width;
        double content;
        double leading;
        double trailing;
    };
    // Each part is clamped on its own before the sum. NaN content counts as 0, so its two reserves
    // of 1 still give a width of 2, and negative reserves do not eat into the content.
    for (const Case& c : {Case{"fixed", SneakPeekSlotSizing::fixed(10), 10, 10, 0, 0},
                          Case{"negative fixed", SneakPeekSlotSizing::fixed(-10), 0, 0, 0, 0},
                          Case{"reserved", SneakPeekSlotSizing::reserved(10, 2, 3), 15, 10, 2, 3},
                          Case{"negative reserves", SneakPeekSlotSizing::reserved(10, -2, -3), 10, 10, 0, 0},
                          Case{"NaN content", SneakPeekSlotSizing::reserved(kNaN, 1, 1), 2, 0, 1, 1},
                          Case{"empty", SneakPeekSlotSizing::empty(), 0, 0, 0, 0}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.sizing.width(), c.width);
        EXPECT_EQ(c.sizing.contentWidth(), c.content);
        EXPECT_EQ(c.sizing.leadingReserve(), c.leading);
        EXPECT_EQ(c.sizing.trailingReserve(), c.trailing);
    }
    EXPECT_EQ(SneakPeekSlotSizing::fixed(10).reservingLeading(4), SneakPeekSlotSizing::reserved(10, 4, 0));
    // A negative amount adds nothing; it does not take anything off the existing reserve of 3.
    EXPECT_EQ(SneakPeekSlotSizing::reserved(10, 2, 3).reservingTrailing(-7), SneakPeekSlotSizing::reserved(10, 2, 3));
    // The amounts are added to the reserves already there: 2 + 1 = 3 and 3 + 2 = 5.
    EXPECT_EQ(SneakPeekSlotSizing::reserved(10, 2, 3).reserving(1, 2), SneakPeekSlotSizing::reserved(10, 3, 5));
    EXPECT_EQ(SneakPeekSlotSizing::empty().reservingLeading(2), SneakPeekSlotSizing::reserved(0, 2, 0));
    // Both are 0 wide, yet they are different cases, so equality must look at the case and not
    // only at the width.
    EXPECT_NE(SneakPeekSlotSizing::fixed(0), SneakPeekSlotSizing::empty());
}

TEST(SneakPeekSlotSizing, ContentFrameInsideItsSlot)
{
    struct Case {
        const char* name;
        SneakPeekSlotSizing sizing;
        Rect slot;
        Rect content;
    };
    // Content is served first and the reserves share the rest. A slot of 50 with content 40 leaves
    // 10 for reserves of 20, a ratio of 0.5, so the leading 10 becomes 5 and the content starts at
    // 105. Content of 60 is cut to 50 and leaves no reserve. With spare room, as in the slot of
    // 80, the content keeps its 40 and does not stretch.
    for (const Case& c : {Case{"reserves shrink by one ratio", SneakPeekSlotSizing::reserved(40, 10, 10), {100, 0, 50, 30}, {105, 0, 40, 30}},
                          Case{"room for everything", SneakPeekSlotSizing::reserved(40, 10, 10), {100, 0, 80, 30}, {110, 0, 40, 30}},
                          Case{"content wider than the slot", SneakPeekSlotSizing::reserved(60, 10, 10), {100, 0, 50, 30}, {100, 0, 50, 30}},
                          Case{"fixed starts at the left edge", SneakPeekSlotSizing::fixed(30), {7, 0, 40, 30}, {7, 0, 30, 30}},
                          Case{"empty has no width", SneakPeekSlotSizing::empty(), {7, 0, 40, 30}, {7, 0, 0, 30}}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.sizing.contentFrame(c.slot), c.content);
    }
}

TEST(SneakPeekSlotSizing, CodedFormAndTheOneKeyRule)
{
    for (const auto& sizing : {SneakPeekSlotSizing::fixed(12.5), SneakPeekSlotSizing::reserved(10, -2, 3),
                               SneakPeekSlotSizing::empty()}) {
        auto decoded = SneakPeekSlotSizing::fromJSON(json(sizing));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded.value(), sizing);
    }
    // The case name is the only outer key and its values sit in an inner object; an unnamed value
    // gets the key "_0". The literal pins this form, which a round trip alone would not notice
    // changing.
    EXPECT_EQ(json(SneakPeekSlotSizing::fixed(12.5)), json::parse(R"({"fixed":{"_0":12.5}})"));
    EXPECT_EQ(json(SneakPeekSlotSizing::empty()), json::parse(R"({"empty":{}})"));
    EXPECT_EQ(json(SneakPeekSlotSizing::reserved(1, 2, 3)),
              json::parse(R"({"reserved":{"contentWidth":1,"leading":2,"trailing":3}})"));

    struct Case {
        const char* text;
        bool succeeds;
        bool keyCountError;
    };
    // Only known case names are counted, and there must be exactly one. An unrelated key is
    // ignored next to "empty" but does not help when it stands alone. Once one case is found, a
    // bad payload fails with a different error, and so does text in place of an object.
    for (const Case& c : {Case{R"({})", false, true}, Case{R"({"fixed":{"_0":1},"empty":{}})", false, true},
                          Case{R"({"unrelated":1})", false, true}, Case{R"({"empty":{},"unrelated":1})", true, false},
                          Case{R"({"fixed":{}})", false, false}, Case{R"({"fixed":{"_0":"1"}})", false, false},
                          Case{R"({"reserved":{"contentWidth":1,"leading":2}})", false, false},
                          Case{R"({"empty":[]})", false, false}, Case{R"("empty")", false, false}}) {
        SCOPED_TRACE(c.text);
        auto decoded = SneakPeekSlotSizing::fromJSON(json::parse(c.text));
        ASSERT_EQ(decoded.ok(), c.succeeds);
        // The error is read only after a failure, since a successful result holds a value instead.
        if (!c.succeeds) {
            EXPECT_EQ(decoded.error().debugDescription == "Invalid number of keys found, expected one.", c.keyCountError);
        }
    }
}

TEST(SneakPeekSlotMetrics, EqualUpToStandardisationAndCoded)
{
    const SneakPeekSlotMetrics a{{10, 20, 30, 40}};
    // A negative size runs back from the origin: 40 - 30 = 10 and 60 - 40 = 20, so this is the
    // same area as the first frame.
    const SneakPeekSlotMetrics flipped{{40, 60, -30, -40}};
    EXPECT_EQ(a, flipped);
    // Values that compare equal must hash alike, or unordered containers would hold the same area
    // twice.
    EXPECT_EQ(std::hash<SneakPeekSlotMetrics>()(a), std::hash<SneakPeekSlotMetrics>()(flipped));
    EXPECT_EQ(a.centerX(), 25);
    EXPECT_EQ(a.centerY(), 40);
    EXPECT_EQ(json(a), json::parse(R"({"frame":[[10,20],[30,40]]})"));

    const auto metrics = peek().layout(SneakPeekSlotSizing::fixed(40), SneakPeekSlotSizing::fixed(40), 8);
    auto decoded = SneakPeekLayoutMetrics::fromJSON(json(metrics));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded.value(), metrics);
    json missing = metrics;
    // Each of the slots is required, so a layout without its centre is refused.
    missing.erase("center");
    EXPECT_FALSE(SneakPeekLayoutMetrics::fromJSON(missing));
    // The size pair has one number where two are needed.
    EXPECT_FALSE(SneakPeekSlotMetrics::fromJSON(json::parse(R"({"frame":[[1,2],[3]]})")));
    EXPECT_EQ(SneakPeekSlotSide::fromRawValue("center"), SneakPeekSlotSide::center);
    EXPECT_EQ(SneakPeekSlotSide::fromRawValue("middle"), std::nullopt);
}

TEST(SneakPeekControlMetrics, SharedSizes)
{
    EXPECT_EQ(SneakPeekControlMetrics::slotSize, 24);
    // The rows "defaults" and "short panel keeps 30" above expect this same height from current,
    // so the numbers have to be kept in step.
    EXPECT_EQ(SneakPeekGeometry::defaultContentHeight, 30);
}
