// The plug-in lake views in a window: what an empty lake shows, taps on its
// buttons, drags on its progress bar, its scroll list under the wheel, its
// context menus, its bottom section, and plain text.

#include "LakeFixtures.h"

#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginImage.h"
#include "Halvana_Tessaro/Motion/TessaroAnimatedValue.h"
#include "Halvana_Tessaro/Motion/TessaroViewAnimations.h"
#include "Halvana_Tessaro/Renderer/Lake/HalvanaJSONPluginLakeDigitRoll.h"
#include "Halvana_Tessaro/Renderer/Lake/HalvanaJSONPluginLakeViewModels.h"
#include "Halvana_Tessaro/Renderer/Lake/HalvanaJSONPluginLakeViews.h"
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginRendererServices.h"
#include "Platform/Text/QtTextMeasurer.h"

#include "tests/support/ManualAnimationClock.h"
#include "tests/support/QmlTestSupport.h"
#include "tests/support/MainSchedulerStandIn.h"

#include <QDateTime>
#include <QMetaEnum>
#include <QPointer>
#include <QQmlProperty>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <mutex>

using nlohmann::json;

namespace {

struct Sent {
    std::string actionID, componentID;
    std::optional<double> value;
    bool operator==(const Sent&) const = default;
};

// The engine's renderer services, as the application installs them; each
// test points them at its own lake manager.
HalvanaJSONPluginRendererServices& services()
{
    static HalvanaJSONPluginRendererServices* services = [] {
        auto* s = new HalvanaJSONPluginRendererServices(HalvanaTest::installedMainScheduler());
        HalvanaJSONPluginRendererServices::install(HalvanaTest::engine(), *s);
        return s;
    }();
    return *services;
}

TessaroAnimationClock& motion() { return HalvanaTest::manualAnimationClock(); }

// A lake of one list of `count` text rows ("Row 0", "Row 1", …), no header.
json listOfRows(int count, const char* softFade)
{
    json rows = json::array();
    for (int i = 0; i < count; ++i)
        rows.push_back({{"type", "text"}, {"text", "Row " + std::to_string(i)}});
    return {{"hideHeader", true}, {"content", {{{"type", "scroll"}, {"softFade", softFade}, {"children", rows}}}}};
}

class LakeViews : public ::testing::Test {
protected:
    void SetUp() override
    {
        motion();
        Platform::installQtTextMeasurer();
        services();
        installHalvanaJSONPluginImageProviders(HalvanaTest::engine());
        setHoveredLakeScrollAxis(LakeScrollAxis::none);
        services().setLakes(runtime.manager);
        services().setLakeActionSink(
            [this](const HalvanaJSONPluginInstalledPluginInfo&, const HalvanaJSONPluginComponent& c, std::optional<double> v) {
                sent.push_back({c.actionID.value_or(""), c.id.value_or(""), v});
            });
    }
    void TearDown() override
    {
        services().setLakes(nullptr);
        services().setLakeActionSink({});
        HalvanaJSONPluginLakeMenu::setForTesting({});
        setHoveredLakeScrollAxis(LakeScrollAxis::none);
    }

    std::unique_ptr<HalvanaTest::TestWindow> show(bool present = true)
    {
        if (present)
            runtime.present();
        const QByteArray qml = "import QtQuick\nimport Tessaro.Renderer\n"
                               "Rectangle { color: \"black\"; width: 600; height: 520\n"
                               "  property real reported: -1\n  property int reports: 0\n"
                               "  TessaroJSONPluginLakeView { objectName: \"view\"; x: 30; lakeWidth: 540; lakeHeight: 230\n"
                               "    onBottomHeightReported: (h) => { parent.reported = h; parent.reports += 1 } }\n}\n";
        auto w = HalvanaTest::show(qml, QSize(600, 520));
        settle(*w);
        return w;
    }
    static void settle(HalvanaTest::TestWindow& w)
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            w.renderFrame();
        }
    }
    // Searched through the visual tree (loaded views are not object children).
    static QQuickItem* find(HalvanaTest::TestWindow& w, const char* name)
    {
        std::function<QQuickItem*(QQuickItem*)> search = [&](QQuickItem* item) -> QQuickItem* {
            if (item->objectName() == QLatin1String(name))
                return item;
            for (QQuickItem* child : item->childItems())
                if (QQuickItem* found = search(child))
                    return found;
            return nullptr;
        };
        return search(w.root.get());
    }
    // Turns the wheel over `area` down to its end, ten notches in one event
    // first (a fast turn), then one at a time; `turned` looks after each turn
    // that moved it. The offsets reached: after the first turn and at the end.
    struct Reached {
        double first = 0;
        double last = 0;
    };
    static Reached wheelToTheEnd(HalvanaTest::TestWindow& w, QQuickItem* area, const char* offset,
                                 const std::function<void(int)>& turned = {})
    {
        QQuickItem* flick = find(w, "lakeScrollFlickable");
        if (!flick) {
            ADD_FAILURE() << "no scroll area";
            return {};
        }
        QTest::mouseMove(w.window.get(), centre(area));
        settle(w);
        const QPointF at = centre(area);
        Reached reached;
        for (int turn = 0; turn < 200; ++turn) {
            QWheelEvent wheel(at, w.window->mapToGlobal(at), QPoint(), QPoint(0, turn == 0 ? -1200 : -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(w.window.get(), &wheel);
            const double moved = flick->property(offset).toDouble();
            if (moved <= reached.last + 0.5)
                break;
            if (turn == 0)
                reached.first = moved;
            reached.last = moved;
            settle(w);
            if (turned)
                turned(turn);
        }
        return reached;
    }
    // The plain texts made inside `area`, by their top (or, `across`, their left) in the scene.
    static std::map<double, QQuickItem*> plainTextsAlong(QQuickItem* area, bool across)
    {
        std::map<double, QQuickItem*> byPlace;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (item->objectName() == QLatin1String("lakePlainText")) {
                const QRectF rect = HalvanaTest::sceneRect(*item);
                byPlace[across ? rect.left() : rect.top()] = item;
            }
            for (QQuickItem* child : item->childItems())
                walk(child);
        };
        walk(area);
        return byPlace;
    }
    static QPoint centre(QQuickItem* item) { return HalvanaTest::sceneRect(*item).center().toPoint(); }
    static int reports(HalvanaTest::TestWindow& w) { return w.root->property("reports").toInt(); }
    static double reported(HalvanaTest::TestWindow& w) { return w.root->property("reported").toDouble(); }

    LakeFixtures::Runtime runtime;
    std::vector<Sent> sent;
};

// Every kind a lake node can draw as has its view in the table; a kind added
// without one fails here.
TEST_F(LakeViews, EveryKindHasItsView)
{
    std::unique_ptr<HalvanaJSONPluginLakeViews> views(HalvanaJSONPluginLakeViews::create(&HalvanaTest::engine(), nullptr));
    auto walk = [&]<typename Kind>(Kind, auto viewOf) {
        const QMetaEnum kinds = QMetaEnum::fromType<Kind>();
        ASSERT_GT(kinds.keyCount(), 1);
        for (int i = 0; i < kinds.keyCount(); ++i) {
            const auto kind = static_cast<Kind>(kinds.value(i));
            if (kind == Kind::nothing)
                EXPECT_EQ(viewOf(kind), nullptr) << kinds.enumName() << " nothing draws nothing";
            else
                EXPECT_NE(viewOf(kind), nullptr) << kinds.enumName() << "." << kinds.key(i);
        }
    };
    walk(LakeComponentKind{}, [&](LakeComponentKind kind) { return views->view(kind); });
    walk(LakeSlotKind{}, [&](LakeSlotKind kind) { return views->slotView(kind); });
}

TEST_F(LakeViews, NothingIsDrawnWithoutAPresentedLake)
{
    auto w = show(false);
    ASSERT_TRUE(w);
    EXPECT_FALSE(find(*w, "view")->isVisible());
    EXPECT_EQ(reports(*w), 0);
}

