// The real program and the sample extension on a session bus of the test's
// own (a dbus-daemon at a socket in a short private folder), killed and
// started again at the same address: what the dead bus brought leaves the
// notch at once, and the extension posting on the new bus shows and ticks,
// one started there as one that kept running through the restart.
#include "Platform/MediaPlayers/PrivateSessionBus.h"
#include "tests/Halvana_Tessaro/Extensions/SampleExtensionDesktop.h"
#include "tests/support/DesktopTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include <stdlib.h>

namespace {

using namespace DesktopTest;

class ExtensionBusRestartDesktop : public SampleExtensionDesktop {
protected:
    std::unique_ptr<Platform::PrivateSessionBus> daemon;
    QProcess poster;

    void SetUp() override
    {
        SampleExtensionDesktop::SetUp();
        if (IsSkipped())
            return;
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        ASSERT_TRUE(::mkdtemp(folder));
        daemon = std::make_unique<Platform::PrivateSessionBus>(QString::fromLatin1(folder) + QStringLiteral("/bus"));
        ASSERT_TRUE(daemon->isRunning());
    }
    void TearDown() override
    {
        stop(poster);
        SampleExtensionDesktop::TearDown();
        daemon.reset();
        QDir(QString::fromLatin1(folder)).removeRecursively();
    }
    QProcessEnvironment onTheTestsBus() const
    {
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), daemon->address());
        return env;
    }
    void start()
    {
        markOnboardingDone(home.path());
        app.setProcessEnvironment(onTheTestsBus());
        // The hosted extension writes to the same output.
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(QStringLiteral(HALVANA_APP_PATH), {});
        ASSERT_TRUE(app.waitForStarted());
    }
    // The sample started by hand, with a second, quieter activity for the extra capsule.
    void startPoster()
    {
        stop(poster);
        poster.setProcessEnvironment(onTheTestsBus());
        poster.start(sampleExecutable(), {QStringLiteral("--alarm")});
        ASSERT_TRUE(poster.waitForStarted());
    }
    // How many different pictures the notch showed over `span` ms, a look
    // every 250 ms: a clock showing its seconds gives one a second. (The
    // sample logs only the first time it shows and changes of its form.)
    static int shownPictures(int span)
    {
        QSet<QByteArray> pictures;
        for (int waited = 0; waited <= span; waited += 250) {
            const QImage area = notchArea();
            pictures.insert(QByteArray(reinterpret_cast<const char*>(area.constBits()), area.sizeInBytes()));
            QTest::qWait(250);
        }
        return int(pictures.size());
    }

    // The program, and the sample posting on the bus: its compact scene and capsule show.
    void startWithTheSampleShowing()
    {
        start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return printed(QStringLiteral("[TessaroExtensions] discovered 1 extension(s)")); }, 15000))
            << output.toStdString();
        startPoster();
        ASSERT_TRUE(QTest::qWaitFor([&] { return sceneInk() > 40; }, 15000)) << "ink " << sceneInk() << output.toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return capsuleDot() > 10; }, 5000)) << "dot " << capsuleDot();
    }

private:
    char folder[24] = "/tmp/hv-bus-XXXXXX";
};

TEST_F(ExtensionBusRestartDesktop, WhatADeadBusBroughtGoesAtOnceAndAnExtensionOnTheNewBusShowsAndTicks)
{
    ASSERT_NO_FATAL_FAILURE(startWithTheSampleShowing());

    // The bus dies under both activities: the compact scene and the capsule leave at once.
    daemon->kill();
    QElapsedTimer gone;
    gone.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return capsuleDot() == 0 && sceneInk() < 5; }, 3000))
        << "dot " << capsuleDot() << ", ink " << sceneInk();
    EXPECT_LT(gone.elapsed(), 1500) << "they went only after " << gone.elapsed() << " ms";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return logged(QStringLiteral("[TessaroExtensions] the session bus went away: 2 activity record(s) from it taken away")); },
        3000))
        << logText().toStdString();
    // Nothing of it comes back while there is no bus.
    QTest::qWait(1500);
    EXPECT_EQ(capsuleDot(), 0);
    EXPECT_LT(sceneInk(), 5);

    // A daemon at the same address: the program finds it on its own, and the
    // extension started there shows, its time moving, with its capsule.
    ASSERT_TRUE(daemon->restart());
    EXPECT_TRUE(QTest::qWaitFor([&] { return logged(QStringLiteral("[TessaroExtensions] the session bus is back")); }, 5000))
        << logText().toStdString();
    const qsizetype mark = logText().size();
    startPoster();
    EXPECT_TRUE(QTest::qWaitFor([&] { return sceneInk() > 40; }, 15000)) << "ink " << sceneInk() << output.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return capsuleDot() > 10; }, 5000)) << "dot " << capsuleDot();
    QTest::qWait(1000); // its entrance ends
    EXPECT_GE(shownPictures(4000), 3) << "the clock does not tick: " << logText().mid(mark).toStdString();

    // Its close on the way out takes both away.
    poster.terminate();
    ASSERT_TRUE(poster.waitForFinished(5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return capsuleDot() == 0 && sceneInk() < 5; }, 5000))
        << "dot " << capsuleDot() << ", ink " << sceneInk();
    EXPECT_EQ(app.state(), QProcess::Running);
}

TEST_F(ExtensionBusRestartDesktop, AnExtensionRunningThroughTheRestartShowsAgainOnTheNewBusAndTicks)
{
    ASSERT_NO_FATAL_FAILURE(startWithTheSampleShowing());
    const qint64 running = poster.processId();

    daemon->kill();
    EXPECT_TRUE(QTest::qWaitFor([&] { return capsuleDot() == 0 && sceneInk() < 5; }, 3000))
        << "dot " << capsuleDot() << ", ink " << sceneInk();
    QTest::qWait(1500);

    // The same process, never restarted: its kit finds the new bus and posts
    // its activities there again, and its next ticks follow.
    ASSERT_TRUE(daemon->restart());
    EXPECT_TRUE(QTest::qWaitFor([&] { return logged(QStringLiteral("[TessaroExtensions] the session bus is back")); }, 5000))
        << logText().toStdString();
    const qsizetype mark = logText().size();
    EXPECT_TRUE(QTest::qWaitFor([&] { return sceneInk() > 40; }, 15000)) << "ink " << sceneInk() << output.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return capsuleDot() > 10; }, 5000)) << "dot " << capsuleDot();
    QTest::qWait(1000); // its entrance ends
    EXPECT_GE(shownPictures(4000), 3) << "the clock does not tick: " << logText().mid(mark).toStdString();
    EXPECT_EQ(poster.state(), QProcess::Running);
    EXPECT_EQ(poster.processId(), running);

    // Its close on the new bus takes both away.
    poster.terminate();
    ASSERT_TRUE(poster.waitForFinished(5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return capsuleDot() == 0 && sceneInk() < 5; }, 5000))
        << "dot " << capsuleDot() << ", ink " << sceneInk();
    EXPECT_EQ(app.state(), QProcess::Running);
}

} // namespace
