// The sample extension hosted by the real program under the test's X display
// and session bus: its compact scene shows the posted time inside the notch
// only after ready, its settings window opens at 420 x 520, killing its
// process leaves a blank scene, switching the glass style in the settings
// window replays the scene's state, and quitting ends the process.
#include "Platform/Defaults/DefaultsStore.h"
#include "tests/Halvana_Tessaro/Extensions/SampleExtensionDesktop.h"
#include "tests/support/DesktopTestSupport.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>

#include <csignal>

namespace fs = std::filesystem;

namespace {

using namespace DesktopTest;

// Process ids of the hosted sample (its scene server runs with a channel).
// Only this run's: other runs on the machine host the sample from their own homes.
QList<qint64> hostedSamplePids(const QString& home)
{
    QList<qint64> pids;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        QFile exe(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!exe.open(QIODevice::ReadOnly))
            continue;
        // The sample itself, not the sandbox that started it.
        const QByteArray command = exe.readAll();
        if (!command.contains("halvana-clock-extension") || command.startsWith("/usr/bin/bwrap") ||
            !command.contains(home.toLocal8Bit()))
            continue;
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().contains("HALVANA_EXTENSION_CHANNEL_FD="))
            pids << pid;
    }
    return pids;
}

class ExtensionHostingDesktop : public SampleExtensionDesktop {
protected:
    QProcess poster;

    QList<qint64> hostedSamplePids() const { return ::hostedSamplePids(home.path()); }
    void TearDown() override
    {
        stop(poster);
        SampleExtensionDesktop::TearDown();
    }
    // The sample started by hand, once the program has found it.
    void startPosterOnceDiscovered()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return printed(QStringLiteral("[TessaroExtensions] discovered 1 extension(s)")); }, 15000))
            << output.toStdString();
        poster.setProcessEnvironment(environment());
        poster.start(sampleExecutable(), {});
        ASSERT_TRUE(poster.waitForStarted());
    }
    void start()
    {
        markOnboardingDone(home.path());
        app.setProcessEnvironment(environment());
        // The hosted extension writes to the same output.
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(QStringLiteral(HALVANA_APP_PATH), {});
        ASSERT_TRUE(app.waitForStarted());
    }
    // Right-click the notch, then its "Settings" line (under the disabled
    // title line and a separator): the settings window's geometry.
    QRect openSettingsFromTheNotch()
    {
        const int x = QGuiApplication::primaryScreen()->geometry().width() / 2;
        click(QPoint(x, 8), 3);
        QRect menu;
        EXPECT_TRUE(QTest::qWaitFor([&] { return !(menu = window(QStringLiteral("Halvana Tessaro Menu"))).isEmpty(); }, 5000));
        QTest::qWait(300);
        click(menu.topLeft() + QPoint(40, menu.height() * 38 / 100));
        QRect settings;
        EXPECT_TRUE(QTest::qWaitFor([&] { return !(settings = window(QStringLiteral("Halvana Tessaro Settings"))).isEmpty(); }, 5000));
        QTest::qWait(500);
        return settings;
    }
    qsizetype count(const QString& line)
    {
        printed(QString());
        return output.count(line);
    }
    // The extension's settings window, opened as the settings page opens it: its top left corner.
    QPoint openExtensionSettings()
    {
        QProcess open;
        open.setProcessEnvironment(environment());
        open.start(QStringLiteral(HALVANA_APP_PATH),
                   {QStringLiteral("--open-extension-settings"), QStringLiteral("com.halvana.samples.clock")});
        EXPECT_TRUE(open.waitForFinished(10000));
        QString window;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                window = run(QStringLiteral("xwininfo"), {QStringLiteral("-name"), QStringLiteral("Clock Settings")});
                return window.contains(QStringLiteral("Width: 420")) && window.contains(QStringLiteral("Height: 520"));
            },
            10000))
            << window.toStdString();
        static const QRegularExpression corner(
            QStringLiteral("Absolute upper-left X:\\s+(\\d+)\\s+Absolute upper-left Y:\\s+(\\d+)"));
        const auto at = corner.match(window);
        EXPECT_TRUE(at.hasMatch()) << window.toStdString();
        return QPoint(at.captured(1).toInt(), at.captured(2).toInt());
    }
};