TEST_F(LakeViews, AnEmptyLakeShowsTheIconAndNameAndReportsNothing)
{
    auto w = show();
    ASSERT_TRUE(w);
    QQuickItem* name = find(*w, "lakePluginName");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->property("text").toString(), QStringLiteral("Lake & Sample"));
    EXPECT_EQ(name->property("textFormat").toInt(), int(Qt::PlainText));
    ASSERT_TRUE(find(*w, "lakePluginIcon"));
    EXPECT_EQ(find(*w, "lakePluginIcon")->width(), 18);
    EXPECT_FALSE(find(*w, "lakeBottom")->isVisible());
    EXPECT_EQ(reports(*w), 0);
    // The header starts at the top inset, 6 points in from the content's edge.
    const QRectF header = HalvanaTest::sceneRect(*find(*w, "lakeDefaultHeader"));
    EXPECT_DOUBLE_EQ(header.top(), 32);
    EXPECT_DOUBLE_EQ(header.left(), 30 + (540 - 464) / 2.0 + 6);
}

TEST_F(LakeViews, AButtonTapSendsOneActionAndATapBesideItNone)
{
    runtime.send({{"content",
                   {{{"type", "hstack"},
                     {"children",
                      {{{"type", "text"}, {"text", "<b>Build</b> & ship"}},
                       {{"type", "spacer"}},
                       {{"type", "button"}, {"shape", "roundedRect"}, {"id", "go"}, {"actionID", "run"}, {"title", "Run"}}}}}}}});
    auto w = show();
    ASSERT_TRUE(w);
    QQuickItem* button = find(*w, "lakeCapsuleButton");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->height(), 28);
    // The hstack's spacer pushes the button to the content's trailing edge.
    EXPECT_NEAR(HalvanaTest::sceneRect(*button).right(), 30 + 38 + 464 - 6, 0.5);
    QTest::mouseClick(w->window.get(), Qt::LeftButton, Qt::NoModifier, centre(button));
    EXPECT_EQ(sent, (std::vector<Sent>{{"run", "go", std::nullopt}}));
    QQuickItem* text = find(*w, "lakePlainText");
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->isVisible());
    EXPECT_EQ(text->property("textFormat").toInt(), int(Qt::PlainText));
    QTest::mouseClick(w->window.get(), Qt::LeftButton, Qt::NoModifier, centre(text));
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(LakeViews, ADragOnTheProgressBarCommitsOncePerRelease)
{
    runtime.send({{"content", {{{"type", "progress"}, {"id", "p"}, {"value", 0.2}, {"draggable", true}, {"actionID", "seek"}}}}});
    auto w = show();
    ASSERT_TRUE(w);
    QQuickItem* track = find(*w, "lakeProgressTrack");
    ASSERT_TRUE(track);
    const QRectF r = HalvanaTest::sceneRect(*track);
    const int y = int(r.center().y());
    QTest::mousePress(w->window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(int(r.left()) + 5, y));
    for (int dx = 20; dx <= 200; dx += 30)
        QTest::mouseMove(w->window.get(), QPoint(int(r.left()) + dx, y));
    EXPECT_TRUE(find(*w, "view")->property("model").value<HalvanaJSONPluginLakeModel*>()->contentNodes()[0]->progressBar()->dragging());
    motion().settle();
    EXPECT_NEAR(find(*w, "lakeProgressFill")->height(), 12, 0.01);
    QTest::mouseMove(w->window.get(), QPoint(int(r.right()) + 30, y));
    QTest::mouseRelease(w->window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(int(r.right()) + 30, y));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (Sent{"seek", "p", 1.0}));
    settle(*w);
    EXPECT_NEAR(find(*w, "lakeProgressFill")->width(), r.width(), 0.5); // stays at the released place
    // The drag's white fill and thick bar clear over the release spring, not at once.
    motion().advance(0.05);
    EXPECT_GT(find(*w, "lakeProgressFill")->property("color").value<QColor>().redF(), 0.7);
    EXPECT_GT(find(*w, "lakeProgressFill")->height(), 7);
    motion().settle();
    EXPECT_NEAR(find(*w, "lakeProgressFill")->property("color").value<QColor>().redF(), 142 / 255.0, 0.02);
    EXPECT_NEAR(find(*w, "lakeProgressFill")->height(), 6, 0.01);
}

// Every digit roll of the lake's texts, found through the visual tree.
std::vector<HalvanaJSONPluginLakeDigitRoll*> digitRolls(QQuickItem* root)
{
    std::vector<HalvanaJSONPluginLakeDigitRoll*> found;
    std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
        if (auto* roll = qobject_cast<HalvanaJSONPluginLakeDigitRoll*>(item); roll && roll->isVisible())
            found.push_back(roll);
        for (QQuickItem* child : item->childItems())
            collect(child);
    };
    collect(root);
    return found;
}

// A lake of one numeric text.
json numericLake(const char* text)
{
    return {{"content", {{{"type", "text"}, {"style", "numeric"}, {"text", text}}}}};
}

// What a text's cells show: the arriving characters, or those leaving still
// drawn (more than faintly).
QString shown(const LiveActivityDigitRoll& roll, bool leaving = false)
{
    QString joined;
    for (int i = 0; i < roll.cellCount(); ++i) {
        const auto glyph = leaving ? roll.leaving(i) : roll.arriving(i);
        if (!leaving || glyph.opacity > 0.1)
            joined += glyph.character;
    }
    return joined;
}

