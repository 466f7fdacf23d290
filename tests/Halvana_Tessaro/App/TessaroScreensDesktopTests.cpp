// The notch on two screens of one X display (two RandR monitors, which Qt
// reports as two screens) with scale factors: chosen in Target Display it
// moves to the other screen at that screen's scale, drawn, shaped and
// clickable there; the animated move runs straight to its end; a screen
// that comes back never shows the shape drawn for the other one.
//
// Each test runs its own Xvfb: the monitors it sets up stay out of the
// display the other tests use.
#include "tests/support/DesktopTestSupport.h"
#include "Halvana_Tessaro/Design/TessaroDesignSizes.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegion>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>
#include <optional>

namespace {

using namespace DesktopTest;

constexpr int monitorWidth = 1920;
// The notch's window, as the design sizes it, on LEFT at scale 1.
constexpr int kPanelWidth = TessaroDesignSizes::panelWidth;
const QRect kPanelOnLeft((monitorWidth - kPanelWidth) / 2, -6, kPanelWidth, TessaroDesignSizes::panelHeight);
constexpr int monitorHeight = 1080;

class TwoScreens : public ::testing::Test {
protected:
    QTemporaryDir home;
    QProcess xvfb;
    QProcess app;
    QString display;
    xcb_connection_t* x = nullptr;

