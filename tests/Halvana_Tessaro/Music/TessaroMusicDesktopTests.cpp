// The application with a real player on the test's session bus: mpv with its
// MPRIS plug-in plays two generated tones with a cover beside them; the notch
// shows the cover and moving bars, the sneak peek shows the title, the lake's
// controls drive mpv (checked with playerctl), and quitting mpv clears the
// activity after the grace. Runs the program itself and drives it with xdotool.
#include "Platform/MediaPlayers/PrivateSessionBus.h"
#include "tests/support/DesktopTestSupport.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>

namespace {

using DesktopTest::xdotool;

QString playerctl(const QStringList& args)
{
    return DesktopTest::run(QStringLiteral("playerctl"), QStringList{"-p", "mpv"} + args).trimmed();
}

// A mono 16-bit tone with its title and artist in the RIFF INFO list.
void writeTone(const QString& path, const QByteArray& title, double hz, int seconds)
{
    const int rate = 8000;
    QByteArray samples;
    for (int i = 0; i < rate * seconds; ++i) {
        const qint16 v = qint16(5000 * std::sin(2 * M_PI * hz * i / rate));
        samples.append(reinterpret_cast<const char*>(&v), 2);
    }
    auto chunk = [](const QByteArray& tag, QByteArray data) {
        if (data.size() % 2)
            data.append('\0');
        const quint32 n = quint32(data.size());
        return tag + QByteArray(reinterpret_cast<const char*>(&n), 4) + data;
    };
    QByteArray fmt;
    auto put16 = [&](quint16 v) { fmt.append(reinterpret_cast<const char*>(&v), 2); };
    auto put32 = [&](quint32 v) { fmt.append(reinterpret_cast<const char*>(&v), 4); };
    put16(1), put16(1), put32(rate), put32(rate * 2), put16(2), put16(16);
    const QByteArray info = "INFO" + chunk("INAM", title + '\0') + chunk("IART", QByteArray("Halvana Test Band") + '\0');
    const QByteArray body = "WAVE" + chunk("fmt ", fmt) + chunk("LIST", info) + chunk("data", samples);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const quint32 n = quint32(body.size());
    file.write("RIFF" + QByteArray(reinterpret_cast<const char*>(&n), 4) + body);
}

const QColor coverColor(20, 200, 90);

bool isCover(QRgb p)
{
    return std::abs(qRed(p) - coverColor.red()) < 30 && std::abs(qGreen(p) - coverColor.green()) < 30
        && std::abs(qBlue(p) - coverColor.blue()) < 30;
}
bool isLight(QRgb p) { return qRed(p) > 150 && qGreen(p) > 150 && qBlue(p) > 150; }
// The sneak peek's grey text (white 0.75 in a strip at 0.8).
bool isText(QRgb p) { return qRed(p) > 100 && std::abs(qRed(p) - qGreen(p)) < 12 && std::abs(qRed(p) - qBlue(p)) < 12; }
// The grey placeholder square of a track without a cover: 88 while playing,
// 53 dimmed (no track plays).
bool isPlaceholder(QRgb p)
{
    return qRed(p) > 40 && qRed(p) < 115 && std::abs(qRed(p) - qGreen(p)) < 8 && std::abs(qBlue(p) - qRed(p)) < 10;
}

class MusicDesktop : public ::testing::Test {
protected:
    // In the settings window: the sidebar's "Music" entry and the page's Music Source menu.
    static constexpr int musicEntryY = 117;
    static constexpr QPoint sourceMenu{470, 124};
    QTemporaryDir home;
    QProcess app;
    QProcess mpv;
    int centre = 960;

