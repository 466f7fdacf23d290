// The sample extension with the real program under the test's X display and
// session bus: discovery with its metadata, the manual-scan row, the notch
// taking the extension as its source, close, and a flood of activity ids.
#include "Platform/Defaults/DefaultsStore.h"
#include "tests/Halvana_Tessaro/Extensions/SampleExtensionDesktop.h"
#include "tests/support/DesktopTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

using namespace DesktopTest;

long residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    static const QRegularExpression rss(QStringLiteral("VmRSS:\\s+(\\d+)"));
    return rss.match(QString::fromLatin1(status.readAll())).captured(1).toLong();
}

class ExtensionDesktop : public SampleExtensionDesktop {
protected:
    void SetUp() override
    {
        SampleExtensionDesktop::SetUp();
        if (IsSkipped())
            return;
        // Beside the sample in the developer folder, a copy under another
        // identifier in the user's data folder, not approved.
        const fs::path sample = HALVANA_SAMPLE_EXTENSION_BUNDLE;
        const fs::path other = dataFolder() / "halvana-tessaro/extensions/OtherClock.appex";
        fs::create_directories(other.parent_path());
        fs::copy(sample, other, fs::copy_options::recursive);
        QFile plist(QString::fromStdString((other / "Contents/Info.plist").string()));
        ASSERT_TRUE(plist.open(QIODevice::ReadOnly));
        QByteArray text = plist.readAll();
        plist.close();
        text.replace("com.halvana.samples.clock", "com.halvana.samples.otherclock");
        text.replace("<string>Clock</string>", "<string>Other Clock</string>");
        ASSERT_TRUE(plist.open(QIODevice::WriteOnly | QIODevice::Truncate));
        plist.write(text);
    }
    fs::path dataFolder() const { return fs::path(home.path().toStdString()) / "data"; }

    void start()
    {
        markOnboardingDone(home.path());
        app.setProcessEnvironment(environment());
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(QStringLiteral(HALVANA_APP_PATH), {});
        ASSERT_TRUE(app.waitForStarted());
    }
    // The dark run of the notch along a row near the top of the screen,
    // above the hosted scene's content.
    int notchWidth()
    {
        const int width = QGuiApplication::primaryScreen()->geometry().width();
        const QImage row = grab(QRect(0, 4, width, 1));
        int left = width / 2, right = width / 2;
        while (left > 0 && qRed(row.pixel(left - 1, 0)) < 60)
            --left;
        while (right < width - 1 && qRed(row.pixel(right + 1, 0)) < 60)
            ++right;
        return right - left + 1;
    }
    bool menuOpens()
    {
        const int centre = QGuiApplication::primaryScreen()->geometry().width() / 2;
        click(QPoint(centre, 8), 3, 0);
        const bool shown = QTest::qWaitFor([] { return windowTree().contains(QStringLiteral("Halvana Tessaro Menu")); }, 5000);
        key(QStringLiteral("Escape"), 0);
        movePointerAway();
        return shown;
    }
};

TEST_F(ExtensionDesktop, TheSampleIsDiscoveredAndBecomesTheNotchSource)
{
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return printed(QStringLiteral("[TessaroExtensions] discovered 1 extension(s)")); }, 15000))
        << output.toStdString();
    EXPECT_TRUE(printed(QStringLiteral("[TessaroExtensions] Clock com.halvana.samples.clock settings=true")));
    EXPECT_TRUE(printed(QStringLiteral("metadata=Clock|Shows the time beside the notch.|Halvana Samples|||1.0")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return printed(QStringLiteral("settings item name=Other Clock bundle=com.halvana.samples.otherclock source=manual-scan")); },
        10000))
        << output.toStdString();
    QTest::qWait(500);
    const int idle = notchWidth();

    // The developer listing prints the registry's line of the approved sample.
    QProcess list;
    list.setProcessEnvironment(app.processEnvironment());
    list.start(QStringLiteral(HALVANA_APP_PATH), {QStringLiteral("--list-extensions")});
    ASSERT_TRUE(list.waitForFinished(10000));
    const QString listed = QString::fromUtf8(list.readAllStandardOutput());
    EXPECT_TRUE(listed.startsWith(QStringLiteral("+    com.halvana.samples.clock(")) && listed.contains(QStringLiteral("HalvanaClock.appex")))
        << listed.toStdString();
    EXPECT_FALSE(listed.contains(QStringLiteral("otherclock")));

    QProcess extension;
    extension.start(sampleExecutable(), {});
    ASSERT_TRUE(extension.waitForStarted());
    EXPECT_TRUE(QTest::qWaitFor([&] { return notchWidth() > idle + 40; }, 5000))
        << "idle " << idle << ", now " << notchWidth();

    extension.terminate(); // the sample closes its activity on the way out
    ASSERT_TRUE(extension.waitForFinished(5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return notchWidth() == idle; }, 5000)) << "now " << notchWidth();

    // A flood of distinct activity ids from any bus client: bounded and responsive.
    const long before = residentKiB(app.processId());
    QStringList script;
    for (int i = 0; i < 10000; ++i) {
        script << QStringLiteral(
                      "dbus-send --session --type=signal /com/norvelle/HalvanaOne/extensionActivity "
                      "com.norvelle.HalvanaOne.extensionActivity "
                      "string:'{\"command\":\"setActive\",\"extensionBundleIdentifier\":\"com.halvana.samples.clock\","
                      "\"activityIdentifier\":\"flood-%1\"}' &")
                      .arg(i);
        if (i % 200 == 199)
            script << QStringLiteral("wait");
    }
    script << QStringLiteral("wait");
    QFile scriptFile(home.filePath(QStringLiteral("flood.sh")));
    ASSERT_TRUE(scriptFile.open(QIODevice::WriteOnly));
    scriptFile.write(script.join(QLatin1Char('\n')).toUtf8());
    scriptFile.close();
    QProcess flood;
    flood.start(QStringLiteral("bash"), {scriptFile.fileName()});
    ASSERT_TRUE(flood.waitForFinished(240000));
    QTest::qWait(1000);
    const long after = residentKiB(app.processId());
    EXPECT_LT(after - before, 30 * 1024) << before << " KiB -> " << after << " KiB";
    // A bus client outside the bundle acts for nobody: the notch stays idle.
    EXPECT_EQ(notchWidth(), idle);
    EXPECT_TRUE(printed(QStringLiteral("ignored activity messages from bus client")));
    EXPECT_TRUE(menuOpens());
    EXPECT_EQ(app.state(), QProcess::Running);
}

