/*
 * Drives the plug-in view models without any QML and checks what they hand to a view. Components
 * are parsed from JSON, put into a model with update() and a placement, and read back as faces
 * (circle, text, button, image), which are compared with literals or with a fresh result of the
 * same geometry and face functions. A services object carries the surroundings into the models:
 * glass style, asset store, clock, notch and action sink. The compact, extra and sneak-peek models
 * take their content from an activity, which holds the record it was last handed. Services and
 * activities are created before the models that point at them, so they also outlive them.
 */
#include "PluginViewFixtures.h"
#include "Platform/Dispatch/ManualScheduler.h"

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginAssetStore.h"
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginViewModels.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>

#include <functional>

#include <gtest/gtest.h>

using PluginViewFixtures::record;
using Model = HalvanaJSONPluginComponentModel;

namespace {

// Malformed JSON throws from parse, so the result is never empty; the optional is there because
// update() and slotPlacement() take a component that may be absent.
std::optional<HalvanaJSONPluginComponent> component(const char* json)
{
    return nlohmann::json::parse(json).get<HalvanaJSONPluginComponent>();
}

TEST(CompactPlacement, EachKindIsFittedWithItsVisualWidth)
{
    // With a null notch the geometry comes from the size alone. The expected widths below are read
    // from this same object, so the table checks which measure a kind gets and not the measure's
    // number.
    const auto g = HalvanaJSONPluginCompactModel::geometryFor(LiveActivitySize::normal, nullptr);
    const double a = g.compactAccessoryButtonVisualWidth();
    struct Case {
        const char* json;
        double size;
        // Text, timer and hstack rows expect 0 here, with the text font size as their size.
        // Progress is the row whose two numbers come from different measures: the ring is drawn at
        // one width and the slot is fitted to another.
        double visualWidth;
    } cases[] = {
        {R"({"type": "image"})", g.compactSymbolVisualWidth(), g.compactSymbolVisualWidth()},
        {R"({"type": "button"})", a, a},
        {R"({"type": "progress", "value": 0.5})", g.compactProgressRingVisualWidth(), g.compactProgressAccessoryVisualWidth()},
        {R"({"type": "status"})", a, a},
        {R"({"type": "text", "text": "x"})", g.compactTextFontSize(), 0},
        {R"({"type": "timer"})", g.compactTextFontSize(), 0},
        {R"({"type": "hstack", "children": []})", g.compactTextFontSize(), 0},
    };
    for (const auto& c : cases) {
        // The placement is what the slot's model would be given; the second value is the width
        // that the slot layout is fitted with.
        const auto [placement, width] = HalvanaJSONPluginCompactModel::slotPlacement(g, component(c.json));
        EXPECT_DOUBLE_EQ(placement.size, c.size) << c.json;
        EXPECT_DOUBLE_EQ(width, c.visualWidth) << c.json;
        EXPECT_EQ(placement.surface, HalvanaJSONPluginRenderSurface::compactLiveActivity);
    }
    // A rounded rectangle is checked apart from the table because its width depends on the
    // component as well as on the geometry, and it carries a button height of its own.
    const auto [rounded, roundedWidth] =
        HalvanaJSONPluginCompactModel::slotPlacement(g, component(R"({"type": "button", "shape": "roundedRect"})"));
    const CompactButtonMetrics metrics{a, g.compactTextFontSize(), g.sideSlotWidth(), g.height()};
    EXPECT_DOUBLE_EQ(roundedWidth, compactButtonVisualWidth(metrics, *component(R"({"type": "button", "shape": "roundedRect"})")));
    EXPECT_DOUBLE_EQ(rounded.buttonHeight, compactRoundedRectButtonHeight(metrics));
}

TEST(ComponentModel, CircleFormsOfStatusesButtonsAndTimers)
{
    Model m;
    // Expected circle face for one component. The rows leave out fields on purpose, so they also
    // pin the defaults: a status without a status value counts as in progress, a button without an
    // image gets circle.fill.
    struct Case {
        const char* json;
        bool outlined;
        const char* symbol;
        // When set, this tint is the expected colour and statusColorOf is ignored. The purple
        // destructive button shows why: an explicit tint wins over the role, while the untinted
        // confirm button takes the colour of the success status.
        std::optional<HalvanaJSONPluginTint> colorOf;
        std::optional<HalvanaJSONPluginStatus> statusColorOf;
    } cases[] = {
        {R"({"type": "status"})", true, "arrow.trianglehead.2.counterclockwise.rotate.90", std::nullopt,
         HalvanaJSONPluginStatus::inProgress},
        {R"({"type": "status", "status": "paused"})", true, "pause.fill", std::nullopt, HalvanaJSONPluginStatus::paused},
        {R"({"type": "button"})", false, "circle.fill", std::nullopt, HalvanaJSONPluginStatus::inProgress},
        {R"({"type": "button", "role": "destructive", "tint": "purple", "systemImage": "trash"})", false, "trash",
         HalvanaJSONPluginTint::purple, std::nullopt},
        {R"({"type": "button", "role": "confirm"})", false, "circle.fill", std::nullopt, HalvanaJSONPluginStatus::success},
        {R"({"type": "timer", "tint": "orange"})", false, "timer", HalvanaJSONPluginTint::orange, std::nullopt},
        {R"({"type": "timer"})", false, "timer", std::nullopt, HalvanaJSONPluginStatus::inProgress},
    };
    for (const auto& c : cases) {
        // One model goes through all the rows, so a symbol, outline or colour left over from the
        // previous component would fail the next row.
        m.update(std::nullopt, component(c.json), {HalvanaJSONPluginRenderSurface::sneakPeek, 17, 0, 0});
        EXPECT_EQ(m.circle().outlined, c.outlined) << c.json;
        EXPECT_EQ(m.circle().symbolName.toStdString(), c.symbol) << c.json;
        EXPECT_EQ(m.circle().color, c.colorOf ? pluginTintColor(c.colorOf) : statusColor(c.statusColorOf)) << c.json;
    }

    // Outlined faces: checkmark draws the check mark; a known circled name is
    // drawn whole; an unknown one gets the ring with the plain symbol.
    m.update(std::nullopt, component(R"({"type": "status", "status": "success"})"), {});
    EXPECT_TRUE(m.circle().isCheckmark);
    m.update(std::nullopt, component(R"({"type": "status", "status": "paused"})"), {});
    EXPECT_FALSE(m.circle().isCheckmark);
    EXPECT_TRUE(m.circle().hasCircledSymbol) << "pause.circle exists";
    m.update(std::nullopt, component(R"({"type": "status", "systemImage": "checkmark.circle"})"), {});
    EXPECT_FALSE(m.circle().isCheckmark) << "only the exact name checkmark";
    m.update(std::nullopt, component(R"({"type": "status", "systemImage": "my.custom.glyph"})"), {});
    EXPECT_FALSE(m.circle().hasCircledSymbol);
}

// The glass style reaches the model through the services, with no new update() call: the component
// is set once and then just the appearance changes.
TEST(ComponentModel, TextColourFollowsTheGlassStyle)
{
    HalvanaJSONPluginAppearance appearance;
    HalvanaJSONPluginRendererServices services;
    services.followAppearance(appearance);
    Model m(&services);
    m.update(std::nullopt, component(R"({"type": "text", "text": "hi"})"), {});
    // The spy starts after update(), so the signals it counts come from the appearance changes and
    // not from setting the component.
    QSignalSpy changed(&m, &Model::changed);
    // Set explicitly, so the first reading does not depend on the style a new appearance starts
    // with.
    appearance.setLiquidGlass(false);
    const double black = m.text().color.alphaF();
    appearance.setLiquidGlass(true);
    EXPECT_DOUBLE_EQ(m.text().color.alphaF(), 1.0);
    // The tolerance leaves room for an alpha rounded to 8 bits: 191 / 255 is 0.749, not 0.75.
    EXPECT_NEAR(black, 0.75, 0.003);
    // At least one, not an exact number: the first setLiquidGlass(false) may or may not be a
    // change, but the switch to glass certainly is.
    EXPECT_GE(changed.count(), 1);
    // The circle's face opacity follows the style too, even though the component is a text: 0.18
    // with glass, 0.22 without.
    EXPECT_DOUBLE_EQ(m.circle().faceOpacity, 0.18);
    appearance.setLiquidGlass(false);
    EXPECT_DOUBLE_EQ(m.circle().faceOpacity, 0.22);
}

TEST(ComponentModel, AnAssetShowsUpWhenItArrives)
{
    // The record is needed as well as the component: an asset ID is looked up under the stable ID
    // of the client that owns the record.
    auto r = record(R"({"compactLiveActivity": {"leftSlot": {"type": "image", "source": "asset", "assetID": "cover"}}})");
    HalvanaJSONPluginAssetStore store;
    HalvanaJSONPluginRendererServices services;
    services.setAssets(&store);
    Model m(&services);
    m.update(r, r.surfaces.compactLiveActivity->leftSlot, {});
    // Until the asset is in the store the image face falls back to a symbol, so the slot is not
    // left blank.
    EXPECT_FALSE(m.image().isBitmap);
    EXPECT_EQ(m.image().symbolName, QStringLiteral("photo"));

    // A real picture encoded in memory, since the store is given PNG bytes and the model has to
    // end up with a bitmap.
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::green);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    // Started after the first update(), so the single signal expected below is the arrival of the
    // asset.
    QSignalSpy changed(&m, &Model::changed);
    HalvanaJSONPluginAsset asset{"cover", "image/png", HalvanaJSONPluginBytes(png.begin(), png.end())};
    // An empty result means the asset was accepted; a value would be the reason for refusing it.
    // The checks after it mean nothing without the asset, hence the ASSERT.
    ASSERT_EQ(store.storeAsset(asset, r.client.identity.stableID()), std::nullopt);
    EXPECT_TRUE(m.image().isBitmap);
    EXPECT_TRUE(m.image().fills);
    EXPECT_EQ(changed.count(), 1);
    // Removing the client's images must reach the model as well, again without another update(),
    // and bring it back from the bitmap.
    store.removeImages(r.client.identity.stableID());
    EXPECT_FALSE(m.image().isBitmap);
}

