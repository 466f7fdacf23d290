// The README's commands for authors, run as written on the test's display:
// each command line is read from README.md, its "scripts/run" taken as the
// program that script builds and starts, and "build/run/" as this build (the
// same targets: the dependency check of scripts/run's target is in
// tests/scripts). The sample plug-in installs and shows its views and
// answers its buttons, the simulator opens the sample provider, and the
// sample extension started by hand posts its activity into the notch.
#include "tests/support/DesktopTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

using namespace DesktopTest;

const QString sourceDir = QString::fromLocal8Bit(qgetenv("HALVANA_TEST_SOURCE_DIR"));

// The README's indented command line that begins with `start`.
QString readmeCommand(const QString& start)
{
    QFile readme(sourceDir + QStringLiteral("/README.md"));
    if (!readme.open(QIODevice::ReadOnly))
        return {};
    for (const QString& line : QString::fromUtf8(readme.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("    ") + start))
            return line.trimmed();
    }
    return {};
}

// One README command: its environment assignments, program and arguments,
// with "scripts/run" as the application and paths under build/run as this build.
struct Command {
    QStringList environment;
    QString program;
    QStringList arguments;
};

Command parse(QString line)
{
    line.replace(QStringLiteral("$PWD/build/run/"), QStringLiteral(HALVANA_BUILD_DIR "/"));
    line.replace(QStringLiteral("build/run/"), QStringLiteral(HALVANA_BUILD_DIR "/"));
    if (line.endsWith(QLatin1Char('&')))
        line.chop(1);
    Command command;
    for (const QString& word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (command.program.isEmpty() && word.contains(QLatin1Char('=')))
            command.environment << word;
        else if (command.program.isEmpty())
            command.program = word == QStringLiteral("scripts/run") ? QStringLiteral(HALVANA_APP_PATH) : word;
        else
            command.arguments << (QDir::isRelativePath(word) && !word.startsWith(QLatin1Char('-')) ? sourceDir + QLatin1Char('/') + word : word);
    }
    return command;
}

// The sample's green tint, also where a thin symbol's edges soften it.
bool greenish(QRgb c) { return qGreen(c) > 100 && qGreen(c) > qRed(c) + 50 && qGreen(c) > qBlue(c) + 30; }

class Readme : public ::testing::Test {
protected:
    QTemporaryDir home;
    QProcess app;
    QString output;

    void SetUp() override
    {
        if (const auto why = unavailable(true))
            GTEST_SKIP() << why->toStdString();
        movePointerAway();
        run(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), QStringLiteral("white")});
    }
    void TearDown() override
    {
        stop(app);
        run(QStringLiteral("xsetroot"), {QStringLiteral("-def")});
    }
    QProcessEnvironment environment(const Command& command) const
    {
        QProcessEnvironment env = applicationEnvironment(home.path());
        env.insert(QStringLiteral("XDG_DATA_DIRS"), home.filePath(QStringLiteral("none")));
        for (const QString& assignment : command.environment)
            env.insert(assignment.section(QLatin1Char('='), 0, 0), assignment.section(QLatin1Char('='), 1));
        return env;
    }
    void start(const Command& command)
    {
        markOnboardingDone(home.path());
        app.setProcessEnvironment(environment(command));
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(command.program, command.arguments);
        ASSERT_TRUE(app.waitForStarted());
    }
    bool printed(const QString& text)
    {
        output += QString::fromUtf8(app.readAll());
        return output.contains(text);
    }
    int screenWidth() const { return QGuiApplication::primaryScreen()->geometry().width(); }
    QImage top() { return grab(QRect(screenWidth() / 2 - 300, 0, 600, 120)); }
    // The dark run of the notch along a row near the top.
    int notchWidth()
    {
        const QImage row = grab(QRect(0, 4, screenWidth(), 1));
        int left = screenWidth() / 2, right = left;
        while (left > 0 && qRed(row.pixel(left - 1, 0)) < 60)
            --left;
        while (right < screenWidth() - 1 && qRed(row.pixel(right + 1, 0)) < 60)
            ++right;
        return right - left + 1;
    }
};

