// The sample plug-in's lake in the real program on an X display: installed
// through its confirmation, opened with a click on its live activity, then
// measured, clicked, scrolled with the wheel and right-clicked with xdotool.
// The notch is a built-in one (the notch override), so sizes are the lake's own.
// Whatever a test did, opening and closing the lake included, no binding of
// the program's own QML read what was gone (a TypeError or ReferenceError).
#include "tests/support/DesktopTestSupport.h"

#include <QDirIterator>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRasterWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Keeps this process's windows answering (a drop target talks to the drag
// source while xdotool moves the pointer); a call that hangs (a focus that
// never comes) is given up after 10 s.
void xdotool(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    QElapsedTimer clock;
    clock.start();
    while (!p.waitForFinished(5) && clock.elapsed() < 10000)
        QCoreApplication::processEvents();
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(1000);
    }
}

class LakeDesktop : public ::testing::Test {
protected:
    QTemporaryDir home;
    QProcess app;
    QString output;
    DesktopTest::WhiteWindow below;
    int cx = 0; // the notch's centre

    void SetUp() override
    {
        if (const auto why = DesktopTest::unavailable())
            GTEST_SKIP() << why->toStdString();
        below.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&below));
        cx = QGuiApplication::primaryScreen()->geometry().width() / 2;
        start();
    }
    // The fixture clicks the live activity open once the sample is installed.
    virtual bool opensTheLakeFirst() const { return true; }
    void TearDown() override
    {
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        // The closing lake's views are torn down a moment later.
        QTest::qWait(1000);
        DesktopTest::stop(app);
        readOutput();
        static const QRegularExpression error(QStringLiteral("\\b(TypeError|ReferenceError)\\b"));
        const QStringList errors = DesktopTest::ownQmlWarnings(output).filter(error);
        EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    }
    // Kept for the check and passed on, so the test's log still shows it.
    void readOutput()
    {
        const QByteArray read = app.readAllStandardOutput();
        std::fwrite(read.constData(), 1, std::size_t(read.size()), stderr);
        output += QString::fromUtf8(read);
    }

    void start()
    {
        xdotool({QStringLiteral("mousemove"), QStringLiteral("100"), QStringLiteral("900")});
        QProcessEnvironment env = DesktopTest::applicationEnvironment(home.path());
        env.insert(QStringLiteral("HALVANA_TESSARO_NOTCH"),
                   QGuiApplication::primaryScreen()->name() + QStringLiteral(":32:200:builtin"));
        // Past the first launch: no welcome window over the notch.
        DesktopTest::markOnboardingDone(home.path());
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&app, &QProcess::readyReadStandardOutput, &app, [this] { readOutput(); });
        app.start(QStringLiteral(HALVANA_APP_PATH), {QStringLiteral(HALVANA_SAMPLE_PACKAGE)});
        ASSERT_TRUE(app.waitForStarted());

        // Install: the confirmation's default button is Return.
        QString window;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !(window = DesktopTest::windowId(QStringLiteral("Install Plugin"))).isEmpty(); },
            15000))
            << "no install confirmation";
        QTest::qWait(500);
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        // Sent to the focused window: a key sent to a window id is a synthetic event.
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        ASSERT_TRUE(QTest::qWaitFor([&] { return received(QStringLiteral("requestID"), QStringLiteral("2")); }, 15000))
            << "the sample's lake was not answered";
        QTest::qWait(2500);
        if (!opensTheLakeFirst())
            return;

        // A quick click on the live activity, before hovering opens anything else.
        xdotool({QStringLiteral("mousemove"), QString::number(cx), QStringLiteral("12"), QStringLiteral("click"),
                 QStringLiteral("1")});
        ASSERT_TRUE(QTest::qWaitFor([&] { return lakeIsOpen(); }, 5000)) << "the lake did not open";
        settle();
    }

    // Waits until the lake's edges stop moving (the open animation, then the
    // growth by the bottom section; software rendering is slow).
    void settle()
    {
        // The header's title has faded in, and the edges held still for a second.
        QTest::qWaitFor([&] { return lightPixels(QRect(cx - 180, 32, 200, 40)) > 40; }, 10000);
        auto edges = [&] { return std::make_pair(grab(QRect(cx - 320, 150, 641, 1)), grab(QRect(cx + 100, 0, 1, 420))); };
        auto last = edges();
        for (int stable = 0, i = 0; stable < 4 && i < 60; ++i) {
            QTest::qWait(250);
            auto now = edges();
            stable = now == last ? stable + 1 : 0;
            last = now;
        }
    }
    int lightPixels(const QRect& r) const
    {
        const QImage image = grab(r);
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += qRed(image.pixel(x, y)) > 200;
        return n;
    }

    // The messages the sample received, one JSON object a line.
    std::vector<QJsonObject> messages() const
    {
        // The sample reports into its data folder, somewhere below the test's home.
        QDirIterator found(home.path(), {QStringLiteral("messages.jsonl")}, QDir::Files | QDir::Hidden,
                           QDirIterator::Subdirectories);
        QFile file(found.hasNext() ? found.next() : QString());
        std::vector<QJsonObject> out;
        if (!file.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                out.push_back(QJsonDocument::fromJson(line).object());
        return out;
    }
    bool received(const QString& key, const QString& value) const
    {
        for (const auto& m : messages())
            if (m.value(key).toString() == value)
                return true;
        return false;
    }
    std::vector<QJsonObject> actions() const
    {
        std::vector<QJsonObject> out;
        for (const auto& m : messages())
            if (m.value(QStringLiteral("type")).toString() == QLatin1String("action"))
                out.push_back(m);
        return out;
    }

    QImage grab(const QRect& r) const { return DesktopTest::grab(r); }
    // The notch's own black, not its shadow.
    static bool dark(QRgb p) { return qRed(p) < 24 && qGreen(p) < 24 && qBlue(p) < 24; }
    bool darkAt(int x, int y) const { return dark(grab(QRect(x, y, 1, 1)).pixel(0, 0)); }
    // The big lake's frame is 540 wide; its body hangs between the two
    // 34-point ears (472 wide), and its content (464, less 6 of padding on
    // each side) leaves a black margin inside the body on both sides.
    static constexpr int kBeside = 231;
    // Far below the closed notch (32 high) and in both margins: only the
    // open lake's body is black there.
    bool lakeIsOpen() const { return darkAt(cx - kBeside, 150) && darkAt(cx + kBeside, 150); }
};