TEST_F(ExtensionHostingDesktop, TheSampleSceneShowsInTheNotchOpensItsSettingsAndEndsWithTheApplication)
{
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return printed(QStringLiteral("[TessaroExtensions] discovered 1 extension(s)")); }, 15000))
        << output.toStdString();
    poster.setProcessEnvironment(environment());
    // With a second, quieter activity for the extra capsule.
    poster.start(sampleExecutable(), {QStringLiteral("--alarm")});
    ASSERT_TRUE(poster.waitForStarted());

    // The host starts the extension and its compact scene activates, then
    // shows the posted time; the content fades in only after ready.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return printed(QStringLiteral("[TessaroExtensions] host view did activate identity=com.halvana.samples.clock")); },
        15000))
        << output.toStdString();
    EXPECT_TRUE(printed(QStringLiteral("scene=halvana.liveActivity.compact activity=com.halvana.samples.clock#com.halvana.samples.clock")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return logged(QStringLiteral("[HalvanaClock] shows ")); }, 10000)) << output.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return sceneInk() > 40; }, 5000)) << "ink " << sceneInk();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return printed(QStringLiteral("scene=halvana.liveActivity.extra activity=com.halvana.samples.clock#alarm")); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return capsuleDot() > 10; }, 5000)) << "dot " << capsuleDot();
    ASSERT_EQ(hostedSamplePids().size(), 1);

    // The settings window of the extension, fixed at 420 x 520.
    const QPoint corner = openExtensionSettings();
    ASSERT_FALSE(corner.isNull()) << output.toStdString();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return printed(QStringLiteral("scene=halvana.settings activity=nil")); }, 10000)) << output.toStdString();
    // Asked again, the same window comes to the front: still one.
    openExtensionSettings();
    QTest::qWait(500);
    EXPECT_EQ(windowTree().count(QStringLiteral("\"Clock Settings\"")),
              1);
    // The settings scene takes clicks: its toggle, below the window's centre.
    const int x = corner.x() + 210, y = corner.y() + 293;
    click(QPoint(x, y), 1, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return logged(QStringLiteral("[HalvanaClock] seconds off")); }, 5000))
        << output.toStdString();
    // The switch does what it says: the notch's time loses its seconds.
    static const QRegularExpression withoutSeconds(QStringLiteral("\\[HalvanaClock\\] shows \\d\\d:\\d\\d liquidGlass"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return logText().contains(withoutSeconds); }, 5000)) << logText().toStdString();
    // What the extension prints is the log's, with its name, not the application's console.
    EXPECT_TRUE(logged(QStringLiteral("[TessaroExtensions] com.halvana.samples.clock: ")));
    EXPECT_FALSE(printed(QStringLiteral("[HalvanaClock]"))) << output.toStdString();
    movePointerAway();

    // A killed extension leaves blank scenes and the will-deactivate line;
    // the application goes on.
    const auto pids = hostedSamplePids();
    ASSERT_EQ(pids.size(), 1);
    ::kill(pid_t(pids.front()), SIGKILL);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return printed(QStringLiteral("[TessaroExtensions] host view will deactivate identity=com.halvana.samples.clock")); },
        10000))
        << output.toStdString();
    EXPECT_TRUE(printed(QStringLiteral("error=TessaroExtensionHosting")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return sceneInk() < 5; }, 5000)) << "ink " << sceneInk();
    EXPECT_EQ(app.state(), QProcess::Running);
}

// With the liquid-glass style the scene gets its state replayed with that flag.
TEST_F(ExtensionHostingDesktop, TheGlassStyleReachesTheSceneAndQuittingEndsTheExtensionProcess)
{
    Platform::DefaultsStore(home.filePath(QStringLiteral("config/Halvana/Halvana Tessaro.ini")))
        .setString("HalvanaTessaro.notchGlassStyle", "liquidGlass");
    start();
    ASSERT_NO_FATAL_FAILURE(startPosterOnceDiscovered());
    ASSERT_TRUE(QTest::qWaitFor([&] { return hostedSamplePids().size() == 1; }, 15000)) << output.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return logged(QStringLiteral("liquidGlass=true")); }, 10000)) << output.toStdString();
    app.terminate();
    ASSERT_TRUE(app.waitForFinished(10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return hostedSamplePids().isEmpty(); }, 5000));
}

