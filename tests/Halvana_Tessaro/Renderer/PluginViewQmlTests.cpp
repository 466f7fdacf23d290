/*
 * Puts the plug-in views into real windows and checks what they draw, how they are sized and what
 * they send. A test turns surface JSON into a record, sets it on an activity the fixture owns, and
 * loads a small QML scene whose view is bound to that activity; a later record set on the same
 * activity updates the view in place. Presses come back through an action sink on the shared
 * engine's services and collect in a list. One test does without the fixture and builds engines of
 * its own, to check that services belong to the engine they were installed on.
 */
#include "PluginViewFixtures.h"

#include "HalvanaKit/SlotViews/LiveActivityDigitRoll.h"
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginImage.h"
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginViewModels.h"
#include "Platform/Dispatch/ManualScheduler.h"
#include "Platform/Text/QtTextMeasurer.h"

#include "tests/support/QmlTestSupport.h"
#include "tests/support/MainSchedulerStandIn.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using PluginViewFixtures::record;

namespace {

// Holds copies, because the sink is handed references that need not outlive the call.
struct SentAction {
    std::string activityID;
    std::string actionID;
    std::optional<std::string> componentID;
    std::string surface;
};

// The shared engine's services, on whichever main scheduler a test installs.
void installEngineServices()
{
    // The initialiser of a function-local static runs once, so later calls find the services
    // already installed. The object is not deleted, which keeps it valid for as long as the shared
    // engine may use it.
    static auto* services = [] {
        auto* s = new HalvanaJSONPluginRendererServices(HalvanaTest::installedMainScheduler());
        HalvanaJSONPluginRendererServices::install(HalvanaTest::engine(), *s);
        return s;
    }();
    (void)services;
}

// A test keeps its window in a local variable, which is destroyed before the fixture's members, so
// the activity and the list of sent actions are still there while the window closes.
class PluginViews : public ::testing::Test {
protected:
    // The services are installed before `of` is asked for them; an engine without installed ones
    // answers with services of its own, and the sink would land there.
    void SetUp() override
    {
        Platform::installQtTextMeasurer();
        installHalvanaJSONPluginImageProviders(HalvanaTest::engine());
        installEngineServices();
        HalvanaJSONPluginRendererServices::of(&HalvanaTest::engine())->setActionSink(
            [this](const HalvanaJSONPluginActivityKey& key, const std::string& actionID,
                   const std::optional<std::string>& componentID, const std::string& surface) {
                sent.push_back({key.activityIdentifier, actionID, componentID, surface});
            });
    }
    // The sink captures the fixture, which ends with the test while the services live on. Clearing
    // it keeps a late callback from reaching an object that is gone.
    void TearDown() override { HalvanaJSONPluginRendererServices::of(&HalvanaTest::engine())->setActionSink({}); }

    // The record is set before the scene loads, so the view is created with its content. The call
    // replaces the fixture's activity, so a window from an earlier call would lose its own; in the
    // loops below a window ends with its iteration.
    std::unique_ptr<HalvanaTest::TestWindow> show(const char* viewType, const HalvanaJSONPluginActivityRecord& r)
    {
        activity = std::make_unique<HalvanaJSONPluginActivity>();
        activity->setRecord(r);
        // The root declares the activity property, the window gets the object under that name, and
        // the view binds to it through the root. The object name "view" is what tests look it up
        // by.
        const QByteArray qml = QByteArray("import QtQuick\nimport Tessaro.Renderer\n"
                                          "Item { id: root; width: 600; height: 80\n"
                                          "  property HalvanaJSONPluginActivity activity\n  ")
            + viewType + " { objectName: \"view\"; anchors.centerIn: parent; activity: root.activity }\n}\n";
        return HalvanaTest::show(qml, QSize(600, 80), {{"activity", QVariant::fromValue<QObject*>(activity.get())}});
    }

    // Reading a property an item does not have gives an invalid value, which converts to a null
    // pointer, so children other than the Loader are passed over. A null result means the slot has
    // loaded nothing.
    static QQuickItem* loaded(QQuickItem* slot)
    {
        // The slot's Loader and what it loaded.
        for (QQuickItem* child : slot->childItems())
            if (auto* item = QQmlProperty::read(child, QStringLiteral("item")).value<QQuickItem*>())
                return item;
        return nullptr;
    }

    // The position is taken in scene coordinates at the moment of the click, so it follows
    // wherever the layout has put the item.
    static void click(HalvanaTest::TestWindow& w, QQuickItem* item)
    {
        const QPoint centre = HalvanaTest::sceneRect(*item).center().toPoint();
        QTest::mouseClick(w.window.get(), Qt::LeftButton, Qt::NoModifier, centre);
    }

    // Counts pixels with an alpha above 0, so faint antialiased edges count too. The area is
    // widened to whole pixels and clipped to the image, because pixel() must not be asked outside
    // it; an area wholly outside gives 0. It expects a grab with one pixel per scene unit.
    static int opaquePixels(const QImage& image, const QRectF& area)
    {
        int n = 0;
        const QRect r = area.toAlignedRect().intersected(image.rect());
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += qAlpha(image.pixel(x, y)) > 0;
        return n;
    }