TEST(ComponentModel, TimerTextReadsItsServicesClock)
{
    Platform::ManualScheduler clock(std::chrono::system_clock::time_point(std::chrono::seconds(1735732800))); // 2025-01-01T12:00:00Z
    HalvanaJSONPluginRendererServices services(clock);
    Model m(&services);
    // The text counts down to endDate: the clock stands at 12:00:00, the end is 12:00:30, so 30
    // seconds remain. The start an hour earlier must not enter the result.
    m.update(std::nullopt, component(R"({"type": "timer", "startDate": "2025-01-01T11:00:00Z", "endDate": "2025-01-01T12:00:30Z"})"),
             {});
    EXPECT_EQ(m.timerText(), QStringLiteral("0:00:30"));
    clock.advanceSeconds(10);
    // The clock now reads 12:00:10, which leaves 20 seconds. The model is told to read it again;
    // the component and its dates stay as they were.
    m.refreshTime();
    EXPECT_EQ(m.timerText(), QStringLiteral("0:00:20"));
}

TEST(ExtraModel, DrawsOneGlyphWithTheExtraSurface)
{
    HalvanaJSONPluginActivity activity;
    // Both surfaces are filled, so the test can tell where the glyph comes from: the compact left
    // slot, and not the sneak peek's centre text.
    activity.setRecord(record(R"({"compactLiveActivity": {"leftSlot": {"type": "button", "shape": "roundedRect", "actionID": "x"}},
                                  "sneakPeek": {"center": {"type": "text", "text": "never"}}})"));
    HalvanaJSONPluginExtraModel extra;
    extra.setActivity(&activity);
    EXPECT_EQ(extra.glyph()->surface(), QStringLiteral("extraLiveActivity"));
    EXPECT_EQ(extra.glyph()->glyphKind(), Model::GlyphCircleButton) << "rounded rectangles only in the sneak peek";
    EXPECT_DOUBLE_EQ(extra.glyph()->size(), 17);

    // With no compact surface there is nothing to draw. The model must drop the glyph it had and
    // must not fall back to the sneak peek.
    activity.setRecord(record(R"({"sneakPeek": {"center": {"type": "text", "text": "never"}}})"));
    EXPECT_FALSE(extra.glyph()->present());
}