    void SetUp() override
    {
        if (const auto why = DesktopTest::unavailable())
            GTEST_SKIP() << why->toStdString();
        for (const char* tool : {"mpv", "playerctl", "xdotool"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed (scripts/bootstrap installs it)";
        if (!QFile::exists(QStringLiteral("/etc/mpv/scripts/mpris.so")))
            GTEST_SKIP() << "mpv-mpris is not installed (scripts/bootstrap installs it)";
        centre = QGuiApplication::primaryScreen()->geometry().width() / 2;
        const QString music = home.filePath(QStringLiteral("music"));
        QDir().mkpath(music);
        // Longer than the sneak peek's row, so that it scrolls across the whole row.
        writeTone(music + QStringLiteral("/01 First.wav"), "First Light Over The Quiet Harbour Wall", 440, 90);
        writeTone(music + QStringLiteral("/02 Second.wav"), "Second Wind", 550, 90);
        QImage cover(200, 200, QImage::Format_RGB32);
        cover.fill(coverColor);
        ASSERT_TRUE(cover.save(music + QStringLiteral("/cover.png")));

        mpv.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mpv.start(QStringLiteral("mpv"), {"--no-video", "--ao=null", "--no-terminal", "--idle=no",
                                          music + "/01 First.wav", music + "/02 Second.wav"});
        ASSERT_TRUE(mpv.waitForStarted());
        ASSERT_TRUE(QTest::qWaitFor([] { return playerctl({"status"}) == QLatin1String("Playing"); }, 10000));
        startApp();
    }
    void TearDown() override
    {
        for (QProcess* p : {&app, &mpv})
            DesktopTest::stop(*p);
    }
    void startApp()
    {
        xdotool({"mousemove", "100", "900"});
        DesktopTest::markOnboardingDone(home.path());
        app.setProcessEnvironment(DesktopTest::applicationEnvironment(home.path()));
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(QStringLiteral(HALVANA_APP_PATH), {});
        ASSERT_TRUE(app.waitForStarted());
    }
    QImage grab(int x, int y, int w, int h)
    {
        return DesktopTest::grab(QRect(x, y, w, h)).convertToFormat(QImage::Format_RGB32);
    }
    int count(const QImage& image, bool (*test)(QRgb))
    {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += test(image.pixel(x, y)) ? 1 : 0;
        return n;
    }
    int coverPixelsInNotch() { return count(grab(centre - 140, 0, 280, 44), isCover); }
    void click(int x, int y)
    {
        DesktopTest::movePointer(QPoint(x, y));
        QTest::qWait(150);
        xdotool({"click", "1"});
        QTest::qWait(250);
    }
    // The centre of the first light blob in a band (the lake's play symbol).
    std::optional<QPoint> lightRow(int top, int bottom, int halfWidth)
    {
        const QImage band = grab(centre - halfWidth, top, 2 * halfWidth, bottom - top);
        for (int y = 0; y < band.height(); ++y) {
            int n = 0;
            for (int x = 0; x < band.width(); ++x)
                n += isLight(band.pixel(x, y)) ? 1 : 0;
            if (n >= 2)
                return QPoint(centre, top + y);
        }
        return std::nullopt;
    }
};

TEST_F(MusicDesktop, TheNotchFollowsARealPlayer)
{
    // Compact: the cover in the left wing and bars that move in the right one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return coverPixelsInNotch() > 200; }, 15000)) << "no cover in the notch";
    const QImage cover = grab(centre - 140, 0, 280, 44);
    int coverX = 0, n = 0;
    for (int y = 0; y < cover.height(); ++y)
        for (int x = 0; x < cover.width(); ++x)
            if (isCover(cover.pixel(x, y)))
                coverX += x, ++n;
    EXPECT_LT(coverX / n, 140) << "the cover sits left of the centre";
    const QImage barsBefore = grab(centre + 20, 0, 120, 44);
    bool moved = false;
    for (int i = 0; i < 10 && !moved; ++i) {
        QTest::qWait(150);
        moved = grab(centre + 20, 0, 120, 44) != barsBefore;
    }
    EXPECT_TRUE(moved) << "the bars stand still";

    // Hover: the sneak peek shows the title under the compact row.
    // The pointer may already rest over the notch (an earlier test left it there): leave first, so
    // the move below is a hover.
    xdotool({"mousemove", "100", "900"});
    QTest::qWait(300);
    const int before = count(grab(centre - 110, 24, 220, 50), isText);
    xdotool({"mousemove", QString::number(centre), "12"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return count(grab(centre - 110, 24, 220, 50), isText) > before + 25; }, 10000))
        << "no sneak-peek text";
    grab(centre - 200, 0, 400, 120).save(home.filePath(QStringLiteral("sneak.png")));

    // A click opens the lake; its play button pauses mpv.
    click(centre, 12);
    std::optional<QPoint> play;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (play = lightRow(120, 260, 8)).has_value(); }, 5000)) << "no lake controls";
    QTest::qWait(600); // the lake's fade has settled
    play = lightRow(120, 260, 8);
    ASSERT_TRUE(play);
    click(play->x(), play->y() + 8);
    EXPECT_TRUE(QTest::qWaitFor([] { return playerctl({"status"}) == QLatin1String("Paused"); }, 3000)) << playerctl({"status"}).toStdString();
    click(play->x(), play->y() + 8);
    EXPECT_TRUE(QTest::qWaitFor([] { return playerctl({"status"}) == QLatin1String("Playing"); }, 3000));

    // Next: 20.5 + 22 + 20 to the right of the play button's centre.
    click(play->x() + 62, play->y() + 8);
    EXPECT_TRUE(QTest::qWaitFor([] { return playerctl({"metadata", "title"}) == QLatin1String("Second Wind"); }, 3000))
        << playerctl({"metadata", "title"}).toStdString();

    // The bar, 5.76 + 10 / 2 above the control row: three quarters along seeks to about 67 s.
    const int barY = play->y() + 8 - 22 - 5 - 5;
    click(centre + 57, barY);
    EXPECT_TRUE(QTest::qWaitFor([] {
        const double at = playerctl({"position"}).toDouble();
        return at > 60 && at < 75;
    }, 3000)) << "position " << playerctl({"position"}).toStdString();

    // Close the lake, quit the player: the activity leaves after the grace.
    xdotool({"mousemove", "100", "900"});
    click(centre, 12);
    xdotool({"mousemove", "100", "900"});
    mpv.terminate();
    ASSERT_TRUE(mpv.waitForFinished(5000));
    auto placeholderPixels = [&] { return count(grab(centre - 140, 0, 280, 44), isPlaceholder); };
    int covers = -1, placeholders = -1;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        covers = coverPixelsInNotch();
        placeholders = placeholderPixels();
        return covers == 0 && placeholders > 100;
    }, 2500)) << "the quit player's cover stays, or the activity left before the grace: cover " << covers
              << " placeholder " << placeholders;
    EXPECT_TRUE(QTest::qWaitFor([&] { return placeholderPixels() < 20; }, 8000)) << "the activity stayed";
}

