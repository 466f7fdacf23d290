#include "HalvanaKit/SlotViews/HalvanaSlotGeometry.h"
#include "Platform/Text/QtTextMeasurer.h"
#include "tests/support/QmlTestSupport.h"

#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <functional>

Q_IMPORT_QML_PLUGIN(HalvanaPlatformPlugin)

namespace {

HalvanaSlotGeometry slotGeometry()
{
    return HalvanaSlotGeometry(LiveActivityGeometry(LiveActivitySize::small, 230, 32, 170.0, false,
                                                    LiveActivitySlotInsets::standard,
                                                    LiveActivitySlotVisualFit::proportional(),
                                                    LiveActivityScreenKind::notch()));
}

TEST(SlotViews, SlotLayoutIsTotalWidthByHeightWithTheSlotsBesideTheGap)
{
    const auto g = slotGeometry();
    auto view = HalvanaTest::show(R"(
import QtQuick
import HalvanaKit.SlotViews
LiveActivitySlotLayout {
    leftSlot: Rectangle { objectName: "l"; width: 10; height: 10; color: "red" }
    rightSlot: Rectangle { objectName: "r"; width: 10; height: 10; color: "blue" }
    leftAlignment: Qt.AlignLeft
    rightAlignment: Qt.AlignRight
}
)",
                                  QSize(400, 100), {{"geometry", QVariant::fromValue(g)}});
    ASSERT_TRUE(view);
    EXPECT_DOUBLE_EQ(view->root->width(), g.totalWidth());
    EXPECT_DOUBLE_EQ(view->root->height(), g.height());
    const QRectF left = HalvanaTest::sceneRect(*view->find("l"));
    const QRectF right = HalvanaTest::sceneRect(*view->find("r"));
    EXPECT_DOUBLE_EQ(left.x(), 0);
    EXPECT_DOUBLE_EQ(left.y(), (g.height() - 10) / 2);
    EXPECT_DOUBLE_EQ(right.right(), g.totalWidth());
    // Nothing is drawn in the gap over the notch, so a press there reaches what lies below.
    const QImage image = view->grab();
    const QPoint gap(int(g.sideSlotWidth() + g.centerGapWidth() / 2), int(g.height() / 2));
    EXPECT_EQ(qAlpha(image.pixel(gap)), 0);
    EXPECT_EQ(view->root->childAt(gap.x(), gap.y()), nullptr);
}

TEST(SlotViews, TextSlotTakesTheWidthComputedInCpp)
{
    Platform::installQtTextMeasurer();
    const auto g = slotGeometry();
    for (const char* text : {"5", "12:45", "A much longer label that cannot fit"}) {
        auto view = HalvanaTest::show(R"(
import QtQuick
import HalvanaKit.SlotViews
LiveActivityCompactTextSlot { side: 1 }
)",
                                      QSize(400, 100), {{"geometry", QVariant::fromValue(g)}, {"text", QString::fromUtf8(text)}});
        ASSERT_TRUE(view);
        const auto expected = LiveActivitySlotPlacement::textSlot(
            g.geometry(), LiveActivitySlotSide::right, text, g.compactTextFontSize(), Platform::FontWeight::semibold,
            std::nullopt, 0);
        QQuickItem* label = view->find("slotText");
        ASSERT_TRUE(label);
        EXPECT_DOUBLE_EQ(label->width(), expected.textWidth) << text;
        // Aligned to the outer (right) edge, the edge padding away from it.
        EXPECT_DOUBLE_EQ(HalvanaTest::sceneRect(*label).right(), g.sideSlotWidth() - expected.edgePadding) << text;
    }
}

TEST(SlotViews, SymbolIsScaledAndInsetFromTheOuterEdge)
{
    const auto g = slotGeometry();
    auto view = HalvanaTest::show(R"(
import QtQuick
import HalvanaKit.SlotViews
LiveActivitySlotSymbol { side: 0; visualWidth: 80 }
)",
                                  QSize(400, 100), {{"geometry", QVariant::fromValue(g)}});
    ASSERT_TRUE(view);
    const auto expected = LiveActivitySlotPlacement::symbol(g.geometry(), LiveActivitySlotSide::left, 80, 0);
    QQuickItem* visual = view->find("slotVisual");
    QQuickItem* natural = view->find("slotNatural");
    ASSERT_TRUE(visual && natural);
    EXPECT_DOUBLE_EQ(HalvanaTest::sceneRect(*visual).x(), expected.inset);
    EXPECT_DOUBLE_EQ(visual->width(), expected.visualWidth);
    EXPECT_DOUBLE_EQ(natural->scale(), expected.scale);
    EXPECT_NEAR(HalvanaTest::sceneRect(*natural).width(), 80 * expected.scale, 1e-9);
}

// Only the cells whose character changed roll: each of them, and none other,
// has the leaving character to animate out.
TEST(SlotViews, ANumericChangeRollsOnlyTheChangedCells)
{
    Platform::installQtTextMeasurer();
    auto view = HalvanaTest::show(R"(
import QtQuick
import HalvanaKit.SlotViews
LiveActivityCompactTextAccessory { width: 200; fontSize: 12; countsDown: true; text: "0:10" }
)",
                                  QSize(220, 40), {{"geometry", QVariant::fromValue(slotGeometry())}});
    ASSERT_TRUE(view);
    auto texts = [&](const char* name) {
        QStringList found;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (item->objectName() == QLatin1String(name))
                found << item->property("text").toString();
            for (QQuickItem* child : item->childItems())
                walk(child);
        };
        walk(view->root.get());
        return found;
    };
    view->root->setProperty("text", QStringLiteral("0:09"));
    EXPECT_EQ(texts("digitGlyph"), (QStringList{"0", ":", "0", "9"}));
    EXPECT_EQ(texts("leavingGlyph"), (QStringList{"", "", "1", "0"}));
    view->root->setProperty("text", QStringLiteral("0:08"));
    EXPECT_EQ(texts("leavingGlyph"), (QStringList{"", "", "1", "9"})) << "the next roll wakes the last cell only";
}

} // namespace
