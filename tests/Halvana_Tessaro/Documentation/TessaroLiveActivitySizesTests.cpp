// The sizes preview: its rows' numbers on a screen set-up, and its window
// (one at a time, rebuilt after a close, centred, its labels in one column,
// its rows following the main screen).
#include "Halvana_Tessaro/Documentation/TessaroLiveActivitySizesWindowController.h"

#include "../../HalvanaKit/LiveActivity/ScreenFixtures.h"
#include "../../support/QmlTestSupport.h"

#include "Platform/Symbols/SymbolImageProvider.h"

#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <clocale>
#include <functional>

// The free functions that turn a screen into a radius, rows, text and an outline are tested first,
// without a window. The later tests show the controller's window, then find its items by
// objectName in the item tree or read pixels from a grab of it. They share one QML engine, so what
// one test adds to it is still there for the next. A change of screen takes three steps: the
// fixture, the value the controller's callback returns, and the call that tells the controller.
Q_IMPORT_QML_PLUGIN(Tessaro_DocumentationPlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_MusicPlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_MotionPlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_RendererPlugin)
Q_IMPORT_QML_PLUGIN(HalvanaPlatformPlugin)

TEST(LiveActivitySizes, DimensionTextRoundsHalvesAwayFromZero)
{
    // 240.5 is a tie: rounding halves to the even number would give 240.
    EXPECT_EQ(tessaroDimensionText(240.5, 31), QStringLiteral("241 x 31"));
    // 240.49 lies below the half and goes down, while the tie 30.5 goes up to 31, not to the even
    // 30.
    EXPECT_EQ(tessaroDimensionText(240.49, 30.5), QStringLiteral("240 x 31"));
}

TEST(LiveActivitySizes, RadiusAndRowsFollowTheMainScreen)
{
    {
        const auto screen = ScreenFixtures::notchedScreen(180);
        ScreenFixtures::MainScreen main(screen);
        // 0.125 * 180 is 22.5, which std::round takes to 23, the radius each row must carry below.
        EXPECT_EQ(tessaroSizesPanelRadius(screen), std::round(0.125 * 180));
        const auto rows = tessaroLiveActivitySizeRows(screen);
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0].name, QStringLiteral("Small"));
        EXPECT_EQ(rows[2].name, QStringLiteral("Large"));
        for (const auto& row : rows)
            EXPECT_EQ(row.panelRadius, 23);
        EXPECT_LT(rows[0].totalWidth, rows[2].totalWidth);
    }
    {
        const auto screen = ScreenFixtures::screen(); // no notch
        ScreenFixtures::MainScreen main(screen);
        EXPECT_EQ(tessaroSizesPanelRadius(screen), LiveActivitySize::panelRadius());
        EXPECT_TRUE(tessaroLiveActivitySizeRows(screen)[1].geometry.geometry().screenKind().isNonNotch());
    }
    // Without a screen the radius is the same default as on a screen without a notch.
    EXPECT_EQ(tessaroSizesPanelRadius(std::nullopt), LiveActivitySize::panelRadius());
}

TEST(LiveActivitySizes, TheOutlineIgnoresADecimalCommaLocale)
{
    const auto screen = ScreenFixtures::notchedScreen(180);
    ScreenFixtures::MainScreen main(screen);
    const QString before = tessaroLiveActivitySizeRows(screen)[1].outlinePath;
    // The C library's number formatting follows LC_NUMERIC: 22.5 would be written as 22,5, and in
    // path data a comma separates two numbers.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    const QString after = tessaroLiveActivitySizeRows(screen)[1].outlinePath;
    // The locale belongs to the whole process, so it is put back before the checks and the tests
    // that follow.
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(before, after);
    EXPECT_FALSE(before.contains(QLatin1Char(',')));
}

namespace {
// Counts the item itself and everything below it in the visual tree. isVisible() is also false
// under a hidden ancestor, so items in a hidden branch do not count.
int countVisible(QQuickItem* item, const QString& name)
{
    int n = item->objectName() == name && item->isVisible() ? 1 : 0;
    for (QQuickItem* child : item->childItems())
        n += countVisible(child, name);
    return n;
}
} // namespace