// Opening the settings from the notch's menu while the pointer rests on the
// notch (its sneak peek shown) leaves the compact scene as it is: it is not
// activated a second time, nor deactivated.
TEST_F(ExtensionHostingDesktop, OpeningTheSettingsFromTheNotchKeepsTheCompactSceneAsItIs)
{
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return printed(QStringLiteral("[TessaroExtensions] discovered 1 extension(s)")); }, 15000))
        << output.toStdString();
    poster.setProcessEnvironment(environment());
    poster.start(sampleExecutable(), {});
    ASSERT_TRUE(poster.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return logged(QStringLiteral("[HalvanaClock] shows ")); }, 15000)) << output.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sceneInk() > 40; }, 5000)) << "ink " << sceneInk();
    QTest::qWait(500);
    printed(QString());
    const qsizetype before = output.size();
    static const QString compact = QStringLiteral("scene=halvana.liveActivity.compact");
    auto compactLines = [&](const QString& what) {
        printed(QString());
        qsizetype n = 0;
        for (const QString& line : output.mid(before).split(QLatin1Char('\n')))
            n += line.contains(what) && line.contains(compact) ? 1 : 0;
        return n;
    };

    const int x = QGuiApplication::primaryScreen()->geometry().width() / 2;
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(x), QStringLiteral("8")});
    QTest::qWait(1000);
    const QRect settings = openSettingsFromTheNotch();
    ASSERT_FALSE(settings.isEmpty()) << output.toStdString();
    // The pointer leaves and the notch settles again.
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("100"), QStringLiteral("900")});
    QTest::qWait(2000);
    EXPECT_EQ(compactLines(QStringLiteral("host view did activate")), 0) << output.mid(before).toStdString();
    EXPECT_EQ(compactLines(QStringLiteral("host view will deactivate")), 0) << output.mid(before).toStdString();
    EXPECT_EQ(hostedSamplePids().size(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return sceneInk() > 40; }, 5000)) << "ink " << sceneInk();
}

// Switched in the settings window while the scene shows, the glass style
// reaches the scene: its state comes again with the new flag.
TEST_F(ExtensionHostingDesktop, SwitchingTheGlassStyleInTheSettingsReplaysTheSceneState)
{
    start();
    ASSERT_NO_FATAL_FAILURE(startPosterOnceDiscovered());
    ASSERT_TRUE(QTest::qWaitFor([&] { return logged(QStringLiteral("liquidGlass=false")); }, 15000)) << output.toStdString();
    EXPECT_FALSE(logged(QStringLiteral("liquidGlass=true")));
    QTest::qWait(500);

    const QRect settings = openSettingsFromTheNotch();
    ASSERT_FALSE(settings.isEmpty()) << output.toStdString();
    // The General page's "Notch Style" menu, one choice down or up.
    auto chooseNotchStyle = [&](const QString& step) {
        click(settings.topLeft() + QPoint(505, 72));
        QTest::qWait(400);
        key(step, 0);
        key(QStringLiteral("Return"), 0);
    };
    // Its second choice, "Liquid Glass".
    printed(QString());
    const qsizetype before = output.size();
    chooseNotchStyle(QStringLiteral("Down"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return logged(QStringLiteral("liquidGlass=true")); }, 5000)) << output.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const QByteArray settingsFile = [&] {
            QFile f(home.filePath(QStringLiteral("config/Halvana/Halvana Tessaro.ini")));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        return settingsFile.contains("liquidGlass");
    }, 3000)) << "the choice was not kept";
    // The replay, not a new activity: the same extension process, the scene still shown.
    EXPECT_EQ(hostedSamplePids().size(), 1);
    EXPECT_FALSE(output.mid(before).contains(QStringLiteral("host view did activate"))) << "the scene was rebuilt: " << output.mid(before).toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return sceneInk() > 40; }, 5000)) << "ink " << sceneInk();

    // And back to black: the flag follows.
    const qsizetype back = logText().size();
    chooseNotchStyle(QStringLiteral("Up"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return logText().mid(back).contains(QStringLiteral("liquidGlass=false")); }, 5000))
        << logText().toStdString();
}

