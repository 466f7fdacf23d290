// The application's windows on a desktop with a window manager (openbox) and
// a compositor (picom) that come and go: every alert opens in front of the
// window it belongs to, the notch stays above the settings window, and the
// notch's window follows the compositor while the program runs.
//
// Each test runs its own Xvfb, so the window manager and the compositor it
// starts stay out of the display the other tests use.
#include "OwnDesktop.h"
#include "tests/support/HostileIcons.h"

#include <functional>

namespace {

using namespace OwnDesktopTest;

// Settings → About → "Check For Updates" without a remote configuration, the
// reset question, a broken package opened while the settings are in front,
// and the install window of a good one: each opens in front of its window.
TEST_F(OwnDesktop, EveryAlertOpensInFrontOfTheWindowItBelongsTo)
{
    startWindowManager();
    start();
    const xcb_window_t settings = openSettings();
    ASSERT_NE(settings, 0u) << "no settings window";
    QTest::qWait(800);
    const QRect s = geometry(settings);

    // About, then its Updates row.
    clickAt(s.topLeft() + QPoint(60, 200));
    clickAt(s.topLeft() + QPoint(330, 80));
    xcb_window_t failed = waitFor(QStringLiteral("Couldn't Check For Updates"));
    if (!failed) {
        // The sidebar's rows lie a little lower with another font.
        clickAt(s.topLeft() + QPoint(60, 226));
        clickAt(s.topLeft() + QPoint(330, 80));
        failed = waitFor(QStringLiteral("Couldn't Check For Updates"));
    }
    expectInFrontOf(failed, settings, "update check");
    if (failed) {
        clickAt(geometry(failed).center()); // the keyboard goes to it
        xdo({QStringLiteral("key"), QStringLiteral("Return")});
        ASSERT_TRUE(QTest::qWaitFor([&] { return find(QStringLiteral("Couldn't Check For Updates")) == 0; }, 3000));
    }

    // The Reset card opens under the pointer; its red button asks first.
    std::optional<QPoint> resetButton;
    for (int y = 200; y < 640 && !resetButton; y += 40) {
        pointerTo(s.topLeft() + QPoint(400, y));
        resetButton = colourIn(QRect(s.x() + 190, s.y() + 40, 420, 640), QColor(255, 59, 48), 200);
    }
    ASSERT_TRUE(resetButton) << "no reset button";
    clickAt(*resetButton);
    xcb_window_t question = 0;
    (void)QTest::qWaitFor([&] {
        for (xcb_window_t w : stacking())
            if (w != panel() && w != settings && name(w) == QStringLiteral("Halvana Tessaro") && viewable(w))
                question = w;
        return question != 0;
    }, 5000);
    expectInFrontOf(question, settings, "reset question");
    if (question) {
        clickAt(geometry(question).center());
        xdo({QStringLiteral("key"), QStringLiteral("Escape")});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !viewable(question); }, 3000));
    }

    // A package without a manifest, opened with the application while the
    // settings have the keyboard.
    clickAt(s.topLeft() + QPoint(400, 20));
    const QString broken = home.filePath(QStringLiteral("Broken.halvanaplugin"));
    ASSERT_TRUE(QDir().mkpath(broken));
    openWithTheApplication(broken);
    xcb_window_t alert = 0;
    (void)QTest::qWaitFor([&] {
        for (xcb_window_t w : stacking())
            if (w != panel() && w != settings && name(w) == QStringLiteral("Halvana Tessaro") && viewable(w))
                alert = w;
        return alert != 0;
    }, 8000);
    expectInFrontOf(alert, settings, "package alert");
    if (alert) {
        EXPECT_NE(geometry(alert).topLeft(), QPoint(0, 0)) << "in the corner";
        clickAt(geometry(alert).center());
        xdo({QStringLiteral("key"), QStringLiteral("Return")});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !viewable(alert); }, 3000));
    }

    // A good package: its install window opens in front of the settings.
    clickAt(s.topLeft() + QPoint(400, 20));
    openWithTheApplication(QStringLiteral(HALVANA_SAMPLE_PACKAGE));
    const xcb_window_t install = waitFor(QStringLiteral("Install Plugin"));
    ASSERT_NE(install, 0u) << "no install window";
    EXPECT_EQ(transientFor(install), settings);
    EXPECT_GT(stackIndex(install), stackIndex(settings)) << "the install window is under the settings";
}