TEST_F(LakeViews, ANumericTextRollsAChangedDigitAndPlainTextChangesAtOnce)
{
    const struct {
        json text;
        bool rolls;
    } cases[] = {
        {{{"type", "text"}, {"style", "numeric"}}, true},
        {{{"type", "text"}, {"style", "timer"}}, true},
        {{{"type", "text"}}, false},
        {{{"type", "text"}, {"style", "large"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.dump());
        json first = c.text, second = c.text;
        first["text"] = "12 left";
        second["text"] = "13 left";
        runtime.send({{"content", {first}}});
        auto w = show();
        ASSERT_TRUE(w);
        motion().settle();
        runtime.send({{"content", {second}}});
        settle(*w);
        motion().advance(0.1);
        // What leaves is drawn: the old digit, half faded, moving up.
        QString leaving;
        for (const auto* roll : digitRolls(w->root.get()))
            leaving += shown(*roll, true);
        EXPECT_EQ(leaving, c.rolls ? QStringLiteral("2") : QString());
        motion().settle();
        leaving.clear();
        for (const auto* roll : digitRolls(w->root.get())) {
            leaving += shown(*roll, true);
            EXPECT_FALSE(roll->rolling()) << "the roll ends";
        }
        EXPECT_TRUE(leaving.isEmpty());
    }
}

// A rolling digit is drawn whole: the one leaving shows above the line as it
// goes, the one arriving below it as it comes (cut to the line, both were
// halves, one over the other). Read from the pixels of the changed cell.
TEST_F(LakeViews, ARollingDigitIsDrawnWholeAboveAndBelowItsLine)
{
    // Below a spacer: the lake's column clips what leaves its top.
    const auto lake = [](const char* text) {
        return json{{"hideHeader", true},
                    {"content", {{{"type", "spacer"}, {"length", 24}}, {{"type", "text"}, {"style", "numeric"}, {"text", text}}}}};
    };
    runtime.send(lake("12"));
    auto w = show();
    ASSERT_TRUE(w);
    motion().settle();
    const auto rolls = digitRolls(w->root.get());
    ASSERT_EQ(rolls.size(), 1u);
    const QRectF line = HalvanaTest::sceneRect(*rolls[0]);
    ASSERT_GT(line.height(), 8);
    // The second cell's columns.
    const auto litRows = [&](double from, double to) {
        const QImage image = w->grab();
        const double dpr = image.devicePixelRatio();
        int rows = 0;
        for (int y = int(from * dpr); y < int(to * dpr); ++y) {
            bool lit = false;
            for (int x = int(line.center().x() * dpr); x < int(line.right() * dpr); ++x)
                lit = lit || qGray(image.pixel(x, y)) > 24;
            rows += lit;
        }
        return rows;
    };
    ASSERT_EQ(litRows(line.top() - 2 * line.height(), line.top()), 0) << "nothing above the line at rest";
    runtime.send(lake("13"));
    settle(*w);
    // Along the roll, the most rows drawn past the line's top and its bottom.
    int above = 0, below = 0;
    for (int frame = 0; frame < 12; ++frame) {
        motion().advance(1 / 40.0);
        w->renderFrame();
        above = std::max(above, litRows(line.top() - 2 * line.height(), line.top()));
        below = std::max(below, litRows(line.bottom(), line.bottom() + 2 * line.height()));
    }
    EXPECT_GE(above, 2) << "the leaving digit is cut at the line's top";
    EXPECT_GE(below, 1) << "the arriving digit is cut at the line's bottom";
    motion().settle();
    w->renderFrame();
    EXPECT_EQ(litRows(line.top() - 2 * line.height(), line.top()), 0) << "and nothing is left above once it rests";
    EXPECT_EQ(litRows(line.bottom(), line.bottom() + 2 * line.height()), 0);
}

// A timer ticks every second: its cells stay in their one item, only the
// changed ones roll, on the lake's text spring, and the roll ends on the new
// time drawn as it is drawn when it shows at once.
TEST_F(LakeViews, ATimerTickRollsOnlyTheChangedDigitsOfItsOneItem)
{
    // Started five seconds ago, an hour to run, counting up: it reads 0:00:05, then 0:00:06.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const std::string started = now.addSecs(-5).toString(Qt::ISODate).toStdString();
    const std::string ends = now.addSecs(3600).toString(Qt::ISODate).toStdString();
    runtime.send({{"content",
                   {{{"type", "timer"}, {"startDate", started}, {"endDate", ends}, {"countsDown", false}}}}});
    auto w = show();
    ASSERT_TRUE(w);
    motion().settle();
    const auto rolls = digitRolls(w->root.get());
    ASSERT_EQ(rolls.size(), 1u);
    const QPointer<HalvanaJSONPluginLakeDigitRoll> roll = rolls[0];
    // The cells are drawn by the item itself: no item, and so no text node, per cell.
    EXPECT_TRUE(roll->childItems().isEmpty());
    QQuickItem* text = find(*w, "lakeText");
    ASSERT_TRUE(text);
    for (QQuickItem* child : text->childItems())
        EXPECT_TRUE(child == roll || !child->isVisible()) << qPrintable(child->objectName());
    const QString first = shown(*roll);
    ASSERT_GE(first.size(), 4);
    // The lake's clock ticks on its own (once a second).
    for (int waited = 0; waited < 3000 && shown(*roll) == first; waited += 20)
        QTest::qWait(20);
    const QString after = shown(*roll);
    ASSERT_NE(after, first) << "the timer did not tick";
    ASSERT_TRUE(roll) << "the text keeps its item";
    ASSERT_EQ(after.size(), first.size());

    // Right after the tick, before the clock next moves, the roll is one
    // frame in: at its start a roll shows the text as it stood.
    const QScreen* screen = w->window->screen();
    const double frame = 1 / (screen && screen->refreshRate() > 1 ? screen->refreshRate() : 60.0);
    TessaroMotionChannel spring;
    spring.set(0);
    spring.retarget(1, TessaroViewAnimations::lakeTextChange());
    spring.step(frame);
    int changed = 0;
    for (int i = 0; i < roll->cellCount(); ++i) {
        if (after[i] == first[i])
            continue;
        ++changed;
        EXPECT_GT(roll->arriving(i).opacity, 0) << i;
        EXPECT_LT(roll->arriving(i).y, roll->rollOffset()) << i;
        EXPECT_LT(roll->leaving(i).y, 0) << i;
        EXPECT_NEAR(roll->arriving(i).y, (1 - std::min(1.0, spring.value() / (1 - 0.5 / (roll->rollOffset() * w->window->effectiveDevicePixelRatio())))) * roll->rollOffset(), 1e-6) << i;
    }
    EXPECT_GE(changed, 1);

    // The changed cells roll up from below on the spring, the old character
    // going up and out; the others stand.
    const double dt = 0.05;
    spring.step(dt);
    const double v = spring.value();
    ASSERT_GT(v, 0.05);
    ASSERT_LT(v, 0.9);
    ASSERT_GT(roll->rollOffset(), 4);
    // The roll is drawn stretched to arrive where less than half a device
    // pixel of its travel is left.
    const double pixels = roll->rollOffset() * w->window->effectiveDevicePixelRatio();
    const double end = 1 - 0.5 / pixels;
    const double d = std::min(1.0, v / end);
    motion().advance(dt);
    int rolled = 0;
    for (int i = 0; i < roll->cellCount(); ++i) {
        SCOPED_TRACE(i);
        const auto arriving = roll->arriving(i);
        const auto leaving = roll->leaving(i);
        EXPECT_EQ(arriving.character, after.mid(i, 1));
        if (after[i] != first[i]) {
            ++rolled;
            EXPECT_EQ(leaving.character, first.mid(i, 1));
            EXPECT_NEAR(arriving.y, (1 - d) * roll->rollOffset(), 1e-6);
            EXPECT_NEAR(arriving.opacity, d, 1e-6);
            EXPECT_NEAR(leaving.y, -d * roll->rollOffset(), 1e-6);
            EXPECT_NEAR(leaving.opacity, 1 - d, 1e-6);
            // Within half a device pixel of the spring's own place.
            EXPECT_LT(std::abs(arriving.y - (1 - v) * roll->rollOffset()) * w->window->effectiveDevicePixelRatio(), 0.5);
        } else {
            EXPECT_DOUBLE_EQ(arriving.y, 0);
            EXPECT_DOUBLE_EQ(arriving.opacity, 1);
            EXPECT_LT(leaving.opacity, 1e-9);
        }
    }
    EXPECT_GE(rolled, 1);
    EXPECT_LT(rolled, roll->cellCount()) << "only the changed digits roll";
    w->renderFrame();
    // The roll ends once less than half a device pixel of its travel is left:
    // later frames would show nothing new. On this critically damped spring
    // that is about half its settling time (it rested within half a colour
    // level before, some 0.68 s of frames a tick).
    double t = frame + dt;
    for (; t < 0.7 && roll->rolling(); t += 1 / 60.0) {
        motion().advance(1 / 60.0);
        spring.step(1 / 60.0);
    }
    EXPECT_FALSE(roll->rolling());
    EXPECT_LT(t, 0.45) << "frames of a tick";
    EXPECT_GT(spring.value(), end - 0.05) << "ended at " << t << " s";
    EXPECT_LT(spring.value(), 1 - 0.5 / 255) << "ended at " << t << " s";
    for (int i = 0; i < roll->cellCount(); ++i) {
        EXPECT_DOUBLE_EQ(roll->arriving(i).y, 0) << i;
        EXPECT_LT(roll->leaving(i).opacity, 1e-9) << i;
    }
}

// A roll draws only the frames a user can see: one once its glyphs have
// moved half a device pixel from where the last frame drew them, and the one
// where it arrives, exactly at rest. The spring still moves every frame; no
// frame shows the text as it stood (the first drawn shows it moved). Each
// frame the window draws, the roll's nodes are given their places or not.
TEST_F(LakeViews, ARollDrawsOnlyTheFramesThatMoveItsGlyphsHalfADevicePixel)
{
    runtime.send(numericLake("12 left"));
    auto w = show();
    ASSERT_TRUE(w);
    motion().settle();
    settle(*w);
    const auto rolls = digitRolls(w->root.get());
    ASSERT_EQ(rolls.size(), 1u);
    HalvanaJSONPluginLakeDigitRoll* roll = rolls[0];
    const double pixels = roll->rollOffset() * w->window->effectiveDevicePixelRatio();
    ASSERT_GT(pixels, 4);
    const QScreen* screen = w->window->screen();
    const double frame = 1 / (screen && screen->refreshRate() > 1 ? screen->refreshRate() : 60.0);
    // The roll as drawn: the spring stretched to arrive with half a device pixel to go.
    TessaroMotionChannel spring;
    spring.set(0);
    spring.retarget(1, TessaroViewAnimations::lakeTextChange());
    spring.step(frame);
    const double end = 1 - 0.5 / pixels;
    const auto drawn = [&] { return std::min(1.0, spring.value() / end); };

    // The frames the roll should draw, and those it drew: the change's own
    // frames first (the clock has not moved), then one a frame of the clock.
    std::vector<int> expected, drew;
    double last = 0; // the cell as it stood looks like the roll at 0
    const auto expect = [&](int index) {
        if (drawn() >= 1 ? last < 1 : std::abs(drawn() - last) * pixels >= 0.5) {
            expected.push_back(index);
            last = drawn();
        }
    };
    int before = roll->framesDrawn();
    const auto look = [&](int index) {
        if (roll->framesDrawn() != before)
            drew.push_back(index);
        EXPECT_LE(roll->framesDrawn() - before, 1) << "frame " << index;
        before = roll->framesDrawn();
    };
    runtime.send(numericLake("13 left"));
    settle(*w);
    expect(0);
    look(0);
    ASSERT_EQ(roll->leaving(1).character, QStringLiteral("2"));
    int frames = 1;
    for (; frames < 120 && roll->rolling(); ++frames) {
        motion().advance(frame);
        spring.step(frame);
        w->renderFrame();
        expect(frames);
        look(frames);
        if (!drew.empty() && drew.back() == frames && roll->rolling()) {
            EXPECT_GE((roll->rollOffset() - roll->arriving(1).y) * w->window->effectiveDevicePixelRatio(), 0.5)
                << "frame " << frames << " shows the text as it stood";
        }
    }
    ASSERT_FALSE(roll->rolling());
    EXPECT_EQ(drew, expected);
    EXPECT_LT(drew.size() * 4, std::size_t(frames) * 3) << drew.size() << " of " << frames << " frames drawn";
    ASSERT_FALSE(drew.empty());
    EXPECT_EQ(drew.back(), frames - 1) << "the frame where the roll arrives is drawn";
    EXPECT_DOUBLE_EQ(roll->arriving(1).y, 0);
    EXPECT_DOUBLE_EQ(roll->arriving(1).opacity, 1);
    EXPECT_DOUBLE_EQ(roll->leaving(1).opacity, 0);
    // At rest it asks for nothing more.
    for (int i = 0; i < 10; ++i) {
        motion().advance(frame);
        w->renderFrame();
    }
    EXPECT_EQ(roll->framesDrawn(), before);
}

// On the window's own clock (not a test's), a frame the roll would draw
// nothing new in is not drawn at all: the window draws every frame while a
// clock runs, so the roll's spring waits off it until the frame that shows.
// That holds for the frame after the change too: the first frame the window
// draws is the first that shows the roll moved.
TEST_F(LakeViews, OnTheWindowsClockARollDrawsNoFrameThatShowsNothingNew)
{
    runtime.send(numericLake("12 left"));
    auto w = show();
    ASSERT_TRUE(w);
    motion().settle();
    settle(*w);
    const auto rolls = digitRolls(w->root.get());
    ASSERT_EQ(rolls.size(), 1u);
    HalvanaJSONPluginLakeDigitRoll* roll = rolls[0];
    ASSERT_EQ(motion().activeCount(), 0u);
    struct Manual {
        ~Manual() { motion().setManual(true); }
    } manualAgain;
    motion().setManual(false);
    // The roll's frames drawn by each frame the window swaps.
    std::mutex mutex;
    std::vector<int> drawnAtSwap;
    const auto watch = QObject::connect(w->window.get(), &QQuickWindow::frameSwapped, w->window.get(), [&] {
        std::lock_guard lock(mutex);
        drawnAtSwap.push_back(roll->framesDrawn());
    }, Qt::DirectConnection);
    const int before = roll->framesDrawn();
    runtime.send(numericLake("13 left"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !roll->rolling(); }, 5000));
    QTest::qWait(100);
    QObject::disconnect(watch);
    const int drew = roll->framesDrawn() - before;
    EXPECT_GE(drew, 5);
    std::lock_guard lock(mutex);
    ASSERT_FALSE(drawnAtSwap.empty());
    EXPECT_GT(drawnAtSwap.front(), before) << "the first frame after the change shows the text as it stood";
    // A frame that shows nothing new: at most one, the frame after the spring
    // leaves the clock on these tests' render loop (its animation timer
    // stops a frame late; the program's threaded loop draws none).
    int empty = 0;
    for (std::size_t i = 1; i < drawnAtSwap.size(); ++i)
        empty += drawnAtSwap[i] == drawnAtSwap[i - 1];
    EXPECT_LE(empty, 1) << drew << " drawn by the roll, " << drawnAtSwap.size() << " frames";
    EXPECT_LE(int(drawnAtSwap.size()), drew + 1) << drew << " drawn by the roll";
    EXPECT_DOUBLE_EQ(roll->arriving(1).y, 0);
    EXPECT_DOUBLE_EQ(roll->leaving(1).opacity, 0);
}

// Behind the digit cells the hidden plain line only gives the text its
// height: a change of digits lays nothing out in it (a timer's every tick
// laid out its whole text, hidden), and the line keeps the height the text
// itself has in its font, whatever its other characters.
TEST_F(LakeViews, AChangeOfDigitsLaysOutNothingHiddenAndKeepsTheLinesHeight)
{
    const struct {
        json text;
        const char* first;
        const char* second;
    } cases[] = {
        {{{"type", "text"}, {"style", "numeric"}}, "12 left", "13 left"},
        {{{"type", "text"}, {"style", "timer"}}, "0:00:05", "0:00:06"},
        {{{"type", "text"}}, "Build 7 \u4ef6 \u2713", "Build 8 \u4ef6 \u2713"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        json first = c.text, second = c.text;
        first["text"] = c.first;
        second["text"] = c.second;
        runtime.send({{"content", {first}}});
        auto w = show();
        ASSERT_TRUE(w);
        motion().settle();
        QQuickItem* line = find(*w, "lakeText");
        QQuickItem* plain = find(*w, "lakePlainText");
        ASSERT_TRUE(line && plain);
        ASSERT_FALSE(plain->isVisible()) << "the cells draw it";
        QSignalSpy laidOut(plain, SIGNAL(textChanged(QString)));
        runtime.send({{"content", {second}}});
        settle(*w);
        motion().settle();
        EXPECT_EQ(laidOut.count(), 0);
        const QString text = QString::fromStdString(second["text"].get<std::string>());
        auto alone = HalvanaTest::show("import QtQuick\nText { textFormat: Text.PlainText; maximumLineCount: 1 }\n", QSize(300, 40),
                                       {{"text", text}, {"font", plain->property("font")}});
        ASSERT_TRUE(alone);
        EXPECT_GT(alone->root->implicitHeight(), 8);
        EXPECT_DOUBLE_EQ(line->implicitHeight(), alone->root->implicitHeight()) << qPrintable(text);
    }
}

// A numeric text's roll ends on the new digits drawn exactly as they are
// drawn when the text shows them at once; a change mid-roll ends on the newest.
TEST_F(LakeViews, ARolledTextEndsDrawnAsTheTextShownAtOnce)
{
    runtime.send(numericLake("12 left"));
    auto w = show();
    ASSERT_TRUE(w);
    motion().settle();
    runtime.send(numericLake("13 left"));
    settle(*w);
    motion().advance(0.05);
    w->renderFrame();
    runtime.send(numericLake("14 left"));
    settle(*w);
    const auto rolls = digitRolls(w->root.get());
    ASSERT_EQ(rolls.size(), 1u);
    EXPECT_EQ(shown(*rolls[0]), QStringLiteral("14 left"));
    EXPECT_EQ(rolls[0]->leaving(1).character, QStringLiteral("3")) << "the roll starts again from what was arriving";
    motion().settle();
    settle(*w);
    const QImage rolled = w->grab();

    // Plain text between makes the cells anew: the digits show at once.
    runtime.send({{"content", {{{"type", "text"}, {"style", "numeric"}, {"text", "none"}}}}});
    settle(*w);
    runtime.send(numericLake("14 left"));
    settle(*w);
    ASSERT_FALSE(digitRolls(w->root.get()).at(0)->rolling());
    motion().settle();
    settle(*w);
    const QImage still = w->grab();
    EXPECT_EQ(rolled, still);
    int lit = 0;
    for (int y = 0; y < still.height(); ++y)
        for (int x = 0; x < still.width(); ++x)
            lit += qGray(still.pixel(x, y)) > 128 ? 1 : 0;
    EXPECT_GT(lit, 50) << "the text is drawn";
}

TEST_F(LakeViews, WheelOverAnOverflowingListScrollsItAndClaimsTheAxis)
{
    runtime.send(listOfRows(20, "both"));
    auto w = show();
    ASSERT_TRUE(w);
    QQuickItem* list = find(*w, "lakeScroll");
    ASSERT_TRUE(list);
    // The lake's inner height but the 10 points of spacing before the closing spacer.
    EXPECT_NEAR(list->height(), 180, 0.5);
    QTest::mouseMove(w->window.get(), centre(list));
    settle(*w);
    EXPECT_EQ(hoveredLakeScrollAxis(), LakeScrollAxis::vertical);
    QQuickItem* flick = find(*w, "lakeScrollFlickable");
    const QPointF at = centre(list);
    QWheelEvent wheel(at, w->window->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w->window.get(), &wheel);
    EXPECT_NEAR(flick->property("contentY").toDouble(), 40, 0.5);
    QTest::mouseMove(w->window.get(), QPoint(5, 500));
    settle(*w);
    EXPECT_EQ(hoveredLakeScrollAxis(), LakeScrollAxis::none);
}

// The list's fades need its rows drawn into a layer; a list with no fade
// showing is drawn without one.
TEST_F(LakeViews, AListIsDrawnThroughALayerOnlyWhileAnEdgeFades)
{
    for (const int count : {2, 20}) {
        SCOPED_TRACE(count);
        runtime.send(listOfRows(count, "both"));
        auto w = show();
        ASSERT_TRUE(w);
        motion().settle();
        settle(*w);
        QQuickItem* viewport = find(*w, "lakeScrollViewport");
        ASSERT_TRUE(viewport);
        const bool overflows = count == 20;
        EXPECT_EQ(viewport->property("layer").value<QObject*>()->property("enabled").toBool(), overflows);
    }
}

// An overflowing list dissolves towards its faded edge: text in the last
// points above the bottom is drawn dimmer than the same text further up.
TEST_F(LakeViews, AnOverflowingListIsDrawnFadedAtItsEdge)
{
    runtime.send(listOfRows(20, "bottom"));
    auto w = show();
    ASSERT_TRUE(w);
    motion().settle();
    settle(*w);
    QQuickItem* viewport = find(*w, "lakeScrollViewport");
    ASSERT_TRUE(viewport);
    const QImage image = w->grab();
    const qreal ratio = image.devicePixelRatio();
    const QRectF box = viewport->mapRectToScene(QRectF(0, 0, viewport->width(), viewport->height()));
    // The brightest pixel of a band of the list, in points from its top.
    auto brightest = [&](qreal from, qreal to) {
        int most = 0;
        for (int y = int((box.top() + from) * ratio); y < int((box.top() + to) * ratio); ++y)
            for (int x = int(box.left() * ratio); x < int(box.right() * ratio); ++x)
                most = std::max(most, qGray(image.pixel(x, y)));
        return most;
    };
    const int middle = brightest(box.height() / 2 - 20, box.height() / 2 + 20);
    const int edge = brightest(box.height() - 8, box.height());
    EXPECT_GT(middle, 128) << "the rows are drawn";
    EXPECT_LT(edge, middle * 2 / 3) << "the last points are faded (" << edge << " against " << middle << ")";
}

TEST_F(LakeViews, ARightClickOpensTheRowsMenuAndItsChoiceIsSent)
{
    runtime.send({{"content",
                   {{{"type", "text"},
                     {"id", "row"},
                     {"text", "Row"},
                     {"padding", {{"top", 4}, {"leading", 4}, {"bottom", 4}, {"trailing", 40}}},
                     {"contextMenu", {{{"title", "Copy & Go"}, {"actionID", "copy"}}, {{"title", "Remove"}, {"actionID", "rm"}, {"role", "destructive"}}}}}}}});
    std::vector<LakeMenuEntry> shown;
    HalvanaJSONPluginLakeMenu::setForTesting(
        [&](const std::vector<LakeMenuEntry>& entries, QPoint, std::function<void(const std::string&)> choose) {
            shown = entries;
            choose(entries[1].actionID);
        });
    auto w = show();
    ASSERT_TRUE(w);
    QQuickItem* area = find(*w, "lakeContextMenuArea");
    ASSERT_TRUE(area);
    // The padding answers too.
    const QRectF r = HalvanaTest::sceneRect(*area);
    QTest::mouseClick(w->window.get(), Qt::RightButton, Qt::NoModifier, QPoint(int(r.right()) - 10, int(r.center().y())));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, QStringLiteral("Copy && Go"));
    EXPECT_EQ(sent, (std::vector<Sent>{{"rm", "row", std::nullopt}}));
}

// A node takes drags only when it has one to offer (most have none, and each
// handler is made with the lake): a patch that gives a row a drag gives it a
// handler at once, one that takes it away leaves the handler idle.
TEST_F(LakeViews, OnlyANodeWithADragTakesDragsAndAPatchGivesOrTakesIt)
{
    const auto lake = [](bool firstDrags, bool secondDrags) {
        json first = {{"type", "text"}, {"id", "a"}, {"text", "A"}};
        json second = {{"type", "text"}, {"id", "b"}, {"text", "B"}};
        if (firstDrags)
            first["drag"] = {{"text", "A"}};
        if (secondDrags)
            second["drag"] = {{"text", "B"}};
        return json{{"content", {{{"type", "vstack"}, {"children", {first, second}}}}}};
    };
    runtime.send(lake(false, true));
    auto w = show();
    ASSERT_TRUE(w);
    // The drag handlers of the node views in the visual tree.
    const auto dragHandlers = [&] {
        std::vector<QObject*> found;
        std::function<void(QQuickItem*)> search = [&](QQuickItem* item) {
            for (QObject* child : item->children())
                if (child->objectName() == QLatin1String("lakeDragHandler"))
                    found.push_back(child);
            for (QQuickItem* child : item->childItems())
                search(child);
        };
        search(w->root.get());
        return found;
    };
    // The node each handler belongs to, by its id; and whether it takes drags.
    const auto handlers = [&] {
        std::map<std::string, bool> found;
        for (QObject* h : dragHandlers()) {
            QObject* view = h->parent()->objectName() == QLatin1String("lakeDragArea") ? h->parent()->parent() : h->parent();
            const auto node = view->property("node").value<HalvanaJSONPluginLakeNode*>();
            found[node ? node->componentID().toStdString() : "?"] = h->property("enabled").toBool();
        }
        return found;
    };
    EXPECT_EQ(handlers(), (std::map<std::string, bool>{{"b", true}}));
    runtime.send(lake(true, false));
    settle(*w);
    EXPECT_EQ(handlers(), (std::map<std::string, bool>{{"a", true}, {"b", false}}));
    // A drag from the row given one still carries its text.
    QObject* a = nullptr;
    for (QObject* h : dragHandlers())
        if (h->property("enabled").toBool())
            a = h->parent()->objectName() == QLatin1String("lakeDragArea") ? h->parent()->parent() : h->parent();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->property("node").value<HalvanaJSONPluginLakeNode*>()->dragMimeData(),
              (QVariantMap{{QStringLiteral("text/plain"), QStringLiteral("A")}}));
}