// The sneak peek's play button takes its own click: mpv pauses and plays,
// and no lake opens.
TEST_F(MusicDesktop, OnThePillTheSneakPeekTitleRunsAcrossTheRowAndAPressDraggedOffStillPlays)
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return coverPixelsInNotch() > 200; }, 15000)) << "no cover in the notch";
    xdotool({"mousemove", QString::number(centre), "12"});
    // The sneak peek's row, under the compact pill.
    const QRect row(centre - 130, 26, 260, 26);
    auto textColumns = [&](int* left, int* right) {
        const QImage band = grab(row.x(), row.y(), row.width(), row.height());
        *left = band.width();
        *right = -1;
        for (int x = 0; x < band.width(); ++x)
            for (int y = 0; y < band.height(); ++y)
                if (isText(band.pixel(x, y)) && qRed(band.pixel(x, y)) > 120) {
                    *left = std::min(*left, x);
                    *right = std::max(*right, x);
                }
    };
    int left = 0, right = -1;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        textColumns(&left, &right);
        return right > left;
    }, 10000)) << "no sneak peek text";
    QTest::qWait(800); // settled
    textColumns(&left, &right);
    if (const QString shots = qEnvironmentVariable("HALVANA_SHOT_DIR"); !shots.isEmpty())
        DesktopTest::grab(QRect(centre - 210, 0, 420, 100)).save(shots + QStringLiteral("/pill-sneak-peek.png"));
    // The long title fills the row up to the button (the row is some 200 points
    // wide), not a strip between the compact pill's anchors.
    EXPECT_GT(right - left, 120) << "the title is squeezed: " << left << ".." << right;
    EXPECT_LT(left, 50) << "the row's left part is empty";

    // A press on the play button dragged off it (staying over the notch) still plays or pauses.
    std::optional<QPoint> button;
    {
        const QImage band = grab(centre, row.y(), 130, row.height());
        for (int x = band.width() - 1; x >= 0 && !button; --x)
            for (int y = 0; y < band.height(); ++y)
                if (isLight(band.pixel(x, y))) {
                    button = QPoint(centre + x - 5, row.y() + y + 2);
                    break;
                }
    }
    ASSERT_TRUE(button) << "no play button";
    xdotool({"mousemove", QString::number(button->x()), QString::number(button->y())});
    QTest::qWait(150);
    xdotool({"mousedown", "1"});
    QTest::qWait(150);
    xdotool({"mousemove", QString::number(button->x() - 60), QString::number(button->y())});
    QTest::qWait(150);
    xdotool({"mouseup", "1"});
    EXPECT_TRUE(QTest::qWaitFor([] { return playerctl({"status"}) == QLatin1String("Paused"); }, 3000))
        << "the release beside the button did not pause: " << playerctl({"status"}).toStdString();
}