    std::unique_ptr<HalvanaJSONPluginActivity> activity;
    // Grows through a whole test, so loops over several buttons clear it for each row.
    std::vector<SentAction> sent;
};

TEST_F(PluginViews, OnlyALeftSlotLeavesTheRightEmptyAndKeepsTheTotalWidth)
{
    auto w = show("HalvanaJSONPluginCompactLiveActivityView",
                  record(R"({"compactLiveActivity": {"leftSlot": {"type": "text", "text": "Build"}}})"));
    ASSERT_TRUE(w);
    QQuickItem* view = w->find("view");
    ASSERT_TRUE(view);
    // The expected size comes from the model's own geometry, not from written numbers, so this
    // stays true when the sizes change.
    const auto geometry = HalvanaJSONPluginCompactModel::geometryFor(LiveActivitySize::normal, nullptr);
    EXPECT_DOUBLE_EQ(view->width(), geometry.totalWidth());
    EXPECT_DOUBLE_EQ(view->height(), geometry.height());

    QQuickItem* left = w->find("compactLeft");
    QQuickItem* right = w->find("compactRight");
    ASSERT_TRUE(left && right);
    ASSERT_TRUE(loaded(left));
    EXPECT_EQ(loaded(left)->objectName(), QStringLiteral("compactText"));
    EXPECT_EQ(loaded(right), nullptr);
    // The scene paints nothing of its own, so an opaque pixel in this slot would have to come from
    // the view.
    EXPECT_EQ(opaquePixels(w->grab(), HalvanaTest::sceneRect(*right)), 0);
    // The counterpart to the check above: a grab that came out blank would pass that one but not
    // this.
    EXPECT_GT(opaquePixels(w->grab(), HalvanaTest::sceneRect(*left)), 0);
}

TEST_F(PluginViews, AStackInACompactSlotDrawsNothing)
{
    auto w = show("HalvanaJSONPluginCompactLiveActivityView",
                  record(R"({"compactLiveActivity": {
                      "leftSlot": {"type": "vstack", "children": [{"type": "text", "text": "hidden"}]},
                      "rightSlot": {"type": "status", "status": "success"}}})"));
    ASSERT_TRUE(w);
    QQuickItem* left = w->find("compactLeft");
    ASSERT_TRUE(left);
    EXPECT_EQ(loaded(left), nullptr);
    // The slot keeps its full side width though nothing is loaded in it, so a component it cannot
    // draw does not shift the rest.
    EXPECT_DOUBLE_EQ(left->width(), HalvanaJSONPluginCompactModel::geometryFor(LiveActivitySize::normal, nullptr).sideSlotWidth());
    EXPECT_EQ(opaquePixels(w->grab(), HalvanaTest::sceneRect(*left)), 0);
}

// The expected surfaces are a list so that an empty one can say that a tap sends nothing; its size
// is also the expected number of callbacks.
struct TapCase {
    const char* name;
    const char* view;
    const char* surfaces;
    const char* buttonName;
    std::vector<std::string> expectedSurfaces;
};

TEST_F(PluginViews, ATapSendsOneCallbackNamingItsSurfaceOnlyWithAnActionID)
{
    // In the borrowed row the component is written for the compact surface but shown by the extra
    // view, and the callback names extraLiveActivity: what counts is where the button was pressed,
    // not where it was declared. The two rows without an action ID find and click a button like
    // the others, yet expect no callback.
    const TapCase cases[] = {
        {"compact circle button", "HalvanaJSONPluginCompactLiveActivityView",
         R"({"compactLiveActivity": {"rightSlot": {"type": "button", "id": "b1", "actionID": "pause", "systemImage": "pause.fill"}}})",
         "pluginCompactCircleButton", {"compactLiveActivity"}},
        {"compact rounded rect", "HalvanaJSONPluginCompactLiveActivityView",
         R"({"compactLiveActivity": {"rightSlot": {"type": "button", "id": "b1", "actionID": "pause", "shape": "roundedRect", "title": "Stop"}}})",
         "pluginRoundedRectButton", {"compactLiveActivity"}},
        {"compact button without action", "HalvanaJSONPluginCompactLiveActivityView",
         R"({"compactLiveActivity": {"rightSlot": {"type": "button", "id": "b1", "systemImage": "pause.fill"}}})",
         "pluginCompactCircleButton", {}},
        {"sneak-peek rounded rect", "HalvanaJSONPluginSneakPeekView",
         R"({"sneakPeek": {"rightSlot": {"type": "button", "id": "b1", "actionID": "pause", "shape": "roundedRect", "title": "Open"}}})",
         "pluginRoundedRectButton", {"sneakPeek"}},
        {"sneak-peek circle", "HalvanaJSONPluginSneakPeekView",
         R"({"sneakPeek": {"leftSlot": {"type": "button", "id": "b1", "actionID": "pause"}}})", "pluginCircleButton",
         {"sneakPeek"}},
        {"plain button borrowed by the extra capsule", "HalvanaJSONPluginExtraLiveActivityView",
         R"({"compactLiveActivity": {"leftSlot": {"type": "button", "id": "b1", "actionID": "pause", "shape": "plain"}}})",
         "pluginPlainButton", {"extraLiveActivity"}},
        {"extra plain button without action", "HalvanaJSONPluginExtraLiveActivityView",
         R"({"extraLiveActivity": {"leftSlot": {"type": "button", "shape": "plain"}}})", "pluginPlainButton", {}},
    };
    for (const auto& c : cases) {
        sent.clear();
        auto w = show(c.view, record(c.surfaces));
        ASSERT_TRUE(w) << c.name;
        QQuickItem* button = w->find(c.buttonName);
        ASSERT_TRUE(button) << c.name;
        click(*w, button);
        // A fatal check, because the loop below uses the index of a sent action in the expected
        // list and would read past its end if the sizes differed.
        ASSERT_EQ(sent.size(), c.expectedSurfaces.size()) << c.name;
        for (std::size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].surface, c.expectedSurfaces[i]) << c.name;
            EXPECT_EQ(sent[i].actionID, "pause") << c.name;
            EXPECT_EQ(sent[i].componentID, std::optional<std::string>("b1")) << c.name;
            EXPECT_EQ(sent[i].activityID, "activity-1") << c.name;
        }
    }
}