TEST_F(LakeViews, TheBottomSectionHangsBelowTheLakeAndReportsItsHeight)
{
    runtime.send({{"content", {{{"type", "text"}, {"text", "Body"}}}},
                  {"bottom",
                   {{{"type", "scroll"}, {"children", {{{"type", "text"}, {"text", "a"}}, {{"type", "text"}, {"text", "b"}}}}}}}});
    auto w = show();
    ASSERT_TRUE(w);
    QQuickItem* bottom = find(*w, "lakeBottom");
    ASSERT_TRUE(bottom);
    // It comes in through a blur that leaves once it is in place.
    motion().advance(0.1);
    settle(*w);
    EXPECT_TRUE(find(*w, "lakeBottomBlur"));
    motion().settle();
    settle(*w);
    EXPECT_FALSE(find(*w, "lakeBottomBlur"));
    const QRectF r = HalvanaTest::sceneRect(*bottom);
    EXPECT_DOUBLE_EQ(r.top(), 230); // the lake's lower edge
    EXPECT_DOUBLE_EQ(r.width(), 452);
    QQuickItem* list = find(*w, "lakeScroll");
    ASSERT_TRUE(list);
    EXPECT_DOUBLE_EQ(list->height(), 120);
    // Divider 1 + 2 of padding, spacing 8, the list 120, top padding 4, then + 14.
    EXPECT_DOUBLE_EQ(reported(*w), 1 + 2 + 8 + 120 + 4 + 14);
    const int shown = reports(*w);
    settle(*w);
    EXPECT_EQ(reports(*w), shown); // a settled section reports nothing more
    runtime.send({{"content", {{{"type", "text"}, {"text", "Body"}}}}});
    settle(*w);
    EXPECT_EQ(reported(*w), 0);
    EXPECT_EQ(reports(*w), shown + 1);
}