// A bundle folder removed while its activity shows: its row and activity go
// within a few seconds, though the folder's watch changes only once.
TEST_F(ExtensionDesktop, ARemovedExtensionLeavesWithinFiveSeconds)
{
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return printed(QStringLiteral("[TessaroExtensions] discovered 1 extension(s)")); }, 15000))
        << output.toStdString();
    QTest::qWait(500);
    const int idle = notchWidth();
    QProcess extension;
    extension.start(sampleExecutable(), {});
    ASSERT_TRUE(extension.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return notchWidth() > idle + 40; }, 5000)) << "now " << notchWidth();

    QTest::qWait(500);
    printed(QString()); // what the program printed so far is read, then set aside
    output.clear();
    fs::remove_all(developerFolder() / "HalvanaClock.appex");
    QElapsedTimer gone;
    gone.start();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return printed(QStringLiteral("[TessaroExtensions] discovered 0 extension(s)")) && notchWidth() == idle; }, 5000))
        << "after " << gone.elapsed() << " ms: " << output.toStdString();
    // Its settings row is gone; the unapproved copy is all the list holds.
    EXPECT_TRUE(printed(QStringLiteral("[TessaroExtensions] discovered settings items: 0")));
    EXPECT_FALSE(printed(QStringLiteral("settings item name=Clock bundle=com.halvana.samples.clock"))) << output.toStdString();
    extension.terminate();
    extension.waitForFinished(5000);
}

// A bundle whose Info.plist names no executable fails to start; fixed on
// disk, the next activity starts it without a restart.
TEST_F(ExtensionDesktop, AFixedBundleStartsWithoutARestart)
{
    const fs::path plistPath = developerFolder() / "HalvanaClock.appex/Contents/Info.plist";
    QFile plist(QString::fromStdString(plistPath.string()));
    ASSERT_TRUE(plist.open(QIODevice::ReadOnly));
    const QByteArray good = plist.readAll();
    plist.close();
    QByteArray broken = good;
    broken.replace("<key>CFBundleExecutable</key>", "<key>CFBundleExecutableMissing</key>");
    ASSERT_NE(broken, good);
    ASSERT_TRUE(plist.open(QIODevice::WriteOnly | QIODevice::Truncate));
    plist.write(broken);
    plist.close();

    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return printed(QStringLiteral("[TessaroExtensions] discovered 1 extension(s)")); }, 15000))
        << output.toStdString();
    QProcess extension;
    extension.start(sampleExecutable(), {});
    ASSERT_TRUE(extension.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return printed(QStringLiteral("could not start extension com.halvana.samples.clock: the bundle names no executable")); },
        10000))
        << output.toStdString();

    ASSERT_TRUE(plist.open(QIODevice::WriteOnly | QIODevice::Truncate));
    plist.write(good);
    plist.close();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return printed(QStringLiteral("[TessaroExtensions] started extension com.halvana.samples.clock")); }, 5000))
        << output.toStdString();
    extension.terminate();
    extension.waitForFinished(5000);
}

// The disabled set is the user's choice across launches: a disabled
// extension's activity never reaches the notch.
TEST_F(ExtensionDesktop, ADisabledExtensionStaysOffTheNotchAfterARestart)
{
    Platform::DefaultsStore(home.filePath(QStringLiteral("config/Halvana/Halvana Tessaro.ini")))
        .setData("halvanaTessaroDisabledExtensionBundleIdentifiers", "[\"com.halvana.samples.clock\"]");
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return printed(QStringLiteral("enabled=false")); }, 15000)) << output.toStdString();
    QTest::qWait(500);
    const int idle = notchWidth();
    QProcess extension;
    extension.start(sampleExecutable(), {});
    ASSERT_TRUE(extension.waitForStarted());
    QTest::qWait(2000);
    EXPECT_EQ(notchWidth(), idle);
    extension.terminate();
    extension.waitForFinished(5000);
}

} // namespace
