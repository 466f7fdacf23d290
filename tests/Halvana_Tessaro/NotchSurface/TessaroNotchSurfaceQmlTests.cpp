/*
 * Drives the notch's QML surface from a model, a manual scheduler and a test animation clock, then
 * checks the items' geometry, the grabbed pixels and the state objects behind them. A typical test
 * places the model on a screen, shows the surface, changes the model or hands plug-in commands to
 * the manager, settles scheduler and clock, and renders a frame before it looks. Tests with
 * plug-ins or extensions change state shared beyond the fixture (the runtime, the renderer's
 * services, the application-support path) and undo that at their end. The last tests show the blur
 * layer alone, from QML written inline.
 */
#include "Halvana_Tessaro/Motion/TessaroAnimatedValue.h"
#include "Halvana_Tessaro/Design/TessaroDesignSizes.h"
#include "Halvana_Tessaro/Notch/TessaroNotchModel.h"
#include "tests/Halvana_Tessaro/Notch/ProcessNotchModel.h"
#include "Halvana_Tessaro/NotchSurface/TessaroNotchSurfaceState.h"
#include "tests/support/InstalledPluginStandIn.h"
#include "tests/Halvana_Tessaro/NotchSurface/SurfaceQmlFixture.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginManager.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginRuntime.h"
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginRendererServices.h"
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginViewModels.h"
#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginValidator.h"
#include "Platform/Paths/Paths.h"
#include "Platform/Defaults/DefaultsStore.h"
#include "Platform/Dispatch/ManualScheduler.h"
#include "tests/support/QmlTestSupport.h"
#include "tests/support/SurfaceQmlModules.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QQmlProperty>
#include <QSet>
#include <QTest>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

namespace {
// The notch's centre in its window: half the window's width.
constexpr int kCentre = TessaroDesignSizes::panelWidth / 2;
} // namespace