TEST_F(Readme, TheSamplePluginInstallsShowsItsViewsAndAnswersItsButtons)
{
    const QString line = readmeCommand(QStringLiteral("scripts/run examples/"));
    ASSERT_EQ(line, QStringLiteral("scripts/run examples/FocusTimer.halvanaplugin"));
    start(parse(line));
    QString window;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(window = windowId(QStringLiteral("^Install Plugin$"))).isEmpty(); }, 20000))
        << "no install confirmation: " << output.toStdString();
    QTest::qWait(500);
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    key(QStringLiteral("Return"), 0);
    movePointerAway();

    // The sneak peek shows at once, for a few seconds, its Lap button green on the right.
    auto sneakPeekLap = [&]() -> std::optional<QPoint> {
        const QImage image = top();
        if (qRed(image.pixel(300, 38)) >= 60) // the panel does not reach down: no sneak peek
            return std::nullopt;
        return centreOf(image.copy(300, 0, 300, 120), greenish);
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return sneakPeekLap().has_value(); }, 20000)) << "no sneak peek: " << output.toStdString();
    // Clicked once it stands still (the same place in two grabs): first when
    // it has grown, again once the pointer's hover has grown the panel.
    auto settledLap = [&] {
        std::optional<QPoint> lap, settled;
        QTest::qWaitFor([&] {
            lap = settled;
            settled = sneakPeekLap();
            QTest::qWait(150);
            return lap && settled && (*lap - *settled).manhattanLength() <= 1;
        }, 3000);
        return lap && settled ? std::optional<QPoint>(QPoint(screenWidth() / 2 + settled->x(), settled->y())) : std::nullopt;
    };
    bool answered = false;
    for (int attempt = 0; attempt < 3 && !answered; ++attempt) {
        auto at = settledLap();
        if (!at)
            break;
        movePointer(*at);
        QTest::qWait(400);
        if (!(at = settledLap()))
            break;
        click(*at, 1, 300);
        // Its callback reached the plug-in, which keeps the lap in its data folder.
        answered = QTest::qWaitFor([&] { return printed(QStringLiteral("focus-timer: lap 1 at ")); }, 1500);
    }
    ASSERT_TRUE(answered) << output.toStdString();
    QDirIterator laps(home.path(), {QStringLiteral("laps.json")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    ASSERT_TRUE(laps.hasNext());
    EXPECT_TRUE(laps.next().contains(QStringLiteral("com.example.focus-timer")));

    // Then the compact view: the green timer symbol left of the notch, the
    // time counting on the right.
    movePointerAway();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QImage image = top();
        return qRed(image.pixel(300, 38)) > 200 && centreOf(image.copy(0, 0, 300, 36), greenish).has_value();
    }, 10000)) << "no compact view";
    const QRect right(screenWidth() / 2 + 20, 0, 120, 36);
    const QImage before = grab(right);
    EXPECT_TRUE(QTest::qWaitFor([&] { return grab(right) != before; }, 3000)) << "the timer does not count";

    // A click on the activity opens its lake, which the plug-in hears of.
    std::optional<QPoint> symbol;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (symbol = centreOf(top().copy(0, 0, 300, 36), greenish)).has_value(); }, 3000));
    click(QPoint(screenWidth() / 2 - 300 + symbol->x(), symbol->y()), 1, 300);
    EXPECT_TRUE(QTest::qWaitFor([&] { return printed(QStringLiteral("focus-timer: lakeOpened (liveActivity)")); }, 5000))
        << output.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return qRed(grab(QRect(screenWidth() / 2, 100, 1, 1)).pixel(0, 0)) < 60; }, 5000))
        << "no lake";
    // The progress bar's elapsed time keeps counting in the open lake, which
    // the sample sent once, as the compact timer does: the lit pixels of its
    // label, left of the bar (whose fill grows too), change.
    auto elapsedLabel = [&] {
        const QImage image = grab(QRect(screenWidth() / 2 - 168, 72, 80, 24));
        // The label ends where the bar begins: its green fill, or a run of
        // its grey track that no glyph makes.
        auto barAt = [&](int x, int y) {
            const QRgb c = image.pixel(x, y);
            if (qGreen(c) > qRed(c) + 60)
                return true;
            for (int i = 0; i < 6; ++i) {
                const QRgb t = image.pixel(std::min(x + i, image.width() - 1), y);
                if (std::abs(qRed(t) - 34) > 10 || std::abs(qGreen(t) - qRed(t)) > 4 || std::abs(qBlue(t) - qRed(t)) > 4)
                    return false;
            }
            return true;
        };
        int bar = image.width();
        for (int x = 0; x < image.width() && bar == image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (barAt(x, y)) {
                    bar = x;
                    break;
                }
        QImage mask(image.size(), QImage::Format_Mono);
        mask.fill(0);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x + 2 < bar; ++x) {
                const QRgb c = image.pixel(x, y);
                mask.setPixel(x, y, qRed(c) + qGreen(c) + qBlue(c) > 120 ? 1 : 0);
            }
        return mask;
    };
    // Once the lake has opened and faded its content in: the same label twice.
    QImage label;
    QTest::qWaitFor([&] {
        const QImage before = elapsedLabel();
        QTest::qWait(250);
        label = elapsedLabel();
        return label == before;
    }, 5000);
    int lit = 0;
    for (int y = 0; y < label.height(); ++y)
        for (int x = 0; x < label.width(); ++x)
            lit += label.pixelIndex(x, y);
    EXPECT_GT(lit, 20) << "no elapsed time beside the lake's progress bar";
    EXPECT_TRUE(QTest::qWaitFor([&] { return elapsedLabel() != label; }, 3000)) << "the lake's elapsed time stands still";
    EXPECT_FALSE(output.contains(QStringLiteral("focus-timer: refused"))) << output.toStdString();
}