TEST(SneakPeekModel, ThePanelSizeTheNotchGivesIsKept)
{
    HalvanaJSONPluginActivity activity;
    activity.setRecord(record(R"({"sneakPeek": {"leftSlot": {"type": "status"}}})"));
    HalvanaJSONPluginSneakPeekModel sneak;
    sneak.setActivity(&activity);
    // Set after the activity, so these sizes have to replace whatever default the model worked out
    // from the record.
    sneak.setPanelWidth(300);
    sneak.setPanelHeight(70);
    EXPECT_DOUBLE_EQ(sneak.width(), 300);
    EXPECT_DOUBLE_EQ(sneak.height(), 70);
    // A status takes a slot 24 wide; the right side, which the record does not mention, takes no
    // width at all.
    EXPECT_DOUBLE_EQ(sneak.leftSlotWidth(), 24);
    EXPECT_DOUBLE_EQ(sneak.rightSlotWidth(), 0);
    EXPECT_FALSE(sneak.right()->present());
}

// A notch whose target screen and pill mode the test sets, counting how
// often the views ask it.
struct CountingNotch final : HalvanaJSONPluginNotchHost {
    bool pill = false;
    QSizeF panel{200, 40};
    // Mutable because the queries it counts are const. Pill mode and panel size raise it; the
    // radius query does not.
    mutable int asked = 0;
    // The presenting calls are inert stubs: the models under test just need the notch's
    // measurements.
    bool presentJSONPluginSneakPeek(const HalvanaJSONPluginActivityKey&, double) override { return false; }
    bool isShowingPluginLake() const override { return false; }
    void presentPluginLake(double, double, double) override {}
    void close(bool) override {}
    bool isPillMode() const override
    {
        ++asked;
        return pill;
    }
    QSizeF liveActivityPanelSize(LiveActivitySize size) const override
    {
        ++asked;
        // Normal and large share the full panel and small gets three quarters, so 300 x 50 becomes
        // 225 x 37.5. That makes the change of record size below visible in the geometry.
        return size == LiveActivitySize::small ? panel * 0.75 : panel;
    }
    double liveActivityPanelRadius(bool p, LiveActivitySize) const override { return p ? 20 : 12; }
};

