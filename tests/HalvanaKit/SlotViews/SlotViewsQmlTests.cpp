#include "HalvanaKit/SlotViews/HalvanaSlotGeometry.h"
#include "HalvanaKit/SlotViews/LiveActivityDigitRoll.h"
#include "HalvanaKit/SlotViews/LiveActivityFittedText.h"
#include "Platform/Text/QtTextMeasurer.h"
#include "tests/support/QmlTestSupport.h"

#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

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
        // Plain text: the widest box any text takes (see PlainTextIsDrawnWhereItsFittedBoxDrawsIt).
        EXPECT_NEAR(label->width(),
                    LiveActivitySlotPlacement::widestTextWidth(g.geometry(), LiveActivitySlotSide::right, std::nullopt, 0),
                    1.0 / 128)
            << text;
        EXPECT_GE(label->width(), expected.textWidth) << text;
        // Aligned to the outer (right) edge, the edge padding away from it.
        EXPECT_DOUBLE_EQ(HalvanaTest::sceneRect(*label).right(), g.sideSlotWidth() - expected.edgePadding) << text;
    }
}

// Plain text is drawn in the widest box it may take, aligned to its edge: a
// new text is laid out once, at an unchanged width, and its pixels are those
// of the box fitted to it (the measured width rounded up, plus 2), on either
// side, whether it fits or is shrunk to the widest box.
TEST(SlotViews, PlainTextIsDrawnWhereItsFittedBoxDrawsIt)
{
    Platform::installQtTextMeasurer();
    const auto g = slotGeometry();
    const QByteArray slot = R"(
import QtQuick
import HalvanaKit.SlotViews
Item {
    property halvanaSlotGeometry geometry
    property string text
    property int side
    LiveActivityCompactTextSlot { x: 120; geometry: parent.geometry; text: parent.text; side: parent.side }
}
)";
    // The fitted box, as the slot placed it before.
    const QByteArray fitted = R"(
