#include "Halvana_Tessaro/Motion/MarqueeTextController.h"

#include "tests/support/QmlTestSupport.h"

#include <QQmlProperty>

#include <gtest/gtest.h>

namespace {

std::unique_ptr<HalvanaTest::TestWindow> showMarquee(const char* text, bool centres)
{
    const QByteArray qml = QByteArray("import QtQuick\nimport Tessaro.Motion\n"
                                      "Item { width: 200; height: 20\n"
                                      "  MarqueeTextAppKit { objectName: \"marquee\"; width: 120; height: 14; text: \"")
        + text + "\"; font.pixelSize: 11; centersWhenFits: " + (centres ? "true" : "false") + " }\n}\n";
    return HalvanaTest::show(qml, QSize(200, 20));
}

MarqueeTextController* controllerOf(HalvanaTest::TestWindow& w)
{
    return QQmlProperty::read(w.find("marquee"), QStringLiteral("controller")).value<MarqueeTextController*>();
}

TEST(MarqueeItem, AnOverflowingLineGetsItsSecondCopyOneLoopAway)
{
    auto w = showMarquee("A title far too long to fit into the narrow marquee", false);
    ASSERT_TRUE(w);
    auto* controller = controllerOf(*w);
    ASSERT_TRUE(controller);
    EXPECT_TRUE(controller->geometry().isOverflowing);
    EXPECT_TRUE(controller->phase().isAnimating) << "a pass is marked once the item is in a window";
    auto* first = w->find("marqueeFirstCopy");
    auto* second = w->find("marqueeSecondCopy");
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(controller->geometry().secondCopyVisible);
    EXPECT_DOUBLE_EQ(second->x() - first->x(), controller->geometry().loopWidth);
    EXPECT_DOUBLE_EQ(controller->geometry().loopWidth, controller->geometry().textWidth + 40);
}

TEST(MarqueeItem, AFittingLineIsCentredAndStill)
{
    auto w = showMarquee("Short", true);
    ASSERT_TRUE(w);
    auto* controller = controllerOf(*w);
    ASSERT_TRUE(controller);
    EXPECT_FALSE(controller->geometry().isOverflowing);
    EXPECT_FALSE(controller->phase().isAnimating);
    auto* first = w->find("marqueeFirstCopy");
    ASSERT_TRUE(first);
    EXPECT_DOUBLE_EQ(first->x(), std::round((120 - controller->geometry().textWidth) / 2));
    EXPECT_FALSE(controller->geometry().secondCopyVisible);
}

} // namespace