// The compact and the sneak peek's default panel are sized by the notch and
// the screens: a new content of the same size asks none of them, and each
// change of them shows without waiting for the next record.
TEST(CompactModel, WorksItsGeometryOutAgainOnlyWhenItsInputsChange)
{
    HalvanaJSONPluginRendererServices services;
    CountingNotch notch;
    services.setNotch(&notch);
    // Builds records that differ just in the right slot's text and the size. The updates swap "11
    // done" for "88 done", the same number of characters, so nothing that feeds the geometry
    // changes.
    auto plain = [](const char* text, LiveActivitySize size = LiveActivitySize::normal) {
        return record(("{\"compactLiveActivity\": {\"leftSlot\": {\"type\": \"image\", \"source\": \"sfSymbol\", \"systemImage\": "
                       "\"hammer.fill\"}, \"rightSlot\": {\"type\": \"text\", \"text\": \""
                       + std::string(text) + "\"}}}").c_str(),
                      size);
    };
    HalvanaJSONPluginActivity activity, other;
    activity.setRecord(plain("11 done"));
    other.setRecord(plain("other", LiveActivitySize::large));
    HalvanaJSONPluginCompactModel compact;
    HalvanaJSONPluginSneakPeekModel sneak;
    compact.setServices(&services);
    sneak.setServices(&services);
    compact.setActivity(&activity);
    sneak.setActivity(&activity);
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    QSignalSpy layout(&compact, &HalvanaJSONPluginCompactModel::layoutChanged);
    // The rows run in order on the same models and notch, and each starts from the state the one
    // before left. Moving a row changes what the later ones test.
    struct Row {
        const char* name;
        std::function<void()> act;
        bool worksItOut;
    } rows[] = {
        {"a plain text update", [&] { activity.setRecord(plain("88 done")); }, false},
        {"the target screen changes",
         [&] {
             // The panel is changed before the notification, because a model may read the notch as
             // soon as it is told.
             notch.panel = {240, 44};
             services.notchPanelDidChange();
         },
         true},
        {"the same screen resized in place",
         [&] {
             notch.panel = {300, 50};
             // The signal is emitted by hand with the unchanged geometry: the real screen keeps
             // its size, and the notch's new panel stands in for the effect of a resize.
             emit screen->geometryChanged(screen->geometry());
         },
         true},
        {"pill mode on",
         [&] {
             notch.pill = true;
             notch.panel = {180, 32};
             services.notchPanelDidChange();
         },
         true},
        {"pill mode off",
         [&] {
             notch.pill = false;
             notch.panel = {300, 50};
             services.notchPanelDidChange();
         },
         true},
        {"a plain text update again", [&] { activity.setRecord(plain("11 done")); }, false},
        {"the record's size changes", [&] { activity.setRecord(plain("11 done", LiveActivitySize::small)); }, true},
        {"another source", [&] {
             // The two activities differ in size as well as in text: the record before this row is
             // small, this one is large.
             compact.setActivity(&other);
             sneak.setActivity(&other);
         },
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Reset before the sizes are read below, so a row that expects no questions also proves
        // that reading totalWidth() and height() does not ask the notch.
        notch.asked = 0;
        layout.clear();
        const QSizeF before(compact.totalWidth(), compact.height());
        row.act();
        // Checked before the expected geometry is worked out, since those calls are handed the
        // same notch and could raise the count themselves.
        EXPECT_EQ(notch.asked > 0, row.worksItOut);
        const auto size = compact.activity()->record()->size;
        const auto expected = HalvanaJSONPluginCompactModel::geometryFor(size, &notch);
        EXPECT_TRUE(compact.geometry() == expected) << "the geometry of the inputs as they are now";
        const auto peek = HalvanaJSONPluginSneakPeekModel::defaultGeometry(size, &notch);
        EXPECT_DOUBLE_EQ(sneak.width(), peek.width());
        EXPECT_DOUBLE_EQ(sneak.height(), peek.height());
        // One signal when the outer size really moved and none otherwise, even for a row that
        // changes pill mode and panel together.
        EXPECT_EQ(layout.count(), QSizeF(expected.totalWidth(), expected.height()) != before ? 1 : 0);
    }
}

TEST(CircleHitShape, OnlyTheInscribedCircleIsHit)
{
    HalvanaJSONPluginCircleHitShape shape;
    shape.setWidth(20);
    shape.setHeight(20);
    struct Case {
        QPointF point;
        // The circle has its centre at (10, 10) and radius 10. (0, 10) lies exactly on the edge
        // and counts as a hit; (1, 1) is inside the square but about 12.7 from the centre, so it
        // misses.
        bool hit;
    } cases[] = {{{10, 10}, true}, {{0, 10}, true}, {{10, 20}, true}, {{1, 1}, false}, {{19, 19}, false}, {{21, 10}, false}};
    for (const auto& c : cases)
        EXPECT_EQ(shape.contains(c.point), c.hit) << c.point.x() << "," << c.point.y();
    // The width stays 20, so one zero side is enough to make the shape empty.
    shape.setHeight(0);
    EXPECT_FALSE(shape.contains({0, 0})) << "an empty item has no hit area";
}

// A rounded-rect button's title gets the room beside its icon, and may shrink to 0.65.
TEST(ComponentModel, RoundedRectTitleRoomAndShrink)
{
    Model m;
    Model::Placement placement;
    placement.surface = HalvanaJSONPluginRenderSurface::sneakPeek;
    placement.buttonWidth = 86;
    placement.buttonHeight = 24;
    struct Case {
        const char* json;
        // The icon and its gap take 0.46 x 24 + 5 = 16.04 of the 86, which leaves 69.96. Without
        // an icon the title has the full width.
        double room;
    } cases[] = {
        {R"({"type": "button", "shape": "roundedRect", "title": "Open", "systemImage": "play.fill"})", 86 - (0.46 * 24 + 5)},
        {R"({"type": "button", "shape": "roundedRect", "title": "Open"})", 86},
    };
    for (const auto& c : cases) {
        m.update(record("{}"), component(c.json), placement);
        EXPECT_DOUBLE_EQ(m.button().titleMaxWidth, c.room) << c.json;
        EXPECT_EQ(m.button().titleMinimumSize, 8) << "0.65 x 10.8 = 7.02, not below";
    }
}

// The circle face a model keeps is always the one its component gives, also
// when it is not worked out again (a text's updates): across texts, sizes,
// and a change to a component with a circle and back.
TEST(ComponentModel, TheKeptCircleFaceIsTheComponentsOwn)
{
    Model m;
    Model::Placement placement;
    placement.surface = HalvanaJSONPluginRenderSurface::compactLiveActivity;
    // The order matters, as one model walks through all the steps: two texts at one size, the same
    // text at a new size, then a status with a circle of its own and a text again, which must not
    // keep the check mark.
    struct Step {
        const char* json;
        double size;
    } steps[] = {
        {R"({"type": "text", "text": "11 done"})", 12},
        {R"({"type": "text", "text": "88 done"})", 12},
        {R"({"type": "text", "text": "88 done"})", 14},
        {R"({"type": "status", "status": "success"})", 14},
        {R"({"type": "text", "text": "11 done"})", 14},
        {R"({"type": "image", "source": "sfSymbol", "systemImage": "hammer.fill"})", 14},
    };
    for (const auto& step : steps) {
        placement.size = step.size;
        const auto c = component(step.json);
        m.update(record("{}"), c, placement);
        // The expected face is worked out afresh from the same component and size, so a kept face
        // that had gone stale would differ.
        EXPECT_TRUE(m.circle() == HalvanaJSONPluginComponentFaces::circle(c, step.size, false)) << step.json << " " << step.size;
    }
}

// A face its component's type does not draw is no component's, at the
// placement and glass: a text's updates (several a second) work out its text
// face alone, and a button, a progress ring or an image still get their own.
TEST(ComponentModel, AFaceItsTypeDoesNotDrawIsNoComponentsOwn)
{
    namespace Faces = HalvanaJSONPluginComponentFaces;
    HalvanaJSONPluginRendererServices services;
    Model m(&services);
    Model::Placement placement;
    placement.surface = HalvanaJSONPluginRenderSurface::compactLiveActivity;
    // The button room is not zero, so a button face worked out for the wrong component would have
    // real dimensions to show.
    placement.buttonWidth = 40;
    placement.buttonHeight = 20;
    // Stands for a component that is absent; the expected face of a type that is not being drawn
    // is built from it.
    const std::optional<HalvanaJSONPluginComponent> none;
    struct Step {
        const char* name;
        const char* json;
        double size;
        bool glass;
    } steps[] = {
        {"a tinted text", R"({"type": "text", "text": "11 done", "tint": "orange"})", 12, false},
        {"its next text", R"({"type": "text", "text": "88 done", "tint": "orange"})", 12, false},
        {"at another size", R"({"type": "text", "text": "88 done", "tint": "orange"})", 14, false},
        {"in the glass style", R"({"type": "text", "text": "11 done", "tint": "orange"})", 14, true},
        {"a button", R"({"type": "button", "systemImage": "play.fill", "tint": "green", "actionID": "go"})", 14, true},
        {"a progress ring", R"({"type": "progress", "value": 0.4, "tint": "blue"})", 14, true},
        {"an image", R"({"type": "image", "source": "sfSymbol", "systemImage": "hammer.fill", "tint": "orange"})", 14, true},
        {"a text again", R"({"type": "text", "text": "12 done", "tint": "red"})", 14, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // Set before update(), while the model still holds the previous step's component, so a
        // style change is also tried against old content.
        services.setLiquidGlass(step.glass);
        placement.size = step.size;
        const auto c = component(step.json);
        m.update(record("{}"), c, placement);
        // Gives the component to the face of its own type and nothing to the others. For the
        // orange text, the expected button and progress faces come from no component, so the
        // orange must not turn up in them.
        const auto own = [&](HalvanaJSONPluginComponentType type) { return c->type == type ? c : none; };
        // Text is the exception: its face is expected from the component itself at every step,
        // also for the button, the ring and the image.
        EXPECT_TRUE(m.text() == Faces::text(c, step.size, step.glass));
        EXPECT_TRUE(m.button() == Faces::button(own(HalvanaJSONPluginComponentType::button), placement, step.glass));
        EXPECT_TRUE(m.progress() == Faces::progress(own(HalvanaJSONPluginComponentType::progress), step.size));
        EXPECT_TRUE(m.image().symbolName == (c->type == HalvanaJSONPluginComponentType::image ? QStringLiteral("hammer.fill") : QString()));
    }
}

// A view shows the record its owner hands it and nothing else: it follows no
// identifier among all records, so another activity's change never reaches it.
TEST(Activity, ShowsTheRecordItIsHandedAndSignalsOnlyAChange)
{
    auto mine = record(R"({"compactLiveActivity": {"leftSlot": {"type": "text", "text": "1"}}})");
    auto other = mine;
    // Differs from mine in its key alone, so handing it over has to count as a change of record
    // and of identifier.
    other.key.activityIdentifier = "activity-2";
    HalvanaJSONPluginActivity activity;
    QSignalSpy changed(&activity, &HalvanaJSONPluginActivity::recordChanged);
    QSignalSpy renamed(&activity, &HalvanaJSONPluginActivity::identifierChanged);
    struct Step {
        const char* name;
        std::function<void(HalvanaJSONPluginActivityRecord&)> change; // of the record handed next
        // Running totals since the start, not counts per step: the text change moves the first
        // from 1 to 2 and leaves the second at 1.
        int changes, renames;
    } steps[] = {
        {"the first record", [](auto&) {}, 1, 1},
        {"the same record again", [](auto&) {}, 1, 1},
        {"its text changed", [](auto& r) { r.surfaces.compactLiveActivity->leftSlot->text = "2"; }, 2, 1},
        {"another activity's record", [&](auto& r) { r = other; }, 3, 2},
    };
    HalvanaJSONPluginActivityRecord handed = mine;
    for (const auto& step : steps) {
        // Edits the record left by the previous step, so a step that does nothing hands over an
        // equal record, which must not signal.
        step.change(handed);
        activity.setRecord(handed);
        EXPECT_EQ(changed.count(), step.changes) << step.name;
        EXPECT_EQ(renamed.count(), step.renames) << step.name;
        EXPECT_EQ(activity.record(), handed) << step.name;
        EXPECT_EQ(activity.identifier().toStdString(), handed.identifier()) << step.name;
    }
    const QMetaObject& meta = HalvanaJSONPluginActivity::staticMetaObject;
    EXPECT_FALSE(meta.property(meta.indexOfProperty("identifier")).isWritable()) << "no look-up by identifier";
    // indexOfSignal gives -1 when the class has no signal with that signature.
    EXPECT_EQ(HalvanaJSONPluginRendererServices::staticMetaObject.indexOfSignal("recordsChanged()"), -1)
        << "nothing to subscribe to every record change";
}

// A tap goes to the services it was given, with its surface name, exactly once.
TEST(ComponentModel, ATapGoesToItsServicesOnce)
{
    HalvanaJSONPluginRendererServices services;
    std::vector<std::string> surfaces;
    services.setActionSink([&](const HalvanaJSONPluginActivityKey&, const std::string& actionID,
                               const std::optional<std::string>&, const std::string& surface) {
        // Holds just if the sink runs at all; the comparison of the collected surfaces below
        // proves that it did.
        EXPECT_EQ(actionID, "go");
        surfaces.push_back(surface);
    });
    Model m(&services);
    m.update(record("{}"), component(R"({"type": "button", "actionID": "go"})"), {HalvanaJSONPluginRenderSurface::sneakPeek, 17, 0, 0});
    m.tap();
    // Comparing the whole list checks the name and the number of calls together: a second delivery
    // would leave two entries.
    EXPECT_EQ(surfaces, std::vector<std::string>{"sneakPeek"});
    Model unwired;
    unwired.update(record("{}"), component(R"({"type": "button", "actionID": "go"})"), {});
    unwired.tap();
    EXPECT_EQ(surfaces.size(), 1u) << "a model without services sends nowhere";
}

} // namespace