// A bottom section the plug-in removes blurs out where it was: its rows stay
// drawn, fading, until it has gone, and then nothing is left of it.
TEST_F(LakeViews, ARemovedBottomSectionBlursOutWhereItWas)
{
    json rows = json::array();
    for (const char* text : {"Bottom row one", "Bottom row two"})
        rows.push_back({{"type", "text"}, {"text", text}});
    runtime.send({{"content", {{{"type", "text"}, {"text", "Body"}}}}, {"bottom", rows}});
    auto w = show();
    ASSERT_TRUE(w);
    motion().settle();
    settle(*w);
    QQuickItem* bottom = find(*w, "lakeBottom");
    ASSERT_TRUE(bottom);
    const QRectF where = HalvanaTest::sceneRect(*bottom);
    ASSERT_GT(where.height(), 30);
    const auto light = [&] {
        const QImage image = w->grab();
        const double dpr = image.devicePixelRatio();
        int n = 0;
        for (int y = int(where.top() * dpr); y < int(where.bottom() * dpr) && y < image.height(); ++y)
            for (int x = int(where.left() * dpr); x < int(where.right() * dpr) && x < image.width(); ++x)
                n += qGray(image.pixel(x, y)) > 40;
        return n;
    };
    const int shown = light();
    ASSERT_GT(shown, 100);
    runtime.send({{"content", {{{"type", "text"}, {"text", "Body"}}}}});
    settle(*w);
    EXPECT_EQ(reported(*w), 0); // the notch shrinks at once
    motion().advance(0.12);
    settle(*w);
    EXPECT_TRUE(find(*w, "lakeBottomBlur")) << "no blur on the way out";
    const int leaving = light();
    EXPECT_GT(leaving, shown / 4) << "the removal draws nothing";
    motion().settle();
    settle(*w);
    EXPECT_EQ(light(), 0);
    EXPECT_FALSE(find(*w, "lakeBottomBlur"));
    EXPECT_TRUE(plainTextsAlong(bottom, false).empty()) << "the removed rows stay made";
    // A bottom list that comes back is drawn again.
    runtime.send({{"content", {{{"type", "text"}, {"text", "Body"}}}}, {"bottom", rows}});
    motion().settle();
    settle(*w);
    EXPECT_GT(light(), shown / 2);
}