    void SetUp() override
    {
        if (missing(QStringLiteral("Xvfb")) || missing(QStringLiteral("xrandr")))
            GTEST_SKIP() << "needs Xvfb and xrandr";
        xvfb.setProcessChannelMode(QProcess::SeparateChannels);
        xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                            QStringLiteral("0"), QStringLiteral("3840x1080x24"), QStringLiteral("+extension"),
                                            QStringLiteral("GLX"), QStringLiteral("+render"), QStringLiteral("-noreset"),
                                            QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        ASSERT_TRUE(xvfb.waitForStarted());
        ASSERT_TRUE(QTest::qWaitFor([&] { return xvfb.canReadLine(); }, 10000)) << "Xvfb gave no display";
        display = QStringLiteral(":") + QString::fromUtf8(xvfb.readLine()).trimmed();
        tool(QStringLiteral("xrandr"), {QStringLiteral("--setmonitor"), QStringLiteral("LEFT"),
                                        QStringLiteral("1920/508x1080/286+0+0"), QStringLiteral("screen")});
        tool(QStringLiteral("xrandr"), {QStringLiteral("--setmonitor"), QStringLiteral("RIGHT"),
                                        QStringLiteral("1920/508x1080/286+1920+0"), QStringLiteral("none")});
        tool(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), QStringLiteral("white")});
        x = xcb_connect(display.toUtf8().constData(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(x));
    }
    void TearDown() override
    {
        DesktopTest::stop(app);
        if (x)
            xcb_disconnect(x);
        DesktopTest::stop(xvfb);
    }
    static bool missing(const QString& program)
    {
        return run(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("command -v ") + program}).isEmpty();
    }
    QString tool(const QString& program, const QStringList& arguments)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        p.setProcessEnvironment(env);
        p.start(program, arguments);
        p.waitForFinished(10000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    void xdo(const QStringList& arguments) { tool(QStringLiteral("xdotool"), arguments); }
    void clickAt(QPoint at, int button = 1)
    {
        xdo({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
             QString::number(button)});
        QTest::qWait(300);
    }

    void start(const QString& scaleVariable, const QString& scales, const QString& notch = {})
    {
        QProcessEnvironment env = applicationEnvironment(home.path());
        if (!notch.isEmpty())
            env.insert(QStringLiteral("HALVANA_TESSARO_NOTCH"), notch);
        markOnboardingDone(home.path());
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(scaleVariable, scales);
        app.setProcessEnvironment(env);
        app.setStandardErrorFile(home.filePath(QStringLiteral("app.log")));
        app.start(QStringLiteral(HALVANA_APP_PATH), {});
        ASSERT_TRUE(app.waitForStarted());
        ASSERT_TRUE(QTest::qWaitFor([&] { return panelId() != 0; }, 15000)) << "no panel window";
        QTest::qWait(800); // first frames
    }

    // The panel: the application's window named "Halvana Tessaro" that is
    // the design's panel width wide (in device pixels that times its screen's scale).
    struct Window {
        xcb_window_t id = 0;
        QRect geometry;
    };
    std::optional<Window> findWindow(const QString& title, const std::function<bool(QRect)>& matches = {})
    {
        const QRegularExpression line(QStringLiteral("(0x[0-9a-f]+) \"%1\": \\(\"halvana-tessaro\"[^)]*\\)\\s+(\\d+)x(\\d+)\\+(-?\\d+)\\+(-?\\d+)")
                                          .arg(QRegularExpression::escape(title)));
        const QString tree = tool(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
        for (auto it = line.globalMatch(tree); it.hasNext();) {
            const auto m = it.next();
            const QRect r(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
            if (!matches || matches(r))
                return Window{xcb_window_t(m.captured(1).toUInt(nullptr, 16)), r};
        }
        return std::nullopt;
    }
    xcb_window_t panelId()
    {
        const auto w = findWindow(QStringLiteral("Halvana Tessaro"), [](QRect r) { return r.width() % kPanelWidth == 0 && r.width() > 0; });
        return w ? w->id : 0;
    }
    QRect panelGeometry()
    {
        const auto w = findWindow(QStringLiteral("Halvana Tessaro"), [](QRect r) { return r.width() % kPanelWidth == 0 && r.width() > 0; });
        return w ? w->geometry : QRect();
    }
    bool menuShown()
    {
        return !tool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                 QStringLiteral("--name"), QStringLiteral("Halvana Tessaro Menu")})
                    .trimmed()
                    .isEmpty();
    }
    QImage grab(QRect area)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-crop"),
                                           QStringLiteral("%1x%2+%3+%4").arg(area.width()).arg(area.height()).arg(area.x()).arg(area.y()),
                                           QStringLiteral("png:-")});
        p.waitForFinished(10000);
        return QImage::fromData(p.readAllStandardOutput(), "PNG");
    }
    // The black pixels of the notch along the top of a monitor, in device pixels.
    QRect drawnNotch(int monitorLeft)
    {
        const QImage top = grab(QRect(monitorLeft, 0, monitorWidth, 120));
        QRect black;
        for (int y = 0; y < top.height(); ++y)
            for (int x = 0; x < top.width(); ++x)
                if (qRed(top.pixel(x, y)) < 60 && qGreen(top.pixel(x, y)) < 60 && qBlue(top.pixel(x, y)) < 60)
                    black |= QRect(monitorLeft + x, y, 1, 1);
        return black;
    }
    // The X bounding shape of a window in root coordinates (empty when it has none).
    QRegion boundingShape(xcb_window_t window, QPoint origin)
    {
        QRegion region;
        auto* reply = xcb_shape_get_rectangles_reply(x, xcb_shape_get_rectangles(x, window, XCB_SHAPE_SK_BOUNDING), nullptr);
        if (!reply)
            return region;
        const xcb_rectangle_t* r = xcb_shape_get_rectangles_rectangles(reply);
        for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply); ++i)
            region += QRect(origin.x() + r[i].x, origin.y() + r[i].y, r[i].width, r[i].height);
        std::free(reply);
        return region;
    }

    // Right-click → Settings → Target Display: the other screen (the second
    // entry of the list, or the first when the second is chosen).
    void chooseOtherScreen(QPoint notch, double scale, bool down)
    {
        clickAt(notch, 3);
        ASSERT_TRUE(QTest::qWaitFor([&] { return menuShown(); }, 3000)) << "no menu on the notch";
        QTest::qWait(300);
        const auto menu = findWindow(QStringLiteral("Halvana Tessaro Menu"));
        ASSERT_TRUE(menu);
        clickAt(menu->geometry.topLeft() + QPoint(int(40 * scale), menu->geometry.height() * 38 / 100));
        std::optional<Window> settings;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (settings = findWindow(QStringLiteral("Halvana Tessaro Settings"))).has_value(); }, 10000));
        QTest::qWait(800);
        chooseInTargetDisplay(*settings, scale, down);
    }
    // The Target Display pop-up sits at the right of the General page's
    // Display row; the keys choose the entry below or above the chosen one.
    void chooseInTargetDisplay(const Window& settings, double scale, bool down)
    {
        // No window manager gives the window the keyboard: the test does.
        xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(settings.id)});
        clickAt(settings.geometry.topLeft() + QPoint(int(505 * scale), int(210 * scale)));
        QTest::qWait(400);
        xdo({QStringLiteral("key"), down ? QStringLiteral("Down") : QStringLiteral("Up")});
        QTest::qWait(200);
        xdo({QStringLiteral("key"), QStringLiteral("Return")});
    }
};