namespace {

using Platform::ScreenInfo;
using SurfaceTesting::builtInScreen;
using SurfaceTesting::externalScreen;
using SurfaceTesting::rendererServices;

using HalvanaTest::findItem;

// Builds the surface for a built-in screen but leaves the model unplaced and the view unshown, so
// a test can still pick another screen, set a preference or attach plug-ins before it calls
// place() and showSurface().
class SurfaceTest : public SurfaceTesting::SurfaceQmlFixture<::testing::Test> {
protected:
    void SetUp() override { setUpSurface(builtInScreen()); }
    // The box comes back by value in scene coordinates, so a test that moves the notch has to call
    // this again to see the new place.
    QRectF notchRect() { return HalvanaTest::sceneRect(*view->find("notchView")); }
};

// At rest the item takes the model's view size exactly, with no scale left over, and its top is
// the outline's top padding. Geometry is read from the items, the shape from a grabbed frame.
TEST_F(SurfaceTest, IdleNotchHangsFromTheTopCentreWithTheModelSize)
{
    place(builtInScreen());
    showSurface();
    const QRectF r = notchRect();
    EXPECT_DOUBLE_EQ(r.width(), model->geometry().viewWidth());
    EXPECT_DOUBLE_EQ(r.height(), model->geometry().viewHeight());
    EXPECT_DOUBLE_EQ(r.center().x(), kCentre);
    EXPECT_DOUBLE_EQ(r.y(), state->outline()->topPadding());
    // Item geometry can be read at once, but pixels need a rendered frame first. Scene points then
    // serve as pixel positions, which holds while the grab has one pixel per point.
    view->renderFrame();
    const QImage image = view->grab();
    EXPECT_EQ(qAlpha(image.pixel(kCentre, int(r.y() + r.height() / 2))), 255); // black body
    EXPECT_EQ(qAlpha(image.pixel(100, 10)), 0);                           // transparent elsewhere
    EXPECT_EQ(qAlpha(image.pixel(int(r.x()) + 12, int(r.bottom()) - 1)), 0); // beyond the rounded corner
}

// Hover widens the notch by a tenth and heightens it by two fifths. Centre and top stay put, so
// the width is split between both sides and the height goes downwards: a box of 200 by 30 becomes
// 220 by 42, ten points wider on each side.
TEST_F(SurfaceTest, HoverGrowsTheEmptyNotchAboutItsTopCentre)
{
    place(builtInScreen());
    showSurface();
    const QRectF before = notchRect();
    model->handleHover(true);
    // The scheduler goes first, so that an animation started by work due within this tenth of a
    // second is also taken to its end by settle(). In the other order the sizes below could be
    // read in the middle of the growth.
    scheduler.advanceSeconds(0.1);
    notchTestAnimationClock().settle();
    view->renderFrame();
    const QRectF after = notchRect();
    EXPECT_NEAR(after.width(), before.width() * 1.1, 0.01);
    EXPECT_NEAR(after.height(), before.height() * 1.4, 0.01);
    EXPECT_NEAR(after.center().x(), kCentre, 0.01);
    EXPECT_NEAR(after.y(), before.y(), 0.01);
}

// Looks at the outline at rest for its blended edge and after the hover for its new extent, since
// a shape can have the right item size and still be painted at the old one.
TEST_F(SurfaceTest, OutlineIsAntialiasedAndFollowsTheGrowingNotch)
{
    place(builtInScreen());
    showSurface();
    view->renderFrame();
    QRectF r = notchRect();
    QImage image = view->grab();
    // A jagged edge holds two alphas only: opaque and clear.
    QSet<int> alphas;
    // The scan begins at the top edge itself, because rows above it may lie outside the image, and
    // goes two pixels past the other three sides to take in the whole blended edge.
    for (int y = int(r.top()); y < int(r.bottom()) + 2; ++y)
        for (int x = int(r.left()) - 2; x < int(r.right()) + 2; ++x)
            alphas.insert(qAlpha(image.pixel(x, y)));
    // More than four values means that at least three partly covered ones lie between opaque and
    // clear.
    EXPECT_GT(alphas.size(), 4);

    model->handleHover(true);
    scheduler.advanceSeconds(0.1);
    notchTestAnimationClock().settle();
    // Two frames are drawn before the grab, so a change that reaches the pixels one frame late is
    // still in it.
    view->renderFrame();
    view->renderFrame();
    r = notchRect();
    image = view->grab();
    // The body is drawn out to the grown outline, not left at the old one.
    EXPECT_EQ(qAlpha(image.pixel(int(r.left() + state->outline()->topCornerRadius() + 3), int(r.center().y()))), 255);
    // Both sides are probed in from the box by the top corner radius and three points more, to
    // stay clear of the corner's curve: a notch from 100 to 300 with a radius of 6 is sampled at
    // 109 and 291.
    EXPECT_EQ(qAlpha(image.pixel(int(r.right() - state->outline()->topCornerRadius() - 3), int(r.center().y()))), 255);
    EXPECT_EQ(qAlpha(image.pixel(kCentre, int(r.bottom()) - 2)), 255);
}

// A screen without a built-in notch gets a pill lying inside the notch's rectangle. One pixel in
// from the top left corner tells the two shapes apart: clear for the pill, filled for the notch
// shape.
TEST_F(SurfaceTest, ExternalScreenDrawsThePillInsetFromItsRectangle)
{
    place(externalScreen());
    showSurface();
    // The pixels below are judged by the pill's shape, so the test stops here if the state has
    // chosen the other one.
    ASSERT_TRUE(state->appearance()->usesExternalPill());
    view->renderFrame();
    const QRectF r = notchRect();
    const QImage image = view->grab();
    // The notch shape of a built-in screen would fill the rectangle's top
    // edge; the pill leaves its top corners clear.
    EXPECT_EQ(qAlpha(image.pixel(int(r.x()) + 1, int(r.y()) + 1)), 0);
    EXPECT_EQ(qAlpha(image.pixel(kCentre, int(r.center().y()))), 255);
    EXPECT_GT(r.y(), 6); // centred in the menu bar
}

TEST_F(SurfaceTest, GlassIsATranslucentFillAndBlackIsOpaque)
{
    place(builtInScreen());
    // Set before the surface is built, so the first frame is already glass. The next test changes
    // the style on a surface that is showing.
    model->preferences().glassStyle.setValue(TessaroNotchGlassStyle::liquidGlass);
    showSurface();
    view->renderFrame();
    const QRectF r = notchRect();
    const int alpha = qAlpha(view->grab().pixel(kCentre, int(r.center().y())));
    // The two bounds shut out both ends: a nearly clear body falls below 150, an opaque one, at
    // 255, lies above 250.
    EXPECT_GT(alpha, 150);
    EXPECT_LT(alpha, 250);
}

// An opaque body's inside is drawn before the content, replacing what lies
// there (the content drawn over it), and only its edge under the content; a
// glass body, translucent, is drawn whole under the content as before.
TEST_F(SurfaceTest, AnOpaqueBodysInsideIsDrawnBeforeTheContentItsEdgeUnderIt)
{
    // The same four items are looked up once and used for both styles, so the second half also
    // shows that a change of style reworks them in place.
    showSurface();
    view->renderFrame();
    QQuickItem* inside = view->find("notchBodyInside");
    QQuickItem* body = view->find("notchBodyView");
    QQuickItem* shadow = view->find("notchShadow");
    QQuickItem* content = view->find("notchContentClip");
    ASSERT_TRUE(inside && body && shadow && content);
    // A property that an item lacks reads as 0 here, the same number as `whole`. The checks for 1
    // and 2 further down therefore also prove that both items do have a `part`.
    const auto part = [](QQuickItem* item) { return item->property("part").toInt(); };
    // These numbers mirror those of the QML items: the first three are values of `part`, `replace`
    // is a value of `blend`. If they are renumbered there, they must be changed here too.
    constexpr int whole = 0, insidePart = 1, edge = 2, replace = 3;
    EXPECT_TRUE(inside->isVisible());
    EXPECT_EQ(part(inside), insidePart);
    EXPECT_EQ(inside->property("blend").toInt(), replace);
    EXPECT_EQ(part(body), edge);
    EXPECT_TRUE(shadow->property("hollow").toBool());
    // Before the content in the drawing order, the body after it.
    ASSERT_EQ(inside->parentItem(), body->parentItem());
    // Stacking order compares siblings alone, so this climbs from the content to its ancestor that
    // shares a parent with the body. If there is none, the loop ends with null and the assertion
    // below stops the test.
    QQuickItem* layer = content;
    while (layer && layer->parentItem() != body->parentItem())
        layer = layer->parentItem();
    ASSERT_TRUE(layer);
    const QList<QQuickItem*> order = body->parentItem()->childItems();
    // Qt Quick draws siblings by z and, where z is equal, in the order of the child list. Either a
    // lower z or an earlier index at the same z puts the inside first.
    EXPECT_TRUE(inside->z() < layer->z() || (inside->z() == layer->z() && order.indexOf(inside) < order.indexOf(layer)));
    EXPECT_LT(layer->z(), body->z());
    const QRectF r = notchRect();
    // All four channels are compared here, not just alpha: the middle has to be pure opaque black,
    // with neither content nor shadow tinting it.
    EXPECT_EQ(view->grab().pixel(kCentre, int(r.center().y())), qRgba(0, 0, 0, 255));

    // The change comes while the surface is shown, so the body must go from two parts to one
    // through its bindings, without a new view. One frame is then enough to see it.
    model->preferences().glassStyle.setValue(TessaroNotchGlassStyle::liquidGlass);
    view->renderFrame();
    EXPECT_FALSE(inside->isVisible());
    EXPECT_EQ(part(body), whole);
    EXPECT_FALSE(shadow->property("hollow").toBool());
    EXPECT_LT(qAlpha(view->grab().pixel(kCentre, int(r.center().y()))), 250);
}

// With no activity handed over there is nothing for the capsule to show. State and item are both
// asked, as an item could stay visible although the state says otherwise.
TEST_F(SurfaceTest, NoCapsuleBesideTheBareNotch)
{
    place(builtInScreen());
    showSurface();
    EXPECT_FALSE(state->extra()->visible());
    EXPECT_FALSE(view->find("extraCapsule")->isVisible());
}

// The installed plug-in the tests' records come from.
struct OnePlugin final : HalvanaTest::OneInstalledPlugin {
    // The tests give this same identifier to trustedPluginClient. Keep the two alike, or the
    // connected client would name a plug-in that is not the installed one.
    OnePlugin() : OneInstalledPlugin("dev.test.kitchen", "Kitchen") {}
};

// One command of `client`, handed to the runtime's manager as the broker hands it.
void handOver(const HalvanaJSONPluginClientContext& client, const std::string& json)
{
    // JSON that the validator rejects marks the test as failed and never reaches the manager. The
    // test itself goes on, so later checks may fail as a consequence; the JSON in the message
    // shows the cause.
    auto command = HalvanaJSONPluginValidator::decodeCommand(json);
    if (!command.ok()) {
        ADD_FAILURE() << json;
        return;
    }
    // Nothing is run here beyond the command itself. Callers follow with scheduler.runReady(), so
    // that work queued by the manager is done before they read the state.
    notchTestRuntime().manager().handleCommand(command.value(), client);
}

// Three activities take turns: "tea" with high priority is the notch's source, "kettle" with low
// priority fills the capsule, and "pot" later takes the source over from tea, to show that the
// sneak peek's row is rebound and not rebuilt.
TEST_F(SurfaceTest, PluginActivityShowsItsSneakPeekAndCapsuleWhereTheStateSays)
{
    // Sends what is kept under application support to the fixture's own directory. The override is
    // not bound to this test's scope, so it has to be lifted at the end with nullopt.
    Platform::Paths::setApplicationSupportForTesting(std::filesystem::path(dir.path().toStdString()));
    OnePlugin installed;
    // The runtime is given a pointer to this local object, which is why nullptr is attached again
    // before the test returns.
    notchTestRuntime().attachInstalledPlugins(&installed);
    const HalvanaJSONPluginClientContext client = HalvanaTest::trustedPluginClient("dev.test.kitchen", 4343);
    notchTestRuntime().manager().clientDidConnect(client);
    auto send = [&](const std::string& json) {
        handOver(client, json);
        scheduler.runReady();
    };
    const ScreenInfo screen = builtInScreen();
    // The screen is captured by value because the function stays in the model after this local is
    // gone.
    model->targetScreen = [screen] { return std::optional<ScreenInfo>(screen); };
    place(screen);
    send(R"({"schemaVersion":1,"type":"create","activityID":"tea","priority":"high","surfaces":{"compactLiveActivity":{"leftSlot":{"type":"text","text":"Tea"}},"sneakPeek":{"center":{"type":"text","text":"Steeping"}}}})");
    // Of the two activities, this one alone has an extraLiveActivity surface, and its low priority
    // leaves the notch itself to tea. Both together make the capsule its place.
    send(R"({"schemaVersion":1,"type":"create","activityID":"kettle","priority":"low","surfaces":{"compactLiveActivity":{"leftSlot":{"type":"text","text":"K"}},"extraLiveActivity":{"leftSlot":{"type":"text","text":"K"}}}})");
    notchTestAnimationClock().settle();
    showSurface();
    QQuickItem* capsule = view->find("extraCapsule");
    ASSERT_TRUE(capsule);
    EXPECT_TRUE(state->extra()->visible());
    // The capsule's own x and y, in its parent's coordinates, must equal the state's numbers
    // exactly: the QML is to take them over and not work out a place of its own.
    EXPECT_DOUBLE_EQ(capsule->x(), state->extra()->x());
    EXPECT_DOUBLE_EQ(capsule->y(), state->extra()->y());
    EXPECT_DOUBLE_EQ(capsule->width(), state->extra()->width());
    EXPECT_DOUBLE_EQ(capsule->height(), state->extra()->height());

    // The capsule comes and goes from its trailing edge; its hover and press
    // scale it about its centre.
    EXPECT_EQ(capsule->transformOrigin(), QQuickItem::Right);
    EXPECT_EQ(findItem(capsule, QStringLiteral("extraCapsuleBody"))->transformOrigin(), QQuickItem::Center);

    // Presenting starts a motion, so the clock is settled and a frame drawn before the peek's
    // parts are looked up and measured.
    model->presentSneakPeek();
    notchTestAnimationClock().settle();
    view->renderFrame();
    // The separator lies under the compact strip, at the top of the content band.
    QQuickItem* band = findItem(view->root.get(), QStringLiteral("sneakPeekBand"));
    QQuickItem* separator = findItem(view->root.get(), QStringLiteral("sneakPeekSeparator"));
    ASSERT_TRUE(band && separator);
    // Both tops are taken in the scene, as the two items need not share a parent. Half a point is
    // allowed for rounding.
    EXPECT_NEAR(HalvanaTest::sceneRect(*separator).top(), HalvanaTest::sceneRect(*band).top(), 0.5);
    QQuickItem* peek = findItem(view->root.get(), QStringLiteral("sneakPeek"));
    ASSERT_TRUE(peek);
    EXPECT_DOUBLE_EQ(peek->width(), state->sneakPeek()->frameWidth());
    EXPECT_DOUBLE_EQ(peek->height(), state->sneakPeek()->frameHeight());
    EXPECT_NEAR(HalvanaTest::sceneRect(*peek).center().x(), kCentre, 0.5);

    // Its row is the renderer's view of the record, framed as the state says;
    // a new record of the same kind reaches the same row.
    QPointer<QQuickItem> row = findItem(peek, QStringLiteral("sneakPeekRow"));
    // The QPointer turns null when its item is destroyed. That is how the test can tell a row that
    // got a new record from a row that was made again.
    ASSERT_TRUE(row);
    const QString tea = state->sneakPeek()->pluginIdentifier();
    EXPECT_EQ(row->property("recordIdentifier").toString(), tea);
    const QObject* rowModel = row->property("model").value<QObject*>();
    ASSERT_TRUE(rowModel);
    // The row is laid out by the state's row width and content height, which are separate values
    // from the frame's size checked above.
    EXPECT_DOUBLE_EQ(rowModel->property("panelWidth").toDouble(), state->sneakPeek()->rowWidth());
    EXPECT_DOUBLE_EQ(rowModel->property("panelHeight").toDouble(), state->sneakPeek()->contentHeight());
    // Pot has the same high priority as tea and comes later. The identifier compared below shows
    // that it has replaced tea in the sneak peek.
    send(R"({"schemaVersion":1,"type":"create","activityID":"pot","priority":"high","surfaces":{"compactLiveActivity":{"leftSlot":{"type":"text","text":"Pot"}},"sneakPeek":{"center":{"type":"text","text":"Boiling"}}}})");
    notchTestAnimationClock().settle();
    view->renderFrame();
    ASSERT_NE(state->sneakPeek()->pluginIdentifier(), tea);
    ASSERT_TRUE(row) << "the row was made anew";
    // A live pointer alone would not rule out a second row beside the first. Finding the same item
    // by its name does.
    EXPECT_EQ(findItem(view->root.get(), QStringLiteral("sneakPeekRow")), row.data());
    EXPECT_EQ(row->property("recordIdentifier").toString(), state->sneakPeek()->pluginIdentifier());

    for (const char* id : {"tea", "kettle", "pot"})
        send(std::string(R"({"schemaVersion":1,"type":"dismiss","activityID":")") + id + "\"}");
    notchTestRuntime().manager().clientDidDisconnect(client);
    scheduler.runReady();
    // The view goes before the plug-ins are detached and the path is restored, so that no item is
    // still bound to records while their source is taken away.
    view.reset();
    notchTestRuntime().attachInstalledPlugins(nullptr);
    Platform::Paths::setApplicationSupportForTesting(std::nullopt);
}

// While no sneak peek shows, its layer (and the blur it keeps ready) is not
// laid out again as the notch moves: over a motion's frames none of its
// items changes size. A sneak peek that then shows is as large as the
// notch's content at that frame, and follows the notch while it shows.
TEST_F(SurfaceTest, AHiddenSneakPeekLayerIsNotLaidOutAsTheNotchMoves)
{
    // An activity with a sneak peek is set up first, so that the layer has something to show
    // later; it stays hidden until presentSneakPeek().
    Platform::Paths::setApplicationSupportForTesting(std::filesystem::path(dir.path().toStdString()));
    OnePlugin installed;
    notchTestRuntime().attachInstalledPlugins(&installed);
    const HalvanaJSONPluginClientContext client = HalvanaTest::trustedPluginClient("dev.test.kitchen", 4343);
    notchTestRuntime().manager().clientDidConnect(client);
    const ScreenInfo screen = builtInScreen();
    model->targetScreen = [screen] { return std::optional<ScreenInfo>(screen); };
    place(screen);
    handOver(client, R"({"schemaVersion":1,"type":"create","activityID":"tea","priority":"high","surfaces":{"compactLiveActivity":{"leftSlot":{"type":"text","text":"Tea"}},"sneakPeek":{"center":{"type":"text","text":"Steeping"}}}})");
    scheduler.runReady();
    notchTestAnimationClock().settle();
    showSurface();
    view->renderFrame();
    QQuickItem* layer = view->find("sneakPeekLayer");
    QQuickItem* content = view->find("notchContent");
    ASSERT_TRUE(layer && content);
    ASSERT_FALSE(layer->isVisible());
    // Each item of the layer, and how often its size changed.
    std::vector<QQuickItem*> items{layer};
    // Walks the layer's tree breadth first. The vector grows during the walk, so it is indexed and
    // its size read again each time round; an iterator would be invalidated by push_back.
    for (std::size_t i = 0; i < items.size(); ++i)
        for (QQuickItem* child : items[i]->childItems())
            items.push_back(child);
    // A layer without its blur would hold so few items that the count of zero further down would
    // say little.
    ASSERT_GT(items.size(), 3u) << "the layer keeps no blur";
    int resized = 0;
    for (QQuickItem* item : items) {
        // The lambdas refer to the local `resized`. They are tied to the view's root, and
        // view.reset() at the end of the test destroys that while the counter still exists.
        QObject::connect(item, &QQuickItem::widthChanged, view->root.get(), [&] { ++resized; });
        QObject::connect(item, &QQuickItem::heightChanged, view->root.get(), [&] { ++resized; });
    }
    const double widthBefore = content->width();
    // Frames of a motion: the notch a few points wider and taller at each.
    for (int frame = 0; frame < 20; ++frame) {
        // The animated values are set directly, so the clock plays no part and each frame has a
        // known size. Twenty steps of 4 make the view 80 points wider in all.
        model->geometry().animatedViewWidth()->setValue(model->geometry().animatedViewWidth()->value() + 4);
        model->geometry().animatedViewHeight()->setValue(model->geometry().animatedViewHeight()->value() + 2);
        view->renderFrame();
    }
    // Without this, a notch that stood still would also leave the counter at zero and the next
    // check would pass for the wrong reason.
    ASSERT_GT(std::abs(content->width() - widthBefore), 5) << "the notch did not move";
    EXPECT_EQ(resized, 0) << "the hidden layer was laid out as the notch moved";

    model->presentSneakPeek();
    for (int frame = 0; frame < 3; ++frame) {
        // Three frames of a sixtieth of a second catch the moment of appearing, before anything
        // has settled.
        notchTestAnimationClock().advance(1.0 / 60);
        view->renderFrame();
        // The layer may need a frame or more to become visible, and that is no failure here. From
        // the first frame on which it does show, it must already have the content's size and not
        // the old one it kept while hidden.
        if (layer->isVisible()) {
            EXPECT_DOUBLE_EQ(layer->width(), content->width()) << "frame " << frame;
            EXPECT_DOUBLE_EQ(layer->height(), content->height()) << "frame " << frame;
        }
    }
    notchTestAnimationClock().settle();
    view->renderFrame();
    ASSERT_TRUE(layer->isVisible());
    // Checked again at rest: the layer has followed the notch through the whole of the motion and
    // not just its first frames.
    EXPECT_DOUBLE_EQ(layer->width(), content->width());
    EXPECT_DOUBLE_EQ(layer->height(), content->height());
    QQuickItem* peek = findItem(view->root.get(), QStringLiteral("sneakPeek"));
    ASSERT_TRUE(peek);
    EXPECT_NEAR(HalvanaTest::sceneRect(*peek).center().x(), kCentre, 0.5);

    handOver(client, R"({"schemaVersion":1,"type":"dismiss","activityID":"tea"})");
    notchTestRuntime().manager().clientDidDisconnect(client);
    scheduler.runReady();
    view.reset();
    notchTestRuntime().attachInstalledPlugins(nullptr);
    Platform::Paths::setApplicationSupportForTesting(std::nullopt);
}

// The content's blur keeps its half-size copy and the blur's loader at
// their size while the content does not blur: at every frame of a motion the
// notch's content is resized, and neither draws anything then. Blurring, the
// copy is half the content's size, at each frame of the motion too.
TEST_F(SurfaceTest, TheContentsBlurIsNotLaidOutAsTheNotchMovesUnlessItBlurs)
{
    // Two halves with the same motion: first without blur, where the blur's own items must keep
    // their size, then with blur, where they must follow at each frame.
    place(builtInScreen());
    showSurface();
    view->renderFrame();
    QQuickItem* blur = view->find("notchContentBlur");
    QQuickItem* content = view->find("notchContent");
    ASSERT_TRUE(blur && content);
    // The blur's own items: all but the first (the content's holder).
    const QList<QQuickItem*> own = blur->childItems().mid(1);
    QQuickItem* copy = nullptr;
    // The copy is picked by its class name, as QQuickShaderEffectSource is a private Qt Quick
    // class and naming it as a type would need a private header.
    for (QQuickItem* item : own)
        if (item->inherits("QQuickShaderEffectSource"))
            copy = item;
    ASSERT_TRUE(copy) << "no half-size copy";
    // At least the copy and one item more, the loader. With the copy alone, the size checks of the
    // other items below would loop over nothing.
    ASSERT_GE(own.size(), 2);
    int resized = 0;
    for (QQuickItem* item : own) {
        QObject::connect(item, &QQuickItem::widthChanged, view->root.get(), [&] { ++resized; });
        QObject::connect(item, &QQuickItem::heightChanged, view->root.get(), [&] { ++resized; });
    }
    // One step of the motion, used by both halves: four points wider, two taller, then a frame, so
    // that bindings and layout have caught up when it returns.
    const auto grow = [&] {
        model->geometry().animatedViewWidth()->setValue(model->geometry().animatedViewWidth()->value() + 4);
        model->geometry().animatedViewHeight()->setValue(model->geometry().animatedViewHeight()->value() + 2);
        view->renderFrame();
    };
    const double widthBefore = blur->width();
    for (int frame = 0; frame < 10; ++frame)
        grow();
    // Ten steps of 4 points should give about 40. More than 30 shows that the content was resized
    // while the counter stayed still.
    ASSERT_GT(blur->width() - widthBefore, 30) << "the notch did not move";
    EXPECT_EQ(resized, 0) << "the blur's copy or loader was laid out as the notch moved";

    // A squeeze blurs the content.
    TessaroAnimatedReal* squeeze = notchTestScrollHandler().animatedSqueezeDownEffect();
    // The value is set straight on the scroll handler's animated effect, with no scroll event and
    // no animation, so the blur is on in the very next frame.
    squeeze->setValue(100);
    view->renderFrame();
    ASSERT_TRUE(blur->property("blurring").toBool());
    for (int frame = 0; frame < 3; ++frame) {
        // Sizes are compared before grow() is called. Frame 0 thus checks the size taken when the
        // blur came on, and the later frames check that it follows: a blur 300 wide has a copy of
        // 150, and after one step 304 gives 152.
        EXPECT_DOUBLE_EQ(copy->width(), blur->width() / 2) << "frame " << frame;
        EXPECT_DOUBLE_EQ(copy->height(), blur->height() / 2) << "frame " << frame;
        for (QQuickItem* item : own)
            if (item != copy) {
                EXPECT_DOUBLE_EQ(item->width(), blur->width() / 2) << "frame " << frame;
                EXPECT_DOUBLE_EQ(item->height(), blur->height() / 2) << "frame " << frame;
            }
        grow();
    }
    EXPECT_TRUE(findItem(blur, QStringLiteral("blurCopy"))) << "the blur is not made";
    // The scroll handler is reached through a free function and not through the fixture, so its
    // squeeze is put back to 0 and a last frame drawn without it.
    squeeze->setValue(0);
    view->renderFrame();
}

// A new plug-in source keeps the compact layer on screen and hands its view
// the new record; its fade enters anew. Leaving for the lake builds that layer alone.
TEST_F(SurfaceTest, ANewPluginSourceRebindsTheCompactViewInPlace)
{
    // Watches the same two items through QPointers across a change of source and then through the
    // opening of the lake: the first must keep them, the second must destroy them.
    Platform::Paths::setApplicationSupportForTesting(std::filesystem::path(dir.path().toStdString()));
    OnePlugin installed;
    notchTestRuntime().attachInstalledPlugins(&installed);
    const HalvanaJSONPluginClientContext client = HalvanaTest::trustedPluginClient("dev.test.kitchen", 4344);
    notchTestRuntime().manager().clientDidConnect(client);
    auto send = [&](const std::string& json) {
        handOver(client, json);
        scheduler.runReady();
    };
    const ScreenInfo screen = builtInScreen();
    model->targetScreen = [screen] { return std::optional<ScreenInfo>(screen); };
    place(screen);
    // Low priority, so that the kettle with its high priority takes over as the source later, with
    // tea still there.
    send(R"({"schemaVersion":1,"type":"create","activityID":"tea","priority":"low","surfaces":{"compactLiveActivity":{"leftSlot":{"type":"text","text":"Tea"}}}})");
    notchTestAnimationClock().settle();
    showSurface();
    // Goes three rounds, because work run by the scheduler may start an animation, and what
    // follows from the animation's end gets its turn in the next round. The frame comes last, when
    // nothing should be moving.
    const auto settle = [&] {
        for (int i = 0; i < 3; ++i) {
            scheduler.advanceSeconds(0.1);
            notchTestAnimationClock().settle();
        }
        view->renderFrame();
    };
    settle();
    const QString tea = state->content()->sourcePluginIdentifier();
    QPointer<QQuickItem> layer = findItem(view->root.get(), QStringLiteral("compactLayer"));
    QPointer<QObject> compact = findItem(view->root.get(), QStringLiteral("compactPlugin"));
    ASSERT_TRUE(layer && compact);
    EXPECT_EQ(compact->property("recordIdentifier").toString(), tea);
    EXPECT_DOUBLE_EQ(layer->opacity(), 1);

    // No settle() follows at once: send() runs the ready work but leaves the animation clock where
    // it is, so the fade can be seen at its beginning.
    send(R"({"schemaVersion":1,"type":"create","activityID":"kettle","priority":"high","surfaces":{"compactLiveActivity":{"leftSlot":{"type":"text","text":"Kettle"}}}})");
    const QString kettle = state->content()->sourcePluginIdentifier();
    ASSERT_NE(kettle, tea);
    // Both pointers still being set means that neither the layer nor the compact view was
    // destroyed by the change of source.
    ASSERT_TRUE(layer && compact);
    EXPECT_EQ(compact->property("recordIdentifier").toString(), kettle);
    // The fade starts again from hidden and ends shown.
    EXPECT_LT(layer->opacity(), 1);
    // Once settled the layer must be fully shown, so the fade does not stay stuck part of the way.
    settle();
    EXPECT_DOUBLE_EQ(layer->opacity(), 1);

    // The lake takes the layer's place: the compact view goes, the lake's comes.
    model->presentMusicLake();
    settle();
    // A null pointer shows that the compact layer was destroyed and not merely hidden. The search
    // by name that follows rules out a new one made in its place.
    EXPECT_FALSE(layer);
    EXPECT_FALSE(findItem(view->root.get(), QStringLiteral("compactLayer")));
    EXPECT_TRUE(findItem(view->root.get(), QStringLiteral("musicLakeLayer")));
    model->close(false);
    settle();

    for (const char* id : {"tea", "kettle"})
        send(std::string(R"({"schemaVersion":1,"type":"dismiss","activityID":")") + id + "\"}");
    notchTestRuntime().manager().clientDidDisconnect(client);
    scheduler.runReady();
    view.reset();
    notchTestRuntime().attachInstalledPlugins(nullptr);
    Platform::Paths::setApplicationSupportForTesting(std::nullopt);
}

// The content is drawn once, straight into the window: no layer holds it,
// at rest or while the outline moves (a live layer draws every change
// inside it twice). What it might draw outside the outline is erased after
// it, inside a clip to the notch's box; where the hover scale brings that
// box over the extra capsule beside it, the clip ends short of the capsule
// and its shadow, which the erasure would take away with the content.
TEST_F(SurfaceTest, TheContentIsDrawnOnceAndKeptInsideTheOutlineBesideTheCapsule)
{
    // Looks at the structure first (clip, erasure, no layer), then at the pixels at rest, then at
    // the geometry through a motion in which the notch's box grows over the capsule.
    Platform::Paths::setApplicationSupportForTesting(std::filesystem::path(dir.path().toStdString()));
    OnePlugin installed;
    notchTestRuntime().attachInstalledPlugins(&installed);
    const HalvanaJSONPluginClientContext client = HalvanaTest::trustedPluginClient("dev.test.kitchen", 4345);
    notchTestRuntime().manager().clientDidConnect(client);
    const auto send = [&](const std::string& json) {
        handOver(client, json);
        scheduler.runReady();
    };
    model->targetScreen = [] { return std::optional<ScreenInfo>(builtInScreen()); };
    place(builtInScreen());
    send(R"({"schemaVersion":1,"type":"create","activityID":"tea","priority":"high","surfaces":{"compactLiveActivity":{"leftSlot":{"type":"text","text":"Tea"},"rightSlot":{"type":"text","text":"4 min"}},"sneakPeek":{"center":{"type":"text","text":"Steeping"}}}})");
    // Kettle exists to fill the capsule beside the notch. Without it the clip would have nothing
    // to stay clear of.
    send(R"({"schemaVersion":1,"type":"create","activityID":"kettle","priority":"low","surfaces":{"compactLiveActivity":{"leftSlot":{"type":"text","text":"K"}},"extraLiveActivity":{"leftSlot":{"type":"text","text":"K"}}}})");
    notchTestAnimationClock().settle();
    showSurface();
    QQuickItem* clip = findItem(view->root.get(), QStringLiteral("notchContentClip"));
    QQuickItem* content = findItem(view->root.get(), QStringLiteral("notchContent"));
    QQuickItem* erasure = findItem(view->root.get(), QStringLiteral("notchContentErasure"));
    QQuickItem* capsule = view->find("extraCapsule");
    ASSERT_TRUE(clip && content && erasure && capsule);
    ASSERT_TRUE(capsule->isVisible());
    // Climbs from the content up to, but not including, the view's root; a layer on any item
    // between would hold the content as well. QQmlProperty is used since QObject::property() does
    // not resolve a grouped name such as layer.enabled.
    const auto layered = [&] {
        for (QQuickItem* item = content; item && item != view->root.get(); item = item->parentItem())
            if (QQmlProperty::read(item, QStringLiteral("layer.enabled")).toBool())
                return true;
        return false;
    };
    EXPECT_TRUE(clip->clip());
    EXPECT_FALSE(layered());
    // The erasure covers the whole box, last inside the clip.
    EXPECT_EQ(HalvanaTest::sceneRect(*erasure), HalvanaTest::sceneRect(*content));
    // The erasure needs a strictly higher z than each of its siblings. At an equal z the order of
    // the children would decide, and a child added later would be drawn after it and escape it.
    for (QQuickItem* child : content->childItems()) {
        if (child != erasure) {
            EXPECT_LT(child->z(), erasure->z());
        }
    }

    view->renderFrame();
    // Nothing beyond the rounded corner; the capsule drawn in full.
    const QRectF r = notchRect();
    QImage image = view->grab();
    // The same spot that the idle test probes, in by 12 and up by 1 from the bottom left. The
    // limit of 40 lets a faint remainder pass where content left standing would not.
    EXPECT_LT(qAlpha(image.pixel(int(r.x()) + 12, int(r.bottom()) - 1)), 40);
    EXPECT_EQ(qAlpha(image.pixel(int(r.center().x()), int(r.center().y()))), 255);
    const QRectF c = HalvanaTest::sceneRect(*capsule);
    // Three points in from the capsule's left edge, the side that faces the notch, is where a clip
    // reaching too far would first let the erasure eat into it.
    EXPECT_EQ(qAlpha(image.pixel(int(c.left()) + 3, int(c.center().y()))), 255);

    // A hovered sneak peek grows the notch by a fifth: its box reaches over
    // the capsule for a while. Through the motion no layer is made, and the
    // clip stays clear of the capsule and its shadow.
    model->handleHover(true);
    // Hover and sneak peek start together with no settling between them, so their growth overlaps
    // as it does under a real pointer.
    model->presentSneakPeek();
    bool reached = false;
    // Sixty steps of 16 ms, 0.96 s in all. Scheduler and clock move by the same amount, so delayed
    // work falls at its proper place within the motion.
    for (int i = 0; i < 60; ++i) {
        scheduler.advanceSeconds(0.016);
        notchTestAnimationClock().advance(0.016);
        const QRectF box = notchRect(), clipped = HalvanaTest::sceneRect(*clip), drawn = HalvanaTest::sceneRect(*capsule);
        ASSERT_FALSE(layered()) << "frame " << i;
        // Remembers whether the box has come within six points of the capsule at any step; it need
        // not stay there, as the capsule moves too.
        reached = reached || box.right() > drawn.left() - 6;
        // While the capsule shows, the clip ends at least six points before it: with the capsule's
        // left edge at 500 the clip may reach 494, plus 0.01 for rounding. With the capsule hidden
        // the clip must run to the box's full right edge again.
        if (capsule->isVisible())
            EXPECT_LE(clipped.right(), drawn.left() - 6 + 0.01) << "frame " << i;
        else
            EXPECT_NEAR(clipped.right(), box.right(), 0.01) << "frame " << i;
    }
    // If the box never came near, the clip's limit was never put to the test and the loop above
    // proved nothing.
    EXPECT_TRUE(reached) << "the grown box never reached the capsule";
    notchTestAnimationClock().settle();
    view->renderFrame();
    // Whether the capsule is still on screen after the motion is left open; its pixels are checked
    // if it is.
    if (capsule->isVisible()) {
        image = view->grab();
        const QRectF drawn = HalvanaTest::sceneRect(*capsule);
        EXPECT_EQ(qAlpha(image.pixel(int(drawn.left()) + 3, int(drawn.center().y()))), 255);
    }

    model->handleHover(false);
    for (const char* id : {"tea", "kettle"})
        send(std::string(R"({"schemaVersion":1,"type":"dismiss","activityID":")") + id + "\"}");
    notchTestRuntime().manager().clientDidDisconnect(client);
    scheduler.runReady();
    view.reset();
    notchTestRuntime().attachInstalledPlugins(nullptr);
    Platform::Paths::setApplicationSupportForTesting(std::nullopt);
}

// ---- presses: a plug-in's button takes its own; elsewhere the notch's ----

// Every plug-in button under `item` (the renderer names them "plugin...Button").
void collectButtons(QQuickItem* item, std::vector<QQuickItem*>& out)
{
    // A null item is let through on purpose: when the container is not found, the list stays empty
    // and the caller's check of its size fails, with no crash. A hidden item is skipped along with
    // everything inside it.
    if (!item || !item->isVisible())
        return;
    const QString name = item->objectName();
    // Both ends of the name have to match. The search stops at a match, so parts inside a button
    // are not counted as further buttons.
    if (name.startsWith(QLatin1String("plugin")) && name.endsWith(QLatin1String("Button"))) {
        out.push_back(item);
        return;
    }
    for (QQuickItem* child : item->childItems())
        collectButtons(child, out);
}

// One case of the click test. The two surface texts are JSON objects pasted into a create command
// as they stand, and an empty `extraSource` means that no second activity is made.
struct Tap {
    const char* name;
    std::string surfaces;    // the source activity's surfaces
    std::string extraSource; // a second activity, shown in the capsule
    bool sneakPeek;          // tap inside the open sneak peek
    const char* container;   // where the button is drawn
    const char* surface;     // the callback's surface name
};

// GoogleTest finds this by the argument's type and prints the case's name in its messages, where
// it would otherwise dump the bytes of the struct.
void PrintTo(const Tap& tap, std::ostream* os) { *os << tap.name; }

// Adds to the surface a connected plug-in client and a sink that records the buttons' callbacks.
// The activities come from each case, so SetUp stops short of showing the surface.
class SurfaceTapTest : public SurfaceTest, public ::testing::WithParamInterface<Tap> {
protected:
    // A member and not a local of the test, since the runtime holds on to it until TearDown
    // attaches nullptr.
    OnePlugin installed;
    HalvanaJSONPluginClientContext client;
    struct Action {
        std::string actionID;
        std::string surface;
    };
    // Filled by the sink in the order of arrival. The test wants exactly one entry, so a button
    // that fires twice fails as well as one that stays silent.
    std::vector<Action> actions;

