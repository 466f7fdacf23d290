// The application on a real X display: where its panel sits, which clicks
// it takes and which it lets through, its context menu, the wheel, and the
// notch override. Runs the program itself and drives it with xdotool.
#include "tests/support/DesktopTestSupport.h"
#include "Halvana_Tessaro/Design/TessaroDesignSizes.h"

#include <QDirIterator>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include <functional>
#include <optional>

namespace {

// The notch's window, as the design sizes it.
constexpr int kPanelWidth = TessaroDesignSizes::panelWidth;
constexpr int kPanelHeight = TessaroDesignSizes::panelHeight;

using namespace DesktopTest;

class Desktop : public ::testing::Test {
protected:
    QTemporaryDir home;
    QProcess app;
    // Counts the clicks reaching the desktop under the panel.
    WhiteWindow below;

    void SetUp() override
    {
        if (const auto why = unavailable())
            GTEST_SKIP() << why->toStdString();
        below.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&below));
    }
    void TearDown() override { DesktopTest::stop(app); }
    void start(const QString& notchOverride = {}, const QStringList& arguments = {})
    {
        movePointerAway();
        QProcessEnvironment env = applicationEnvironment(home.path());
        markOnboardingDone(home.path());
        if (!notchOverride.isEmpty())
            env.insert(QStringLiteral("HALVANA_TESSARO_NOTCH"), notchOverride);
        QDir(home.path()).mkpath(QStringLiteral("reports"));
        env.insert(QStringLiteral("HALVANA_BUTTONS_REPORT"), home.filePath(QStringLiteral("reports")));
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(QStringLiteral(HALVANA_APP_PATH), arguments);
        ASSERT_TRUE(app.waitForStarted());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panelGeometry().isEmpty(); }, 15000)) << "no panel window";
        QTest::qWait(300); // first frame
    }
    // xwininfo's geometry of the panel, "988x524+466+-6".
    QString panelGeometry()
    {
        static const QRegularExpression line(QStringLiteral("\"Halvana Tessaro\": \\(\"halvana-tessaro\"[^)]*\\)\\s+(\\S+)"));
        const auto match = line.match(windowTree());
        return match.hasMatch() ? match.captured(1) : QString();
    }
    bool menuShown() { return windowTree().contains(QStringLiteral("Halvana Tessaro Menu")); }
    QRgb pixel(int x, int y) { return grab(QRect(x, y, 1, 1)).pixel(0, 0); }
    void click(int x, int y, int button = 1) { DesktopTest::click(QPoint(x, y), button, 200); }
};

TEST_F(Desktop, PanelHangsSixPointsAboveTheTopCentre)
{
    start();
    const int x = (QGuiApplication::primaryScreen()->geometry().width() - kPanelWidth) / 2;
    EXPECT_EQ(panelGeometry(), QStringLiteral("%1x%2+%3+-6").arg(kPanelWidth).arg(kPanelHeight).arg(x));
}

TEST_F(Desktop, ClicksOutsideTheNotchReachTheWindowBelow)
{
    start();
    const int centre = QGuiApplication::primaryScreen()->geometry().width() / 2;
    click(centre, 300); // inside the panel, far below the notch
    EXPECT_EQ(below.presses, 1);
    click(centre, 8); // on the notch itself
    EXPECT_EQ(below.presses, 1);
}

TEST_F(Desktop, RightClickOnTheNotchOpensItsMenu)
{
    start();
    const int centre = QGuiApplication::primaryScreen()->geometry().width() / 2;
    EXPECT_FALSE(menuShown());
    click(centre, 8, 3);
    EXPECT_TRUE(QTest::qWaitFor([&] { return menuShown(); }, 5000));
    key(QStringLiteral("Escape"), 0);
}

// Asks a window to close as a window manager does (WM_DELETE_WINDOW).
void closeAsTheWindowManagerDoes(const QString& windowId)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_TRUE(x11);
    xcb_connection_t* c = x11->connection();
    auto atom = [c](const char* name) {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : XCB_ATOM_NONE;
        std::free(reply);
        return a;
    };
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(windowId.toULong());
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, event.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(c);
}