TEST(LiveActivitySizesWindow, OneWindowRebuiltAfterAClose)
{
    // Declared before the controller that is given it, so it is destroyed after it.
    Platform::MemoryRelease release(HalvanaTest::engine());
    TessaroLiveActivitySizesWindowController controller(HalvanaTest::engine(), [] { return std::optional<Platform::ScreenInfo>(); },
                                                        release);
    controller.show();
    // The QPointer turns null when the window is deleted, which the wait after the close relies
    // on; a plain pointer would dangle.
    QPointer<QQuickWindow> first = controller.window();
    ASSERT_TRUE(first);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(first));
    EXPECT_EQ(first->size(), QSize(760, 420));
    EXPECT_EQ(first->title(), QStringLiteral("Live Activity Sizes"));
    EXPECT_EQ(countVisible(first->contentItem(), QStringLiteral("sizeName")), 3);

    controller.show();
    EXPECT_EQ(controller.window(), first.data());

    // The spy listens before the close, so the signal cannot come unseen.
    QSignalSpy released(&release, &Platform::MemoryRelease::released);
    first->close();
    // The controller lets go of the window at once; the deletion and the release may come later
    // and are waited for.
    EXPECT_EQ(controller.window(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull() && released.count() == 1; }, Platform::MemoryRelease::delayMs + 2000))
        << "the closed window goes, and what it held is given back";
    controller.show();
    ASSERT_TRUE(controller.window());
    EXPECT_NE(controller.window(), first.data());
}

TEST(LiveActivitySizesWindow, OpensCentredWithOneLabelColumnAndItsRowsFollowTheMainScreen)
{
    QQmlEngine& engine = HalvanaTest::engine();
    // An earlier test may have added the provider to the shared engine, which owns it; it is added
    // only when missing.
    if (!engine.imageProvider(QLatin1String(Platform::SymbolImageProvider::providerName)))
        engine.addImageProvider(QLatin1String(Platform::SymbolImageProvider::providerName), new Platform::SymbolImageProvider);
    std::optional<Platform::ScreenInfo> screen = ScreenFixtures::notchedScreen(180);
    auto main = std::make_unique<ScreenFixtures::MainScreen>(*screen);
    Platform::MemoryRelease release(HalvanaTest::engine());
    // The callback captures the variable by reference, so a screen assigned later is what the
    // controller gets when it next asks.
    TessaroLiveActivitySizesWindowController controller(HalvanaTest::engine(), [&] { return screen; }, release);
    controller.show();
    QQuickWindow* window = controller.window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QRect available = window->screen()->availableGeometry();
    const QPoint offset = window->geometry().center() - available.center();
    EXPECT_LE(offset.manhattanLength(), 2) << "not centred";

    auto items = [&](const char* name) {
        std::vector<QQuickItem*> found;
        // A lambda cannot call itself by name, hence the std::function. Parents come before
        // children and siblings in child order, so the indices below follow the rows.
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (item->objectName() == QLatin1String(name) && item->isVisible())
                found.push_back(item);
            for (QQuickItem* child : item->childItems())
                walk(child);
        };
        walk(window->contentItem());
        return found;
    };
    // x() is relative to the parent item; only scene positions compare across rows.
    auto sceneX = [](QQuickItem* item) { return item->mapToScene(QPointF(0, 0)).x(); };
    const auto names = items("sizeName");
    const auto panels = items("panel");
    ASSERT_EQ(names.size(), 3u);
    ASSERT_EQ(panels.size(), 3u);
    ASSERT_NE(panels[0]->width(), panels[2]->width()) << "rows of one width show nothing";
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(sceneX(names[i]), sceneX(names[0])) << "the labels do not line up";
        EXPECT_EQ(sceneX(panels[i]), sceneX(panels[0]));
    }
    // The block of rows is centred in the window.
    const double left = sceneX(names[0]);
    // The last row has the widest panel, so its right edge is the block's.
    const double right = sceneX(panels[2]) + panels[2]->width();
    EXPECT_NEAR((left + right) / 2, window->width() / 2.0, 1);

    // Another main screen (no notch): the open window's rows follow it.
    const double before = panels[1]->width();
    screen = ScreenFixtures::screen();
    // The old fixture ends before the new one is built; assignment alone would build the new one
    // first and let the two overlap.
    main.reset();
    main = std::make_unique<ScreenFixtures::MainScreen>(*screen);
    const auto expected = tessaroLiveActivitySizeRows(screen);
    // With equal widths, rows that had not followed the screen would pass too.
    ASSERT_NE(expected[1].totalWidth, before);
    controller.screenParametersDidChange();
    // Collected again, since the update may have replaced the row items.
    const auto after = items("panel");
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[1]->width(), expected[1].totalWidth);
    EXPECT_EQ(items("dimensionText")[1]->property("text").toString(), expected[1].dimensionText);
    controller.window()->close();
}

