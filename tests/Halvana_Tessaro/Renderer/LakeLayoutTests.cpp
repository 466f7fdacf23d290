// The plug-in lake's arithmetic and choices, and its models without views:
// frame, header, alignment, ring, capsule, scroll claims, bottom height
// reports, progress drags, context menus, drag items and the shared tick.

#include "LakeFixtures.h"

#include "Halvana_Tessaro/Renderer/Lake/HalvanaJSONPluginLakeLayout.h"
#include "Halvana_Tessaro/Renderer/Lake/HalvanaJSONPluginLakeRowMaker.h"
#include "Halvana_Tessaro/Renderer/Lake/HalvanaJSONPluginLakeViewModels.h"
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginRendererServices.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <limits>
#include <memory>

#include <unistd.h>

using LakeFixtures::component;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Each lake size appears twice, without and with the pill, because the pill changes both the top
// inset and the rule for the content width. The left slot side is 44 but falls to the inner height
// when that is less: the lake 80 high leaves 40 without a pill, and 48.96, so 44 again, with one.
TEST(LakeFrame, DerivedValuesForTheFourLakeSizes)
{
    struct Row {
        double width, height;
        bool pill;
        double t, H, W, left, right, bottom;
    };
    // The first pair worked through: without a pill the inner height is 110 - 32 - 8 = 70 and the
    // content width 390 - 76 = 314; with one they are 110 - 23.04 - 8 = 78.96 and 390 - 16 - 0.15
    // * 390 = 315.5. The bottom width is the content width less 12 in every row.
    const Row rows[] = {
        {390, 110, false, 32, 70, 314, 44, 36, 302},       {390, 110, true, 23.04, 78.96, 315.5, 44, 36, 303.5},
        {410, 192, false, 32, 152, 334, 44, 36, 322},      {410, 192, true, 23.04, 160.96, 332.5, 44, 36, 320.5},
        {540, 230, false, 32, 190, 464, 44, 36, 452},      {540, 230, true, 23.04, 198.96, 443, 44, 36, 431},
        {390, 80, false, 32, 40, 314, 40, 36, 302},        {390, 80, true, 23.04, 48.96, 315.5, 44, 36, 303.5},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.width << " x " << r.height << (r.pill ? " pill" : ""));
        const LakeMetrics m = lakeMetrics(r.width, r.height, r.pill);
        // The top inset comes back as a plain constant, while the figures below are results of
        // sums and products whose last bits may differ from the literals, hence their tolerance.
        EXPECT_DOUBLE_EQ(m.topInset, r.t);
        EXPECT_NEAR(m.innerHeight, r.H, 1e-9);
        EXPECT_NEAR(m.contentWidth, r.W, 1e-9);
        EXPECT_NEAR(m.leftSlotSide, r.left, 1e-9);
        EXPECT_NEAR(m.rightSlotSide, r.right, 1e-9);
        EXPECT_NEAR(m.bottomWidth, r.bottom, 1e-9);
    }
}

// The pill's proportional side inset applies when the lake is wider than a usable height.
// Infinite, NaN and zero heights drop it, which leaves the width less 16: 300 - 16 = 284.
TEST(LakeFrame, ContentWidthEdgeCases)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_DOUBLE_EQ(lakeContentWidth(true, 192, 230), 176); // no inset when the pill is taller than wide
    EXPECT_DOUBLE_EQ(lakeContentWidth(true, 300, inf), 284);
    EXPECT_DOUBLE_EQ(lakeContentWidth(true, 300, nan), 284);
    EXPECT_DOUBLE_EQ(lakeContentWidth(true, 300, 0), 284);
    // A narrow lake never gets a width below 1.
    EXPECT_DOUBLE_EQ(lakeContentWidth(false, 40, 100), 1);
    // 10 - 16 would be -6, so the result is lifted to 1, and the negative height does no harm on
    // the way.
    EXPECT_DOUBLE_EQ(lakeContentWidth(true, 10, -5), 1);
    // The inner height has the same floor: 20 - 32 - 8 would be -20.
    EXPECT_DOUBLE_EQ(lakeMetrics(100, 20, false).innerHeight, 1);
}

// Header fields outrank hideHeader: a hidden header that still has a title gets the slot row. A
// field counts by being there, so a title without text is enough, and the default header is left
// for a lake that neither hides the header nor fills it.
TEST(LakeHeaderChoice, FromTheLakesHeaderFields)
{
    struct Row {
        const char* name;
        // An absent value stands for a plug-in that has not sent a lake and becomes a null pointer
        // below; an empty object is a lake that was sent with no fields. Both must lead to the
        // default header.
        std::optional<json> lake;
        LakeHeader expected;
    };
    const Row rows[] = {
        {"no lake sent yet", std::nullopt, LakeHeader::defaultHeader},
        {"nothing in the header", json::object(), LakeHeader::defaultHeader},
        {"hidden header, no fields", json{{"hideHeader", true}}, LakeHeader::none},
        {"hidden header with a title", json{{"hideHeader", true}, {"title", {{"type", "text"}, {"text", "T"}}}}, LakeHeader::slotRow},
        {"title without text", json{{"title", {{"type", "text"}}}}, LakeHeader::slotRow},
        {"only a right slot", json{{"rightSlot", {{"type", "image"}}}}, LakeHeader::slotRow},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The surface is kept in a local because the choice takes a pointer to it, which has to
        // stay valid through the call.
        const auto surface = r.lake ? std::optional(LakeFixtures::lake(*r.lake)) : std::nullopt;
        EXPECT_EQ(lakeHeaderChoice(surface ? &*surface : nullptr), r.expected);
    }
}

// The two functions classify the same component separately: a roundedRect button is a capsule by
// kind but a statusFaceButton by slot, and a progress is a bar by kind but has a slot form too.
// Text, timers, scroll areas and spacers have no slot kind.
TEST(LakeComponents, DrawingAndSlotKindByType)
{
    using K = LakeComponentKind;
    using S = LakeSlotKind;
    struct Row {
        json c;
        K kind;
        S slot;
    };
    // A button's value turns it into a ring even when its shape is plain, so the value has to be
    // looked at before the plain shape. Without a value the shape decides, and a button with no
    // shape falls to the status face.
    const Row rows[] = {
        {{{"type", "text"}}, K::text, S::nothing},
        {{{"type", "timer"}}, K::timer, S::nothing},
        {{{"type", "image"}}, K::slot, S::image},
        {{{"type", "status"}}, K::slot, S::status},
        {{{"type", "button"}, {"shape", "roundedRect"}}, K::capsuleButton, S::statusFaceButton},
        {{{"type", "button"}}, K::slot, S::statusFaceButton},
        {{{"type", "button"}, {"shape", "circle"}, {"value", 0.5}}, K::slot, S::ringButton},
        {{{"type", "button"}, {"shape", "plain"}}, K::slot, S::plainButton},
        {{{"type", "button"}, {"shape", "plain"}, {"value", 0.2}}, K::slot, S::ringButton},
        {{{"type", "progress"}}, K::progressBar, S::progress},
        {{{"type", "scroll"}}, K::scroll, S::nothing},
        {{{"type", "spacer"}}, K::spacer, S::nothing},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.c.dump());
        EXPECT_EQ(lakeComponentKind(component(r.c)), r.kind);
        EXPECT_EQ(lakeSlotKind(component(r.c)), r.slot);
    }
    // 28 is the side used when the component gives no size; a size of its own replaces it.
    EXPECT_EQ(lakeSlotSide(component({{"type", "image"}})), 28);
    EXPECT_EQ(lakeSlotSide(component({{"type", "image"}, {"size", 20}})), 20);
}

// Style and weight are settled separately: the style gives the size and a weight in the component
// overrides the medium default. The last flag is true for the numeric and timer styles, and for
// the timer type even when no style is given; marquee changes none of the three.
TEST(LakeComponents, TextStyles)
{
    using W = Platform::FontWeight;
    struct Row {
        json c;
        LakeTextStyle expected;
    };
    const Row rows[] = {
        {{{"type", "text"}}, {13, W::medium, false}},
        {{{"type", "text"}, {"style", "compact"}}, {11, W::medium, false}},
        {{{"type", "text"}, {"style", "large"}, {"weight", "bold"}}, {15, W::bold, false}},
        {{{"type", "text"}, {"style", "marquee"}}, {13, W::medium, false}},
        {{{"type", "text"}, {"style", "numeric"}, {"weight", "regular"}}, {13, W::regular, true}},
        {{{"type", "text"}, {"style", "timer"}}, {13, W::medium, true}},
        {{{"type", "timer"}, {"weight", "semibold"}}, {13, W::semibold, true}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.c.dump());
        EXPECT_EQ(lakeTextStyle(component(r.c)), r.expected);
    }
}