// The sample's live activity has no sneak peek, and its lake is closed.
class LakeHoverDesktop : public LakeDesktop {
protected:
    bool opensTheLakeFirst() const override { return false; }
};

TEST_F(LakeHoverDesktop, HoveringASourceWithoutASneakPeekGrowsTheNotchAndAClickOpensItsLake)
{
    // The lower end of the notch's black below its centre.
    auto bottom = [&] {
        const QImage column = grab(QRect(cx, 0, 1, 300));
        int y = 0;
        while (y < column.height() && dark(column.pixel(0, y)))
            ++y;
        return y;
    };
    const int closed = bottom();
    xdotool({QStringLiteral("mousemove"), QString::number(cx), QStringLiteral("12")});
    QTest::qWait(1200);
    // No lake of any kind: the margin beside a music player's controls, or a plug-in lake's, stays white.
    EXPECT_FALSE(darkAt(cx - 165, 150)) << "the hover opened a lake";
    EXPECT_GT(bottom(), closed + 4) << "the notch did not grow under the pointer";
    EXPECT_LT(bottom(), 100);

    xdotool({QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return lakeIsOpen(); }, 5000)) << "the first click did not open the plug-in's lake";
}

TEST_F(LakeDesktop, TheLakeShowsItsContentAtItsSizeAndTheNotchGrowsByTheBottom)
{
    const QImage row = grab(QRect(cx - 320, 150, 641, 1));
    int left = 0;
    while (left < row.width() && !dark(row.pixel(left, 0)))
        ++left;
    int right = row.width() - 1;
    while (right > 0 && !dark(row.pixel(right, 0)))
        --right;
    // The body of the 540-point lake, between its two 34-point ears.
    EXPECT_NEAR(right - left + 1, 540 - 2 * 34, 2);
    // The ears reach out to the lake's full width at the top edge.
    const QImage top = grab(QRect(cx - 320, 0, 641, 1));
    int topLeft = 0;
    while (topLeft < top.width() && !dark(top.pixel(topLeft, 0)))
        ++topLeft;
    EXPECT_NEAR(320 - topLeft, 270, 12);

    // The bottom edge: the big lake's 230 points and the bottom section's
    // reported height (divider 1 + 2, spacing 8, a 22-point row, padding 4, + 14).
    const QImage column = grab(QRect(cx + 100, 0, 1, 420));
    int bottom = column.height() - 1;
    while (bottom > 0 && !dark(column.pixel(0, bottom)))
        --bottom;
    EXPECT_NEAR(bottom + 1, 230 + 51, 2);

    // The header's title and the list's rows are drawn (light pixels on the black).
    EXPECT_GT(lightPixels(QRect(cx - 180, 32, 200, 40)), 40);
    EXPECT_GT(lightPixels(QRect(cx - 232, 145, 300, 60)), 40);
}