TEST_F(Readme, TheSimulatorOpensTheSampleProvider)
{
    const QString line = readmeCommand(QStringLiteral("build/run/tools/halvana-simulator/halvana-simulator "));
    ASSERT_FALSE(line.isEmpty());
    const Command command = parse(line);
    QProcess simulator;
    simulator.setProcessChannelMode(QProcess::MergedChannels);
    simulator.start(command.program, command.arguments);
    ASSERT_TRUE(simulator.waitForStarted());
    const bool shown = waitForWindow(QStringLiteral("Halvana Simulator"), 15000);
    QTest::qWait(500);
    const bool running = simulator.state() == QProcess::Running;
    const QString said = QString::fromUtf8(simulator.readAll());
    stop(simulator);
    EXPECT_TRUE(shown) << said.toStdString();
    EXPECT_TRUE(running) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("not found"))) << said.toStdString();
}

TEST_F(Readme, TheSampleExtensionStartedByHandPostsAndShows)
{
    const QString appLine = readmeCommand(QStringLiteral("HALVANA_TESSARO_EXTENSION_DIRS="));
    const QString extensionLine = readmeCommand(QStringLiteral("build/run/extensions/"));
    ASSERT_FALSE(appLine.isEmpty());
    ASSERT_FALSE(extensionLine.isEmpty());
    start(parse(appLine));
    ASSERT_TRUE(QTest::qWaitFor([&] { return printed(QStringLiteral("[TessaroExtensions] discovered 1 extension(s)")); }, 20000))
        << output.toStdString();
    QTest::qWait(800);
    const int idle = notchWidth();

    const Command command = parse(extensionLine);
    QProcess extension;
    extension.setProcessChannelMode(QProcess::MergedChannels);
    extension.start(command.program, command.arguments);
    ASSERT_TRUE(extension.waitForStarted());
    EXPECT_TRUE(QTest::qWaitFor([&] { return notchWidth() > idle + 40; }, 8000)) << "idle " << idle << ", now " << notchWidth();
    EXPECT_TRUE(QTest::qWaitFor([&] { return printed(QStringLiteral("[TessaroExtensions] started extension com.halvana.samples.clock")); }, 8000))
        << output.toStdString();
    extension.terminate();
    extension.waitForFinished(5000);
}

} // namespace