// Text with digits is split into one cell per character so that a running figure does not shift
// its neighbours. The test mixes narrow and wide digits with letters, and compares the digit cells
// alone.
TEST(LakeComponents, DigitsKeepOneWidth)
{
    HalvanaJSONPluginLakeClock clock;
    HalvanaJSONPluginLakeNode node(clock);
    node.update(component({{"type", "text"}, {"text", "1:11 of 8:88"}}), {});
    ASSERT_TRUE(node.text().usesDigitCells());
    const QStringList characters = node.text().characters;
    const QList<qreal> widths = node.text().cellWidths;
    // The two lists are read by the same index, so a difference in length would make the loop
    // below read past one of them.
    ASSERT_EQ(characters.size(), widths.size());
    for (int i = 0; i < characters.size(); ++i) {
        // The text begins with a digit, which is why the first cell can serve as the measure for
        // the later ones.
        if (characters[i].at(0).isDigit()) {
            EXPECT_EQ(widths[i], widths[0]) << i; // "1" as wide as "8"
        }
    }
    // The same node is updated again to show that the cells are given up once the text has no
    // digits, not kept from the earlier text.
    node.update(component({{"type", "text"}, {"text", "No digits"}}), {});
    EXPECT_FALSE(node.text().usesDigitCells());
}

// A node compares each group of its values with the former ones and signals a group only when it
// differs. That keeps bindings on untouched groups from being evaluated again on every patch.
TEST(LakeComponents, AGroupIsAnnouncedOnlyWhenItMoved)
{
    HalvanaJSONPluginLakeClock clock;
    HalvanaJSONPluginLakeNode node(clock);
    const json button = {{"type", "button"}, {"shape", "roundedRect"}, {"title", "Go"}, {"actionID", "go"}};
    node.update(component(button), {});
    // The spies are made after the first update, so the signals of filling an empty node are not
    // counted.
    QSignalSpy padding(&node, &HalvanaJSONPluginLakeNode::paddingChanged);
    QSignalSpy capsule(&node, &HalvanaJSONPluginLakeNode::capsuleChanged);
    QSignalSpy others[] = {QSignalSpy(&node, &HalvanaJSONPluginLakeNode::textChanged),
                           QSignalSpy(&node, &HalvanaJSONPluginLakeNode::layoutChanged),
                           QSignalSpy(&node, &HalvanaJSONPluginLakeNode::slotChanged),
                           QSignalSpy(&node, &HalvanaJSONPluginLakeNode::imageChanged),
                           QSignalSpy(&node, &HalvanaJSONPluginLakeNode::ringChanged)};

    json renamed = button;
    renamed["title"] = "Stop";
    node.update(component(renamed), {});
    EXPECT_EQ(capsule.count(), 1);
    EXPECT_EQ(node.capsule().title, QStringLiteral("Stop"));
    EXPECT_EQ(padding.count(), 0);

    // The padded button starts from the renamed one, so the padding is the single difference. The
    // capsule count is cumulative: it has to stay at the 1 of the rename.
    json padded = renamed;
    padded["padding"] = {{"top", 2}, {"leading", 6}, {"bottom", 2}, {"trailing", 6}};
    node.update(component(padded), {});
    EXPECT_EQ(padding.count(), 1);
    EXPECT_EQ(node.padding().leading, 6);
    EXPECT_EQ(capsule.count(), 1);
    for (const QSignalSpy& spy : others)
        EXPECT_EQ(spy.count(), 0) << spy.signal().toStdString();
}

TEST(LakeComponents, StackAlignmentsReachTheLayoutAsFlagsAndBiases)
{
    // Columns align their children across by the horizontal flag, rows by
    // the vertical one; overlays place them by the two biases.
    using F = HalvanaJSONPluginLakeLayoutFace;
    struct Row {
        json stack;
        // Each row reads one figure of the face as a double, so that alignment flags and
        // fractional biases fit the same table and the same comparison.
        std::function<double(const F&)> read;
        double expected;
    };
    // The flags are compared by their integer value, the same number the Qt::Align constants
    // convert to in the expected column.
    const auto column = [](const F& f) { return double(f.columnAlignment.toInt()); };
    const auto row = [](const F& f) { return double(f.rowAlignment.toInt()); };
    // A bias is the share of the free space put before the child: 0 holds it at the leading or top
    // edge, 0.5 centres it and 1 moves it to the trailing or bottom edge.
    const auto h = [](const F& f) { return f.horizontalBias; };
    const auto v = [](const F& f) { return f.verticalBias; };
    const Row rows[] = {
        {{{"type", "vstack"}}, column, Qt::AlignLeft},
        {{{"type", "vstack"}, {"alignment", "center"}}, column, Qt::AlignHCenter},
        {{{"type", "vstack"}, {"alignment", "trailing"}}, column, Qt::AlignRight},
        {{{"type", "hstack"}}, row, Qt::AlignVCenter},
        {{{"type", "hstack"}, {"alignment", "top"}}, row, Qt::AlignTop},
        {{{"type", "hstack"}, {"alignment", "bottom"}}, row, Qt::AlignBottom},
        {{{"type", "zstack"}}, h, 0.5},
        {{{"type", "zstack"}}, v, 0.5},
        {{{"type", "zstack"}, {"alignment", "topLeading"}}, h, 0},
        {{{"type", "zstack"}, {"alignment", "topLeading"}}, v, 0},
        {{{"type", "zstack"}, {"alignment", "bottomTrailing"}}, h, 1},
        {{{"type", "zstack"}, {"alignment", "bottomTrailing"}}, v, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.stack.dump());
        EXPECT_EQ(r.read(HalvanaJSONPluginLakeFaces::layout(component(r.stack), false)), r.expected);
    }
}

// An absent alignment is not the same as center: a vstack then aligns leading while a zstack
// centres. An alignment that names one axis leaves the other centred, so top gives a vstack
// center, not its leading default.
TEST(LakeComponents, StackAlignmentTable)
{
    using H = LakeHorizontalAlignment;
    using V = LakeVerticalAlignment;
    using A = HalvanaJSONPluginStackAlignment;
    struct Row {
        std::optional<A> alignment;
        H vstack;
        V hstack;
        H zH;
        V zV;
    };
    const Row rows[] = {
        {std::nullopt, H::leading, V::center, H::center, V::center},
        {A::leading, H::leading, V::center, H::leading, V::center},
        {A::center, H::center, V::center, H::center, V::center},
        {A::trailing, H::trailing, V::center, H::trailing, V::center},
        {A::top, H::center, V::top, H::center, V::top},
        {A::bottom, H::center, V::bottom, H::center, V::bottom},
        {A::topLeading, H::leading, V::top, H::leading, V::top},
        {A::topTrailing, H::trailing, V::top, H::trailing, V::top},
        {A::bottomLeading, H::leading, V::bottom, H::leading, V::bottom},
        {A::bottomTrailing, H::trailing, V::bottom, H::trailing, V::bottom},
    };
    using T = HalvanaJSONPluginComponentType;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.alignment ? std::string(rawValue(*r.alignment)) : "absent");
        // A vstack uses just the horizontal part and an hstack just the vertical one, so those are
        // checked alone; an overlay uses both and is compared whole.
        EXPECT_EQ(lakeStackAlignment(T::vstack, r.alignment).horizontal, r.vstack);
        EXPECT_EQ(lakeStackAlignment(T::hstack, r.alignment).vertical, r.hstack);
        EXPECT_EQ(lakeStackAlignment(T::zstack, r.alignment), (LakeAlignment{r.zH, r.zV}));
    }
}

TEST(LakeComponents, RingLineWidths)
{
    // The rows fit a tenth of the size, rounded with halves going up and never below 2: 25 gives
    // 2.5 and so 3, 35 gives 3.5 and so 4, while 10 and 0 are held at 2. The sizes ending in 5 pin
    // the rounding, since rounding halves to even would give 2 for 25.
    const std::pair<double, double> rows[] = {{28, 3}, {10, 2}, {25, 3}, {15, 2}, {35, 4}, {44, 4}, {0, 2}};
    for (const auto& [size, width] : rows)
        EXPECT_EQ(lakeRingLineWidth(size), width) << size;
}

