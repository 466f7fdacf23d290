/*
 * Shows the marquee item in a real window and checks what the controller tests cannot: that the
 * QML measures its text, feeds the controller and places the copies accordingly. One group of
 * tests reads the item's controller and its child items by name; the last one grabs the drawn
 * window and judges colour and light from its pixels.
 */
#include "Halvana_Tessaro/Motion/MarqueeTextController.h"

#include "tests/support/QmlTestSupport.h"

#include <QQmlProperty>

#include <gtest/gtest.h>

namespace {

// The text is pasted into the QML source between double quotes without escaping, so it must not
// contain quotes or backslashes.
std::unique_ptr<HalvanaTest::TestWindow> showMarquee(const char* text, bool centres)
{
    const QByteArray qml = QByteArray("import QtQuick\nimport Tessaro.Motion\n"
                                      "Item { width: 200; height: 20\n"
                                      "  MarqueeTextAppKit { objectName: \"marquee\"; width: 120; height: 14; text: \"")
        + text + "\"; font.pixelSize: 11; centersWhenFits: " + (centres ? "true" : "false") + " }\n}\n";
    return HalvanaTest::show(qml, QSize(200, 20));
}

// Gives null if the property does not hold a controller of this type, which is why callers assert
// the result before using it.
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
    // Text width depends on the fonts installed, so these checks compare values with each other
    // and not with fixed numbers. The 40 is the item's default spacing.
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
    // The same rounding to whole points as in the controller: a text 31.5 wide would give 88.5 / 2
    // = 44.25 and so start at 44.
    EXPECT_DOUBLE_EQ(first->x(), std::round((120 - controller->geometry().textWidth) / 2));
    EXPECT_FALSE(controller->geometry().secondCopyVisible);
}

// A short line in red on black, drawn with vibrancy (and a brightness) or without.
std::unique_ptr<HalvanaTest::TestWindow> showRedLine(const char* vibrancy)
{
    // The vibrancy argument is pasted in as further property assignments, so an empty string
    // leaves the item at its defaults. The background is black so that light in the picture comes
    // from the text.
    const QByteArray qml = QByteArray("import QtQuick\nimport Tessaro.Settings\n"
                                      "Rectangle { width: 200; height: 40; color: 'black'\n"
                                      "  MarqueeTextAppKit { objectName: 'marquee'; x: 10; y: 8; width: 180; height: 24;"
                                      " text: 'MMMM'; font.pixelSize: 20; font.bold: true; color: 'red'; ")
        + vibrancy + " }\n}\n";
    auto w = HalvanaTest::show(qml, QSize(200, 40));
    if (w)
        w->renderFrame();
    return w;
}

// Sums up a picture in numbers that do not depend on the exact shape of the glyphs. red and lit
// overlap: a pure red pixel counts for both.
struct Ink {
    int red = 0;      // pixels clearly red
    int lit = 0;      // pixels the text lights
    double light = 0; // the grey levels of all pixels added up
};

Ink inkOf(const QImage& image)
{
    Ink ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // Grey pixels have equal channels and cannot pass this test, however bright they are;
            // the margin of 60 also leaves out faint tints.
            if (qRed(p) > qGreen(p) + 60)
                ++ink.red;
            // qGray weights the channels, and pure red still comes to about 87, well above the
            // limit.
            if (qGray(p) > 40)
                ++ink.lit;
            ink.light += qGray(p);
        }
    }
    return ink;
}

TEST(MarqueeItem, VibrancyDrawsTheTextsShapeInTheMaterialIgnoringItsColourAndTakesTheBrightness)
{
    auto plain = showRedLine("");
    ASSERT_TRUE(plain);
    // The control: it proves that the red count finds this text, without which the zero counts
    // below would mean nothing.
    EXPECT_GT(inkOf(plain->grab()).red, 40) << "without vibrancy the colour shows";

    auto vibrant = showRedLine("useVibrancy: true; brightness: 0");
    ASSERT_TRUE(vibrant);
    const Ink flat = inkOf(vibrant->grab());
    EXPECT_EQ(flat.red, 0) << "the colour is ignored";
    EXPECT_GT(flat.lit, 40) << "the text's shape shows";

    auto darker = showRedLine("useVibrancy: true; brightness: -0.5");
    ASSERT_TRUE(darker);
    const Ink dimmed = inkOf(darker->grab());
    EXPECT_EQ(dimmed.red, 0);
    // Compares the total light and not the lit pixels, since a dimmed pixel may still pass the lit
    // limit. The factor asks for a clear loss, more than a fifth.
    EXPECT_LT(dimmed.light, flat.light * 0.8) << "the brightness does not reach the cut-out";
}

} // namespace