// LEFT at scale 1, RIGHT at scale 2: the panel moves to RIGHT and is drawn,
// shaped and right-clicked there at scale 2; and back at scale 1.
TEST_F(TwoScreens, ChosenInTargetDisplayTheNotchTakesTheNewScreensScale)
{
    start(QStringLiteral("QT_SCREEN_SCALE_FACTORS"), QStringLiteral("LEFT=1;RIGHT=2"));
    EXPECT_EQ(panelGeometry(), kPanelOnLeft);
    const QRect onLeft = drawnNotch(0);
    ASSERT_FALSE(onLeft.isEmpty()) << "no notch drawn on LEFT";
    EXPECT_NEAR(onLeft.center().x(), 960, 2);

    chooseOtherScreen(QPoint(960, 8), 1, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panelGeometry() == QRect(1892, -12, 1976, 1048); }, 5000))
        << "the panel is not on RIGHT: " << panelGeometry().x() << "," << panelGeometry().width();
    QTest::qWait(600);
    const QRect onRight = drawnNotch(monitorWidth);
    ASSERT_FALSE(onRight.isEmpty()) << "no notch drawn on RIGHT";
    EXPECT_NEAR(onRight.center().x(), monitorWidth + 960, 2) << "off-centre";
    EXPECT_NEAR(onRight.width(), 2 * onLeft.width(), 4) << "not at RIGHT's scale";
    EXPECT_NEAR(onRight.height(), 2 * onLeft.height(), 4) << "not at RIGHT's scale";
    // Without a compositor the window's shape is what is drawn, and it takes the clicks.
    const QRegion shape = boundingShape(panelId(), QPoint(1892, -12));
    EXPECT_NEAR(shape.boundingRect().center().x(), monitorWidth + 960, 2);
    EXPECT_NEAR(shape.boundingRect().width(), onRight.width(), 4);
    clickAt(QPoint(monitorWidth + 960, 16), 3);
    EXPECT_TRUE(QTest::qWaitFor([&] { return menuShown(); }, 2000)) << "no menu on RIGHT";
    xdo({QStringLiteral("key"), QStringLiteral("Escape")});
    QTest::qWait(300);

    // The settings window is still open on LEFT.
    const auto settings = findWindow(QStringLiteral("Halvana Tessaro Settings"));
    ASSERT_TRUE(settings);
    chooseInTargetDisplay(*settings, 1, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panelGeometry() == kPanelOnLeft; }, 5000))
        << "the panel is not back on LEFT";
    QTest::qWait(600);
    const QRect back = drawnNotch(0);
    EXPECT_EQ(back, onLeft);
    EXPECT_NEAR(boundingShape(panelId(), kPanelOnLeft.topLeft()).boundingRect().width(), onLeft.width(), 2)
        << "the shape kept RIGHT's scale";
    clickAt(QPoint(960, 8), 3);
    EXPECT_TRUE(QTest::qWaitFor([&] { return menuShown(); }, 2000)) << "no menu back on LEFT";
    xdo({QStringLiteral("key"), QStringLiteral("Escape")});
}

// Under a scale for every screen Qt's coordinates leave a gap between the
// screens: the move still runs in one direction and stops at its end.
TEST_F(TwoScreens, TheAnimatedMoveRunsStraightToTheOtherScreen)
{
    start(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    const QRect start = panelGeometry();
    ASSERT_EQ(start, QRect(-28, -12, 1976, 1048));
    const xcb_window_t panel = panelId();
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, panel, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);

    chooseOtherScreen(QPoint(960, 16), 2, true);
    // Every position the panel takes on the way, as the X server reports it.
    QList<int> xs;
    const QRect end(1892, -12, 1976, 1048);
    QTest::qWaitFor([&] {
        while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
            if ((event->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY) {
                auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event);
                if (configure->window == panel)
                    xs << configure->x;
            }
            std::free(event);
        }
        return !xs.isEmpty() && xs.last() == end.x();
    }, 5000);
    ASSERT_FALSE(xs.isEmpty()) << "the panel did not move";
    EXPECT_EQ(xs.last(), end.x());
    QStringList path;
    for (int v : xs)
        path << QString::number(v);
    for (int i = 0; i < xs.size(); ++i) {
        EXPECT_GE(xs[i], start.x()) << "first step the wrong way: " << path.join(QLatin1Char(' ')).toStdString();
        EXPECT_LE(xs[i], end.x()) << "past its end: " << path.join(QLatin1Char(' ')).toStdString();
        if (i > 0)
            EXPECT_GE(xs[i], xs[i - 1]) << "back and forth: " << path.join(QLatin1Char(' ')).toStdString();
    }
    EXPECT_EQ(panelGeometry(), end);
}