TEST(LakeComponents, CapsuleMetrics)
{
    // The measures scale with the height, 28 when no size is given: padding is half of it (14),
    // the symbol 0.4 of it (11.2) and the title 0.42 of it (11.76).
    const auto plain = lakeCapsuleMetrics(component({{"type", "button"}, {"shape", "roundedRect"}, {"title", "Open"}}));
    EXPECT_DOUBLE_EQ(plain.height, 28);
    EXPECT_DOUBLE_EQ(plain.horizontalPadding, 14);
    EXPECT_DOUBLE_EQ(plain.symbolSize, 11.2);
    EXPECT_DOUBLE_EQ(plain.titleSize, 11.76);
    EXPECT_EQ(plain.title, "Open");
    // Without a title the help text falls back to a fixed word, so an icon-only or empty button
    // still has something to announce.
    const auto small = lakeCapsuleMetrics(component({{"type", "button"}, {"size", 20}}));
    EXPECT_DOUBLE_EQ(small.height, 20);
    EXPECT_DOUBLE_EQ(small.horizontalPadding, 10);
    EXPECT_EQ(small.helpText, "Action");
    // A title of spaces draws nothing, hence no title in the metrics, but the help text takes it
    // as sent: neither the fallback word nor the action's id replaces it.
    const auto blank = lakeCapsuleMetrics(component({{"type", "button"}, {"title", "  "}, {"actionID", "a"}}));
    EXPECT_FALSE(blank.title);
    EXPECT_FALSE(blank.symbol);
    EXPECT_EQ(blank.helpText, "  ");
}

// ---- scroll areas ----

class HoveredAxis : public ::testing::Test {
protected:
    // The hovered axis is one value shared by the whole process, so a claim left behind by one
    // test would show up in the next. It is cleared on both sides, also for tests that do not use
    // this fixture.
    void SetUp() override { setHoveredLakeScrollAxis(LakeScrollAxis::none); }
    void TearDown() override { setHoveredLakeScrollAxis(LakeScrollAxis::none); }
};

// An area holds the claim while it is hovered and its content overflows. Either condition may
// change first, so the sequence flips each of them while the other holds and checks the shared
// axis after each step.
TEST_F(HoveredAxis, ClaimAndReleaseSequences)
{
    using A = LakeScrollAxis;
    HalvanaJSONPluginLakeScrollModel list(A::vertical);
    list.setVisibleLength(100);
    list.setContentLength(101); // fits: at most 1 point longer
    list.setHovering(true);
    EXPECT_EQ(hoveredLakeScrollAxis(), A::none);
    list.setContentLength(300); // overflows under the pointer
    EXPECT_EQ(hoveredLakeScrollAxis(), A::vertical);
    list.setHovering(false);
    EXPECT_EQ(hoveredLakeScrollAxis(), A::none);
    list.setHovering(true);
    EXPECT_EQ(hoveredLakeScrollAxis(), A::vertical);
    list.setContentLength(90); // shrinks until it fits
    EXPECT_EQ(hoveredLakeScrollAxis(), A::none);
    list.setContentLength(300);
    EXPECT_EQ(hoveredLakeScrollAxis(), A::vertical);
    {
        // A horizontal area that cannot scroll leaves the vertical claim alone.
        HalvanaJSONPluginLakeScrollModel strip(A::horizontal);
        // The strip is 100 long in a window of 200, so it never made a claim. Its leaving must not
        // clear one that belongs to the list, which is still hovered.
        strip.setVisibleLength(200);
        strip.setContentLength(100);
        strip.setHovering(true);
        strip.setHovering(false);
        EXPECT_EQ(hoveredLakeScrollAxis(), A::vertical);
    }
    EXPECT_EQ(hoveredLakeScrollAxis(), A::vertical);
    {
        // The lake closes while the pointer rests on the list.
        HalvanaJSONPluginLakeScrollModel other(A::vertical);
        other.setVisibleLength(50);
        other.setContentLength(500);
        // This area claims the axis the list already holds, so the value looks unchanged here; the
        // difference shows when it is destroyed.
        other.setHovering(true);
        EXPECT_EQ(hoveredLakeScrollAxis(), A::vertical);
    }
    // The destructor gives the claim up even though no leave event came. The list does not take it
    // back by itself although it is still hovered, as the shared value keeps no stack of earlier
    // claims.
    EXPECT_EQ(hoveredLakeScrollAxis(), A::none);
}

// With areas inside each other the last claim wins and a release goes to none, not to the area
// outside. The outer one gets the axis back when its own hover or overflow changes.
TEST_F(HoveredAxis, NestedAreas)
{
    using A = LakeScrollAxis;
    HalvanaJSONPluginLakeScrollModel outer(A::vertical);
    outer.setVisibleLength(100);
    outer.setContentLength(400);
    HalvanaJSONPluginLakeScrollModel inner(A::horizontal);
    inner.setVisibleLength(200);
    inner.setContentLength(600);
    outer.setHovering(true);
    EXPECT_EQ(hoveredLakeScrollAxis(), A::vertical);
    inner.setHovering(true); // entering the inner area
    EXPECT_EQ(hoveredLakeScrollAxis(), A::horizontal);
    inner.setHovering(false); // back in the outer area, which is still hovered
    EXPECT_EQ(hoveredLakeScrollAxis(), A::none);
    // 400 and 401 both overflow a window of 100, so the length is new but the answer to whether
    // the area can scroll is not, and no claim follows.
    outer.setContentLength(401); // the outer area claims again only on a change
    EXPECT_EQ(hoveredLakeScrollAxis(), A::none);
    outer.setHovering(false);
    outer.setHovering(true);
    EXPECT_EQ(hoveredLakeScrollAxis(), A::vertical);
}