// Right-click, Settings, close the settings window, again and again: every
// right-click opens the menu, the one after a settings window closed too.
TEST_F(Desktop, EveryRightClickAfterTheSettingsWindowClosedOpensTheMenu)
{
    start();
    const int centre = QGuiApplication::primaryScreen()->geometry().width() / 2;
    auto menuVisible = [] {
        return !run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                QStringLiteral("--name"), QStringLiteral("^Halvana Tessaro Menu$")})
                    .trimmed()
                    .isEmpty();
    };
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        click(centre, 8, 3);
        ASSERT_TRUE(QTest::qWaitFor(menuVisible, 2000)) << "no menu";
        QTest::qWait(200);
        const QRect menu = windows(QStringLiteral("Halvana Tessaro Menu")).last();
        click(menu.x() + 40, menu.y() + menu.height() * 38 / 100);
        QString settings;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !(settings = windowId(QStringLiteral("^Halvana Tessaro Settings$"))).isEmpty(); }, 5000))
            << "no settings window";
        QTest::qWait(300);
        closeAsTheWindowManagerDoes(settings);
        ASSERT_TRUE(QTest::qWaitFor([&] { return windowId(QStringLiteral("^Halvana Tessaro Settings$")).isEmpty(); }, 5000))
            << "the settings window stayed";
    }
}

// Turning the wheel down (button 5) is the downward swipe that opens; up
// (button 4) closes.
TEST_F(Desktop, WheelDownOpensTheExpandedPresentationAndWheelUpClosesIt)
{
    start();
    const int centre = QGuiApplication::primaryScreen()->geometry().width() / 2;
    const int probeY = 120; // inside the 410 x 192 lake, far below the idle notch
    EXPECT_EQ(pixel(centre, probeY), qRgb(255, 255, 255));
    movePointer(QPoint(centre, 10));
    QTest::qWait(300); // the hover opens nothing on the empty notch
    xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("12"), QStringLiteral("--delay"),
             QStringLiteral("15"), QStringLiteral("5")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return qRed(pixel(centre, probeY)) < 40; }, 5000)) << "the lake did not open";
    QTest::qWait(400); // the wheel gesture ends 0.15 s after its last event
    xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("12"), QStringLiteral("--delay"),
             QStringLiteral("15"), QStringLiteral("4")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return pixel(centre, probeY) == qRgb(255, 255, 255); }, 5000))
        << "the lake did not close";
}

TEST_F(Desktop, NotchOverridePutsANotchShapedPanelOnTheNamedScreen)
{
    const QString name = QGuiApplication::primaryScreen()->name();
    const int centre = QGuiApplication::primaryScreen()->geometry().width() / 2;
    // Without the override the screen is external: a small pill, its top
    // corners clear.
    start();
    EXPECT_EQ(pixel(centre - 60, 1), qRgb(255, 255, 255));
    app.terminate();
    app.waitForFinished(5000);
    start(name + QStringLiteral(":32:200:builtin"));
    // The notch meets the screen's top edge over its whole width, 32 high.
    EXPECT_EQ(pixel(centre, 0), qRgb(0, 0, 0));
    EXPECT_EQ(pixel(centre - 60, 1), qRgb(0, 0, 0));
    EXPECT_EQ(pixel(centre, 28), qRgb(0, 0, 0));
    EXPECT_EQ(pixel(centre, 40), qRgb(255, 255, 255));
}

// Under this Xvfb no compositor runs: the window's shape is what is drawn,
// not the hit area grown around it.
TEST_F(Desktop, WithoutACompositorOnlyTheDrawnNotchCoversTheDesktop)
{
    const QString name = QGuiApplication::primaryScreen()->name();
    start(name + QStringLiteral(":32:200:builtin"));
    const int screenWidth = QGuiApplication::primaryScreen()->geometry().width();
    const QImage top = grab(QRect(screenWidth / 2 - 200, 0, 400, 80));
    QRect black;
    for (int y = 0; y < top.height(); ++y)
        for (int x = 0; x < top.width(); ++x)
            if (qRed(top.pixel(x, y)) < 60 && qGreen(top.pixel(x, y)) < 60)
                black |= QRect(x, y, 1, 1);
    ASSERT_FALSE(black.isEmpty()) << "no notch drawn";
    // The idle notch of that screen: 32 high from the top edge, its ears
    // included in the 200 points of its width.
    EXPECT_EQ(black.top(), 0);
    EXPECT_LE(black.height(), 33);
    EXPECT_LE(black.width(), 201);
    // Rounded bottom corners show the desktop, and so does the row below.
    EXPECT_EQ(top.pixel(black.bottomLeft()), qRgb(255, 255, 255));
    EXPECT_EQ(top.pixel(black.bottomRight()), qRgb(255, 255, 255));
    EXPECT_EQ(top.pixel(black.center().x(), black.bottom() + 2), qRgb(255, 255, 255));
}