    void SetUp() override
    {
        // The base comes first, as the model and the directory used below belong to the surface's
        // fixture.
        SurfaceTest::SetUp();
        Platform::Paths::setApplicationSupportForTesting(std::filesystem::path(dir.path().toStdString()));
        notchTestRuntime().attachInstalledPlugins(&installed);
        client = HalvanaTest::trustedPluginClient("dev.test.kitchen", 4545);
        notchTestRuntime().manager().clientDidConnect(client);
        // The lambda captures `this`, so TearDown has to clear the sink before the fixture goes.
        // Of the four arguments it keeps the action and the surface name.
        rendererServices().setActionSink(
            [this](const HalvanaJSONPluginActivityKey&, const std::string& actionID, const std::optional<std::string>&,
                   const std::string& surface) { actions.push_back({actionID, surface}); });
        const ScreenInfo screen = builtInScreen();
        model->targetScreen = [screen] { return std::optional<ScreenInfo>(screen); };
        place(screen);
    }
    void TearDown() override
    {
        // Both activities are dismissed for every case, also where kettle was never made, so the
        // teardown needs no knowledge of the case.
        for (const char* id : {"tea", "kettle"})
            send(std::string(R"({"schemaVersion":1,"type":"dismiss","activityID":")") + id + "\"}");
        notchTestRuntime().manager().clientDidDisconnect(client);
        scheduler.runReady();
        rendererServices().setActionSink({});
        // The view goes before the plug-ins are detached, and the base's TearDown runs last, when
        // nothing set up here is left.
        view.reset();
        notchTestRuntime().attachInstalledPlugins(nullptr);
        Platform::Paths::setApplicationSupportForTesting(std::nullopt);
        SurfaceTest::TearDown();
    }
    void send(const std::string& json)
    {
        auto command = HalvanaJSONPluginValidator::decodeCommand(json);
        // A failed assertion leaves this function alone. The test that called it goes on and is
        // reported as failed.
        ASSERT_TRUE(command.ok()) << json;
        notchTestRuntime().manager().handleCommand(command.value(), client);
        scheduler.runReady();
    }
    void settle()
    {
        // Three rounds of half a second, each with a frame, so that delayed work, the animations
        // it starts and the layout that follows have all happened before the buttons are measured.
        for (int i = 0; i < 3; ++i) {
            scheduler.advanceSeconds(0.5);
            notchTestAnimationClock().settle();
            view->renderFrame();
        }
    }
    void click(QPointF scenePoint)
    {
        // The click goes to the window and not to the button's item, so Qt's own delivery decides
        // who gets it. That is the very thing under test.
        QTest::mouseClick(view->window.get(), Qt::LeftButton, {}, scenePoint.toPoint());
        scheduler.runReady();
    }
};

// The button has to report its action once, under the right surface name, while the notch's
// content state and the active activity stay as they were before the click.
TEST_P(SurfaceTapTest, AButtonTakesItsOwnClickAndOpensNoLake)
{
    const Tap& tap = GetParam();
    // The case's JSON is pasted in unchecked; the brace added here closes the command. Decoding in
    // send() is what catches a badly joined text.
    send(R"({"schemaVersion":1,"type":"create","activityID":"tea","priority":"high","surfaces":)" + tap.surfaces + "}");
    if (!tap.extraSource.empty())
        send(R"({"schemaVersion":1,"type":"create","activityID":"kettle","priority":"low","surfaces":)" + tap.extraSource + "}");
    showSurface();
    if (tap.sneakPeek)
        model->presentSneakPeek();
    settle();
    // Taken after the sneak peek is open, so for those cases "unchanged" means that it stays open.
    const TessaroNotchContentState before = model->contentState();
    const auto activeBefore = notchTestRuntime().manager().activeActivityKey();

    std::vector<QQuickItem*> buttons;
    collectButtons(findItem(view->root.get(), QString::fromLatin1(tap.container)), buttons);
    ASSERT_EQ(buttons.size(), 1u) << tap.name;
    const QRectF button = HalvanaTest::sceneRect(*buttons[0]);
    // The click's point is rounded to whole pixels, which shifts it by half a point at most. A
    // button wider than 4 points still holds it.
    ASSERT_GT(button.width(), 4);
    click(button.center());
    ASSERT_EQ(actions.size(), 1u) << tap.name;
    EXPECT_EQ(actions[0].actionID, "go");
    EXPECT_EQ(actions[0].surface, tap.surface);
    EXPECT_EQ(model->contentState(), before) << "the click went to the notch as well";
    EXPECT_EQ(notchTestRuntime().manager().activeActivityKey(), activeBefore) << "the capsule took the click";
}

// Pieces for the slots of the cases below: three shapes of button with the same action, and a
// label that is not a button. Each case puts in one button, so collectButtons() must find exactly
// one.
const std::string kCircle = R"({"type":"button","systemImage":"play.fill","actionID":"go","shape":"circle"})";
const std::string kRounded = R"({"type":"button","systemImage":"play.fill","title":"Go","actionID":"go","shape":"roundedRect"})";
const std::string kPlain = R"({"type":"button","systemImage":"play.fill","actionID":"go","shape":"plain"})";
const std::string kLabel = R"({"type":"text","text":"Tea"})";

// The texts are joined around the slot pieces. The second case, for example, becomes
// {"compactLiveActivity":{"leftSlot":label,"rightSlot":button}}. In the last case the button
// belongs to the second activity, and the source shows just a label.
INSTANTIATE_TEST_SUITE_P(
    Buttons, SurfaceTapTest,
    ::testing::Values(
        Tap{"compact circle", R"({"compactLiveActivity":{"leftSlot":)" + kCircle + "}}", "", false, "compactPlugin",
            "compactLiveActivity"},
        Tap{"compact rounded rectangle", R"({"compactLiveActivity":{"leftSlot":)" + kLabel + R"(,"rightSlot":)" + kRounded + "}}",
            "", false, "compactPlugin", "compactLiveActivity"},
        Tap{"sneak-peek circle", R"({"compactLiveActivity":{"leftSlot":)" + kLabel + R"(},"sneakPeek":{"center":)" + kLabel +
            R"(,"rightSlot":)" + kCircle + "}}", "", true, "sneakPeekRow", "sneakPeek"},
        Tap{"sneak-peek rounded rectangle", R"({"compactLiveActivity":{"leftSlot":)" + kLabel + R"(},"sneakPeek":{"center":)" + kLabel +
            R"(,"rightSlot":)" + kRounded + "}}", "", true, "sneakPeekRow", "sneakPeek"},
        Tap{"sneak-peek plain", R"({"compactLiveActivity":{"leftSlot":)" + kLabel + R"(},"sneakPeek":{"leftSlot":)" + kPlain +
            R"(,"center":)" + kLabel + "}}", "", true, "sneakPeekRow", "sneakPeek"},
        Tap{"capsule glyph", R"({"compactLiveActivity":{"leftSlot":)" + kLabel + "}}",
            R"({"compactLiveActivity":{"leftSlot":)" + kLabel + R"(},"extraLiveActivity":{"leftSlot":)" + kCircle + "}}", false,
            "extraCapsule", "extraLiveActivity"}),
    [](const ::testing::TestParamInfo<Tap>& info) {
        // GoogleTest accepts letters, digits and underscores in these names, so "sneak-peek
        // circle" becomes "sneak_peek_circle". The results must stay distinct. The cast is there
        // because isalnum is undefined for a negative char.
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

// The counterpart of the click test: with a button in the left slot, a press at the middle of the
// notch must reach the notch and leave the button's action alone.
TEST_F(SurfaceTest, APressBesideTheButtonsStillOpensTheLakeAndHoverSeesThePointerOverAButton)
{
    Platform::Paths::setApplicationSupportForTesting(std::filesystem::path(dir.path().toStdString()));
    OnePlugin installed;
    notchTestRuntime().attachInstalledPlugins(&installed);
    const HalvanaJSONPluginClientContext client = HalvanaTest::trustedPluginClient("dev.test.kitchen", 4646);
    auto& manager = notchTestRuntime().manager();
    manager.clientDidConnect(client);
    int callbacks = 0;
    // Takes whatever arguments the sink is called with and just counts. It refers to a local, so
    // an empty sink is set before the test returns.
    rendererServices().setActionSink([&](auto&&...) { ++callbacks; });
    const ScreenInfo screen = builtInScreen();
    model->targetScreen = [screen] { return std::optional<ScreenInfo>(screen); };
    place(screen);
    auto command = HalvanaJSONPluginValidator::decodeCommand(
        R"({"schemaVersion":1,"type":"create","activityID":"tea","priority":"high","surfaces":{"compactLiveActivity":{"leftSlot":{"type":"button","systemImage":"play.fill","actionID":"go","shape":"circle"},"rightSlot":{"type":"text","text":"Tea"}}}})");
    ASSERT_TRUE(command.ok());
    manager.handleCommand(command.value(), client);
    scheduler.runReady();
    notchTestAnimationClock().settle();
    showSurface();
    view->renderFrame();

    std::vector<QQuickItem*> buttons;
    collectButtons(findItem(view->root.get(), QStringLiteral("compactPlugin")), buttons);
    ASSERT_EQ(buttons.size(), 1u);
    // The pointer over the button is over the notch too.
    const QPoint onButton = HalvanaTest::sceneRect(*buttons[0]).center().toPoint();
    // A move without a press: a button that kept hover events to itself would leave the model
    // thinking that the pointer had gone.
    QTest::mouseMove(view->window.get(), onButton);
    scheduler.runReady();
    EXPECT_TRUE(model->isHovering());

    // The centre of the notch holds no button: the press is the notch's.
    const QRectF notch = notchRect();
    QTest::mouseClick(view->window.get(), Qt::LeftButton, {}, QPoint(int(notch.center().x()), int(notch.center().y())));
    scheduler.runReady();
    // The two checks belong together: no callback shows that the button did not fire, and a state
    // other than idle shows that the press was not lost either.
    EXPECT_EQ(callbacks, 0);
    EXPECT_NE(model->contentState(), TessaroNotchContentState::idle);

    // The lake opened by the press is closed before the activity is dismissed and the view
    // destroyed.
    model->close(false);
    auto dismiss = HalvanaJSONPluginValidator::decodeCommand(R"({"schemaVersion":1,"type":"dismiss","activityID":"tea"})");
    manager.handleCommand(dismiss.value(), client);
    manager.clientDidDisconnect(client);
    scheduler.runReady();
    rendererServices().setActionSink({});
    view.reset();
    notchTestRuntime().attachInstalledPlugins(nullptr);
    Platform::Paths::setApplicationSupportForTesting(std::nullopt);
}

} // namespace

namespace {

// ---- hosted extension scenes: the sample's own process draws them ----

bool hasFrame(QQuickItem* item)
{
    // False for a missing item and also for one without the property, so a wait on it runs into
    // its time limit and does not crash.
    return item && item->property("hasFrame").toBool();
}

// Two activities of one extension, "clock" and "alarm", are shown as three scenes: clock in the
// compact layer and the sneak peek, alarm in the capsule. A real process draws them, so the waits
// run in real time.
TEST_F(SurfaceTest, AnExtensionsScenesShowInsideTheNotchTheCompactOnlyAfterReady)
{
    Platform::Paths::setApplicationSupportForTesting(std::filesystem::path(dir.path().toStdString()));
    auto& extensions = notchTestExtensions();
    TessaroInstalledExtension sample;
    sample.bundleIdentifier = "com.halvana.samples.clock";
    sample.localizedName = "HalvanaClock";
    sample.identityHash = 1;
    // The path comes in as a macro, and the process that draws the scenes is started from this
    // bundle, which must exist when the test runs.
    sample.bundlePath = HALVANA_SAMPLE_EXTENSION_BUNDLE;
    extensions.setExtensions({sample});
    // Processes are launched for real, but the host's timed work hangs on the manual scheduler.
    // Frames therefore arrive by themselves, while delays pass only when the test advances the
    // scheduler.
    TessaroExtensionSceneHost host(extensions, TessaroExtensionSceneHost::processLauncher(TessaroExtensionSceneHost::LaunchOptions{}), scheduler,
                                   [](const std::string&) {});
    TessaroNotchSurfaceState::Services services = surfaceServices(*model);
    services.extensionHost = &host;
    // The state made in SetUp had no extension host, so it is replaced by one that does. This has
    // to come before place() and showSurface(), which work with the state.
    state = std::make_unique<TessaroNotchSurfaceState>(services);
    const ScreenInfo screen = builtInScreen();
    model->targetScreen = [screen] { return std::optional<ScreenInfo>(screen); };
    place(screen);

    const std::string time = R"({"time":"12:34:56"})";
    TessaroExtensionActivityRecord clock;
    clock.key = {sample.bundleIdentifier, "clock"};
    clock.supportsSneakPeek = true;
    clock.encodedState = HalvanaActivityBytes(time.begin(), time.end());
    TessaroExtensionActivityRecord alarm;
    // Low priority puts alarm behind clock, so that it lands in the capsule, as is checked further
    // down.
    alarm.key = {sample.bundleIdentifier, "alarm"};
    alarm.priority = LiveActivityPriority::low;
    extensions.setActiveActivityRecords({{clock.key, clock}, {alarm.key, alarm}});
    scheduler.runReady();
    notchTestAnimationClock().settle();
    ASSERT_EQ(state->content()->sourceKind(), TessaroLiveActivityKind::extensionActivity);
    showSurface();

    QQuickItem* compact = findItem(view->root.get(), QStringLiteral("compactExtension"));
    QQuickItem* layer = findItem(view->root.get(), QStringLiteral("compactExtensionLayer"));
    ASSERT_TRUE(compact && layer);
    EXPECT_EQ(compact->property("bundleIdentifier").toString(), QStringLiteral("com.halvana.samples.clock"));
    EXPECT_EQ(compact->property("activityIdentifier").toString(), QStringLiteral("clock"));
    // Frames arrive from the extension process; until ready the content stays hidden.
    ASSERT_TRUE(QTest::qWaitFor([&] { view->renderFrame(); return hasFrame(compact); }, 15000));
    notchTestAnimationClock().settle();
    // A frame is there and the animations are settled, yet the manual scheduler has not moved
    // during the wait. The content must still be hidden, as having a frame is not the same as
    // being ready.
    EXPECT_LT(layer->opacity(), 0.01);
    // Moves the scheduler past the short delay before the scene counts as ready; the state says so
    // two lines on.
    scheduler.advanceSeconds(0.06);
    notchTestAnimationClock().settle();
    EXPECT_TRUE(state->content()->extensionCompactReady());
    // The fade in needs both clocks, so each poll moves the scheduler by 0.05 s and settles the
    // animations, while the event loop keeps running between polls.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            scheduler.advanceSeconds(0.05);
            notchTestAnimationClock().settle();
            return layer->opacity() > 0.99;
        },
        3000))
        << layer->opacity();
    // Inside the notch's clipped content, erased outside the outline after it
    // is drawn: the scene may draw up to the body's edges.
    EXPECT_TRUE(HalvanaTest::sceneRect(*view->find("notchView")).contains(HalvanaTest::sceneRect(*compact).center()));
    QQuickItem* content = findItem(view->root.get(), QStringLiteral("notchContent"));
    QQuickItem* erasure = findItem(view->root.get(), QStringLiteral("notchContentErasure"));
    ASSERT_TRUE(content && erasure);
    EXPECT_EQ(erasure->parentItem(), content);
    bool inside = false;
    // Climbs the whole chain of parents, since the scene may lie several items deep. Being under
    // the content is what puts it within reach of the clip and the erasure.
    for (QQuickItem* item = compact; item; item = item->parentItem())
        inside = inside || item == content;
    EXPECT_TRUE(inside);