TEST_F(PluginViews, SneakPeekSlotsTakeTheLayoutsFrames)
{
    auto r = record(R"({"sneakPeek": {
        "leftSlot": {"type": "text", "style": "numeric", "text": "12:34"},
        "center": {"type": "text", "text": "Uploading the build"},
        "rightSlot": {"type": "status", "status": "warning"}}})");
    auto w = show("HalvanaJSONPluginSneakPeekView", r);
    ASSERT_TRUE(w);
    auto* view = w->find("view");
    auto* model = QQmlProperty::read(view, QStringLiteral("model")).value<HalvanaJSONPluginSneakPeekModel*>();
    ASSERT_TRUE(model);
    const auto geometry = HalvanaJSONPluginSneakPeekModel::defaultGeometry(LiveActivitySize::normal, nullptr);
    // Works out the layout a second time from the same inputs: the left slot is as wide as its
    // component asks, the right one is fixed at 24 for the status.
    const auto expected = geometry.layout(SneakPeekSlotSizing::fixed(sneakPeekSlotWidth(*r.surfaces.sneakPeek->leftSlot)),
                                          SneakPeekSlotSizing::fixed(24), 8);
    const QRectF origin = HalvanaTest::sceneRect(*view);
    auto* left = w->find("sneakPeekLeft");
    auto* center = w->find("sneakPeekCenter");
    ASSERT_TRUE(left && center);
    // The view is centred in a larger scene while the layout counts from the view's own corner, so
    // the view's origin is taken off before comparing.
    EXPECT_EQ(HalvanaTest::sceneRect(*left).translated(-origin.topLeft()),
              QRectF(expected.left.frame.x, expected.left.frame.y, expected.left.frame.width, expected.left.frame.height));
    EXPECT_EQ(HalvanaTest::sceneRect(*center).translated(-origin.topLeft()),
              QRectF(expected.center.frame.x, expected.center.frame.y, expected.center.frame.width,
                     expected.center.frame.height));
    EXPECT_TRUE(w->find("centerMarquee"));
}

TEST_F(PluginViews, ATimerInASideSlotIsAStatusCircleNotATime)
{
    auto w = show("HalvanaJSONPluginSneakPeekView",
                  record(R"({"sneakPeek": {"leftSlot": {"type": "timer", "startDate": "2025-01-01T00:00:00Z",
                                                          "endDate": "2025-01-01T01:00:00Z"}}})"));
    ASSERT_TRUE(w);
    // The component carries two dates a time could be worked out from, so the circle's face must
    // be there and the item that shows text in the centre must not.
    EXPECT_TRUE(w->find("filledFace"));
    EXPECT_FALSE(w->find("centerMarquee"));
}

TEST_F(PluginViews, ANumberUpdateRollsInPlaceWithoutRebuildingTheCells)
{
    auto w = show("HalvanaJSONPluginSneakPeekView",
                  record(R"({"sneakPeek": {"center": {"type": "text", "style": "numeric", "text": "12"}}})"));
    ASSERT_TRUE(w);
    // This pointer is used again after both updates below, so the item has to survive them; only
    // its cells may change.
    auto* cells = qobject_cast<LiveActivityDigitRoll*>(HalvanaTest::findItem(w->root.get(), QStringLiteral("numericCells")));
    ASSERT_TRUE(cells);
    ASSERT_EQ(cells->cellCount(), 2);
    EXPECT_EQ(cells->arriving(0).character, QStringLiteral("1"));

    // Same length and same colour, so the change from 12 to 13 is a roll, and it concerns cell 1
    // alone.
    activity->setRecord(record(R"({"sneakPeek": {"center": {"type": "text", "style": "numeric", "text": "13"}}})"));
    ASSERT_EQ(cells->cellCount(), 2);
    EXPECT_EQ(cells->arriving(1).character, QStringLiteral("3"));
    EXPECT_EQ(cells->leaving(1).character, QStringLiteral("2")) << "a changed cell rolls in place";
    // Read before a frame is rendered, with the roll still at its start. Scene y grows downwards,
    // so a positive y places the new 3 below its resting place at 0.
    EXPECT_GT(cells->arriving(1).y, 0) << "a growing number rolls up, from below";
    // An empty leaving character marks a cell with nothing on its way out.
    EXPECT_EQ(cells->leaving(0).character, QString()) << "only the changed cell rolls";
    EXPECT_DOUBLE_EQ(cells->arriving(0).y, 0) << "the unchanged cell stays still";
    EXPECT_DOUBLE_EQ(cells->arriving(0).opacity, 1);
    w->renderFrame();

    // The next record follows after a single frame, so a change of length also has to end a roll
    // that may still be running.
    activity->setRecord(record(R"({"sneakPeek": {"center": {"type": "text", "style": "numeric", "text": "130"}}})"));
    EXPECT_EQ(cells->cellCount(), 3) << "another length replaces every cell";
    EXPECT_FALSE(cells->rolling()) << "and shows it at once";
}