import QtQuick
import HalvanaKit.SlotViews
Item {
    property halvanaSlotGeometry geometry
    property string text
    property int side
    property real boxX
    property real boxWidth
    Item {
        x: 120
        width: parent.geometry.sideSlotWidth
        height: parent.geometry.height
        LiveActivityCompactTextAccessory {
            geometry: parent.parent.geometry
            text: parent.parent.text
            color: Qt.rgba(1, 1, 1, 0.75)
            x: parent.parent.boxX
            width: parent.parent.boxWidth
            horizontalAlignment: parent.parent.side === LiveActivitySlotSides.Left ? Text.AlignLeft : Text.AlignRight
        }
    }
}
)";
    const QStringList texts{QStringLiteral("11 done"), QStringLiteral("88 done"), QStringLiteral("5"),
                            QStringLiteral("A much longer label that cannot fit")};
    for (const int side : {int(LiveActivitySlotSides::Left), int(LiveActivitySlotSides::Right)}) {
        const auto placementSide = side == LiveActivitySlotSides::Left ? LiveActivitySlotSide::left : LiveActivitySlotSide::right;
        auto view = HalvanaTest::show(slot, QSize(300, 40),
                                      {{"geometry", QVariant::fromValue(g)}, {"text", texts[0]}, {"side", side}});
        ASSERT_TRUE(view);
        QQuickItem* label = view->find("slotText");
        ASSERT_TRUE(label);
        const double box = label->width();
        for (const QString& text : texts) {
            SCOPED_TRACE(testing::Message() << "side " << side << ": " << text.toStdString());
            view->root->setProperty("text", text);
            view->renderFrame();
            EXPECT_DOUBLE_EQ(label->width(), box) << "the box follows the text";
            const auto expected = LiveActivitySlotPlacement::textSlot(g.geometry(), placementSide, text.toStdString(),
                                                                      g.compactTextFontSize(), Platform::FontWeight::semibold,
                                                                      std::nullopt, 0);
            const double x = side == LiveActivitySlotSides::Left ? expected.edgePadding
                                                                : expected.slotWidth - expected.edgePadding - expected.textWidth;
            auto reference = HalvanaTest::show(fitted, QSize(300, 40),
                                               {{"geometry", QVariant::fromValue(g)}, {"text", text}, {"side", side},
                                                {"boxX", x}, {"boxWidth", expected.textWidth}});
            ASSERT_TRUE(reference);
            const QImage shown = view->grab();
            const QImage wanted = reference->grab();
            ASSERT_EQ(shown.size(), wanted.size());
            int lit = 0, differing = 0;
            for (int py = 0; py < shown.height(); ++py)
                for (int px = 0; px < shown.width(); ++px) {
                    lit += qAlpha(wanted.pixel(px, py)) > 0 || qGray(wanted.pixel(px, py)) > 40;
                    const QRgb a = shown.pixel(px, py), b = wanted.pixel(px, py);
                    differing += std::abs(qRed(a) - qRed(b)) > 2 || std::abs(qGreen(a) - qGreen(b)) > 2
                        || std::abs(qBlue(a) - qBlue(b)) > 2 || std::abs(qAlpha(a) - qAlpha(b)) > 2;
                }
            EXPECT_GT(lit, 10) << "the text is drawn";
            // Two windows drawing the same item differ by a level or two at
            // a glyph's edge (the software rasterizer's rounding), and on a
            // loaded machine now and then one edge pixel by more; a text
            // laid out elsewhere or at another size differs in dozens.
            EXPECT_LE(differing, 2) << "pixels differ from the fitted box's";

        }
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

LiveActivityDigitRoll* digitRoll(const HalvanaTest::TestWindow& view)
{
    return qobject_cast<LiveActivityDigitRoll*>(view.find("digitCells"));
}

// What every cell shows: its arriving glyphs, or the ones that left.
QStringList shownCharacters(const LiveActivityDigitRoll& roll, bool leaving = false)
{
    QStringList found;
    for (int i = 0; i < roll.cellCount(); ++i)
        found << (leaving ? roll.leaving(i) : roll.arriving(i)).character;
    return found;
}

QByteArray accessory(bool countsDown)
{
    return QByteArray(R"(
import QtQuick
import HalvanaKit.SlotViews
LiveActivityCompactTextAccessory { width: 200; fontSize: 12; numericTransition: true; countsDown: )")
        + (countsDown ? "true" : "false") + " }\n";
}

// Only the cells whose character changed roll: each of them, and none other,
// has the leaving character to animate out.
TEST(SlotViews, ANumericChangeRollsOnlyTheChangedCells)
{
    Platform::installQtTextMeasurer();
    auto view = HalvanaTest::show(accessory(true), QSize(220, 40),
                                  {{"geometry", QVariant::fromValue(slotGeometry())}, {"text", QStringLiteral("0:10")}});
    ASSERT_TRUE(view);
    LiveActivityDigitRoll* roll = digitRoll(*view);
    ASSERT_TRUE(roll);
    view->root->setProperty("text", QStringLiteral("0:09"));
    EXPECT_EQ(shownCharacters(*roll), (QStringList{"0", ":", "0", "9"}));
    EXPECT_EQ(shownCharacters(*roll, true), (QStringList{"", "", "1", "0"}));
    view->root->setProperty("text", QStringLiteral("0:08"));
    EXPECT_EQ(shownCharacters(*roll, true), (QStringList{"", "", "1", "9"})) << "the next roll wakes the last cell only";
}

// A roll comes from below when the text counts up and from above when it
// counts down, and the first frame after the write shows it begun; updates
// that arrive mid-roll end on the newest text, drawn exactly as that text is
// drawn when it shows without a roll.
TEST(SlotViews, RollsFollowTheCountAndSettleOnTheNewestTextMidRoll)
{
    Platform::installQtTextMeasurer();
    struct Case {
        const char* name;
        bool countsDown;
        const char* from;
        const char* next;
        const char* last;
        double arrivesFrom; // the sign of the arriving glyph's first offset
    };
    const Case cases[] = {
        {"counting up", false, "0:18", "0:19", "0:20", 1},
        {"counting down", true, "0:21", "0:20", "0:19", -1},
    };
    const QVariant geometry = QVariant::fromValue(slotGeometry());
    for (const Case& c : cases) {
        auto view = HalvanaTest::show(accessory(c.countsDown), QSize(220, 40),
                                      {{"geometry", geometry}, {"text", QString::fromLatin1(c.from)}});
        ASSERT_TRUE(view) << c.name;
        LiveActivityDigitRoll* roll = digitRoll(*view);
        ASSERT_TRUE(roll) << c.name;
        ASSERT_GT(roll->rollOffset(), 0) << c.name;
        const int cell = roll->cellCount() - 1;

        // The first frame after the write already shows the roll begun.
        view->root->setProperty("text", QString::fromLatin1(c.next));
        const double arrivingY = roll->arriving(cell).y * c.arrivesFrom;
        EXPECT_GT(arrivingY, roll->rollOffset() / 2) << c.name;
        EXPECT_LT(arrivingY, roll->rollOffset()) << c.name;
        EXPECT_GT(roll->arriving(cell).opacity, 0) << c.name;
        EXPECT_LT(roll->leaving(cell).opacity, 1) << c.name;
        EXPECT_LT(roll->leaving(cell).y * c.arrivesFrom, 0) << c.name << ": the leaving glyph goes the other way";
        view->renderFrame();
        view->root->setProperty("text", QString::fromLatin1(c.last));
        EXPECT_EQ(roll->leaving(cell).character, QString(QChar::fromLatin1(c.next[3]))) << c.name;
        EXPECT_TRUE(QTest::qWaitFor([&] { return !roll->rolling(); }, 5000)) << c.name;
        view->renderFrame();
        for (int i = 0; i < roll->cellCount(); ++i) {
            EXPECT_EQ(roll->arriving(i).character, QString(QChar::fromLatin1(c.last[i]))) << c.name << " cell " << i;
            EXPECT_DOUBLE_EQ(roll->arriving(i).y, 0) << c.name << " cell " << i;
            EXPECT_DOUBLE_EQ(roll->arriving(i).opacity, 1) << c.name << " cell " << i;
            EXPECT_DOUBLE_EQ(roll->leaving(i).opacity, 0) << c.name << " cell " << i;
        }

        auto still = HalvanaTest::show(accessory(c.countsDown), QSize(220, 40),
                                       {{"geometry", geometry}, {"text", QString::fromLatin1(c.last)}});
        ASSERT_TRUE(still) << c.name;
        const QImage settled = view->grab();
        const QImage expected = still->grab();
        EXPECT_EQ(settled, expected) << c.name << ": the rolled text is drawn as the text shown at once";
        int lit = 0;
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x)
                lit += qAlpha(expected.pixel(x, y)) > 128 ? 1 : 0;
        EXPECT_GT(lit, 20) << c.name << ": the digits are drawn";
    }
}

// A roll asks for a frame only once its glyphs would be drawn half a device
// pixel from where the last frame drew them, and where it arrives: a slow
// roll over two pixels draws a handful of frames however many the window
// draws meanwhile, and ends drawn as the text shown at once.
TEST(SlotViews, ARollDrawsOnlyTheFramesThatMoveItsGlyphsHalfADevicePixel)
{
    Platform::installQtTextMeasurer();
    const auto qml = [](const char* text) {
        return QByteArray(R"(
import QtQuick
import HalvanaKit.SlotViews
import HalvanaPlatform
Item {
    id: root
    property string text: ")") + text + R"("
    LiveActivityDigitCells { id: cells; text: root.text; fontSize: 12; inWindow: true; viewWidth: 200 }
    LiveActivityDigitRoll {
        objectName: "digitCells"
        width: cells.contentWidth; height: 30
        model: cells
        font: SystemFont.font(12, SystemFont.Semibold)
        color: "white"
        rollOffset: 2; rollMilliseconds: 1000
    }
})";
    };
    auto view = HalvanaTest::show(qml("0:10"), QSize(220, 40));
    ASSERT_TRUE(view);
    LiveActivityDigitRoll* roll = digitRoll(*view);
    ASSERT_TRUE(roll);
    view->renderFrame();
    const double pixels = roll->rollOffset() * view->window->effectiveDevicePixelRatio();
    const int before = roll->framesDrawn();
    view->root->setProperty("text", QStringLiteral("0:11"));
    ASSERT_TRUE(roll->rolling());
    int windowFrames = 0;
    for (; windowFrames < 600 && roll->rolling(); ++windowFrames)
        view->renderFrame();
    view->renderFrame();
    ASSERT_FALSE(roll->rolling());
    EXPECT_GE(windowFrames, 10);
    const int drew = roll->framesDrawn() - before;
    EXPECT_LE(drew, int(2 * pixels) + 1) << "of " << windowFrames << " frames";
    EXPECT_GE(drew, 2);
    const int cell = roll->cellCount() - 1;
    EXPECT_DOUBLE_EQ(roll->arriving(cell).y, 0);
    EXPECT_DOUBLE_EQ(roll->arriving(cell).opacity, 1);
    EXPECT_DOUBLE_EQ(roll->leaving(cell).opacity, 0);
    auto still = HalvanaTest::show(qml("0:11"), QSize(220, 40));
    ASSERT_TRUE(still);
    EXPECT_EQ(view->grab(), still->grab()) << "the roll arrives";
}