TEST_F(MusicDesktop, TheSneakPeekPlayButtonTakesItsClick)
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return coverPixelsInNotch() > 200; }, 15000)) << "no cover in the notch";
    xdotool({"mousemove", "100", "900"});
    QTest::qWait(300);
    // Its text shows, or (over a compositor's grey desktop) its black band does.
    auto isDark = [](QRgb p) { return qRed(p) < 24 && qGreen(p) < 24 && qBlue(p) < 24; };
    const int textBefore = count(grab(centre - 110, 24, 220, 50), isText);
    const int darkBefore = count(grab(centre - 110, 24, 220, 50), isDark);
    xdotool({"mousemove", QString::number(centre), "12"});
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QImage band = grab(centre - 110, 24, 220, 50);
        return count(band, isText) > textBefore + 25 || count(band, isDark) > darkBefore + 3000;
    }, 10000)) << "no sneak peek";
    QTest::qWait(600); // the sneak peek has settled
    // The button is the rightmost light blob in the band under the compact row.
    auto findButton = [&]() -> std::optional<QPoint> {
        const int left = centre, top = 24;
        const QImage band = grab(left, top, 200, 50);
        int right = -1;
        for (int x = band.width() - 1; x >= 0 && right < 0; --x)
            for (int y = 0; y < band.height(); ++y)
                if (isLight(band.pixel(x, y))) {
                    right = x;
                    break;
                }
        if (right < 0)
            return std::nullopt;
        int sx = 0, sy = 0, n = 0;
        for (int x = std::max(0, right - 10); x <= right; ++x)
            for (int y = 0; y < band.height(); ++y)
                if (isLight(band.pixel(x, y)))
                    sx += x, sy += y, ++n;
        return QPoint(left + sx / n, top + sy / n);
    };
    const auto button = findButton();
    ASSERT_TRUE(button) << "no play button in the sneak peek";
    // Move there in steps, staying over the notch so the sneak peek stays.
    xdotool({"mousemove", QString::number(button->x()), "12"});
    QTest::qWait(150);
    // Its outer edge: the 17-point circle reaches 8 points beside the symbol.
    click(button->x() + 6, button->y() + 4);
    EXPECT_TRUE(QTest::qWaitFor([] { return playerctl({"status"}) == QLatin1String("Paused"); }, 3000))
        << "the button did not pause: " << playerctl({"status"}).toStdString() << ", button at " << button->x() << ","
        << button->y();
    EXPECT_FALSE(lightRow(120, 260, 8).has_value()) << "the click opened the lake";
    click(button->x(), button->y());
    EXPECT_TRUE(QTest::qWaitFor([] { return playerctl({"status"}) == QLatin1String("Playing"); }, 3000))
        << "the button did not play again";
}