// A numeric text sized by its line height is laid out once: a view whose
// size reaches the cells does not tell its height again.
TEST_F(PluginViews, ANumericTextIsLaidOutWithoutABindingLoop)
{
    // A message handler is a plain function pointer, so the lambda cannot capture and needs a
    // static list to write to. The list is cleared because it would keep its lines if the test
    // were repeated in one process.
    static QStringList warnings;
    warnings.clear();
    // While this handler is in place Qt's messages are collected and not printed. The previous
    // handler is put back before the expectation, and messages other than binding loops do not
    // fail the test.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        warnings << m;
    });
    for (const char* surface : {
             R"({"sneakPeek": {"leftSlot": {"type": "text", "style": "numeric", "text": "42%"},
                 "center": {"type": "text", "style": "numeric", "text": "1,250 steps"},
                 "rightSlot": {"type": "text", "style": "numeric", "text": "19:59"}}})",
             R"({"extraLiveActivity": {"leftSlot": {"type": "text", "style": "numeric", "text": "42"}}})"}) {
        const bool sneakPeek = QByteArray(surface).contains("sneakPeek");
        auto w = show(sneakPeek ? "HalvanaJSONPluginSneakPeekView" : "HalvanaJSONPluginExtraLiveActivityView", record(surface));
        ASSERT_TRUE(w);
        // Bindings are evaluated when the scene is created and again when it is laid out, so a
        // frame is rendered to cover both before the window goes.
        w->renderFrame();
        EXPECT_TRUE(HalvanaTest::findItem(w->root.get(), QStringLiteral("numericCells")));
    }
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.filter(QStringLiteral("Binding loop")).isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}

TEST_F(PluginViews, AButtonInTheCentreIsASideSlotGlyph)
{
    auto w = show("HalvanaJSONPluginSneakPeekView",
                  record(R"({"sneakPeek": {"center": {"type": "button", "actionID": "go", "shape": "roundedRect", "title": "Go on"}}})"));
    ASSERT_TRUE(w);
    auto* center = w->find("sneakPeekCenter");
    ASSERT_TRUE(center);
    // The button lies in a frame inside the centre slot; the slot itself may be wider, so the size
    // is checked on the frame.
    auto* frame = center->findChild<QQuickItem*>(QStringLiteral("sneakPeekSlotFrame"));
    ASSERT_TRUE(frame);
    // Parsed just to get a component to measure. It leaves the action ID out, which makes no
    // difference to the width.
    auto r = record(R"({"sneakPeek": {"center": {"type": "button", "shape": "roundedRect", "title": "Go on"}}})");
    EXPECT_DOUBLE_EQ(frame->width(), sneakPeekSlotWidth(*r.surfaces.sneakPeek->center));
    // The same 24 the layout test above uses for a status slot.
    EXPECT_DOUBLE_EQ(frame->height(), 24);
    auto* button = w->find("pluginRoundedRectButton");
    ASSERT_TRUE(button);
    click(*w, button);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].surface, "sneakPeek");
}

TEST_F(PluginViews, InlineImagesShowTheirBitmapAndBadFilesTheirFallback)
{
    // The encoded picture is spliced between two raw strings, which gives one record with an image
    // that can be shown and one whose file name leads out of the package.
    const std::string json = R"({"compactLiveActivity": {"leftSlot": {"type": "image", "source": "inlineData", "mimeType": "image/png", "base64Data": ")"
        + PluginViewFixtures::base64Png({16, 16}, Qt::red, Qt::red)
        + R"("}, "rightSlot": {"type": "image", "source": "packageFile", "fileName": "../outside.png"}}})";
    auto w = show("HalvanaJSONPluginCompactLiveActivityView", record(json.c_str(), LiveActivitySize::normal, "/nonexistent"));
    ASSERT_TRUE(w);
    auto* left = w->find("compactLeft");
    auto* right = w->find("compactRight");
    ASSERT_TRUE(left && right);
    auto* bitmap = left->findChild<QQuickItem*>(QStringLiteral("imageBitmap"));
    ASSERT_TRUE(bitmap);
    EXPECT_TRUE(QQmlProperty::read(bitmap, QStringLiteral("source")).toUrl().toString().startsWith(QStringLiteral("image://pluginimage/")));
    // A URL alone would not show that the provider knows its key; the ready status does, since the
    // Image reaches it once the picture has been delivered.
    EXPECT_EQ(QQmlProperty::read(bitmap, QStringLiteral("status")).toInt(), 1) << "Image.Ready";
    auto* fallback = right->findChild<QQuickItem*>(QStringLiteral("imageSymbol"));
    ASSERT_TRUE(fallback);
    // The slot is not left empty after a refusal: the symbol item is visible and its source comes
    // from the symbol provider, not the plug-in image provider.
    EXPECT_TRUE(fallback->isVisible());
    EXPECT_TRUE(QQmlProperty::read(fallback, QStringLiteral("source")).toUrl().toString().startsWith(QStringLiteral("image://symbol/")));
}