// The texts of a window draw each glyph once per look: a lake's timers share
// their digits (each text drew its own copy of all ten, a few hundred images
// at a lake's opening), and a text in another colour still shows its colour.
TEST(SlotViews, TextsOfOneLookShareTheirGlyphsAndAnotherLookDrawsItsOwn)
{
    Platform::installQtTextMeasurer();
    const QByteArray qml = R"(
import QtQuick
import HalvanaKit.SlotViews
Item {
    property halvanaSlotGeometry geometry
    Column {
        Repeater {
            model: 12
            LiveActivityCompactTextAccessory {
                width: 200; height: 24; fontSize: 12; numericTransition: true
                geometry: parent.parent.geometry; text: "12:" + (30 + index)
                color: index === 11 ? "#ff0000" : "#ffffff"
            }
        }
    }
})";
    const int before = LiveActivityDigitRoll::glyphsDrawn();
    auto view = HalvanaTest::show(qml, QSize(220, 300), {{"geometry", QVariant::fromValue(slotGeometry())}});
    ASSERT_TRUE(view);
    view->renderFrame();
    const QImage image = view->grab();
    // Ten digits and the colon for the white texts, the same for the red one.
    EXPECT_LE(LiveActivityDigitRoll::glyphsDrawn() - before, 2 * 11);
    EXPECT_GE(LiveActivityDigitRoll::glyphsDrawn() - before, 2 * 10);
    const auto litIn = [&](int top, auto&& matches) {
        int lit = 0;
        for (int y = top; y < top + 24; ++y)
            for (int x = 0; x < image.width(); ++x)
                lit += qAlpha(image.pixel(x, y)) > 200 && matches(QColor(image.pixel(x, y))) ? 1 : 0;
        return lit;
    };
    const auto white = [](const QColor& c) { return c.red() > 200 && c.green() > 200 && c.blue() > 200; };
    const auto red = [](const QColor& c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; };
    EXPECT_GT(litIn(0, white), 20) << "the first text is drawn";
    EXPECT_GT(litIn(10 * 24, white), 20) << "a text sharing its glyphs is drawn";
    EXPECT_GT(litIn(11 * 24, red), 20) << "the red text is drawn red";
    EXPECT_EQ(litIn(11 * 24, white), 0) << "and not with the white glyphs";
}