    // The extra capsule shows the other activity's scene.
    QQuickItem* extraScene = findItem(view->root.get(), QStringLiteral("extraExtension"));
    ASSERT_TRUE(extraScene);
    EXPECT_EQ(extraScene->property("activityIdentifier").toString(), QStringLiteral("alarm"));
    // The capsule's scene gets its own wait, as its first frame may come at another time than the
    // compact one's.
    EXPECT_TRUE(QTest::qWaitFor([&] { view->renderFrame(); return hasFrame(extraScene); }, 10000));

    // And the sneak peek its own.
    model->presentSneakPeek();
    notchTestAnimationClock().settle();
    view->renderFrame();
    QQuickItem* peek = findItem(view->root.get(), QStringLiteral("sneakPeekExtension"));
    ASSERT_TRUE(peek);
    EXPECT_EQ(peek->property("scene").toInt(), int(TessaroHostedExtensionScene::liveActivitySneakPeek));
    EXPECT_TRUE(QTest::qWaitFor([&] { view->renderFrame(); return hasFrame(peek); }, 10000));

    // The order matters: the items that show the scenes go first, then the host's processes, then
    // the records and the extension list, and a last run of the scheduler deals with what these
    // changes queued.
    view.reset();
    host.stopAll();
    extensions.setActiveActivityRecords({});
    extensions.setExtensions({});
    scheduler.runReady();
    Platform::Paths::setApplicationSupportForTesting(std::nullopt);
}

} // namespace