// The settings scene takes the keys as a window's content does: the page,
// which asked for the focus, gets them as soon as the window is active, and
// its text field takes what is typed after a click into it.
TEST_F(ExtensionHostingDesktop, KeysTypedInTheSettingsWindowReachTheScenesPageAndItsTextField)
{
    fs::copy_file(HALVANA_TYPING_FIXTURE, developerFolder() / "HalvanaClock.appex/Contents/Resources/ClockExtension.qml",
                  fs::copy_options::overwrite_existing);
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return printed(QStringLiteral("[TessaroExtensions] discovered 1 extension(s)")); }, 15000))
        << output.toStdString();
    const QPoint corner = openExtensionSettings();
    ASSERT_TRUE(QTest::qWaitFor([&] { return printed(QStringLiteral("scene=halvana.settings activity=nil")); }, 10000))
        << output.toStdString();
    // The pointer rests in the window, clear of the field.
    movePointer(corner + QPoint(210, 100));
    QTest::qWait(500);
    key(QStringLiteral("q"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return logged(QStringLiteral("[TypingFixture] page key 81")); }, 5000))
        << output.toStdString();

    click(corner + QPoint(210, 260));
    run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("hello")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return logged(QStringLiteral("[TypingFixture] field text hello")); }, 5000))
        << output.toStdString();
}

// A crashed extension shows nothing while it is down, not an empty pill;
// its next activity change starts it again and its scene comes back. Its
// activity's end then leaves the notch as it was.
TEST_F(ExtensionHostingDesktop, ACrashedExtensionShowsNothingUntilItsNextActivityChangeStartsItAgain)
{
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return printed(QStringLiteral("[TessaroExtensions] discovered 1 extension(s)")); }, 15000))
        << output.toStdString();
    QTest::qWait(500);
    const int idle = notchWidth();
    poster.setProcessEnvironment(environment());
    poster.start(sampleExecutable(), {});
    ASSERT_TRUE(poster.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return sceneInk() > 40; }, 15000)) << "ink " << sceneInk() << output.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return hostedSamplePids().size() == 1; }, 5000));
    const int pill = settledNotchWidth();
    ASSERT_GT(pill, idle + 20) << "idle " << idle;

    // The activity holds still while the extension is down.
    ::kill(pid_t(poster.processId()), SIGSTOP);
    const qint64 crashed = hostedSamplePids().front();
    ::kill(pid_t(crashed), SIGKILL);
    ASSERT_TRUE(QTest::qWaitFor([&] { return printed(QStringLiteral("com.halvana.samples.clock is down (1 failure(s) in a row)")); },
                                10000))
        << output.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return notchWidth() <= idle + 2; }, 5000))
        << "an empty pill stays: " << notchWidth() << " wide, idle " << idle;
    EXPECT_EQ(count(QStringLiteral("[TessaroExtensions] started extension com.halvana.samples.clock")), 1);

    // Its next update starts it again.
    ::kill(pid_t(poster.processId()), SIGCONT);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return count(QStringLiteral("[TessaroExtensions] started extension com.halvana.samples.clock")) == 2; }, 10000))
        << output.toStdString();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto pids = hostedSamplePids();
            return std::any_of(pids.begin(), pids.end(), [&](qint64 pid) { return pid != crashed; });
        },
        10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return sceneInk() > 40 && std::abs(notchWidth() - pill) <= 2; }, 15000))
        << "ink " << sceneInk() << ", " << notchWidth() << " wide, the pill " << pill << output.toStdString();

    // The activity ends: the notch goes back to its idle width.
    stop(poster);
    EXPECT_TRUE(QTest::qWaitFor([&] { return notchWidth() <= idle + 2; }, 10000)) << notchWidth();
}

