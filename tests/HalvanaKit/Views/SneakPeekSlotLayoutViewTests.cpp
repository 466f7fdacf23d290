/*
 * Checks the sneak peek layout by rendering a small QML scene and comparing the slot frames' scene
 * rectangles with what the C++ geometry computes for the same inputs. A test fills a model on the
 * stack, hands its pointer to the scene, then looks items up by object name. One test adds
 * hand-worked numbers, and another resizes the view and changes the model while the window is
 * shown. The last test needs no window: it checks the conversion of a colour to QColor.
 */
#include "HalvanaKit/Views/LiveActivityViewColor.h"
#include "HalvanaKit/Views/SneakPeekSlotLayoutModel.h"

#include "tests/support/QmlTestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// A 400 x 30 sneak peek over a 296-wide compact strip round a 216 notch, with
// 30-point anchor visuals (anchors at 77 and 323).
SneakPeekGeometry geometry()
{
    const LiveActivityGeometry compact(LiveActivitySize::small, 296, 32, 216.0, false, LiveActivitySlotInsets::standard,
                                       LiveActivitySlotVisualFit::proportional(), LiveActivityScreenKind::notch());
    return SneakPeekGeometry(400, 30, compact, 30.0, 30.0, 0, 0);
}

// The view sits at 10, 5 so that scene and view coordinates differ, and the larger host sets no
// size on it. Only leftChild has an implicit size, which lets one scene cover both the aligned and
// the filling child.
const QByteArray document = R"(
import QtQuick
import HalvanaKit

Item {
    id: host
    width: 500
    height: 60
    property alias view: view
    required property SneakPeekSlotLayoutModel model

    SneakPeekSlotLayout {
        id: view
        objectName: "view"
        x: 10
        y: 5
        layout: host.model
        leftAlignment: Qt.AlignLeft | Qt.AlignTop
        leftSlot: Rectangle { objectName: "leftChild"; implicitWidth: 10; implicitHeight: 12; color: "red" }
        centerSlot: Rectangle { objectName: "centerChild"; color: "green" }
        rightSlot: Rectangle { objectName: "rightChild"; color: "blue" }
    }
}
)";

// Moves a frame from layout coordinates to scene coordinates. Half of whatever the fitted size
// leaves free in the view goes on each side, and mapToScene adds the view's own position.
QRectF inView(const QRectF& frame, const QQuickItem& view, const SneakPeekSlotLayoutModel& model)
{
    // The overlay of the fitted size is centred in the view.
    const QPointF origin = view.mapToScene(QPointF((view.width() - model.fittedWidth()) / 2,
                                                   (view.height() - model.fittedHeight()) / 2));
    return frame.translated(origin);
}

} // namespace

TEST(SneakPeekSlotLayoutView, SlotFramesEqualTheFrameworkLayout)
{
    SneakPeekSlotLayoutModel model;
    model.setGeometry(geometry());
    // 40 of content with 10 reserved on each side makes a slot 60 wide, centred on the anchor at
    // 77.
    model.setLeftSlotSizing(SneakPeekSlotSizing::reserved(40, 10, 10));
    model.setRightSlotSizing(SneakPeekSlotSizing::fixed(40));
    model.setSideSpacing(8);

    // The scene holds a plain pointer to the model, so the model is declared first and outlives
    // the window.
    auto window = HalvanaTest::show(document, QSize(500, 60), {{"model", QVariant::fromValue(&model)}});
    ASSERT_TRUE(window);
    QQuickItem* view = window->find("view");
    ASSERT_TRUE(view);
    // Without a size of its own the view takes the geometry's.
    EXPECT_EQ(view->width(), 400);
    EXPECT_EQ(view->height(), 30);

    // The spacing here must match the model's 8, as this layout is computed apart from the model.
    const auto metrics = geometry().layout(model.leftSlotSizing(), model.rightSlotSizing(), 8);
    const QRectF left = HalvanaTest::sceneRect(*window->find("leftSlotFrame"));
    const QRectF center = HalvanaTest::sceneRect(*window->find("centerSlotFrame"));
    const QRectF right = HalvanaTest::sceneRect(*window->find("rightSlotFrame"));
    // The QML frame covers the content alone, so the reserve has to come off the slot's frame
    // first.
    const auto content = model.leftSlotSizing().contentFrame(metrics.left.frame);
    EXPECT_EQ(left, QRectF(10 + content.x, 5 + content.y, content.width, content.height));
    EXPECT_EQ(center, QRectF(10 + metrics.center.frame.x, 5, metrics.center.frame.width, 30));
    EXPECT_EQ(right, QRectF(10 + metrics.right.frame.x, 5, metrics.right.frame.width, 30));
    // The worked numbers: left slot 47..107 with its content after the 10 reserve.
    EXPECT_EQ(left, QRectF(67, 5, 40, 30));
    // The right slot is 40 wide round 323, so it starts at 303. The centre runs from 107 + 8 = 115
    // to 303 - 8 = 295, which is 180 wide, and the view's x of 10 moves it to 125.
    EXPECT_EQ(center, QRectF(125, 5, 180, 30));
    EXPECT_EQ(right, QRectF(313, 5, 40, 30));

    // Children: a sized one aligned top-left in its frame, the others fill theirs.
    EXPECT_EQ(HalvanaTest::sceneRect(*window->find("leftChild")), QRectF(67, 5, 10, 12));
    EXPECT_EQ(HalvanaTest::sceneRect(*window->find("centerChild")), center);
    EXPECT_EQ(HalvanaTest::sceneRect(*window->find("rightChild")), right);
    // Clipping keeps wide centre content from painting over the side slots.
    EXPECT_TRUE(window->find("centerSlotFrame")->clip());
}