TEST_F(PluginViews, ALongTitleBesideASymbolStaysInsideItsButton)
{
    auto w = show("HalvanaJSONPluginSneakPeekView",
                  record(R"({"sneakPeek": {"rightSlot": {"type": "button", "actionID": "open", "shape": "roundedRect",
                      "systemImage": "play.fill", "title": "Open the whole build log in the browser"}}})"));
    ASSERT_TRUE(w);
    auto* button = w->find("pluginRoundedRectButton");
    auto* label = w->find("roundedRectLabel");
    auto* title = w->find("roundedRectTitle");
    ASSERT_TRUE(button && label && title);
    EXPECT_DOUBLE_EQ(button->width(), 86) << "a long title caps the slot";
    EXPECT_LE(label->width(), button->width());
    // An item's own x counts from its parent, so button and title are compared in scene
    // coordinates. Both edges are checked because a centred title that is too wide would stick out
    // on both sides.
    const QRectF buttonRect = HalvanaTest::sceneRect(*button);
    const QRectF titleRect = HalvanaTest::sceneRect(*title);
    EXPECT_GE(titleRect.left(), buttonRect.left());
    EXPECT_LE(titleRect.right(), buttonRect.right());
}

// The help is made on the button's first hover (not with the view) and
// shows the title as plain text after its delay.
TEST_F(PluginViews, HelpTextIsShownOnHoverAsPlainText)
{
    auto w = show("HalvanaJSONPluginCompactLiveActivityView",
                  record(R"({"compactLiveActivity": {"rightSlot": {"type": "button", "actionID": "stop", "shape": "roundedRect",
                      "title": "<b>Stop</b> <img src=\"http://example.invalid/x.png\">"}}})"));
    ASSERT_TRUE(w);
    auto* button = w->find("pluginRoundedRectButton");
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->findChild<QObject*>(QStringLiteral("pressHelp"))) << "no help before a hover";
    QTest::mouseMove(w->window.get(), HalvanaTest::sceneRect(*button).center().toPoint());
    QObject* help = nullptr;
    // The assignment inside the condition is intended: each poll looks the object up, the wait
    // ends once it is found, and `help` keeps it for the checks below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (help = button->findChild<QObject*>(QStringLiteral("pressHelp"))); }, 5000));
    // Being created and being shown are two steps with the delay between them. The 5 seconds are
    // an upper bound for the wait, not the delay.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QQmlProperty::read(help, QStringLiteral("showing")).toBool(); }, 5000));
    // A window of its own: no view's edge cuts it.
    auto* tip = QQmlProperty::read(help, QStringLiteral("tipWindow")).value<QQuickWindow*>();
    ASSERT_TRUE(tip);
    EXPECT_NE(tip, w->window.get());
    auto* content = HalvanaTest::findItem(tip->contentItem(), QStringLiteral("toolTipText"));
    ASSERT_TRUE(content);
    EXPECT_TRUE(content->isVisible());
    // The text property holds the raw title whatever the format is, so this is the check that
    // shows the tags are not interpreted and the image they name is not loaded.
    EXPECT_EQ(QQmlProperty::read(content, QStringLiteral("textFormat")).toInt(), 0) << "Text.PlainText";
    EXPECT_EQ(QQmlProperty::read(content, QStringLiteral("text")).toString(),
              QStringLiteral("<b>Stop</b> <img src=\"http://example.invalid/x.png\">"));
    // Clear of the button, on the screen, dark.
    const QRect onScreen(w->window->mapToGlobal(HalvanaTest::sceneRect(*button).topLeft().toPoint()),
                         HalvanaTest::sceneRect(*button).size().toSize());
    // A window's geometry is in screen coordinates, which is why the button's corner was mapped to
    // the screen first.
    EXPECT_FALSE(tip->geometry().intersects(onScreen)) << "the help covers its button";
    EXPECT_TRUE(tip->screen()->geometry().contains(tip->geometry()));
    // A window that is not yet exposed may have nothing rendered to grab.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tip));
    const QImage drawn = tip->grabWindow();
    // qGray runs from 0 for black to 255 for white. The sample lies near the left edge, not in the
    // middle, where it could hit a letter.
    EXPECT_LT(qGray(drawn.pixel(3, drawn.height() / 2)), 60) << "not the dark help label";
    // A press puts it away, and it stays away while the pointer rests there.
    const QPoint at = HalvanaTest::sceneRect(*button).center().toPoint();
    // Press and release are sent apart so the help can be read while the button is still held; it
    // has to be gone as soon as the press was handled, without a wait.
    QTest::mousePress(w->window.get(), Qt::LeftButton, {}, at);
    EXPECT_FALSE(QQmlProperty::read(help, QStringLiteral("showing")).toBool()) << "the help stays over what the press brings";
    QTest::mouseRelease(w->window.get(), Qt::LeftButton, {}, at);
    // The pointer rests on the button for a second, which gives a help that had started again the
    // time to appear.
    QTest::qWait(1000);
    EXPECT_FALSE(QQmlProperty::read(help, QStringLiteral("showing")).toBool());
    // Leaving the button and coming back shows it again; leaving hides it.
    QTest::mouseMove(w->window.get(), QPoint(1, 1));
    QTest::mouseMove(w->window.get(), at);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QQmlProperty::read(help, QStringLiteral("showing")).toBool(); }, 5000));
    // The window's corner lies well off the button, so moving there ends the hover.
    QTest::mouseMove(w->window.get(), QPoint(1, 1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QQmlProperty::read(help, QStringLiteral("showing")).toBool(); }, 5000));
}