TEST(LakeScroll, WheelReachesTheAreaAlongItsAxisOnly)
{
    using A = LakeScrollAxis;
    struct Row {
        A axis;
        double dx, dy;
        bool reaches;
    };
    // The larger of the two deltas decides, whatever its sign. A tie such as 30, 30 goes to the
    // vertical area and not to the horizontal one, so a single turn cannot reach both.
    const Row rows[] = {
        {A::vertical, 0, -120, true},   {A::vertical, 30, 30, true},    {A::vertical, 40, 10, false},
        {A::horizontal, 40, 10, true},  {A::horizontal, 30, 30, false}, {A::horizontal, 0, 120, false},
        {A::none, 0, 120, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(lakeWheelReachesScrollArea(r.axis, r.dx, r.dy), r.reaches) << int(r.axis) << " " << r.dx << "," << r.dy;
}

// Covers which edge fades show at an offset, and then where a wheel turn takes the offset. The
// fade needs a vertical area, the edge named in the setting and more than 1 point of content
// hidden there: offset 1 shows no top fade, offset 2 does.
TEST(LakeScroll, Fades)
{
    using F = HalvanaJSONPluginSoftFade;
    struct Row {
        LakeScrollAxis axis;
        std::optional<F> fade;
        double offset;
        bool top, bottom;
    };
    // Content 300 in a 100-point window: the end is at offset 200.
    const Row rows[] = {
        {LakeScrollAxis::vertical, F::both, 0, false, true},   {LakeScrollAxis::vertical, F::both, 2, true, true},
        {LakeScrollAxis::vertical, F::both, 200, true, false}, {LakeScrollAxis::vertical, F::top, 50, true, false},
        {LakeScrollAxis::vertical, F::bottom, 50, false, true}, {LakeScrollAxis::vertical, std::nullopt, 50, false, false},
        {LakeScrollAxis::horizontal, F::both, 50, false, false}, {LakeScrollAxis::vertical, F::both, 1, false, true},
    };
    for (const Row& r : rows) {
        // The 300 is the content length and the 100 the visible length, which are the same in each
        // row, so the offset, axis and setting alone decide the result.
        LakeScrollArea area{r.axis, r.fade, 300, 100, r.offset, false};
        EXPECT_EQ(area.showsTopFade(), r.top) << r.offset;
        EXPECT_EQ(area.showsBottomFade(), r.bottom) << r.offset;
    }
    // An angle delta of 120 is one notch and moves 40 points; a negative delta moves towards the
    // end, so 0 becomes 40.
    EXPECT_DOUBLE_EQ(lakeScrollTarget(0, 300, 100, -120, 0), 40);
    // 190 + 40 = 230 is cut at the last offset, 300 - 100 = 200.
    EXPECT_DOUBLE_EQ(lakeScrollTarget(190, 300, 100, -120, 0), 200);
    // A pixel delta is used here in place of the angle; a positive one moves back, and the target
    // is stopped at 0.
    EXPECT_DOUBLE_EQ(lakeScrollTarget(10, 300, 100, 0, 25), 0);
    // Content shorter than its window has no range at all: the limit is 0, not 50 - 100.
    EXPECT_DOUBLE_EQ(lakeScrollTarget(0, 50, 100, -120, 0), 0);
}

// A list of rows 20 long with spacing 4 in a clipped view of 100, fades of
// 18: a row takes its length once made, as a lake row's view does.
struct LakeRows {
    // The area and the maker come before the items because members are destroyed in reverse: the
    // rows go first, then the list and its clip, and the area the maker points to goes last.
    HalvanaJSONPluginLakeScrollModel area{LakeScrollAxis::vertical};
    HalvanaJSONPluginLakeRowMaker maker;
    QQuickItem clip;
    QQuickItem list;
    std::vector<std::unique_ptr<QQuickItem>> rows;

    // Sets up the whole list but does not start the maker, so each test can check what happens
    // before and after start. The rows are reported one by one, the way a repeater adds its
    // delegates.
    explicit LakeRows(int count)
    {
        // Clipping has to be on for this item to bound the view: the maker looks for a clipping
        // ancestor of the list, and its height of 100 is then the visible length.
        clip.setClip(true);
        clip.setHeight(100);
        list.setParentItem(&clip);
        maker.setArea(&area);
        maker.setSpacing(4);
        maker.setCount(count);
        area.setVisibleLength(100);
        // Connected before the rows are added, so that a change in the number of made rows reaches
        // their heights at once and the maker can measure what it has just made.
        QObject::connect(&maker, &HalvanaJSONPluginLakeRowMaker::madeRowsChanged, [this] { lengths(); });
        for (int i = 0; i < count; ++i)
            add(i);
    }
    void add(int index)
    {
        // The item is put in at its index before the maker hears of it, so the two agree on the
        // positions.
        rows.insert(rows.begin() + index, std::make_unique<QQuickItem>());
        maker.rowAdded(index, rows[std::size_t(index)].get());
        lengths();
    }
    void lengths()
    {
        // A row beyond the made ones has no length, just as a delegate whose content does not
        // exist yet. The maker therefore cannot learn the full length of the list from the items
        // alone.
        for (std::size_t i = 0; i < rows.size(); ++i)
            rows[i]->setImplicitHeight(int(i) < maker.madeRows() ? 20 : 0);
    }
    // Where `notches` of the wheel down take the list, as the view follows.
    double wheel(int notches)
    {
        // The target is asked of the maker and not of the area, because the area knows only the
        // length of the rows made so far and would stop the turn there.
        const double target = maker.wheelTarget(-120 * notches, 0);
        // Both are told the new offset, as the area keeps the scroll position while the maker uses
        // it to decide which rows are needed next.
        area.setOffset(target);
        maker.setOffset(target);
        return target;
    }
};

// The number of rows follows from length = 24 * n - 4 and the end of the window plus two fades. At
// the start that end is 136: five rows reach 116, which is too short, and six reach 140.
TEST(LakeRowMaker, MakesTheRowsInViewAtOnceAndTheRestAsTheWheelNearsThem)
{
    LakeRows l(30);
    EXPECT_EQ(l.maker.madeRows(), 0) << "nothing before the list is complete";
    // The list's own length is not known yet: its clipping item bounds the view.
    l.maker.start(&l.list);
    // The view (100) and a fade past either end (36) hold 6 rows: 140 long.
    EXPECT_EQ(l.maker.madeRows(), 6);
    EXPECT_DOUBLE_EQ(l.area.contentLength(), 140);
    l.maker.makeRowsInView();
    EXPECT_EQ(l.maker.madeRows(), 6) << "a view that stays makes no more";
    // Ten notches go the whole 400, not to the end of the rows made before the turn.
    EXPECT_DOUBLE_EQ(l.wheel(10), 400);
    // The same sum after the turn: 22 rows would reach 524, short of 536, and 23 reach 548.
    EXPECT_EQ(l.maker.madeRows(), 23) << "rows to 548: past 400 + 100 + 36";
    EXPECT_DOUBLE_EQ(l.area.contentLength(), 548);
    // To the end of the whole list: 30 rows, 716 long.
    EXPECT_DOUBLE_EQ(l.wheel(100), 716 - 100);
    // A hundred notches ask for 4000 points, which is cut at the end of the full list, and being
    // there needs each of its rows.
    EXPECT_EQ(l.maker.madeRows(), 30);
    EXPECT_DOUBLE_EQ(l.area.contentLength(), 716);
}

// Made rows always form an unbroken run from the first row, which is why a single count describes
// them. Removing a row cuts the run at its place, and a gap where a row has not been added yet
// stops it from growing.
TEST(LakeRowMaker, ANewListStartsFromItsFirstRowAndPlacesNotMadeYetWait)
{
    LakeRows l(30);
    l.maker.start(&l.list);
    ASSERT_EQ(l.maker.madeRows(), 6);
    // The repeater removes the old list from its first row and makes the new one.
    for (auto& row : l.rows)
        l.maker.rowRemoved(row.get());
    // Taking out the first row already brings the count to 0; the later removals concern rows past
    // the run and must not push it below that.
    EXPECT_EQ(l.maker.madeRows(), 0);
    // The items are dropped only after the maker has been told about each of them, since it is
    // handed their pointers.
    l.rows.clear();
    l.maker.setCount(10);
    l.add(0);
    EXPECT_EQ(l.maker.madeRows(), 1) << "a row that follows made rows is made at once";
    // The next places are not made by the repeater yet: nothing after them is made.
    l.maker.makeRowsInView();
    EXPECT_EQ(l.maker.madeRows(), 1);
    for (int i = 1; i < 10; ++i)
        l.add(i);
    // With the places filled the run grows to the same six rows as at first, without another call
    // to start.
    EXPECT_EQ(l.maker.madeRows(), 6);
    // A row the list shows goes: the rows after it are made again from there.
    l.maker.rowRemoved(l.rows[2].get());
    // Rows 0 and 1 come before the removed one and stay made, which leaves 2.
    EXPECT_EQ(l.maker.madeRows(), 2);
}

// Without a clipping ancestor nothing tells which rows are hidden, so holding any back could leave
// visible gaps. The maker then makes them all, and the length is 30 * 24 - 4 = 716.
TEST(LakeRowMaker, AListOutsideAnyClipMakesEveryRowAtOnce)
{
    LakeRows l(30);
    QQuickItem unclipped;
    // A view length is given on purpose, to show that it does not limit the rows when no clip
    // exists.
    l.maker.setViewLength(100);
    l.maker.start(&unclipped);
    EXPECT_EQ(l.maker.madeRows(), 30);
    EXPECT_DOUBLE_EQ(l.area.contentLength(), 716);
}

// ---- bottom section ----

TEST(LakeBottom, HeightReportsInWholeDevicePixels)
{
    // The section height is the content, cut at 200, plus 4, and the report adds 14 more: 200 + 4
    // + 14 = 218.
    EXPECT_DOUBLE_EQ(lakeBottomHeightReport(lakeBottomSectionHeight(300), 1), 218); // cut at 200
    EXPECT_DOUBLE_EQ(lakeBottomHeightReport(60, 1), 74);
    EXPECT_DOUBLE_EQ(lakeBottomHeightReport(60.3, 1), 74);
    // The sum is rounded in device pixels and turned back into points: 74.3 * 2 = 148.6 becomes
    // 149, which is 74.5. At a ratio of 1 the same height gives 74.
    EXPECT_DOUBLE_EQ(lakeBottomHeightReport(60.3, 2), 74.5);
    EXPECT_DOUBLE_EQ(lakeBottomSectionHeight(56), 60);

    // The reports remember the last value they gave and return nothing when the new one is equal,
    // so a host is not asked to resize for no change. The calls below share that memory, and their
    // order matters.
    LakeBottomHeightReports reports;
    EXPECT_EQ(reports.bottomPresence(false), std::nullopt); // first shown without a bottom: nothing
    EXPECT_EQ(reports.measured(60, 1), 74.0);
    // 60.2 + 14 rounds to the same 74 as before; the comparison is made after rounding, not on the
    // raw height.
    EXPECT_EQ(reports.measured(60.2, 1), std::nullopt); // a sub-pixel re-layout is no resize
    EXPECT_EQ(reports.measured(204, 1), 218.0);
    // The bottom went after a height had been reported, so the host has to hear 0 to give the
    // space back.
    EXPECT_EQ(reports.bottomPresence(false), 0.0);
    EXPECT_EQ(reports.bottomPresence(false), std::nullopt); // once
    EXPECT_EQ(reports.bottomPresence(true), std::nullopt);
    // The 0 replaced the remembered 74, so the same height counts as news once the bottom is back.
    EXPECT_EQ(reports.measured(60, 1), 74.0);
}

// ---- progress bar ----

TEST(LakeProgressBar, DragsCommitOncePerRelease)
{
    // The pointer list replays a drag: moves show the new position without sending anything, and
    // the release sends exactly one value. A bar takes drags only when it is draggable and also
    // has an action; lacking either it ignores the pointer.
    struct Row {
        const char* name;
        json c;
        std::vector<std::pair<double, bool>> pointer; // x, released
        std::vector<double> commits;
    };
    const json draggable = {{"type", "progress"}, {"value", 0.25}, {"draggable", true}, {"actionID", "seek"}};
    // The bar is 100 wide, so x reads as a percentage: 75 commits 0.75, while 260 and -40 are held
    // at 1 and 0. A click is a release with no move before it and commits as well.
    const Row rows[] = {
        {"inside", draggable, {{10, false}, {50, false}, {75, true}}, {0.75}},
        {"past the end", draggable, {{10, false}, {250, false}, {260, true}}, {1.0}},
        {"before the start", draggable, {{10, false}, {-40, true}}, {0.0}},
        {"a click", draggable, {{20, true}}, {0.2}},
        {"two drags", draggable, {{10, true}, {30, false}, {40, true}}, {0.1, 0.4}},
        {"not draggable", {{"type", "progress"}, {"actionID", "seek"}}, {{10, false}, {75, true}}, {}},
        {"no action", {{"type", "progress"}, {"draggable", true}}, {{10, false}, {75, true}}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        HalvanaJSONPluginLakeClock clock;
        HalvanaJSONPluginLakeProgressBarModel bar(clock);
        std::vector<double> commits;
        bar.setOnCommit([&](double v) { commits.push_back(v); });
        bar.setComponent(component(r.c));
        // Each bar is new for its row and takes the whole list of events, so in the row with two
        // drags the second one starts from the state the first release left.
        for (const auto& [x, released] : r.pointer) {
            if (released) {
                bar.dragEnded(x, 100);
            } else {
                bar.dragMoved(x, 100);
                // The checks during the drag are skipped for bars that ignore it, as these never
                // enter the dragging state.
                if (bar.takesDrags()) {
                    EXPECT_TRUE(bar.dragging());
                    EXPECT_EQ(bar.thickness(), 12);
                    EXPECT_GE(bar.fraction(), 0);
                    EXPECT_LE(bar.fraction(), 1);
                }
            }
        }
        EXPECT_EQ(commits, r.commits);
        EXPECT_FALSE(bar.dragging());
        // The bar is 12 thick while it is dragged and has to be back at 6 after the release, also
        // when the drag ended outside its bounds.
        EXPECT_EQ(bar.thickness(), 6);
    }
}

// After a release the plug-in still holds the old value for a while. Showing it would make the bar
// jump back, so the released position stays until a component that differs from the current one
// arrives.
TEST(LakeProgressBar, ReleasedPositionHoldsUntilThePluginSendsAChange)
{
    HalvanaJSONPluginLakeClock clock;
    HalvanaJSONPluginLakeProgressBarModel bar(clock);
    const json c = {{"type", "progress"}, {"value", 0.25}, {"draggable", true}, {"actionID", "seek"}};
    bar.setComponent(component(c));
    EXPECT_DOUBLE_EQ(bar.fraction(), 0.25);
    bar.dragEnded(80, 100);
    EXPECT_DOUBLE_EQ(bar.fraction(), 0.8);
    // Neither a tick nor an equal component says anything new about the position, so 0.25 must not
    // return through either of them.
    bar.refreshTime(); // a tick
    bar.setComponent(component(c)); // the same component again
    EXPECT_DOUBLE_EQ(bar.fraction(), 0.8);
    json changed = c;
    changed["value"] = 0.3;
    // The plug-in's new value wins even though it differs from where the pointer let go: 0.3
    // replaces 0.8.
    bar.setComponent(component(changed));
    EXPECT_DOUBLE_EQ(bar.fraction(), 0.3);
}

TEST(LakeProgressBar, DateLabels)
{
    HalvanaJSONPluginLakeClock clock;
    HalvanaJSONPluginLakeProgressBarModel bar(clock);
    // The range is one hour, which gives the total text. The elapsed text changes with time, so
    // its presence is checked and not its wording.
    bar.setComponent(component({{"type", "progress"}, {"startDate", "2020-01-01T00:00:00Z"}, {"endDate", "2020-01-01T01:00:00Z"}}));
    EXPECT_TRUE(bar.hasElapsedText());
    EXPECT_EQ(bar.totalText(), "1:00:00");
    // The bar listens to the clock just while it shows dates. The next component has none, and the
    // listener has to go with them, or the shared clock would keep running for a fixed bar.
    EXPECT_EQ(clock.listeners(), 1); // refreshed every second
    // An empty left text counts as given: it leaves the elapsed label out. The right text is shown
    // as it is.
    bar.setComponent(component({{"type", "progress"}, {"leftText", ""}, {"rightText", "3 of 5"}, {"value", 0.6}}));
    EXPECT_FALSE(bar.hasElapsedText());
    EXPECT_EQ(bar.totalText(), "3 of 5");
    EXPECT_EQ(clock.listeners(), 0);
}

// ---- context menu ----

TEST(LakeContextMenu, EntriesAndTheirChoice)
{
    const auto c = component({{"type", "text"},
                              {"id", "row-1"},
                              {"contextMenu",
                               {{{"title", "Copy & Share"}, {"actionID", "copy"}, {"systemImage", "doc.on.doc"}},
                                {{"title", "Delete"}, {"actionID", "delete"}, {"role", "destructive"}},
                                {{"title", "Keep"}, {"actionID", "keep"}, {"role", "confirm"}}}}});
    const auto entries = lakeContextMenuEntries(c);
    ASSERT_EQ(entries.size(), 3u);
    // Qt reads a single ampersand in a menu text as the mark of a shortcut letter and hides it, so
    // each one is doubled.
    EXPECT_EQ(entries[0].text, QStringLiteral("Copy && Share")); // shown literally, no mnemonic
    EXPECT_EQ(entries[0].symbol, "doc.on.doc");
    EXPECT_FALSE(entries[0].destructive);
    EXPECT_TRUE(entries[1].destructive);
    EXPECT_FALSE(entries[2].destructive); // confirm is an ordinary item
    // The choice is the row's component with the entry's action put in, so that the usual action
    // path can send it; the id stays the row's and tells the plug-in which row was meant.
    const auto chosen = lakeMenuChoice(c, entries[1].actionID);
    EXPECT_EQ(chosen.actionID, "delete"); // although the row has no action of its own
    EXPECT_EQ(chosen.id, "row-1");
}

// ---- drag items ----

TEST(LakeDrag, WhatADragMayCarry)
{
    // The tree usually lies in the temporary folder itself, so the package and data files are
    // accepted for the folder they belong to, even though the file made directly in /tmp further
    // down is refused.
    QTemporaryDir root;
    const fs::path base = root.path().toStdString();
    const fs::path home = base / "home", package = base / "package", data = base / "data", runtime = base / "run-user";
    for (const auto& folder : {home / ".ssh", package, data / "sub", runtime})
        fs::create_directories(folder);
    std::ofstream(home / ".ssh" / "id_ed25519") << "secret";
    std::ofstream(package / "Report.pdf") << "report";
    std::ofstream(data / "sub" / "Export.csv") << "a,b";
    std::ofstream(runtime / "krb5cc") << "ticket";
    // The link has an ordinary name in an accepted folder. The answer has to come from where it
    // leads, so the name and folder alone must not be enough.
    fs::create_symlink(home / ".ssh" / "id_ed25519", package / "Disguised.pdf");
    fs::create_directory_symlink(home / ".ssh", package / "keys");
    // Links the plug-in planted in the folder it may write, out of it.
    fs::create_symlink("/etc/os-release", data / "escape.txt");
    fs::create_directory_symlink("/etc", data / "etc");
    fs::create_symlink(data / "sub" / "Export.csv", data / "alias.csv");
    // What another program left in the host's /tmp (a Kerberos ticket cache),
    // which the plug-in's /tmp of its own does not show.
    const fs::path hostTmp = "/tmp/krb5cc_halvana_drag_" + std::to_string(::getpid());
    std::ofstream(hostTmp) << "ticket";
    // The file lies outside the temporary tree, so nothing else would delete it; the destructor
    // does so on every way out of the test.
    struct Remove {
        fs::path p;
        ~Remove() { fs::remove(p); }
    } removeTmp{hostTmp};
    const LakeDragPlaces places{home, data, package, {runtime}};

    using K = LakeDragPayload::Kind;
    struct Row {
        const char* name;
        HalvanaJSONPluginDragItem drag;
        LakeDragPayload expected;
    };
    // The fields of a drag item are text, url and file path in this order, so this helper fills
    // the last one only.
    auto file = [](const fs::path& p) { return HalvanaJSONPluginDragItem{std::nullopt, std::nullopt, p.string()}; };
    const std::string report = (package / "Report.pdf").string();
    // On many systems this file is itself a link. The payload names the file it leads to, so the
    // expected path is resolved in the same way.
    const std::string systemFile = fs::canonical("/etc/os-release").string();
    // The first usable field wins in the order text, url, file: a url that cannot be used falls
    // through to the file. Dots are worked out before the folder is judged, so a path out of the
    // data folder into the package is accepted as a package file. Links inside the data folder are
    // refused even when they stay within it.
    const Row rows[] = {
        {"text before url", {"hello", "https://example.com/a", std::nullopt}, {K::text, "hello"}},
        {"a web address", {std::nullopt, "https://example.com/a", std::nullopt}, {K::url, "https://example.com/a"}},
        {"a bad url falls to the file", {std::nullopt, "not a url", report}, {K::file, report}},
        {"a package file", file(report), {K::file, report}},
        {"a data folder file", file(data / "sub/Export.csv"), {K::file, (data / "sub/Export.csv").string()}},
        {"a data folder file spelt with dots", file(data / "sub/./../sub/Export.csv"), {K::file, (data / "sub/Export.csv").string()}},
        {"a file the whole system shows", file("/etc/os-release"), {K::file, systemFile}},
        {"a link out of the data folder", file(data / "escape.txt"), {}},
        {"a folder link out of the data folder", file(data / "etc/os-release"), {}},
        {"a link within the data folder", file(data / "alias.csv"), {}},
        {"dots out of the data folder", file(data / "../package/Report.pdf"), {K::file, report}},
        {"a file under the hidden paths", file(home / ".ssh/id_ed25519"), {}},
        {"a link into them", file(package / "Disguised.pdf"), {}},
        {"a folder link into them", file(package / "keys/id_ed25519"), {}},
        {"the runtime folder", file(runtime / "krb5cc"), {}},
        {"the host /tmp", file(hostTmp), {}},
        {"a missing file", file(package / "gone.pdf"), {}},
        {"a folder", file(package), {}},
        {"the data folder itself", file(data), {}},
        {"/proc/self/environ", file("/proc/self/environ"), {}},
        {"a relative path", {std::nullopt, std::nullopt, "Report.pdf"}, {}},
        {"a file: url", {std::nullopt, "file:///etc/passwd", std::nullopt}, {}},
        {"an ftp url", {std::nullopt, "ftp://example.com/x", std::nullopt}, {}},
        {"http without host", {std::nullopt, "http:///x", std::nullopt}, {}},
        {"nothing", {}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(lakeDragPayload(r.drag, places), r.expected);
    }
}

// Checks the MIME data made from an accepted payload. Text and addresses are offered as plain
// text, addresses and files also as a URI list, and a refused item leaves the map empty.
TEST(LakeDrag, WhatTheDraggedItemHolds)
{
    QTemporaryDir root;
    const fs::path home = root.filePath(QStringLiteral("home")).toStdString();
    const fs::path file = root.filePath(QStringLiteral("Report 1.pdf")).toStdString();
    fs::create_directories(home);
    std::ofstream(file) << "report";
    struct Row {
        json drag;
        QVariantMap expected;
    };
    // The space in the file name makes the encoding visible: the list must hold the fully encoded
    // URL, with %20, since a plain space is not allowed in one.
    const QString fileURL = QUrl::fromLocalFile(QString::fromStdString(file.string())).toString(QUrl::FullyEncoded);
    // Lines of a URI list end with a carriage return and line feed, also the last one. The text
    // with tags stays plain text and gets no HTML form.
    const Row rows[] = {
        {{{"text", "<b>plain</b>"}}, {{QStringLiteral("text/plain"), QStringLiteral("<b>plain</b>")}}},
        {{{"url", "https://example.com/a b"}}, {}}, // not a valid address
        {{{"url", "https://example.com/a"}},
         {{QStringLiteral("text/uri-list"), QStringLiteral("https://example.com/a\r\n")},
          {QStringLiteral("text/plain"), QStringLiteral("https://example.com/a")}}},
        {{{"filePath", file.string()}}, {{QStringLiteral("text/uri-list"), fileURL + QStringLiteral("\r\n")}}},
        {{{"filePath", "/proc/self/environ"}}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.drag.dump());
        HalvanaJSONPluginLakeClock clock;
        HalvanaJSONPluginLakeNode node(clock);
        HalvanaJSONPluginLakeNode::Context context;
        // The node finds the permitted places through its context, so the home and package paths
        // have to be set before the update.
        context.home = home;
        context.plugin.packagePath = root.path().toStdString(); // the file lies in its package
        node.update(component({{"type", "text"}, {"text", "Row"}, {"drag", r.drag}}), context);
        // This is true for the refused rows as well: it tells that the component has a drag item,
        // not that the item may be carried.
        EXPECT_TRUE(node.hasDrag());
        EXPECT_EQ(node.dragMimeData(), r.expected);
    }
}

// ---- the lake model ----

class LakeModel : public ::testing::Test {
protected:
    // Wires the model as a view would. The services and the manager are set first, so that they
    // are there when completion is signalled; the call is made by hand because no QML engine
    // builds the object here.
    void SetUp() override
    {
        // The sink records each action in the order it came, with the value that only a progress
        // bar sends, so a test can compare the whole history at once.
        services.setLakeActionSink(
            [this](const HalvanaJSONPluginInstalledPluginInfo& plugin, const HalvanaJSONPluginComponent& c, std::optional<double> v) {
                sent.push_back({plugin.identifier, c.actionID.value_or(""), c.id.value_or(""), v});
            });
        model.setServices(&services);
        model.setManager(runtime.manager);
        model.componentComplete();
        QObject::connect(&model, &HalvanaJSONPluginLakeModel::bottomHeightReported, [this](double h) { reports.push_back(h); });
    }

    struct Sent {
        std::string plugin, actionID, componentID;
        std::optional<double> value;
        bool operator==(const Sent&) const = default;
    };
    // The runtime and the services are declared before the model because the model uses both; in
    // reverse order of destruction it goes first.
    LakeFixtures::Runtime runtime;
    HalvanaJSONPluginRendererServices services;
    HalvanaJSONPluginLakeModel model;
    std::vector<Sent> sent;
    std::vector<double> reports;
};

TEST_F(LakeModel, NoPresentedLakeDrawsAndReportsNothing)
{
    EXPECT_FALSE(model.hasLake());
    // No presented lake means no header at all, which differs from a presented lake without
    // content: that one shows the default header.
    EXPECT_EQ(model.header(), LakeHeader::none);
    ASSERT_TRUE(runtime.present());
    EXPECT_TRUE(model.hasLake());
    EXPECT_EQ(model.header(), LakeHeader::defaultHeader); // before the plug-in sent a lake
    EXPECT_EQ(model.heading().pluginName, QStringLiteral("Lake & Sample"));
    EXPECT_TRUE(model.contentNodes().empty());
    EXPECT_FALSE(model.hasBottom());
    EXPECT_TRUE(reports.empty());
}

// Four ways to trigger an action end in the same sink: a slot, a capsule button, a menu entry and
// a drag on a bar. Each must carry the plug-in's identifier and the id of its own component.
TEST_F(LakeModel, ActionsOfSlotsButtonsMenusAndBars)
{
    runtime.present();
    runtime.send({{"leftSlot", {{"type", "button"}, {"id", "l"}, {"actionID", "left"}}},
                  {"content",
                   {{{"type", "button"}, {"shape", "roundedRect"}, {"id", "b"}, {"actionID", "go"}, {"title", "Go"}},
                    {{"type", "text"}, {"id", "row"}, {"text", "Row"}, {"contextMenu", {{{"title", "Pin"}, {"actionID", "pin"}}}}},
                    {{"type", "progress"}, {"id", "p"}, {"value", 0.1}, {"draggable", true}, {"actionID", "seek"}}}}});
    ASSERT_TRUE(model.leftSlot());
    EXPECT_EQ(model.leftSlot()->slot().side, 44);
    model.leftSlot()->activate();
    model.contentNodes()[0]->activate();
    // The replacement picks the first entry at once, so no real popup opens and waits for input.
    // It is global, which is why it is taken out again right after use.
    HalvanaJSONPluginLakeMenu::setForTesting(
        [](const std::vector<LakeMenuEntry>& entries, QPoint, std::function<void(const std::string&)> choose) {
            choose(entries.at(0).actionID);
        });
    model.contentNodes()[1]->showContextMenu({10, 10});
    HalvanaJSONPluginLakeMenu::setForTesting({});
    // The release at 30 of 60 gives the value 0.5.
    model.contentNodes()[2]->progressBar()->dragEnded(30, 60);
    const std::vector<Sent> expected = {{"com.example.lake", "left", "l", std::nullopt},
                                        {"com.example.lake", "go", "b", std::nullopt},
                                        {"com.example.lake", "pin", "row", std::nullopt},
                                        {"com.example.lake", "seek", "p", 0.5}};
    EXPECT_EQ(sent, expected);
}

// Nodes are matched across updates so that the state of the view, here the scroll offset, is not
// lost when the plug-in sends a change. The test keeps a raw pointer and expects the very same
// node afterwards.
TEST_F(LakeModel, NodesSurviveAPatchAndScrollAreasFillOrStayFixed)
{
    runtime.present();
    const json list = {{"type", "scroll"}, {"id", "list"}, {"children", {{{"type", "text"}, {"text", "a"}}}}};
    runtime.send({{"content", {list}}, {"bottom", {list}}});
    ASSERT_EQ(model.contentNodes().size(), 1u);
    HalvanaJSONPluginLakeNode* node = model.contentNodes()[0];
    EXPECT_TRUE(node->fillsHeight());
    EXPECT_EQ(node->layout().scrollHeight, 0); // takes the remaining height
    // The same component gets a fixed height of 120 in the bottom section, because that section is
    // sized by its content and has no remaining height to give.
    EXPECT_EQ(model.bottomNodes()[0]->layout().scrollHeight, 120);
    EXPECT_FALSE(model.bottomNodes()[0]->fillsHeight());
    node->scrollArea()->setOffset(40);
    json patched = list;
    patched["children"].push_back({{"type", "text"}, {"text", "b"}});
    runtime.send({{"content", {patched}}});
    ASSERT_EQ(model.contentNodes().size(), 1u);
    // Equal addresses prove that the node was updated and not rebuilt; a new one would have
    // started at offset 0.
    EXPECT_EQ(model.contentNodes()[0], node);
    EXPECT_EQ(node->scrollArea()->offset(), 40);
    EXPECT_EQ(node->childCount(), 2);
}

// Runs the height reports through the model. Of the whole sequence only two steps may be heard:
// the first measure, 60 + 14 = 74, and the 0 when the bottom goes.
TEST_F(LakeModel, BottomHeightReportsAndRemovalOnce)
{
    runtime.present();
    runtime.send({{"bottom", {{{"type", "text"}, {"text", "Below"}}}}});
    ASSERT_TRUE(model.hasBottom());
    model.bottomSectionMeasured(60, 1);
    // 60.25 + 14 rounds to 74 again, so nothing is sent.
    model.bottomSectionMeasured(60.25, 1);
    runtime.send({{"bottom", {{{"type", "text"}, {"text", "Below, changed"}}}}});
    runtime.send({{"content", json::array()}}); // a new lake without bottom components
    runtime.send({{"content", {{{"type", "text"}, {"text", "x"}}}}});
    EXPECT_EQ(reports, (std::vector<double>{74, 0}));
}

// Many timers must not cost a system timer each. Every node registers as a listener with the
// clock, which owns one timer and runs it only while somebody listens.
TEST_F(LakeModel, TimersShareOneTick)
{
    runtime.present();
    json timers = json::array();
    for (int i = 0; i < 150; ++i)
        timers.push_back({{"type", "timer"}, {"startDate", "2020-01-01T00:00:00Z"}, {"countsDown", false}});
    runtime.send({{"content", {{{"type", "vstack"}, {"children", timers}}}}});
    auto& clock = services.lakeClock();
    EXPECT_EQ(clock.listeners(), 150);
    EXPECT_TRUE(clock.isRunning());
    EXPECT_EQ(clock.findChildren<QTimer*>().size(), 1);
    runtime.send({{"content", json::array()}});
    // The wait turns the event loop, so listeners that leave with a deferred deletion are counted
    // out too.
    EXPECT_TRUE(QTest::qWaitFor([&] { return clock.listeners() == 0; }, 2000));
    EXPECT_FALSE(clock.isRunning());
}

// A node out of its lake (a patch took it, or the lake view went and its
// delegates go a moment after) ticks no more at once: the lake that lent it
// its measures may be gone when the next second comes.
TEST(LakeNodesOutOfTheirLake, TickNoMoreBeforeTheyGo)
{
    const json timer = {{"type", "timer"}, {"startDate", "2020-01-01T00:00:00Z"}};
    const json range = {{"type", "progress"}, {"startDate", "2020-01-01T00:00:00Z"}, {"endDate", "2030-01-01T00:00:00Z"}};
    const json row = {{"type", "hstack"}, {"children", {{{"type", "status"}, {"status", "success"}}, {{"type", "text"}, {"text", "a"}}, timer}}};
    struct Case {
        const char* name;
        json lake;
        // The two ways out differ in who is left: without the view the model itself is destroyed,
        // while after a patch it lives on and just the node leaves.
        bool viewGoes; // else a patch takes the node
    };
    const Case cases[] = {
        {"a timer, the lake view gone", {{"content", {timer}}}, true},
        {"a timer in a row, the lake view gone", {{"content", {row}}}, true},
        {"rows of a list, the lake view gone", {{"content", {{{"type", "scroll"}, {"children", {row, row, row}}}}}}, true},
        {"a date-range bar, the lake view gone", {{"content", {range}}}, true},
        {"a timer in the bottom section, the lake view gone", {{"bottom", {timer}}}, true},
        {"a row a patch took", {{"content", {row}}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LakeFixtures::Runtime runtime;
        HalvanaJSONPluginRendererServices services;
        QQmlEngine engine;
        // Held by pointer so that it can be destroyed in the middle of the case, while the
        // runtime, the services and the engine declared above are still there.
        auto model = std::make_unique<HalvanaJSONPluginLakeModel>();
        // Made by a lake view: its nodes outlive it for the delegates leaving.
        QQmlEngine::setContextForObject(model.get(), engine.rootContext());
        model->setServices(&services);
        model->setManager(runtime.manager);
        model->componentComplete();
        ASSERT_TRUE(runtime.present());
        runtime.send(c.lake);
        HalvanaJSONPluginLakeClock& clock = services.lakeClock();
        // Without this check the zero expected below would also hold for a lake that never
        // listened.
        ASSERT_GT(clock.listeners(), 0);
        if (c.viewGoes)
            model.reset();
        else
            runtime.send({{"content", json::array()}});
        // Checked before any event is processed: the nodes have to leave the clock when they leave
        // the lake, not when they are deleted later.
        EXPECT_EQ(clock.listeners(), 0);
        EXPECT_FALSE(clock.isRunning());
        // The next second, before the nodes are gone.
        emit clock.tick();
        QCoreApplication::sendPostedEvents();
        // A plain call does not handle deferred deletions outside a running loop, so they are
        // asked for by type. The nodes are then destroyed after the tick, and a leftover use of
        // the lake would show in either step.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A status, progress ring or plain button draws through its node's leaf; the
// other nodes (most of a big lake) never ask for one and make none. A leaf
// made late, and one made early, show the node as it is after patches.
TEST_F(LakeModel, OnlyTheNodesDrawnThroughALeafMakeOneAndItFollowsTheirPatches)
{
    runtime.present();
    const auto status = [](const char* id, const char* value) { return json{{"type", "status"}, {"id", id}, {"status", value}}; };
    runtime.send({{"leftSlot", {{"type", "button"}, {"id", "l"}, {"systemImage", "play.fill"}, {"actionID", "left"}}},
                  {"content",
                   {{{"type", "hstack"},
                     {"children", {status("early", "success"), status("late", "success"), {{"type", "text"}, {"text", "Row 1"}}}}},
                    {{"type", "timer"}, {"startDate", "2020-01-01T00:00:00Z"}}}}});
    ASSERT_EQ(model.contentNodes().size(), 2u);
    HalvanaJSONPluginLakeNode* row = model.contentNodes()[0];
    // Only direct children are taken, which gives the three nodes of the row in their order:
    // early, late and the text.
    const auto children = row->findChildren<HalvanaJSONPluginLakeNode*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(children.size(), 3);
    std::vector<HalvanaJSONPluginLakeNode*> nodes = {row, model.contentNodes()[1], model.leftSlot()};
    nodes.insert(nodes.end(), children.begin(), children.end());
    // Looks for the leaf among the node's child objects, because asking the node for it would
    // create it and spoil the test.
    const auto hasLeaf = [](const HalvanaJSONPluginLakeNode* node) {
        return !node->findChildren<HalvanaJSONPluginComponentModel*>(Qt::FindDirectChildrenOnly).isEmpty();
    };
    for (auto* node : nodes)
        EXPECT_FALSE(hasLeaf(node)) << node->componentID().toStdString();

    HalvanaJSONPluginLakeNode* early = children[0];
    HalvanaJSONPluginLakeNode* late = children[1];
    // This call creates the early leaf, before the patch. The late one is left alone until after
    // it, so both routes can be compared.
    const QColor success = early->leaf()->circle().color;
    EXPECT_EQ(model.leftSlot()->leaf()->size(), model.leftSlot()->slot().side);
    EXPECT_EQ(model.leftSlot()->leaf()->button().plainSymbolUrl.isEmpty(), false);
    runtime.send({{"leftSlot", {{"type", "button"}, {"id", "l"}, {"systemImage", "play.fill"}, {"actionID", "left"}}},
                  {"content",
                   {{{"type", "hstack"},
                     {"children", {status("early", "failed"), status("late", "failed"), {{"type", "text"}, {"text", "Row 1"}}}}},
                    {{"type", "timer"}, {"startDate", "2020-01-01T00:00:00Z"}}}}});
    // The same nodes must have survived the patch; otherwise the pointers used below would be
    // stale.
    ASSERT_EQ(row->findChildren<HalvanaJSONPluginLakeNode*>(Qt::FindDirectChildrenOnly), children);
    const QColor failure = early->leaf()->circle().color;
    EXPECT_NE(failure, success);
    // The late leaf never saw the first state and must take the current one when it is made, so it
    // has the same colour as the leaf that was updated.
    EXPECT_EQ(late->leaf()->circle().color, failure);
    EXPECT_EQ(late->leaf()->size(), early->leaf()->size());
    // A second request returns the leaf that exists; a new one on each call would leave bindings
    // on an object nobody updates.
    EXPECT_EQ(late->leaf(), late->leaf());
    EXPECT_FALSE(hasLeaf(children[2]));
    EXPECT_FALSE(hasLeaf(model.contentNodes()[1]));
}

// Every signal of one object, counted.
class Signals {
public:
    // Finds the signals through the meta-object, so one added to the class later is watched
    // without a change here. The object has to outlive the calls that are listened to.
    explicit Signals(QObject* object)
    {
        const QMetaObject* meta = object->metaObject();
        for (int i = 0; i < meta->methodCount(); ++i)
            if (meta->method(i).methodType() == QMetaMethod::Signal && meta->method(i).access() == QMetaMethod::Public)
                m_spies.push_back(std::make_unique<QSignalSpy>(object, meta->method(i)));
    }
    // The names of the signals that came, e.g. "changed textChanged".
    std::string came() const
    {
        // Names come in the order of the meta-object's methods, not in the order of emission, and
        // a signal that came several times is named once. The expected strings have to follow that
        // order.
        std::string names;
        for (const auto& spy : m_spies)
            if (!spy->isEmpty())
                names += (names.empty() ? "" : " ") + spy->signal().left(spy->signal().indexOf('(')).toStdString();
        return names;
    }

private:
    std::vector<std::unique_ptr<QSignalSpy>> m_spies;
};

// Works with one lake through a chain of patches and listens to every signal. A node that did not
// change has to stay silent, since each needless signal makes views evaluate their bindings again.
TEST_F(LakeModel, APatchTellsOnlyTheNodesItChanges)
{
    runtime.present();
    const json row = {{"type", "hstack"},
                      {"id", "row"},
                      {"children", {{{"type", "text"}, {"id", "a"}, {"text", "A"}}, {{"type", "text"}, {"id", "b"}, {"text", "B"}}}}};
    runtime.send({{"title", {{"type", "text"}, {"id", "title"}, {"text", "Title"}}},
                  {"content", {{{"type", "vstack"}, {"id", "outer"}, {"children", {row, {{"type", "text"}, {"id", "c"}, {"text", "C"}}}}}}}});
    ASSERT_EQ(model.contentNodes().size(), 1u);
    HalvanaJSONPluginLakeNode* outer = model.contentNodes()[0];
    // Searches all levels below the outer stack and returns null when nothing has the id; the
    // lookup is repeated for each case because a patch may replace nodes.
    const auto byID = [&](const char* id) -> HalvanaJSONPluginLakeNode* {
        for (auto* node : outer->findChildren<HalvanaJSONPluginLakeNode*>())
            if (node->componentID() == QLatin1String(id))
                return node;
        return nullptr;
    };
    HalvanaJSONPluginLakeNode* rowNode = byID("row");
    HalvanaJSONPluginLakeNode* a = byID("a");
    ASSERT_TRUE(rowNode && a && byID("b") && byID("c"));
    // An empty id leaves the field out altogether, which makes a component that no patch can
    // address by id.
    const auto text = [](const char* id, const char* value) {
        json t = {{"type", "text"}, {"text", value}};
        if (*id)
            t["id"] = id;
        return t;
    };
    // The explicit array keeps a single child a list of one; with bare braces the JSON library may
    // take the child itself instead.
    const json scroll = {{"type", "scroll"}, {"children", json::array({text("", "In")})}};
    const auto rowOf = [](json children) { return json{{"type", "hstack"}, {"id", "row"}, {"children", std::move(children)}}; };
    struct Case {
        const char* what;
        json patch;
        // The signals each node and the model give; the others give none.
        std::map<std::string, std::string> came;
    };
    // The cases build on each other and their order counts: the second repeats the text the first
    // has set, and so must be silent, and the later rows resend A3 and B unchanged so that only
    // the added child makes a difference. In the filling case c, which stands beside the row in
    // the outer stack, hears nothing.
    const Case cases[] = {
        {"one text", json::array({text("a", "A2")}), {{"a", "changed textChanged"}}},
        {"the same text again", json::array({text("a", "A2")}), {}},
        {"two texts in one patch", json::array({text("a", "A3"), text("c", "C3")}),
         {{"a", "changed textChanged"}, {"c", "changed textChanged"}}},
        {"a row's children", json::array({rowOf(json::array({text("a", "A3"), text("b", "B"), text("", "New")}))}),
         {{"row", "childrenChanged"}}},
        // A vertical scroll area takes the remaining height: the row, the
        // stack around it and the lake's content now fill it, and the row's
        // other children learn that a sibling does.
        {"a row that comes to fill", json::array({rowOf(json::array({text("a", "A3"), text("b", "B"), text("", "New"), scroll}))}),
         {{"row", "changed childrenChanged"}, {"outer", "changed"}, {"a", "changed"}, {"b", "changed"}, {"model", "lakeChanged"}}},
        {"the title", json::array({text("title", "Other")}), {{"model", "lakeChanged"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<std::string, HalvanaJSONPluginLakeNode*> nodes = {{"outer", outer}, {"row", rowNode}};
        for (const char* id : {"a", "b", "c"})
            if (auto* node = byID(id))
                nodes[id] = node;
        // New listeners for every case, made just before the patch, so signals of earlier patches
        // do not count.
        std::map<std::string, std::unique_ptr<Signals>> heard;
        for (const auto& [id, node] : nodes)
            heard[id] = std::make_unique<Signals>(node);
        heard["model"] = std::make_unique<Signals>(&model);
        // The handler returns something that tests true on an error, so false means the patch was
        // accepted; going on after a refused one would make the silence below meaningless.
        ASSERT_FALSE(runtime.manager->handleLakePatch(c.patch.get<std::vector<HalvanaJSONPluginComponent>>(), runtime.client));
        for (const auto& [id, spies] : heard) {
            const auto expected = c.came.find(id);
            // A node missing from the case's map is expected to give the empty string, which makes
            // unwanted signals fail as surely as missing ones.
            EXPECT_EQ(spies->came(), expected == c.came.end() ? "" : expected->second) << id;
        }
        // A rebuilt node would also be silent for the old listeners, so the addresses are checked
        // to make sure the patch changed the nodes in place.
        EXPECT_EQ(model.contentNodes()[0], outer);
        EXPECT_EQ(byID("row"), rowNode);
    }
    // The state left by the chain: filling went up from the scroll area through the row to the
    // stack around it, and the title came through the last patch.
    EXPECT_TRUE(rowNode->fillsHeight());
    EXPECT_TRUE(outer->fillsHeight());
    EXPECT_EQ(model.heading().titleText, QStringLiteral("Other"));
}

} // namespace