TEST_F(LakeViews, ALongListMakesTheRowsInViewAndTheRestAsTheWheelNearsThemAndTheyTakePatches)
{
    const int count = 60;
    json rows = json::array();
    for (int i = 0; i < count; ++i)
        rows.push_back({{"type", "text"}, {"id", "r" + std::to_string(i)}, {"text", std::string("Row ") + char('A' + i % 26) + char('A' + i / 26)}});
    runtime.send({{"hideHeader", true}, {"content", {{{"type", "scroll"}, {"children", rows}}}}});
    auto w = show();
    ASSERT_TRUE(w);
    QQuickItem* list = find(*w, "lakeScroll");
    ASSERT_TRUE(list);
    auto texts = [&] { return plainTextsAlong(list, false); };
    // The first frame holds every row the list shows: the rows end past its bottom.
    const auto first = texts();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.begin()->second->property("text").toString(), QStringLiteral("Row AA"));
    EXPECT_GE(HalvanaTest::sceneRect(*first.rbegin()->second).bottom(), HalvanaTest::sceneRect(*list).bottom());
    // The rest wait for the wheel, however long the lake stays open.
    for (int i = 0; i < 80; ++i) {
        QTest::qWait(10);
        w->renderFrame();
    }
    EXPECT_EQ(texts().size(), first.size());
    EXPECT_LT(first.size(), std::size_t(count / 2));
    // A patch to a row not made yet.
    EXPECT_FALSE(runtime.manager->handleLakePatch(std::vector{LakeFixtures::component({{"type", "text"}, {"id", "r59"}, {"text", "Early"}})},
                                                  runtime.client));
    // Each turn of the wheel goes as far as the whole list lets it, its rows
    // made before the view reaches them; down to the list's end.
    const Reached reached = wheelToTheEnd(*w, list, "contentY", [&](int turn) {
        const auto made = texts();
        EXPECT_GE(HalvanaTest::sceneRect(*made.rbegin()->second).bottom(), HalvanaTest::sceneRect(*list).bottom())
            << "turn " << turn << ": the view reached past the made rows";
    });
    EXPECT_NEAR(reached.first, 400, 0.5) << "ten notches of the wheel";
    auto all = texts();
    ASSERT_EQ(all.size(), std::size_t(count));
    QQuickItem* flick = find(*w, "lakeScrollFlickable");
    EXPECT_NEAR(reached.last, flick->property("contentHeight").toDouble() - flick->height(), 0.5);
    EXPECT_EQ(all.rbegin()->second->property("text").toString(), QStringLiteral("Early"));
    EXPECT_FALSE(runtime.manager->handleLakePatch(std::vector{LakeFixtures::component({{"type", "text"}, {"id", "r59"}, {"text", "Late"}})},
                                                  runtime.client));
    settle(*w);
    EXPECT_EQ(texts().rbegin()->second->property("text").toString(), QStringLiteral("Late"));
    // Laid out as one list: each row below the one before.
    double previous = -std::numeric_limits<double>::infinity();
    for (const auto& [top, item] : texts()) {
        EXPECT_GT(top, previous);
        previous = top;
    }
    // Only the rows in view (and at the fades' reach) are drawn: at the
    // end, the last row and none of the first.
    auto drawn = [&](QQuickItem* item) {
        for (; item; item = item->parentItem())
            if (item->opacity() <= 0)
                return false;
        return true;
    };
    std::vector<QString> atEnd;
    for (const auto& [top, item] : texts())
        if (drawn(item))
            atEnd.push_back(item->property("text").toString());
    ASSERT_FALSE(atEnd.empty());
    EXPECT_LT(atEnd.size(), std::size_t(count / 2));
    EXPECT_EQ(atEnd.back(), QStringLiteral("Late"));
    EXPECT_EQ(std::count(atEnd.begin(), atEnd.end(), QStringLiteral("Row AA")), 0);
}