// Music Source in the settings takes effect in the running program: with
// "Spotify" chosen mpv's track leaves the notch (after the grace) and its
// changes no longer reach it; choosing "Apple Music and Spotify" again
// brings it back.
TEST_F(MusicDesktop, ChoosingAMusicSourceTakesEffectAtOnce)
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return coverPixelsInNotch() > 200; }, 15000)) << "no cover in the notch";
    // Right-click the notch, then its "Settings" line.
    xdotool({"mousemove", "100", "900"});
    QTest::qWait(300);
    DesktopTest::click(QPoint(centre, 8), 3);
    ASSERT_TRUE(DesktopTest::waitForWindow(QStringLiteral("Halvana Tessaro Menu")));
    QTest::qWait(300);
    const QRect menu = DesktopTest::window(QStringLiteral("Halvana Tessaro Menu"));
    DesktopTest::click(menu.topLeft() + QPoint(40, menu.height() * 38 / 100));
    ASSERT_TRUE(DesktopTest::waitForWindow(QStringLiteral("Halvana Tessaro Settings")));
    QTest::qWait(800);
    const QRect settings = DesktopTest::window(QStringLiteral("Halvana Tessaro Settings"));
    DesktopTest::click(settings.topLeft() + QPoint(60, musicEntryY));
    QTest::qWait(600);
    // The Music Source menu: open it, two down to "Spotify", Return.
    const auto choose = [&](int steps) {
        DesktopTest::click(settings.topLeft() + sourceMenu);
        QTest::qWait(400);
        for (int i = 0; i < std::abs(steps); ++i)
            DesktopTest::key(steps > 0 ? QStringLiteral("Down") : QStringLiteral("Up"));
        DesktopTest::key(QStringLiteral("Return"));
        QTest::qWait(300);
    };
    choose(2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return coverPixelsInNotch() == 0; }, 6000))
        << "mpv's track stays in the notch with Spotify chosen";
    choose(-2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return coverPixelsInNotch() > 200; }, 6000)) << "mpv's track does not come back";
}

// No player runs and none is set in the settings: the lake's play button
// starts the desktop's default audio player (mpv, made the default for
// audio/mpeg in the test's own mimeapps.list), whose window appears and
// which then takes the notch's commands.
class NoPlayerDesktop : public MusicDesktop {
protected:
    void SetUp() override
    {
        if (const auto why = DesktopTest::unavailable(true))
            GTEST_SKIP() << why->toStdString();
        for (const char* tool : {"mpv", "playerctl", "xdotool", "gio"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed (scripts/bootstrap installs it)";
        if (!QFile::exists(QStringLiteral("/etc/mpv/scripts/mpris.so")))
            GTEST_SKIP() << "mpv-mpris is not installed (scripts/bootstrap installs it)";
        ASSERT_TRUE(playerPids().isEmpty()) << "an mpv already runs on this bus";
        centre = QGuiApplication::primaryScreen()->geometry().width() / 2;
        QDir().mkpath(home.filePath(QStringLiteral("config")));
        QFile list(home.filePath(QStringLiteral("config/mimeapps.list")));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write("[Default Applications]\naudio/mpeg=mpv.desktop\n");
        list.close();
        startApp();
    }
    void TearDown() override
    {
        // The player the program started (through gio, so no child of ours): ended by its pid.
        for (const uint pid : playerPids())
            ::kill(pid_t(pid), SIGTERM);
        MusicDesktop::TearDown();
    }
    // The processes owning an mpv MPRIS name on the test's bus.
    static QList<uint> playerPids()
    {
        QList<uint> pids;
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        for (const QString& name : bus->registeredServiceNames().value())
            if (name.startsWith(QLatin1String("org.mpris.MediaPlayer2.mpv")))
                pids << bus->servicePid(name).value();
        return pids;
    }
};

TEST_F(NoPlayerDesktop, PlayStartsTheDesktopsDefaultAudioPlayer)
{
    QTest::qWait(2000);
    const QString before = DesktopTest::windowTree();
    // A click on the idle notch opens the music lake, with the placeholder and its controls.
    click(centre, 12);
    std::optional<QPoint> play;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (play = lightRow(120, 260, 8)).has_value(); }, 5000)) << "no lake controls";
    QTest::qWait(600);
    play = lightRow(120, 260, 8);
    ASSERT_TRUE(play);
    click(play->x(), play->y() + 8);
    ASSERT_TRUE(QTest::qWaitFor([] { return !playerPids().isEmpty(); }, 15000)) << "no player started";
    // The user sees it start: its window comes up.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const QString tree = DesktopTest::windowTree();
        return tree.contains(QStringLiteral("mpv")) && !before.contains(QStringLiteral("mpv"));
    }, 10000)) << "no player window";
    // It is a player on the bus: playerctl reaches it.
    EXPECT_TRUE(QTest::qWaitFor([] { return !playerctl({"status"}).isEmpty(); }, 5000));
}