// Each panel casts its shadow: black at 0.18, 6 down, blurred, on the
// window's light grey, and none far from it.
TEST(LiveActivitySizesWindow, EachPanelCastsItsShadowBelowIt)
{
    QQmlEngine& engine = HalvanaTest::engine();
    if (!engine.imageProvider(QLatin1String(Platform::SymbolImageProvider::providerName)))
        engine.addImageProvider(QLatin1String(Platform::SymbolImageProvider::providerName), new Platform::SymbolImageProvider);
    Platform::MemoryRelease release(engine);
    TessaroLiveActivitySizesWindowController controller(engine, [] { return std::optional<Platform::ScreenInfo>(); }, release);
    controller.show();
    QQuickWindow* window = controller.window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    std::vector<QQuickItem*> panels;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (item->objectName() == QLatin1String("panel") && item->isVisible())
            panels.push_back(item);
        for (QQuickItem* child : item->childItems())
            walk(child);
    };
    walk(window->contentItem());
    ASSERT_EQ(panels.size(), 3u);
    QTest::qWait(100);
    const QImage image = window->grabWindow();
    if (const QByteArray folder = qgetenv("HALVANA_SCREENSHOT_DIR"); !folder.isEmpty())
        image.save(QString::fromUtf8(folder) + QStringLiteral("/live-activity-sizes.png"));
    const double dpr = image.devicePixelRatio();
    // The grab is in device pixels, the items in logical ones: at a ratio of 2, the point (4, 4)
    // is pixel (8, 8).
    const auto grey = [&](QPointF at) { return qGray(image.pixel((at * dpr).toPoint())); };
    const int background = grey(QPointF(4, 4));
    for (QQuickItem* panel : panels) {
        const QRectF r = panel->mapRectToScene(QRectF(0, 0, panel->width(), panel->height()));
        const double x = r.center().x();
        // Moved 6 down, the shadow's own edge lies 6 below the panel: 3 is still inside it, 8 is 2
        // past it, where only the blur reaches.
        EXPECT_LT(grey(QPointF(x, r.bottom() + 3)), background - 12) << "no shadow below the panel";
        EXPECT_LT(grey(QPointF(x, r.bottom() + 8)), background - 4) << "the shadow ends at the panel's edge";
        EXPECT_GT(grey(QPointF(x, r.bottom() + 8)), grey(QPointF(x, r.bottom() + 3))) << "the shadow is not soft";
    }
    // Not beyond its blur (the rows lie 20 apart: the last one's), and moved down (the first one's).
    const QRectF last = panels.back()->mapRectToScene(QRectF(0, 0, panels.back()->width(), panels.back()->height()));
    // Below the other panels, 24 down would already be in the next row.
    EXPECT_NEAR(grey(QPointF(last.center().x(), last.bottom() + 24)), background, 2) << "the shadow reaches too far";
    const QRectF first = panels.front()->mapRectToScene(QRectF(0, 0, panels.front()->width(), panels.front()->height()));
    // The shadow's top edge lies 6 below the panel's, so this point is 12 from it; without the
    // offset it would be only 6 away and darker.
    EXPECT_NEAR(grey(QPointF(first.center().x(), first.top() - 6)), background, 3) << "the shadow is not moved down";
    window->close();
}