// The same across: a long strip, as tall as its items, makes the items in
// view and the rest as the wheel brings the view near them.
// A list that opens with its lake makes, before the first frame that shows
// it, the rows its own length shows and a fade past its end: not those that
// would fill the lake's whole column, most of them under the header and
// buttons above it, out of sight.
TEST_F(LakeViews, AListMakesTheRowsOfItsOwnLengthBeforeTheFrameThatShowsIt)
{
    auto w = show(false);
    ASSERT_TRUE(w);
    json rows = json::array();
    for (int i = 0; i < 30; ++i)
        rows.push_back({{"type", "text"}, {"text", "Row " + std::to_string(i)}});
    const json lake = {{"title", {{"type", "text"}, {"text", "Builds"}}},
                       {"content",
                        {{{"type", "progress"}, {"value", 0.4}},
                         {{"type", "button"}, {"shape", "roundedRect"}, {"title", "Run"}, {"actionID", "run"}},
                         {{"type", "scroll"}, {"children", rows}}}}};
    // What the first frame after the lake opens draws (taken as it is synchronised).
    struct Drawn {
        bool taken = false;
        QRectF list;
        std::vector<QRectF> rows;
    } first;
    QObject::connect(
        w->window.get(), &QQuickWindow::beforeSynchronizing, w->window.get(),
        [&] {
            QQuickItem* list = find(*w, "lakeScroll");
            if (first.taken || !list || !list->isVisible() || list->height() <= 0)
                return;
            first.taken = true;
            first.list = HalvanaTest::sceneRect(*list);
            for (const auto& [top, text] : plainTextsAlong(list, false))
                first.rows.push_back(HalvanaTest::sceneRect(*text));
        },
        Qt::DirectConnection);
    runtime.present();
    runtime.send(lake);
    w->renderFrame();
    ASSERT_TRUE(first.taken);
    ASSERT_FALSE(first.rows.empty());
    EXPECT_EQ(first.rows.front().top(), first.list.top());
    // Every row the list shows is there, the last one past its bottom...
    EXPECT_GE(first.rows.back().bottom(), first.list.bottom());
    // ...and none past the fade beyond it (18 points at either end).
    const double fades = 2 * 18;
    EXPECT_LE(first.rows.back().top(), first.list.bottom() + fades);
    EXPECT_LT(first.rows.size(), std::size_t(30));
    // The list still makes the rest as the wheel brings them near.
    QQuickItem* list = find(*w, "lakeScroll");
    const Reached reached = wheelToTheEnd(*w, list, "contentY", [&](int) {});
    EXPECT_GT(reached.last, 0);
    EXPECT_EQ(plainTextsAlong(list, false).size(), std::size_t(30));
    // A list no layout gives a length of its own (in a row, it is as tall as
    // its rows) still makes them, by the next frame.
    runtime.send({{"content", {{{"type", "hstack"}, {"children", {{{"type", "scroll"}, {"children", {{{"type", "text"}, {"text", "Alone"}}}}}}}}}}});
    settle(*w);
    QQuickItem* inRow = find(*w, "lakeScroll");
    ASSERT_TRUE(inRow);
    const auto alone = plainTextsAlong(inRow, false);
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone.begin()->second->property("text").toString(), QStringLiteral("Alone"));
    EXPECT_GT(inRow->height(), 0);
}

TEST_F(LakeViews, ALongStripMakesItsItemsAsTheWheelNearsThem)
{
    const int count = 40;
    json items = json::array();
    for (int i = 0; i < count; ++i)
        items.push_back({{"type", "text"}, {"text", "Item " + std::to_string(i)}});
    runtime.send({{"hideHeader", true}, {"content", {{{"type", "scroll"}, {"axis", "horizontal"}, {"children", items}}}}});
    auto w = show();
    ASSERT_TRUE(w);
    QQuickItem* strip = find(*w, "lakeScroll");
    ASSERT_TRUE(strip);
    auto made = [&] { return plainTextsAlong(strip, true); };
    settle(*w);
    // As tall as its items.
    EXPECT_GT(strip->height(), 10);
    const std::size_t first = made().size();
    ASSERT_GT(first, 0u);
    ASSERT_LT(first, std::size_t(count / 2));
    const Reached reached = wheelToTheEnd(*w, strip, "contentX");
    EXPECT_NEAR(reached.first, 400, 0.5) << "ten notches of the wheel";
    const auto all = made();
    ASSERT_EQ(all.size(), std::size_t(count));
    // The text its line draws (in digit cells; the plain line behind them has
    // only its height to give).
    const auto* last = all.rbegin()->second->parentItem()->property("node").value<HalvanaJSONPluginLakeNode*>();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->text().text, QStringLiteral("Item 39"));
    QQuickItem* flick = find(*w, "lakeScrollFlickable");
    EXPECT_NEAR(reached.last, flick->property("contentWidth").toDouble() - flick->width(), 0.5);
}

// The sample's laps: a lake sent again with one more row, or a patch of the
// list, draws the new rows in the first frame after it; fewer rows take them
// away. Read from the pixels of the band below the first row.
TEST_F(LakeViews, RowsAPatchAddsToAListInViewAreDrawnInItsFrameAndRowsItRemovesGo)
{
    const auto lap = [](int i) {
        return json{{"type", "hstack"}, {"id", "lap-" + std::to_string(i)}, {"spacing", 8},
                    {"children", {{{"type", "text"}, {"text", "Lap " + std::to_string(i + 1)}}, {{"type", "spacer"}},
                                  {{"type", "text"}, {"text", "0:0" + std::to_string(i)}, {"style", "numeric"}}}}};
    };
    const auto list = [&](int laps) {
        json rows = json::array();
        for (int i = 0; i < laps; ++i)
            rows.push_back(lap(i));
        return json{{"type", "scroll"}, {"id", "laps"}, {"spacing", 6}, {"softFade", "bottom"}, {"children", rows}};
    };
    const auto lake = [&](int laps) {
        return json{{"title", {{"type", "text"}, {"text", "Focus Timer"}}},
                    {"subtitle", {{"type", "text"}, {"text", std::to_string(laps) + " laps"}}},
                    {"content", {list(laps)}}};
    };
    runtime.send(lake(1));
    auto w = show();
    ASSERT_TRUE(w);
    QQuickItem* scroll = find(*w, "lakeScroll");
    ASSERT_TRUE(scroll);
    const auto first = plainTextsAlong(scroll, false);
    ASSERT_FALSE(first.empty());
    const QRectF row = HalvanaTest::sceneRect(*first.begin()->second);
    const QRectF area = HalvanaTest::sceneRect(*scroll);
    // The light pixels of the band where row n (from 0) is drawn.
    const auto lightInRow = [&](int n) {
        const QImage image = w->grab();
        const double dpr = image.devicePixelRatio();
        const int top = int((row.top() + n * (row.height() + 6)) * dpr);
        const int bottom = int((row.bottom() + n * (row.height() + 6)) * dpr);
        int light = 0;
        for (int y = top; y < bottom && y < image.height(); ++y)
            for (int x = int(area.left() * dpr); x < int(area.right() * dpr) && x < image.width(); ++x)
                light += qGray(image.pixel(x, y)) > 120;
        return light;
    };
    ASSERT_GT(lightInRow(0), 20);
    EXPECT_EQ(lightInRow(1), 0);
    // One turn of the event loop and one frame, no wheel.
    const auto oneFrame = [&] {
        QCoreApplication::processEvents();
        w->renderFrame();
    };
    runtime.send(lake(2));
    oneFrame();
    EXPECT_GT(lightInRow(1), 20) << "the lake says 2 laps and shows one";
    EXPECT_EQ(lightInRow(2), 0);
    EXPECT_FALSE(runtime.manager->handleLakePatch(std::vector{LakeFixtures::component(list(4))}, runtime.client));
    oneFrame();
    EXPECT_GT(lightInRow(2), 20) << "a patch of the list";
    EXPECT_GT(lightInRow(3), 20) << "a patch of the list";
    runtime.send(lake(1));
    oneFrame();
    EXPECT_GT(lightInRow(0), 20);
    EXPECT_EQ(lightInRow(1), 0) << "a removed row stays";
    EXPECT_EQ(lightInRow(3), 0) << "a removed row stays";
}