// While the cells draw a numeric text, the plain text behind them is given
// nothing to lay out (it laid out and fitted every update of a counter, hidden);
// a text too long for the cells shows whole as plain, fitted text, and
// short again it is drawn by the cells.
TEST(SlotViews, TheHiddenPlainTextLaysOutNothingWhileTheCellsDraw)
{
    Platform::installQtTextMeasurer();
    auto view = HalvanaTest::show(accessory(false), QSize(220, 40),
                                  {{"geometry", QVariant::fromValue(slotGeometry())}, {"text", QStringLiteral("0:10")}});
    ASSERT_TRUE(view);
    QQuickItem* plain = view->find("plainText");
    LiveActivityDigitRoll* roll = digitRoll(*view);
    ASSERT_TRUE(plain && roll);
    const struct {
        QString text;
        bool cells;
    } steps[] = {
        {QStringLiteral("0:11"), true},
        {QString(60, u'8'), false},
        {QString(60, u'9'), false},
        {QStringLiteral("0:12"), true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.text.toStdString());
        view->root->setProperty("text", step.text);
        view->renderFrame();
        EXPECT_EQ(roll->isVisible(), step.cells);
        EXPECT_EQ(plain->isVisible(), !step.cells);
        const QString shown = plain->property("text").toString();
        if (step.cells) {
            EXPECT_EQ(shown, QString());
        } else {
            EXPECT_TRUE(!shown.isEmpty() && step.text.startsWith(shown)) << "the text, or the part of it that shows";
        }
    }
}

int differingPixels(const QImage& shown, const QImage& wanted, int* lit = nullptr)
{
    int differing = 0;
    for (int py = 0; py < shown.height(); ++py)
        for (int px = 0; px < shown.width(); ++px) {
            const QRgb a = shown.pixel(px, py), b = wanted.pixel(px, py);
            if (lit)
                *lit += qAlpha(b) > 128;
            differing += std::abs(qRed(a) - qRed(b)) > 2 || std::abs(qGreen(a) - qGreen(b)) > 2
                || std::abs(qBlue(a) - qBlue(b)) > 2 || std::abs(qAlpha(a) - qAlpha(b)) > 2;
        }
    return differing;
}