TEST_F(PluginViews, APressOutsideACircleButtonsDiscSendsNothing)
{
    auto w = show("HalvanaJSONPluginSneakPeekView",
                  record(R"({"sneakPeek": {"leftSlot": {"type": "button", "id": "b1", "actionID": "pause"}}})"));
    ASSERT_TRUE(w);
    auto* button = w->find("pluginCircleButton");
    ASSERT_TRUE(button);
    const QRectF r = HalvanaTest::sceneRect(*button);
    // The point lies one unit in from the corner of the item's square. With a radius of 12 it
    // would be 1.41 times 11, about 15.6, from the centre: inside the square but outside the disc.
    QTest::mouseClick(w->window.get(), Qt::LeftButton, Qt::NoModifier, (r.topLeft() + QPointF(1, 1)).toPoint());
    EXPECT_TRUE(sent.empty()) << "the corner of the square is outside the circle";
    // A click in the middle shows that the button does send, so the empty list above is not down
    // to a button that never reacts.
    click(*w, button);
    EXPECT_EQ(sent.size(), 1u);
}

// What a surface that hosts these views can rely on: a press on a button is
// the button's own (nothing below it sees the press) and sends exactly one
// action callback naming its surface; a press beside it goes to what lies
// below, here a press area like the notch's under the content.
TEST_F(PluginViews, APressOnAButtonIsItsOwnAndAPressBesideItPassesBelow)
{
    // Unlike in the tap table, each row here has an action ID and names exactly one surface.
    struct Case {
        const char* name;
        const char* view;
        const char* surfaces;
        const char* buttonName;
        const char* surface;
    } cases[] = {
        {"compact circle", "HalvanaJSONPluginCompactLiveActivityView",
         R"({"compactLiveActivity": {"rightSlot": {"type": "button", "id": "b1", "actionID": "pause", "systemImage": "pause.fill"}}})",
         "pluginCompactCircleButton", "compactLiveActivity"},
        {"compact rounded rectangle", "HalvanaJSONPluginCompactLiveActivityView",
         R"({"compactLiveActivity": {"leftSlot": {"type": "button", "id": "b1", "actionID": "pause", "shape": "roundedRect", "title": "Stop"}}})",
         "pluginRoundedRectButton", "compactLiveActivity"},
        {"sneak-peek circle", "HalvanaJSONPluginSneakPeekView",
         R"({"sneakPeek": {"leftSlot": {"type": "button", "id": "b1", "actionID": "pause"}}})", "pluginCircleButton",
         "sneakPeek"},
        {"sneak-peek rounded rectangle", "HalvanaJSONPluginSneakPeekView",
         R"({"sneakPeek": {"rightSlot": {"type": "button", "id": "b1", "actionID": "pause", "shape": "roundedRect", "title": "Pause"}}})",
         "pluginRoundedRectButton", "sneakPeek"},
        {"sneak-peek plain", "HalvanaJSONPluginSneakPeekView",
         R"({"sneakPeek": {"rightSlot": {"type": "button", "id": "b1", "actionID": "pause", "shape": "plain", "systemImage": "pause.fill"}}})",
         "pluginPlainButton", "sneakPeek"},
        {"capsule circle glyph", "HalvanaJSONPluginExtraLiveActivityView",
         R"({"extraLiveActivity": {"leftSlot": {"type": "button", "id": "b1", "actionID": "pause"}}})", "pluginCircleButton",
         "extraLiveActivity"},
        {"capsule plain glyph", "HalvanaJSONPluginExtraLiveActivityView",
         R"({"extraLiveActivity": {"rightSlot": {"type": "button", "id": "b1", "actionID": "pause", "shape": "plain"}}})",
         "pluginPlainButton", "extraLiveActivity"},
    };
    for (const auto& c : cases) {
        sent.clear();
        activity = std::make_unique<HalvanaJSONPluginActivity>();
        activity->setRecord(record(c.surfaces));
        // Written out here because the scene needs a press area under the view. The MouseArea is
        // declared first, so the view is stacked above it and is offered a press first; a press
        // the view does not take falls through and raises pressesBelow.
        const QByteArray qml = QByteArray("import QtQuick\nimport Tessaro.Renderer\n"
                                          "Item { id: root; width: 600; height: 80\n"
                                          "  property HalvanaJSONPluginActivity activity\n"
                                          "  property int pressesBelow: 0\n"
                                          "  MouseArea { anchors.fill: parent; onPressed: root.pressesBelow += 1 }\n  ")
            + c.view + " { anchors.centerIn: parent; activity: root.activity }\n}\n";
        auto w = HalvanaTest::show(qml, QSize(600, 80), {{"activity", QVariant::fromValue<QObject*>(activity.get())}});
        ASSERT_TRUE(w) << c.name;
        QQuickItem* button = w->find(c.buttonName);
        ASSERT_TRUE(button) << c.name;
        click(*w, button);
        // Fatal, since the next lines read the first entry.
        ASSERT_EQ(sent.size(), 1u) << c.name;
        EXPECT_EQ(sent[0].surface, c.surface) << c.name;
        EXPECT_EQ(sent[0].actionID, "pause") << c.name;
        EXPECT_EQ(w->root->property("pressesBelow").toInt(), 0) << c.name << ": the press area below saw the press";

        const QRectF r = HalvanaTest::sceneRect(*button);
        // Thirty units to the left of the button at the height of its centre. The click before
        // left the counter at 0, so a count of 1 belongs to this press, and the list of sent
        // actions must not have grown.
        QTest::mouseClick(w->window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(int(r.left()) - 30, int(r.center().y())));
        EXPECT_EQ(sent.size(), 1u) << c.name << ": a press beside the button";
        EXPECT_EQ(w->root->property("pressesBelow").toInt(), 1) << c.name << ": a press beside the button goes below";
    }
}