namespace {

// One size of content to blur. The name becomes part of the test's name unchanged, so it has to
// keep to letters, digits and underscores.
struct BlurSideCase {
    const char* name;
    QSize content;
    bool blursOnce;
};

class BlurLayerTextureSides : public ::testing::TestWithParam<BlurSideCase> {};

// As the notch grows its content's blur passes through every size: none of
// the textures it draws from may have a power-of-two side (software GL
// builds its code anew for one, a stalled frame in the middle of a motion).
TEST_P(BlurLayerTextureSides, NoTextureOfTheBlurHasAPowerOfTwoSide)
{
    // The layer stands 20 points in from each side of a window 40 points larger, and an amount of
    // 0.5 keeps the blur on. The texture sizes are those of the one frame drawn.
    const BlurSideCase c = GetParam();
    const QByteArray w = QByteArray::number(c.content.width()), h = QByteArray::number(c.content.height());
    auto view = HalvanaTest::show("import QtQuick\nimport Tessaro.NotchSurface\n"
                                  "Item { TessaroBlurLayer { x: 20; y: 20; width: " + w + "; height: " + h
                                      + "; amount: 0.5; radius: 16; blursOnce: " + (c.blursOnce ? "true" : "false")
                                      + "\n    Rectangle { width: 20; height: " + h + "; color: \"white\" } } }",
                                  QSize(c.content.width() + 40, c.content.height() + 40));
    ASSERT_TRUE(view);
    view->renderFrame();
    const auto sizes = view->drawnTextureSizes();
    // Fewer than three textures would mean that the blur was not drawn, and the loop below would
    // then pass with little or nothing to check.
    EXPECT_GE(sizes.size(), 3u) << c.name << ": the copy, the blur's pass and its result";
    // A number and the one below it share no bit exactly when it is a power of two: 64 & 63 is 0,
    // while 65 & 64 is 64. Sides of 0 and 1 count as powers here as well.
    for (const QSize size : sizes)
        EXPECT_FALSE((size.width() & (size.width() - 1)) == 0 || (size.height() & (size.height() - 1)) == 0)
            << c.name << ": a texture of " << size.width() << "x" << size.height();
}

// The sizes are picked for what they halve to: 300 by 128 gives 150 by 64, 256 by 100 gives 128 by
// 50, and 256 by 64 gives 128 by 32. The two named for a border halve to 120 by 56 and 150 by 24,
// which are not powers of two themselves.
INSTANTIATE_TEST_SUITE_P(TessaroBlurLayerQml, BlurLayerTextureSides,
                         ::testing::Values(BlurSideCase{"half_a_power_of_two_high", QSize(300, 128), false},
                                           BlurSideCase{"half_a_power_of_two_wide", QSize(256, 100), false},
                                           BlurSideCase{"the_pass_with_its_border", QSize(240, 112), false},
                                           BlurSideCase{"blurred_once_with_its_border", QSize(300, 48), true},
                                           BlurSideCase{"blurred_once_half_a_power_of_two", QSize(256, 64), true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The blurred copy exists while the layer blurs, also where the layer is
// made by a delegate as the notch's layers are.
TEST(TessaroBlurLayerQml, TheBlurredCopyIsMadeOnlyWhileItBlurs)
{
    // The layer sits in a Repeater's delegate, and its amount is bound to `level` on the root, so
    // the test can switch the blur from outside.
    auto view = HalvanaTest::show("import QtQuick\nimport Tessaro.NotchSurface\n"
                                  "Item { id: scene; property real level: 0.5\n"
                                  "  Repeater { model: 1\n"
                                  "    delegate: TessaroBlurLayer { objectName: \"layer\"; width: 40; height: 20; amount: scene.level\n"
                                  "      Rectangle { width: 40; height: 20; color: \"white\" } } } }",
                                  QSize(60, 40));
    ASSERT_TRUE(view);
    QQuickItem* layer = findItem(view->root.get(), QStringLiteral("layer"));
    ASSERT_TRUE(layer);
    EXPECT_TRUE(findItem(layer, QStringLiteral("blurCopy")));
    // No frame is drawn between the change and the search, so the copy has to go, and come back
    // below, through the binding alone.
    view->root->setProperty("level", 0.0);
    EXPECT_FALSE(findItem(layer, QStringLiteral("blurCopy")));
    view->root->setProperty("level", 1.0);
    EXPECT_TRUE(findItem(layer, QStringLiteral("blurCopy")));
}

// A layer whose content holds still draws its blur once per quarter of the
// fade and then only fades it: drawn as the blur made at every frame is, at
// every stage of a fade; a change of the content between two quarters shows
// in the copy at the next quarter.
TEST(TessaroBlurLayerQml, ABlurMadeOnceIsDrawnAsTheBlurMadeAtEveryFrame)
{
    // Two layers with the same content stand 100 points apart on opaque black, and `blursOnce` is
    // their one difference besides the place. Left and right half of the picture can thus be
    // compared pixel by pixel.
    auto view = HalvanaTest::show("import QtQuick\nimport Tessaro.NotchSurface\n"
                                  "Rectangle { id: scene; color: \"black\"; property real level: 1; property color tone: \"white\"\n"
                                  "  property real size: 40\n"
                                  "  component Blurred: TessaroBlurLayer { y: 10; width: scene.size + 20; height: 30; amount: scene.level; radius: 16\n"
                                  "    Rectangle { x: 10; y: 8; width: scene.size; height: 14; color: scene.tone } }\n"
                                  "  Blurred { x: 10 }\n"
                                  "  Blurred { x: 110; blursOnce: true } }",
                                  QSize(200, 50));
    ASSERT_TRUE(view);
    // Draws a frame and returns the largest difference in any colour channel between a pixel of
    // the left half and the one 100 further right. Alpha is left out, as the background is opaque.
    const auto largestDifference = [&] {
        view->renderFrame();
        const QImage image = view->grab();
        int largest = 0;
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 100; ++x) {
                const QRgb a = image.pixel(x, y), b = image.pixel(x + 100, y);
                largest = std::max({largest, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                    std::abs(qBlue(a) - qBlue(b))});
            }
        return largest;
    };
    // The levels fall through all quarters. 0.8 shares the top one with 1.0, so there the copy
    // made at 1.0 is merely faded and must still match. Up to 3 of 255 is allowed for rounding.
    for (const double level : {1.0, 0.8, 0.6, 0.3, 0.1, 0.0}) {
        view->root->setProperty("level", level);
        EXPECT_LE(largestDifference(), 3) << "at " << level;
    }
    // Into a quarter, the content changes: the copy holds until the next.
    view->root->setProperty("level", 1.0);
    // This frame makes the copy while the content is still white. Without it the red could already
    // be in the first copy, and the difference expected below would not appear.
    view->renderFrame();
    view->root->setProperty("level", 0.95);
    view->root->setProperty("tone", QColor(Qt::red));
    // The left layer is already red while the right one still shows its white copy, so green and
    // blue differ widely. A small difference would mean that the copy was made again too early.
    EXPECT_GT(largestDifference(), 20) << "the copy holds within a quarter";
    view->root->setProperty("level", 0.7);
    EXPECT_LE(largestDifference(), 3) << "and is made again at the next";
    // A layer that grows within a quarter makes its copy again at its new size.
    view->root->setProperty("size", 50);
    // The level stays at 0.7, so no new quarter begins. It is the change from 40 to 50 alone that
    // must bring a fresh copy, as an old one would be stretched or cut off.
    EXPECT_LE(largestDifference(), 3) << "after a change of size";
}

} // namespace