// Plain text is drawn as a Text that shrinks itself to fit draws it: at the
// size its fitting settles on, elided where even the minimum does not fit,
// for text that fits, shrinks, runs far past the box, either way round.
TEST(SlotViews, PlainTextIsDrawnAsAShrinkToFitTextDrawsIt)
{
    Platform::installQtTextMeasurer();
    const QByteArray shown = R"(
import QtQuick
import HalvanaKit.SlotViews
LiveActivityCompactTextAccessory { fontSize: 12; color: "white" }
)";
    const QByteArray reference = R"(
import QtQuick
import HalvanaPlatform
Text {
    property real fontSize: 12
    property real minimumScaleFactor: 0.7
    textFormat: Text.PlainText
    maximumLineCount: 1
    wrapMode: Text.NoWrap
    elide: Text.ElideRight
    verticalAlignment: Text.AlignVCenter
    font: SystemFont.font(fontSize, SystemFont.Semibold)
    fontSizeMode: Text.HorizontalFit
    minimumPixelSize: Math.max(1, Math.floor(fontSize * minimumScaleFactor))
    color: "white"
}
)";
    const struct {
        const char* name;
        QString text;
        double width;
        int alignment;
    } cases[] = {
        {"fits at its size", QStringLiteral("12:45"), 120, Qt::AlignLeft},
        {"shrinks a step", QStringLiteral("Halfway there now"), 95, Qt::AlignLeft},
        {"240 digits at the minimum, elided", QString(240, u'7'), 120, Qt::AlignLeft},
        {"240 digits on the right", QString(240, u'4'), 120, Qt::AlignRight},
        {"kerned letters cut", QStringLiteral("AVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAV"), 100, Qt::AlignLeft},
        {"right to left", QString::fromUtf8("\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd \u05d2\u05d3\u05d5\u05dc "
                                             "\u05de\u05d0\u05d5\u05d3 \u05de\u05d0\u05d5\u05d3"), 60, Qt::AlignRight},
        {"accents on letters", QString::fromUtf8("e\u0301e\u0301e\u0301 cafe\u0301 re\u0301sume\u0301 na\u0131ve"), 70, Qt::AlignLeft},
        {"two lines", QStringLiteral("First line\nsecond line"), 60, Qt::AlignLeft},
        {"a box with no width", QStringLiteral("12:45"), 0, Qt::AlignLeft},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto g = slotGeometry();
        const QVariantMap properties{{"geometry", QVariant::fromValue(g)}, {"text", c.text},
                                     {"width", c.width}, {"horizontalAlignment", c.alignment}};
        auto view = HalvanaTest::show(shown, QSize(140, int(g.height())), properties);
        QVariantMap plain = properties;
        plain.remove("geometry");
        plain.insert("height", g.height());
        auto wanted = HalvanaTest::show(reference, QSize(140, int(g.height())), plain);
        ASSERT_TRUE(view && wanted);
        int lit = 0;
        EXPECT_EQ(differingPixels(view->grab(), wanted->grab(), &lit), 0) << "pixels differ from the fitting Text's";
        if (c.width > 0) {
            EXPECT_GT(lit, 10) << "the text is drawn";
        }
    }
}