// A compact timer counts in fixed-width digit cells: its digits roll as it
// ticks and, right-aligned, its left edge never moves.
TEST_F(PluginViews, ACompactTimerTicksInFixedCellsWithItsEdgeStill)
{
    Platform::ManualScheduler clock(std::chrono::system_clock::time_point(std::chrono::seconds(1735732800))); // 12:00:00Z
    // In place before the view is made, since the shared services work on whichever main scheduler
    // is installed. Locals are destroyed in reverse order, so the window and this scope end while
    // the clock still exists.
    Platform::ScopedMainScheduler scoped(clock);
    auto w = show("HalvanaJSONPluginCompactLiveActivityView",
                  record(R"({"compactLiveActivity": {"rightSlot": {"type": "timer", "startDate": "2025-01-01T11:00:00Z",
                                                                    "endDate": "2025-01-01T12:00:11Z"}}})"));
    ASSERT_TRUE(w);
    auto* model = QQmlProperty::read(w->find("view"), QStringLiteral("model")).value<HalvanaJSONPluginCompactModel*>();
    ASSERT_TRUE(model);
    QQuickItem* right = w->find("compactRight");
    ASSERT_TRUE(right);
    auto* cells = right->findChild<QQuickItem*>(QStringLiteral("digitCells"));
    auto* plain = right->findChild<QQuickItem*>(QStringLiteral("plainText"));
    ASSERT_TRUE(cells && plain);
    // Both items exist in the slot and visibility decides between them, so each is checked.
    EXPECT_TRUE(cells->isVisible());
    EXPECT_FALSE(plain->isVisible());
    // The clock stands 11 seconds before the end date. The start, an hour earlier, plays no part
    // in the text.
    EXPECT_EQ(model->right()->timerText(), QStringLiteral("0:00:11"));
    const QRectF before = HalvanaTest::sceneRect(*cells);

    clock.advanceSeconds(1);
    // Asked for directly, so the new text does not depend on a scheduled tick having run.
    model->right()->refreshTime();
    w->renderFrame();
    EXPECT_EQ(model->right()->timerText(), QStringLiteral("0:00:10"));
    const QRectF after = HalvanaTest::sceneRect(*cells);
    // From 0:00:11 to 0:00:10 one digit changes. In proportional text a wider 0 would push the
    // left edge out; in cells both edges must stay where they were.
    EXPECT_DOUBLE_EQ(after.left(), before.left()) << "1 and 0 take the same cell";
    EXPECT_DOUBLE_EQ(after.right(), before.right());
}

// The application's services, installed on its engine, are what the views
// made in QML use; another engine's views never see them.
TEST(RendererServices, ViewsMadeInQmlUseTheirEnginesServices)
{
    // Declared ahead of the engines, so it outlives the one that is given a pointer to it.
    HalvanaJSONPluginRendererServices services;
    const QByteArray qml = "import Tessaro.Renderer\nHalvanaJSONPluginCompactModel { }\n";
    auto make = [&](QQmlEngine& engine) {
        engine.addImportPath(QString::fromLocal8Bit(qgetenv("QML_IMPORT_PATH")));
        QQmlComponent component(&engine);
        component.setData(qml, QUrl(QStringLiteral("memory:/compact.qml")));
        // create() gives null for a component that is not ready, and loading may go on after
        // setData returns, so the wait comes first.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !component.isLoading(); }, 5000)) << "still loading after 5 s";
        EXPECT_FALSE(component.isError()) << component.errorString().toStdString();
        return std::unique_ptr<QObject>(component.create());
    };
    {
        QQmlEngine engine;
        HalvanaJSONPluginRendererServices::install(engine, services);
        // The model is declared after its engine and is therefore destroyed before it.
        auto model = make(engine);
        ASSERT_TRUE(model);
        EXPECT_EQ(HalvanaJSONPluginRendererServices::of(&engine), &services);
    }
    // Made when the first engine is gone but the installed services still exist, so a lookup
    // shared by the whole process would return them here and be noticed.
    QQmlEngine other;
    auto stranger = make(other);
    ASSERT_TRUE(stranger);
    EXPECT_NE(HalvanaJSONPluginRendererServices::of(&other), &services) << "an engine without installed services has its own";
}