// A package offered for install whose icon.png is an SVG naming a host
// file and a FIFO nobody writes to: the install window comes up, with and
// without a compositor, draws the placeholder tile, and neither is opened.
TEST_F(OwnDesktop, AHostilePackagesInstallWindowDrawsThePlaceholderAndOpensNothing)
{
    startWindowManager();
    for (const bool composited : {false, true}) {
        SCOPED_TRACE(composited ? "with a compositor" : "without a compositor");
        if (composited)
            startCompositor();
        start();
        const QString package = home.filePath(composited ? QStringLiteral("ProbeB.halvanaplugin") : QStringLiteral("ProbeA.halvanaplugin"));
        const std::string host = home.filePath(composited ? QStringLiteral("hostB") : QStringLiteral("hostA")).toStdString();
        HalvanaTest::HostileIconFolder icons(host + "/icons", host);
        HalvanaTest::FifoWatch fifo(host + "/second-fifo");
        ASSERT_TRUE(QDir().mkpath(package + QStringLiteral("/bin")));
        QFile manifest(package + QStringLiteral("/plugin.json"));
        ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
        manifest.write(R"({"schemaVersion":1,"identifier":"com.example.probe","name":"Probe","version":"1.0",)"
                       R"("developerName":"Example Developer","executable":"bin/run","icon":"icon.png"})");
        manifest.close();
        QFile run(package + QStringLiteral("/bin/run"));
        ASSERT_TRUE(run.open(QIODevice::WriteOnly));
        run.write("#!/bin/sh\nexit 0\n");
        run.close();
        run.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile icon(package + QStringLiteral("/icon.png"));
        ASSERT_TRUE(icon.open(QIODevice::WriteOnly));
        QByteArray svg = HalvanaTest::svgLinking(icons.marker());
        svg.replace("</svg>", "<image xlink:href=\"" + QByteArray::fromStdString(fifo.path()) + "\" width=\"16\" height=\"16\"/></svg>");
        icon.write(svg);
        icon.close();

        openWithTheApplication(package);
        const xcb_window_t install = waitFor(QStringLiteral("Install Plugin"));
        ASSERT_NE(install, 0u) << "no install window";
        QTest::qWait(800); // its first frames
        const QRect window = geometry(install);
        // The tile's cyan, top centre of the window; no red of the SVG.
        const QRect iconArea(window.x() + window.width() / 2 - 60, window.y(), 120, 140);
        EXPECT_TRUE(colourIn(iconArea, QColor(0x25, 0xb8, 0xd9), 200)) << "no placeholder tile";
        EXPECT_FALSE(colourIn(iconArea, QColor(255, 0, 0), 20)) << "the SVG was drawn";
        EXPECT_EQ(icons.whatOpened(), "") << "opened";
        EXPECT_FALSE(fifo.opened()) << "the FIFO was opened";
        if (const QString shots = qEnvironmentVariable("HALVANA_SHOT_DIR"); !shots.isEmpty())
            grab(window).save(shots + (composited ? QStringLiteral("/hostile-install-composited.png") : QStringLiteral("/hostile-install.png")));
        clickAt(window.center());
        xdo({QStringLiteral("key"), QStringLiteral("Escape")});
        EXPECT_TRUE(QTest::qWaitFor([&] { return find(QStringLiteral("Install Plugin")) == 0; }, 3000));
        DesktopTest::stop(app);
    }
}

// Each window the program opens while the settings window is in front opens
// in front of it: the sizes window from the notch's menu (and again after a
// click put the settings back on top), the install window of a package
// opened with the application, and that plug-in's settings from its row.
TEST_F(OwnDesktop, EveryWindowOpensInFrontOfTheSettingsWindow)
{
    startWindowManager();
    start();
    const xcb_window_t settings = openSettings();
    ASSERT_NE(settings, 0u) << "no settings window";
    QTest::qWait(800);
    const QRect s = geometry(settings);
    const auto fromTheMenu = [&](int percent) {
        clickAt(notchTop, 3);
        const xcb_window_t menu = waitFor(QStringLiteral("Halvana Tessaro Menu"), 3000);
        ASSERT_NE(menu, 0u) << "no menu";
        const QRect r = geometry(menu);
        clickAt(r.topLeft() + QPoint(40, r.height() * percent / 100));
    };
    struct Case {
        const char* name;
        std::function<void()> open;
        QString title;
    };
    const Case cases[] = {
        {"Documentation", [&] { fromTheMenu(62); }, QStringLiteral("Live Activity Sizes")},
        {"Documentation again, the settings clicked", [&] {
             clickAt(QPoint(s.center().x(), s.top() - 8)); // its title bar raises it
             fromTheMenu(62);
         },
         QStringLiteral("Live Activity Sizes")},
        {"a package opened with the application", [&] {
             clickAt(QPoint(s.center().x(), s.top() - 8));
             openWithTheApplication(QStringLiteral(HALVANA_SAMPLE_PACKAGE));
         },
         QStringLiteral("Install Plugin")},
        {"a plug-in's settings from its row's menu", [&] {
             // The install confirmed; the plug-in's row on the Extensions page.
             xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(find(QStringLiteral("Install Plugin")))});
             xdo({QStringLiteral("key"), QStringLiteral("Return")});
             QTest::qWait(1500);
             clickAt(s.topLeft() + QPoint(60, 153));
             QTest::qWait(800);
             clickAt(s.topLeft() + QPoint(291, 337), 3);
             clickAt(s.topLeft() + QPoint(291 + 40, 337 + 14));
         },
         QStringLiteral("Sample Clock Settings")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        const xcb_window_t window = waitFor(c.title);
        ASSERT_NE(window, 0u) << "no window";
        EXPECT_TRUE(QTest::qWaitFor([&] { return stackIndex(window) > stackIndex(settings); }, 2000))
            << "opened under the settings window: " << stackIndex(window) << " < " << stackIndex(settings);
    }
}