// A numeric text too long for its cells is drawn as plain text: the Text is
// given only the characters that show (not 240 to fit at every size it
// tries), and the hidden cells roll nothing, so no clock draws frames.
TEST(SlotViews, ANumericTextTooLongForItsCellsLaysOutWhatShowsAndRollsNothing)
{
    Platform::installQtTextMeasurer();
    const struct {
        const char* name;
        bool countsDown;
    } cases[] = {{"numeric transition", false}, {"counting down", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = HalvanaTest::show(accessory(c.countsDown), QSize(220, 40),
                                      {{"geometry", QVariant::fromValue(slotGeometry())}, {"text", QString(240, u'5')}});
        ASSERT_TRUE(view);
        QQuickItem* plain = view->find("plainText");
        LiveActivityDigitRoll* roll = digitRoll(*view);
        ASSERT_TRUE(plain && roll);
        ASSERT_FALSE(roll->isVisible()) << "240 digits do not fit the cells";
        const int frames = roll->framesDrawn();
        for (const QChar digit : {u'6', u'7', u'8'}) {
            view->root->setProperty("text", QString(240, digit));
            EXPECT_FALSE(roll->rolling()) << "a hidden roll does not run";
            view->renderFrame();
            const QString laidOut = plain->property("text").toString();
            EXPECT_LE(laidOut.size(), 60) << "characters given to the Text";
            EXPECT_TRUE(!laidOut.isEmpty() && QString(240, digit).startsWith(laidOut));
        }
        EXPECT_EQ(roll->framesDrawn(), frames) << "the hidden cells draw no frame";

        // Short again, the cells show the newest text at once.
        view->root->setProperty("text", QStringLiteral("0:12"));
        view->renderFrame();
        ASSERT_TRUE(roll->isVisible());
        EXPECT_EQ(shownCharacters(*roll), (QStringList{"0", ":", "1", "2"}));
        EXPECT_FALSE(roll->rolling());
    }
}


// Counts the widths asked of the measurer it stands in front of.
class CountingMeasurer final : public Platform::TextMeasurer {
public:
    explicit CountingMeasurer(const Platform::TextMeasurer& inner) : m_inner(inner) {}
    double width(std::string_view utf8, double pointSize, Platform::FontWeight weight) const override
    {
        ++widths;
        return m_inner.width(utf8, pointSize, weight);
    }
    double lineHeight(double pointSize, Platform::FontWeight weight) const override
    {
        return m_inner.lineHeight(pointSize, weight);
    }
    mutable int widths = 0;

private:
    const Platform::TextMeasurer& m_inner;
};

// A plug-in's plain text changes several times a second. A new text is laid
// out once, by its Text, as a bare Text would: a short one is measured
// nowhere else (the Text's own fit lays out a text that fits once), and of
// the fit only the shown text is announced, so no other binding of the Text
// (its font, fit mode, minimum size) is worked out again. A long text is
// still fitted in C++, to what shows.
TEST(SlotViews, ANewPlainTextIsHandedToItsTextAloneAndMeasuredOnlyWhenLong)
{
    CountingMeasurer measurer(Platform::installQtTextMeasurer());
    Platform::TextMeasurer::setCurrent(&measurer);
    const std::unique_ptr<CountingMeasurer, void (*)(CountingMeasurer*)> restore(
        &measurer, [](CountingMeasurer*) { Platform::installQtTextMeasurer(); });
    const QByteArray shown = R"(
import QtQuick
import HalvanaKit.SlotViews
LiveActivityCompactTextAccessory { fontSize: 12; color: "white" }
)";
    const struct {
        const char* name;
        QString first, next;
        double width;
        bool measured;
    } cases[] = {
        {"a short text that fits", QStringLiteral("11 done"), QStringLiteral("88 done"), 120, false},
        {"a short text that shrinks", QStringLiteral("Halfway there now"), QStringLiteral("Halfway there too"), 95, false},
        {"a long text cut to what shows", QString(240, u'7'), QString(240, u'8'), 120, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto g = slotGeometry();
        auto view = HalvanaTest::show(shown, QSize(140, int(g.height())),
                                      {{"geometry", QVariant::fromValue(g)}, {"text", c.first}, {"width", c.width}});
        ASSERT_TRUE(view);
        auto* fitted = view->root->findChild<LiveActivityFittedText*>();
        QQuickItem* plain = view->find("plainText");
        ASSERT_TRUE(fitted && plain);
        // Every output of the fit and every input of the Text the fit feeds.
        std::vector<std::pair<std::string, std::unique_ptr<QSignalSpy>>> notified;
        const auto follow = [&](QObject* object, const char* prefix) {
            const QMetaObject* meta = object->metaObject();
            for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
                const QMetaProperty property = meta->property(i);
                if (property.hasNotifySignal())
                    notified.emplace_back(std::string(prefix) + property.name(),
                                          std::make_unique<QSignalSpy>(object, property.notifySignal()));
            }
        };
        follow(fitted, "fitted.");
        for (const char* name : {"text", "font", "fontSizeMode", "minimumPixelSize"}) {
            const QMetaProperty property = plain->metaObject()->property(plain->metaObject()->indexOfProperty(name));
            notified.emplace_back(std::string("Text.") + name, std::make_unique<QSignalSpy>(plain, property.notifySignal()));
        }
        measurer.widths = 0;
        view->root->setProperty("text", c.next);
        view->renderFrame();
        EXPECT_EQ(measurer.widths > 0, c.measured) << measurer.widths << " widths measured";
        std::set<std::string> announced;
        for (const auto& [name, spy] : notified)
            if (spy->count() > 0)
                announced.insert(name);
        // Both the fit's text input and output, and the Text's text.
        EXPECT_EQ(announced, (std::set<std::string>{"fitted.text", "fitted.shownText", "Text.text"}));
    }
}

} // namespace