// LEFT at scale 1, RIGHT at scale 2: all the way the panel hangs from the top
// edge of the screen its middle is over (6 units above it), and whenever the
// X server holds it at RIGHT's size its shape is nothing or the notch at
// the top edge, never a window of undrawn pixels.
TEST_F(TwoScreens, TheMoveToAScreenOfAnotherScaleKeepsToTheTopEdge)
{
    start(QStringLiteral("QT_SCREEN_SCALE_FACTORS"), QStringLiteral("LEFT=1;RIGHT=2"));
    ASSERT_EQ(panelGeometry(), kPanelOnLeft);
    const xcb_window_t panel = panelId();
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, panel, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);

    chooseOtherScreen(QPoint(960, 8), 1, true);
    struct Step {
        QRect frame;
        QRegion shape;
    };
    QList<Step> steps;
    QTest::qWaitFor([&] {
        while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
            if ((event->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY) {
                auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event);
                if (configure->window == panel) {
                    const QRect frame(configure->x, configure->y, configure->width, configure->height);
                    steps << Step{frame, boundingShape(panel, frame.topLeft())};
                }
            }
            std::free(event);
        }
        return !steps.isEmpty() && steps.last().frame == QRect(1892, -12, 1976, 1048);
    }, 5000);
    ASSERT_FALSE(steps.isEmpty()) << "the panel did not move";
    QStringList path;
    for (const Step& step : steps)
        path << QStringLiteral("%1,%2 %3x%4").arg(step.frame.x()).arg(step.frame.y()).arg(step.frame.width()).arg(step.frame.height());
    const std::string seen = path.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(steps.last().frame, QRect(1892, -12, 1976, 1048)) << seen;
    for (const Step& step : steps) {
        // 6 units above the top edge: 6 device pixels at scale 1, 12 at 2.
        EXPECT_EQ(step.frame.y(), step.frame.width() == kPanelWidth ? -6 : -12) << "off the top edge: " << seen;
        if (step.frame.width() == 1976 && !step.shape.isEmpty()) {
            const QRect drawn = step.shape.boundingRect();
            EXPECT_LE(drawn.bottom(), 150) << "an undrawn window: " << drawn.x() << "," << drawn.y() << " "
                                           << drawn.width() << "x" << drawn.height() << " (" << seen << ")";
        }
    }
    QTest::qWait(600);
    const QRect onRight = drawnNotch(monitorWidth);
    EXPECT_NEAR(onRight.center().x(), monitorWidth + 960, 2) << "the notch is not on RIGHT's top edge";
    EXPECT_LE(onRight.top(), 40) << "the pill is not at RIGHT's top edge";
}

// The chosen screen goes away and comes back: the panel returns to it, and
// from the moment it is there it shows nothing or the shape drawn for it,
// never the shape of the screen it came from.
TEST_F(TwoScreens, AScreenThatComesBackNeverShowsTheOtherScreensShape)
{
    // LEFT a built-in screen with a notch, RIGHT an external one: a pill.
    start(QStringLiteral("QT_SCREEN_SCALE_FACTORS"), QStringLiteral("LEFT=1;RIGHT=2"),
          QStringLiteral("LEFT:32:200:builtin"));
    const QRect onLeft = boundingShape(panelId(), kPanelOnLeft.topLeft()).boundingRect();
    chooseOtherScreen(QPoint(960, 8), 1, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panelGeometry() == QRect(1892, -12, 1976, 1048); }, 5000));
    QTest::qWait(600);
    const QRegion onRight = boundingShape(panelId(), QPoint(1892, -12));
    ASSERT_FALSE(onRight.isEmpty());
    EXPECT_NEAR(onRight.boundingRect().center().x(), monitorWidth + 960, 2);
    EXPECT_LT(onRight.boundingRect().width(), 2 * onLeft.width()) << "the pill is narrower than the notch";

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        tool(QStringLiteral("xrandr"), {QStringLiteral("--delmonitor"), QStringLiteral("RIGHT")});
        ASSERT_TRUE(QTest::qWaitFor([&] { return panelGeometry() == kPanelOnLeft; }, 5000))
            << "the panel did not go to LEFT";
        QTest::qWait(1800); // past the retries after a screen change
        const xcb_window_t panel = panelId();
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(x, panel, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(x);
        tool(QStringLiteral("xrandr"), {QStringLiteral("--setmonitor"), QStringLiteral("RIGHT"),
                                        QStringLiteral("1920/508x1080/286+1920+0"), QStringLiteral("none")});
        // The shape at the instant the panel lands on RIGHT.
        std::optional<QRegion> landed;
        QTest::qWaitFor([&] {
            while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
                if ((event->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY && !landed) {
                    auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event);
                    if (configure->window == panel && configure->x == 1892)
                        landed = boundingShape(panel, QPoint(1892, -12));
                }
                std::free(event);
            }
            return landed.has_value();
        }, 5000);
        ASSERT_TRUE(landed) << "the panel did not come back to RIGHT";
        const QRect seen = landed->boundingRect();
        EXPECT_TRUE(!seen.intersects(QRect(monitorWidth, 0, monitorWidth, monitorHeight)) || *landed == onRight)
            << "RIGHT showed another shape: " << seen.x() << "," << seen.y() << " " << seen.width() << "x" << seen.height();
        QTest::qWait(600);
        EXPECT_TRUE(boundingShape(panel, QPoint(1892, -12)) == onRight) << "RIGHT's shape did not come back";
    }
}

} // namespace