// Settings opened later, then clicked: the window manager stacks it over
// the notch each time, and the notch comes back on top.
TEST_F(OwnDesktop, TheNotchStaysAboveTheSettingsWindow)
{
    startWindowManager();
    start();
    const xcb_window_t settings = openSettings();
    ASSERT_NE(settings, 0u) << "no settings window";
    EXPECT_TRUE(QTest::qWaitFor([&] { return stackIndex(panel()) > stackIndex(settings); }, 2000))
        << "the settings window opened over the notch";
    // Its title bar: a click raises it.
    const QRect s = geometry(settings);
    clickAt(QPoint(s.center().x(), s.top() - 8));
    EXPECT_TRUE(QTest::qWaitFor([&] { return stackIndex(panel()) > stackIndex(settings); }, 2000))
        << "a click put the settings window over the notch";
    // Dragged up against the top: the notch is drawn over it.
    xdo({QStringLiteral("mousemove"), QString::number(s.center().x()), QString::number(s.top() - 8)});
    xdo({QStringLiteral("mousedown"), QStringLiteral("1")});
    for (int step = 1; step <= 10; ++step) {
        xdo({QStringLiteral("mousemove"), QString::number(960), QString::number(s.top() - 8 - step * (s.top() - 30) / 10)});
        QTest::qWait(40);
    }
    xdo({QStringLiteral("mouseup"), QStringLiteral("1")});
    QTest::qWait(600);
    ASSERT_LT(geometry(settings).top(), 40) << "the settings window did not move up";
    EXPECT_GT(stackIndex(panel()), stackIndex(settings));
    EXPECT_TRUE(near(pixel(QPoint(960, 12)), Qt::black)) << "the notch is not drawn over the settings window";
}

// picom stops and starts again under the running program: outside the
// notch's outline the panel shows the desktop every time.
TEST_F(OwnDesktop, ThePanelFollowsTheCompositorWhileItRuns)
{
    startCompositor();
    start();
    const xcb_window_t window = panel();
    const QRect p = geometry(window);
    // Inside the panel, well away from the notch.
    const QList<QPoint> outside{p.topLeft() + QPoint(60, 60), p.topLeft() + QPoint(494, 400), p.topLeft() + QPoint(900, 200)};
    const auto showsDesktop = [&] {
        for (QPoint at : outside)
            if (!near(pixel(at), Qt::white))
                return false;
        return true;
    };
    ASSERT_TRUE(showsDesktop()) << "the panel hides the desktop with picom";
    ASSERT_TRUE(near(pixel(notchTop), Qt::black)) << "no notch";

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        stopCompositor();
        EXPECT_TRUE(QTest::qWaitFor(showsDesktop, 3000)) << "a black slab without picom";
        EXPECT_TRUE(near(pixel(notchTop), Qt::black)) << "the notch went away without picom";
        clickAt(notchTop, 3);
        EXPECT_TRUE(QTest::qWaitFor([&] { return find(QStringLiteral("Halvana Tessaro Menu")) != 0; }, 3000))
            << "the notch takes no click without picom";
        xdo({QStringLiteral("key"), QStringLiteral("Escape")});
        QTest::qWait(300);

        startCompositor();
        // Shaped no more: picom draws the soft edges again.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            auto* extents = xcb_shape_query_extents_reply(x, xcb_shape_query_extents(x, window), nullptr);
            const bool shaped = extents && extents->bounding_shaped;
            std::free(extents);
            return !shaped;
        }, 3000)) << "still the one-bit shape under picom";
        EXPECT_TRUE(QTest::qWaitFor(showsDesktop, 3000)) << "the desktop hidden under picom";
        EXPECT_TRUE(near(pixel(notchTop), Qt::black)) << "the notch went away with picom";
    }
}

} // namespace