// In a grab of the notch, the least gaps, along rows `top` to `bottom`,
// between the ink drawn inside its dark run and the run's ends: the orange of the sample's dot when `dot` is set, white
// text otherwise. -1 where there is no such ink.
struct Gaps {
    int left = -1;
    int right = -1;
};
Gaps inkGaps(const QImage& area, int top, int bottom, bool dot)
{
    auto brightness = [](QRgb p) { return std::max({qRed(p), qGreen(p), qBlue(p)}); };
    auto isInk = [&](QRgb p) {
        const bool orange = qRed(p) > 200 && qGreen(p) > 80 && qGreen(p) < 200 && qBlue(p) < 100;
        return dot ? orange : (!orange && qBlue(p) > 120 && brightness(p) > 120);
    };
    auto least = [](int& kept, int gap) { kept = kept < 0 ? gap : std::min(kept, gap); };
    Gaps gaps;
    for (int y = top; y <= bottom; ++y) {
        // The run's ends: the first and last dark pixels of the row (the
        // grab holds the notch alone); the ink between them.
        int left = -1, right = -1;
        for (int x = 0; x < area.width(); ++x) {
            if (brightness(area.pixel(x, y)) < 60) {
                left = left < 0 ? x : left;
                right = x;
            }
        }
        int first = -1, last = -1;
        for (int x = std::max(0, left); x <= right; ++x) {
            if (isInk(area.pixel(x, y))) {
                first = first < 0 ? x : first;
                last = x;
            }
        }
        if (first < 0)
            continue;
        least(gaps.left, first - left);
        least(gaps.right, right - last);
    }
    return gaps;
}

// The sample's scenes are laid out in the body they are shown in: the
// author's margins (16 points left of the dot, 14 right of the time) stay
// inside the outline, in the compact view and with the sneak peek open.
TEST_F(ExtensionHostingDesktop, TheScenesAreLaidOutInTheBodyTheyAreShownIn)
{
    start();
    ASSERT_NO_FATAL_FAILURE(startPosterOnceDiscovered());
    ASSERT_TRUE(QTest::qWaitFor([&] { return sceneInk() > 40; }, 15000)) << "ink " << sceneInk() << output.toStdString();
    QTest::qWait(800);
    const QByteArray shots = qgetenv("HALVANA_SHOT_DIR");
    const QImage compact = notchArea();
    if (!shots.isEmpty())
        compact.save(QString::fromLocal8Bit(shots) + QStringLiteral("/extension-compact.png"));
    // At the pill's scale of 0.94 the margins are 15 and 13 points; the
    // time's last glyph sits a little inside its box.
    const Gaps dot = inkGaps(compact, 2, 40, true);
    const Gaps time = inkGaps(compact, 2, 40, false);
    EXPECT_GE(dot.left, 13) << "the dot's margin is cut";
    EXPECT_GE(time.right, 10) << "the time's margin is cut";

    const int x = QGuiApplication::primaryScreen()->geometry().width() / 2;
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(x), QStringLiteral("8")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return printed(QStringLiteral("scene=halvana.liveActivity.sneakPeek")); }, 5000))
        << output.toStdString();
    QTest::qWait(1500);
    const QImage peek = grab(QRect(x - 200, 0, 400, 100));
    if (!shots.isEmpty())
        peek.save(QString::fromLocal8Bit(shots) + QStringLiteral("/extension-sneak-peek.png"));
    // The compact strip above the separator, the band below it.
    const Gaps peekDot = inkGaps(peek, 2, 27, true);
    const Gaps peekTime = inkGaps(peek, 2, 27, false);
    EXPECT_GE(peekDot.left, 13) << "the dot's margin is cut in the sneak peek";
    EXPECT_GE(peekTime.right, 10) << "the time's margin is cut in the sneak peek";
    // The sneak peek's own scene, its caption centred in the band below.
    const Gaps caption = inkGaps(peek, 36, 70, false);
    EXPECT_GE(caption.left, 8);
    EXPECT_GE(caption.right, 8);
    EXPECT_LE(std::abs(caption.left - caption.right), 6) << caption.left << " " << caption.right;
    movePointerAway();
}

} // namespace