TEST(SneakPeekSlotLayoutView, RelaysOutWhenResizedOrChanged)
{
    SneakPeekSlotLayoutModel model;
    model.setGeometry(geometry());
    model.setLeftSlotSizing(SneakPeekSlotSizing::fixed(40));
    model.setRightSlotSizing(SneakPeekSlotSizing::fixed(40));

    auto window = HalvanaTest::show(document, QSize(500, 60), {{"model", QVariant::fromValue(&model)}});
    ASSERT_TRUE(window);
    QQuickItem* view = window->find("view");
    ASSERT_TRUE(view);

    // A narrower offer fits the geometry to it; the compact strip stays.
    view->setWidth(300);
    view->setHeight(20);
    window->renderFrame();
    const auto fitted = geometry().fitting(300.0, 20.0);
    // This test sets no side spacing, so the expected layout reads the model's own value.
    const auto metrics = fitted.layout(model.leftSlotSizing(), model.rightSlotSizing(), model.sideSpacing());
    for (auto [name, frame] : {std::pair{"leftSlotFrame", metrics.left.frame}, std::pair{"centerSlotFrame", metrics.center.frame},
                               std::pair{"rightSlotFrame", metrics.right.frame}}) {
        SCOPED_TRACE(name);
        const QRectF expected = inView(QRectF(frame.x, frame.y, frame.width, frame.height), *view, model);
        EXPECT_EQ(HalvanaTest::sceneRect(*window->find(name)), expected);
    }

    // A change of sizing from C++ moves the frames.
    QSignalSpy changed(&model, &SneakPeekSlotLayoutModel::layoutChanged);
    model.setLeftSlotSizing(SneakPeekSlotSizing::empty());
    // Counted before the next frame renders: the setter itself must emit, and just once. The spy
    // starts after the resize, so earlier changes don't count.
    EXPECT_EQ(changed.count(), 1);
    window->renderFrame();
    EXPECT_EQ(window->find("leftSlotFrame")->width(), 0);
    // Both values are relative to the overlay, so no mapping to the scene is needed.
    EXPECT_EQ(window->find("centerSlotFrame")->x(), model.centerSlotFrame().x());
}

TEST(LiveActivityViewColor, PassesComponentsThrough)
{
    const QColor glass = viewColor(LiveActivityColor::defaultLiquidGlassText);
    EXPECT_FLOAT_EQ(glass.redF(), 1);
    EXPECT_FLOAT_EQ(glass.alphaF(), 0.8f);
    // Components outside 0 to 1 must survive unclamped: 2 stays 2 and -1 stays -1.
    const QColor extended = viewColor(LiveActivityColor{2, -1, 0.5, 1});
    EXPECT_FLOAT_EQ(extended.redF(), 2);
    EXPECT_FLOAT_EQ(extended.greenF(), -1);
    EXPECT_FLOAT_EQ(extended.blueF(), 0.5f);
}