bool greenish(QRgb c) { return qGreen(c) > 140 && qRed(c) < 120 && qBlue(c) < 140; }
bool blueish(QRgb c) { return qBlue(c) > 170 && qRed(c) < 90 && qGreen(c) < 170; }
bool orangeish(QRgb c) { return qRed(c) > 200 && qGreen(c) > 90 && qGreen(c) < 190 && qBlue(c) < 80; }

// An installed plug-in's buttons on every surface of the notch: each click
// reaches the plug-in as one action callback, and none opens a lake.
TEST_F(Desktop, InstalledPluginButtonsTakeTheirClicksWithoutOpeningALake)
{
    start(QString(), {QStringLiteral(HALVANA_BUTTON_PACKAGE)});
    // The install confirmation: confirmed with its default key.
    QString window;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(window = windowId(QStringLiteral("^Install Plugin$"))).isEmpty(); }, 15000))
        << "no install confirmation";
    QTest::qWait(500);
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    key(QStringLiteral("Return"), 0);
    movePointerAway();

    const int screenWidth = QGuiApplication::primaryScreen()->geometry().width();
    const int left = screenWidth / 2 - 300;
    auto top = [&] { return grab(QRect(left, 0, 600, 120)); };
    // The plug-in writes into its data folder, somewhere below the test's home.
    auto actions = [&] {
        QDirIterator found(home.path(), {QStringLiteral("actions.txt")}, QDir::Files | QDir::Hidden,
                           QDirIterator::Subdirectories);
        QFile file(found.hasNext() ? found.next() : QString());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                              : QStringList();
    };
    auto noLake = [&] {
        // A lake is a panel of 192 points or more: black far below the strip.
        return pixel(screenWidth / 2, 150) == qRgb(255, 255, 255);
    };
    auto clickAt = [&](QPoint inGrab) {
        click(left + inGrab.x(), inGrab.y());
        QTest::qWait(400);
    };

    std::optional<QPoint> compact, capsule;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QImage image = top();
        compact = centreOf(image, greenish);
        capsule = centreOf(image, orangeish);
        return compact && capsule;
    }, 20000)) << "the plug-in's compact button or capsule never showed";
    QTest::qWait(500); // settled
    compact = centreOf(top(), greenish);
    ASSERT_TRUE(compact);

    clickAt(*compact);
    ASSERT_TRUE(QTest::qWaitFor([&] { return actions().size() >= 1; }, 5000));
    EXPECT_EQ(actions(), QStringList{QStringLiteral("compact compactLiveActivity")});
    EXPECT_TRUE(noLake());

    // The callback asks for the sneak peek; its button is clicked there.
    std::optional<QPoint> peek;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (peek = centreOf(top(), blueish)).has_value(); }, 5000))
        << "no sneak peek";
    QTest::qWait(600); // fully open
    peek = centreOf(top(), blueish);
    clickAt(*peek);
    ASSERT_TRUE(QTest::qWaitFor([&] { return actions().size() >= 2; }, 5000));
    EXPECT_EQ(actions().value(1), QStringLiteral("peek sneakPeek"));
    EXPECT_TRUE(noLake());

    // The capsule beside the notch.
    movePointerAway();
    QTest::qWait(800);
    capsule = centreOf(top(), orangeish);
    ASSERT_TRUE(capsule);
    clickAt(*capsule);
    ASSERT_TRUE(QTest::qWaitFor([&] { return actions().size() >= 3; }, 5000));
    EXPECT_EQ(actions().value(2), QStringLiteral("capsule extraLiveActivity"));
    EXPECT_TRUE(noLake());
    QTest::qWait(500);
    EXPECT_EQ(actions().size(), 3) << actions().join(QLatin1Char('|')).toStdString();
}

} // namespace