// The compact text follows each kind of change of its component: its text,
// its tint (the colour), its style (the weight and the roll), and back.
TEST_F(PluginViews, ACompactTextFollowsItsTextAndItsLook)
{
    // The fields are pasted in as JSON members after the type, so they must be non-empty and end
    // without a comma. The record is parsed within the call, so the local string need not live
    // longer.
    const auto slot = [](const char* fields) {
        const std::string json = std::string(R"({"compactLiveActivity": {"rightSlot": {"type": "text", )") + fields + "}}}";
        return record(json.c_str());
    };
    auto w = show("HalvanaJSONPluginCompactLiveActivityView", slot(R"("text": "11 done")"));
    ASSERT_TRUE(w);
    auto* model = QQmlProperty::read(w->find("view"), QStringLiteral("model")).value<HalvanaJSONPluginCompactModel*>();
    ASSERT_TRUE(model);
    // The steps run one after another on the same view, and later ones leave out what earlier ones
    // set: the fourth drops the tint and the fifth drops the style. A value that is applied but
    // not taken back would show there.
    const char* steps[] = {
        R"("text": "88 done")",
        R"("text": "88 done", "tint": "orange")",
        R"("text": "0:12", "tint": "orange", "style": "timer")",
        R"("text": "13", "style": "numeric")",
        R"("text": "11 done")",
    };
    for (const char* step : steps) {
        SCOPED_TRACE(step);
        activity->setRecord(slot(step));
        w->renderFrame();
        // Looked up again for each step, so the test does not rely on the item surviving a change
        // of style.
        QQuickItem* text = w->find("compactText");
        ASSERT_TRUE(text);
        // The expected look is read from the model after the update. This checks that the item
        // follows the model, not which colour or weight the model picks.
        const HalvanaJSONPluginTextFace& face = model->right()->text();
        EXPECT_EQ(QQmlProperty::read(text, QStringLiteral("text")).toString(), face.text);
        EXPECT_EQ(QQmlProperty::read(text, QStringLiteral("color")).value<QColor>(), face.compactColor);
        EXPECT_EQ(QQmlProperty::read(text, QStringLiteral("weight")).toInt(), int(face.compactWeight));
        EXPECT_EQ(QQmlProperty::read(text, QStringLiteral("numericTransition")).toBool(), face.compactNumericTransition);
        EXPECT_DOUBLE_EQ(QQmlProperty::read(text, QStringLiteral("minimumScaleFactor")).toDouble(), face.compactMinimumScale);
    }
}

// The records a view is handed as the notch hands them: a record handed
// again unchanged (another activity's update) and a change of a surface that
// is not on screen render nothing; a burst of updates in one turn renders once.
TEST_F(PluginViews, UpdatesRenderOncePerBurstAndNeverForActivitiesNotShown)
{
    auto shown = record(R"({"compactLiveActivity": {"leftSlot": {"type": "text", "text": "Build 1"}}})");
    auto w = show("HalvanaJSONPluginCompactLiveActivityView", shown);
    ASSERT_TRUE(w);
    QQuickItem* text = w->find("compactText");
    ASSERT_TRUE(text);
    // Lets the frames that belong to showing the window pass before counting starts.
    QTest::qWait(50);
    QSignalSpy frames(w->window.get(), &QQuickWindow::frameSwapped);

    // The same record set again must leave the scene untouched, so no frame is due.
    activity->setRecord(shown);
    QTest::qWait(100);
    EXPECT_EQ(frames.count(), 0) << "an activity that is not on screen";

    // The record does change here, but in a surface the compact view does not show.
    shown.surfaces.sneakPeek = nlohmann::json::parse(R"({"center": {"type": "text", "text": "later"}})")
                                   .get<HalvanaJSONPluginSneakPeekSurface>();
    activity->setRecord(shown);
    QTest::qWait(100);
    EXPECT_EQ(frames.count(), 0) << "a surface that is not on screen";

    // The loop does not return to the event loop between the calls, so the five changes, from
    // "Build 2" to "Build 6", are all waiting when the next frame is drawn.
    for (int i = 2; i <= 6; ++i) {
        shown.surfaces.compactLiveActivity->leftSlot->text = "Build " + std::to_string(i);
        activity->setRecord(shown);
    }
    QTest::qWait(150);
    // The spy is not reset in between, so this single frame is the total for all the updates in
    // the test.
    EXPECT_EQ(frames.count(), 1) << "five updates in one turn, one frame";
    EXPECT_EQ(QQmlProperty::read(text, QStringLiteral("text")).toString(), QStringLiteral("Build 6"));
}

} // namespace