TEST_F(LakeDesktop, AButtonClickReachesThePluginAndTheLakeStaysOpenWhileATapBesideItClosesIt)
{
    xdotool({QStringLiteral("mousemove"), QString::number(cx - 180), QStringLiteral("122")});
    QTest::qWait(200);
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !actions().empty(); }, 5000)) << "no action callback";
    const QJsonObject action = actions().front();
    EXPECT_EQ(action.value(QStringLiteral("actionID")).toString(), QStringLiteral("run"));
    EXPECT_EQ(action.value(QStringLiteral("componentID")).toString(), QStringLiteral("run"));
    EXPECT_EQ(action.value(QStringLiteral("surface")).toString(), QStringLiteral("lake"));
    EXPECT_EQ(action.value(QStringLiteral("activityID")).toString(), QStringLiteral("lake"));
    QTest::qWait(600);
    EXPECT_TRUE(lakeIsOpen());
    EXPECT_EQ(actions().size(), 1u);

    // A tap on empty lake area still closes it, as the notch's own tap does.
    xdotool({QStringLiteral("mousemove"), QString::number(cx + kBeside), QStringLiteral("150")});
    QTest::qWait(200);
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !lakeIsOpen(); }, 5000)) << "the lake did not close";
    EXPECT_EQ(actions().size(), 1u);
}

TEST_F(LakeDesktop, WheelOverTheListScrollsItAndWheelElsewhereClosesTheNotch)
{
    const QRect list(cx - 232, 145, 300, 60);
    const QImage before = grab(list);
    xdotool({QStringLiteral("mousemove"), QString::number(cx - 100), QStringLiteral("175")});
    QTest::qWait(300);
    xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
             QStringLiteral("60"), QStringLiteral("5")});
    QTest::qWait(500);
    EXPECT_NE(grab(list), before) << "the list did not scroll";
    EXPECT_TRUE(lakeIsOpen());

    // Over the header the wheel is the notch's gesture again: up closes.
    xdotool({QStringLiteral("mousemove"), QString::number(cx + 150), QStringLiteral("50")});
    QTest::qWait(300);
    xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("12"), QStringLiteral("--delay"),
             QStringLiteral("15"), QStringLiteral("4")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !lakeIsOpen(); }, 5000)) << "the lake did not close";
}

TEST_F(LakeDesktop, ARightClickOpensTheRowsMenuAndItsChoiceReachesThePlugin)
{
    auto menuShown = [] {
        return DesktopTest::windowTree().contains(QStringLiteral("Halvana Tessaro Lake Menu"));
    };
    EXPECT_FALSE(menuShown());
    xdotool({QStringLiteral("mousemove"), QString::number(cx - 150), QStringLiteral("155")});
    QTest::qWait(200);
    xdotool({QStringLiteral("click"), QStringLiteral("3")});
    ASSERT_TRUE(QTest::qWaitFor(menuShown, 5000)) << "no menu";
    QTest::qWait(300);
    xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Return")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !actions().empty(); }, 5000)) << "the choice did not reach the plug-in";
    const QJsonObject action = actions().front();
    EXPECT_EQ(action.value(QStringLiteral("actionID")).toString(), QStringLiteral("copy-row"));
    EXPECT_EQ(action.value(QStringLiteral("componentID")).toString(), QStringLiteral("row-0"));
    EXPECT_EQ(action.value(QStringLiteral("surface")).toString(), QStringLiteral("lake"));
    EXPECT_TRUE(lakeIsOpen());
}

TEST_F(LakeDesktop, ATextRowDragsItsTextIntoAnotherWindow)
{
    // A drop target below the notch, in this process.
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\n"
                      "Window { id: target; flags: Qt.FramelessWindowHint | Qt.BypassWindowManagerHint; x: 0; y: 420; width: 1920; height: 260\n"
                      "  color: \"white\"; visible: true; property string dropped\n"
                      "  DropArea { anchors.fill: parent; onDropped: (drop) => { target.dropped = drop.text; drop.accept() } } }\n",
                      QUrl(QStringLiteral("memory:/drop.qml")));
    QTest::qWaitFor([&] { return !component.isLoading(); }, 5000); // a non-file document loads its imports later
    std::unique_ptr<QObject> target(component.create());
    ASSERT_TRUE(target) << component.errorString().toStdString();
    auto* window = qobject_cast<QQuickWindow*>(target.get());
    ASSERT_TRUE(window && QTest::qWaitForWindowExposed(window));
    window->raise();

    // "Run the tests" is the list's draggable row.
    xdotool({QStringLiteral("mousemove"), QString::number(cx - 150), QStringLiteral("177")});
    QTest::qWait(200);
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    for (int y = 185; y <= 520; y += 15) {
        xdotool({QStringLiteral("mousemove"), QString::number(cx - 150), QString::number(y)});
        QTest::qWait(30);
    }
    QTest::qWait(300);
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->property("dropped").toString().isEmpty(); }, 5000));
    EXPECT_EQ(window->property("dropped").toString(), QStringLiteral("Dragged from Sample Clock"));
}

} // namespace