// The program and mpv on a session bus of the test's own (a daemon at a
// socket in a short private folder). The daemon is killed: the cover leaves
// the notch at once (the grace shows the placeholder, then the notch is
// empty) and the program logs it. A daemon started again at the same address
// is found by the program on its own; mpv started on it shows on the notch.
class BusRestartDesktop : public MusicDesktop {
protected:
    std::unique_ptr<Platform::PrivateSessionBus> daemon;
    QString music;
    QString output;

    void SetUp() override
    {
        if (const auto why = DesktopTest::unavailable())
            GTEST_SKIP() << why->toStdString();
        for (const char* tool : {"mpv", "xdotool", "dbus-daemon"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed (scripts/bootstrap installs it)";
        if (!QFile::exists(QStringLiteral("/etc/mpv/scripts/mpris.so")))
            GTEST_SKIP() << "mpv-mpris is not installed (scripts/bootstrap installs it)";
        centre = QGuiApplication::primaryScreen()->geometry().width() / 2;
        ASSERT_TRUE(::mkdtemp(folder));
        daemon = std::make_unique<Platform::PrivateSessionBus>(QString::fromLatin1(folder) + QStringLiteral("/bus"));
        ASSERT_TRUE(daemon->isRunning());
        music = home.filePath(QStringLiteral("music"));
        QDir().mkpath(music);
        writeTone(music + QStringLiteral("/01 First.wav"), "First Light", 440, 90);
        QImage cover(200, 200, QImage::Format_RGB32);
        cover.fill(coverColor);
        ASSERT_TRUE(cover.save(music + QStringLiteral("/cover.png")));
        startPlayer();
        xdotool({"mousemove", "100", "900"});
        DesktopTest::markOnboardingDone(home.path());
        QProcessEnvironment env = DesktopTest::applicationEnvironment(home.path());
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), daemon->address());
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&app, &QProcess::readyReadStandardOutput, [this] { output += QString::fromUtf8(app.readAllStandardOutput()); });
        app.start(QStringLiteral(HALVANA_APP_PATH), {});
        ASSERT_TRUE(app.waitForStarted());
    }
    void TearDown() override
    {
        MusicDesktop::TearDown();
        daemon.reset();
        QDir(QString::fromLatin1(folder)).removeRecursively();
    }
    void startPlayer()
    {
        DesktopTest::stop(mpv);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), daemon->address());
        mpv.setProcessEnvironment(env);
        mpv.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mpv.start(QStringLiteral("mpv"), {"--no-video", "--ao=null", "--no-terminal", "--idle=no", music + "/01 First.wav"});
        ASSERT_TRUE(mpv.waitForStarted());
    }

private:
    char folder[24] = "/tmp/hv-bus-XXXXXX";
};

TEST_F(BusRestartDesktop, AKilledBusTakesTheTrackAtOnceAndABusThatComesBackIsFollowed)
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return coverPixelsInNotch() > 200; }, 15000)) << "no cover in the notch";
    daemon->kill();
    QElapsedTimer gone;
    gone.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return coverPixelsInNotch() == 0; }, 3000)) << "the dead player's cover stays";
    EXPECT_LT(gone.elapsed(), 1500) << "the cover went only after " << gone.elapsed() << " ms";
    EXPECT_TRUE(QTest::qWaitFor([&] { return output.contains(QStringLiteral("the session bus went away")); }, 3000))
        << output.toStdString();
    // The notch empties after the grace, while mpv still plays to nobody.
    EXPECT_TRUE(QTest::qWaitFor([&] { return count(grab(centre - 140, 0, 280, 44), isPlaceholder) < 20; }, 8000));

    ASSERT_TRUE(daemon->restart());
    startPlayer();
    EXPECT_TRUE(QTest::qWaitFor([&] { return coverPixelsInNotch() > 200; }, 40000)) << "the player on the new bus is not shown";
    EXPECT_TRUE(output.contains(QStringLiteral("the session bus is back"))) << output.toStdString();
    EXPECT_EQ(DesktopTest::ownQmlWarnings(output), QStringList{});
}

} // namespace