TEST_F(LakeViews, APatchRedrawsThePatchedTextAndLeavesEveryOtherViewAsItWas)
{
    json rows = json::array();
    for (int i = 0; i < 12; ++i)
        rows.push_back({{"type", "hstack"},
                        {"children",
                         {{{"type", "status"}, {"status", "success"}},
                          {{"type", "text"}, {"id", "t" + std::to_string(i)}, {"text", std::string("Row ") + char('A' + i)}},
                          {{"type", "timer"}, {"startDate", "2020-01-01T00:00:00Z"}, {"endDate", "2030-01-01T00:00:00Z"}}}}});
    runtime.send({{"title", {{"type", "text"}, {"text", "Builds"}}},
                  {"content", {{{"type", "button"}, {"shape", "roundedRect"}, {"title", "Run"}, {"actionID", "run"}},
                               {{"type", "scroll"}, {"children", rows}}}}});
    auto w = show();
    ASSERT_TRUE(w);
    const auto items = [&] {
        std::vector<QPointer<QQuickItem>> all;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            all.emplace_back(item);
            for (QQuickItem* child : item->childItems())
                walk(child);
        };
        walk(w->root.get());
        return all;
    };
    const auto plainTexts = [&](const QString& text) {
        int n = 0;
        for (const auto& item : items())
            n += item->objectName() == QLatin1String("lakePlainText") && item->property("text").toString() == text;
        return n;
    };
    settle(*w);
    ASSERT_EQ(plainTexts(QStringLiteral("Row D")), 1);
    const auto before = items();
    for (const char* text : {"Patched", "Patched again"}) {
        EXPECT_FALSE(runtime.manager->handleLakePatch(
            std::vector{LakeFixtures::component({{"type", "text"}, {"id", "t3"}, {"text", text}})}, runtime.client));
        settle(*w);
        EXPECT_EQ(plainTexts(QString::fromUtf8(text)), 1);
    }
    EXPECT_EQ(plainTexts(QStringLiteral("Row D")), 0);
    EXPECT_EQ(plainTexts(QStringLiteral("Row E")), 1);
    // The same objects: no view was made anew, none went (plain text stays plain).
    const auto after = items();
    EXPECT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_TRUE(before[i]) << "item " << i << " went";
}

// Each kind of node is drawn by its own view, handed the node it draws; a
// patch that turns a node into another kind draws it anew with that kind's
// view and leaves its sibling's view as it was.
TEST_F(LakeViews, EachKindIsDrawnByItsOwnViewAndANodeThatChangesKindIsDrawnAnew)
{
    struct Case {
        const char* what;
        json component;
        const char* drawing; // the objectName of the node's drawing
        const char* inside;  // and of the view inside it, if any
    };
    const json texts = json::array({{{"type", "text"}, {"text", "In"}}});
    const Case cases[] = {
        {"text", {{"type", "text"}, {"text", "Hello"}}, "lakeText", "lakePlainText"},
        {"timer", {{"type", "timer"}, {"startDate", "2020-01-01T00:00:00Z"}, {"endDate", "2030-01-01T00:00:00Z"}}, "lakeText", "lakeDigitCells"},
        {"image", {{"type", "image"}, {"source", "sfSymbol"}, {"systemImage", "star.fill"}}, "lakeSlot", "lakeImage"},
        {"plain button", {{"type", "button"}, {"shape", "plain"}, {"actionID", "a"}, {"systemImage", "star.fill"}}, "lakeSlot", "lakePlainButton"},
        {"circle button", {{"type", "button"}, {"shape", "circle"}, {"actionID", "a"}, {"systemImage", "star.fill"}}, "lakeSlot", "lakeCircleButton"},
        {"capsule button", {{"type", "button"}, {"shape", "roundedRect"}, {"actionID", "a"}, {"title", "Go"}}, "lakeCapsuleButton", "lakeCapsuleTitle"},
        {"progress bar", {{"type", "progress"}, {"value", 0.5}}, "lakeProgressBar", "lakeProgressTrack"},
        {"vstack", {{"type", "vstack"}, {"children", texts}}, "lakeVStack", "lakeComponent"},
        {"hstack", {{"type", "hstack"}, {"children", texts}}, "lakeHStack", "lakeComponent"},
        {"zstack", {{"type", "zstack"}, {"children", texts}}, "lakeZStack", "lakeComponent"},
        {"scroll", {{"type", "scroll"}, {"children", texts}}, "lakeScroll", "lakeComponent"},
        {"spacer", {{"type", "spacer"}, {"length", 4}}, "lakeSpacer", nullptr},
    };
    const auto inside = [](QQuickItem* root, const char* name) {
        std::function<QQuickItem*(QQuickItem*)> search = [&](QQuickItem* item) -> QQuickItem* {
            for (QQuickItem* child : item->childItems()) {
                if (child->objectName() == QLatin1String(name))
                    return child;
                if (QQuickItem* found = search(child))
                    return found;
            }
            return nullptr;
        };
        return search(root);
    };
    // The drawings of the lake's nodes, in the order they are found.
    const auto drawings = [](QQuickItem* root) {
        std::vector<QQuickItem*> found;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (item->objectName() == QLatin1String("lakeComponent"))
                found.push_back(item->property("drawing").value<QQuickItem*>());
            for (QQuickItem* child : item->childItems())
                walk(child);
        };
        walk(root);
        return found;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        json node = c.component;
        node["id"] = "n";
        runtime.send({{"content", {node, {{"type", "text"}, {"id", "s"}, {"text", "Beside"}}}}});
        auto w = show();
        ASSERT_TRUE(w);
        auto found = drawings(w->root.get());
        ASSERT_GE(found.size(), 2u);
        ASSERT_TRUE(found[0]);
        EXPECT_EQ(found[0]->objectName(), QLatin1String(c.drawing));
        auto* drawn = found[0]->property("node").value<HalvanaJSONPluginLakeNode*>();
        ASSERT_TRUE(drawn);
        EXPECT_EQ(drawn->componentID(), QStringLiteral("n"));
        if (c.inside)
            EXPECT_TRUE(inside(found[0], c.inside)) << c.inside;
        const QPointer<QQuickItem> sibling = found.back();
        ASSERT_TRUE(sibling);
        EXPECT_EQ(sibling->objectName(), QLatin1String("lakeText"));

        // The same place turned into a text (the node stays, its kind
        // changes) and back.
        const json beside = {{"type", "text"}, {"id", "s"}, {"text", "Beside"}};
        runtime.send({{"content", {{{"type", "text"}, {"id", "n"}, {"text", "Now text"}}, beside}}});
        settle(*w);
        found = drawings(w->root.get());
        ASSERT_EQ(found.size(), 2u);
        ASSERT_TRUE(found[0]);
        EXPECT_EQ(found[0]->objectName(), QLatin1String("lakeText"));
        QQuickItem* now = inside(found[0], "lakePlainText");
        ASSERT_TRUE(now);
        EXPECT_EQ(now->property("text").toString(), QStringLiteral("Now text"));
        EXPECT_EQ(found.back(), sibling.data()) << "the sibling was drawn anew";
        runtime.send({{"content", {node, beside}}});
        settle(*w);
        found = drawings(w->root.get());
        ASSERT_GE(found.size(), 2u);
        ASSERT_TRUE(found[0]);
        EXPECT_EQ(found[0]->objectName(), QLatin1String(c.drawing));
        EXPECT_EQ(found.back(), sibling.data()) << "the sibling was drawn anew";
    }
}

// A lake whose width changes several times before a frame (as its column
// settles while it opens) lays out each row's inside once, at the last width.
TEST_F(LakeViews, ARowIsLaidOutOnceAFrameHoweverOftenItsColumnResizes)
{
    json rows = json::array();
    for (int i = 0; i < 3; ++i)
        rows.push_back({{"type", "hstack"},
                        {"children",
                         {{{"type", "status"}, {"status", "success"}},
                          {{"type", "text"}, {"text", "Row " + std::to_string(i)}},
                          {{"type", "spacer"}},
                          {{"type", "text"}, {"text", "5 s"}}}}});
    runtime.send({{"content", rows}});
    auto w = show();
    ASSERT_TRUE(w);
    std::vector<QQuickItem*> stacks;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (item->objectName() == QLatin1String("lakeHStack"))
            stacks.push_back(item);
        for (QQuickItem* child : item->childItems())
            walk(child);
    };
    walk(w->root.get());
    ASSERT_EQ(stacks.size(), 3u);
    const double wide = stacks[0]->width();
    std::vector<std::unique_ptr<QSignalSpy>> resized;
    for (QQuickItem* stack : stacks)
        resized.push_back(std::make_unique<QSignalSpy>(stack, &QQuickItem::widthChanged));
    QQuickItem* view = find(*w, "view");
    for (const double width : {520.0, 500.0, 480.0})
        view->setProperty("lakeWidth", width);
    settle(*w);
    for (std::size_t i = 0; i < stacks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(resized[i]->count(), 1);
        // At the last width: the content is 60 narrower, and the stack fills its row.
        EXPECT_NEAR(stacks[i]->width(), wide - 60, 0.5);
        EXPECT_NEAR(stacks[i]->width(), stacks[i]->parentItem()->width(), 0.01);
    }
}

} // namespace
