// The application beside a hostile media player on the test's session bus:
// a player announcing a change ten thousand times a second, with a 50 MB
// title and a thousand artists. The console stays at about a line
// a second for it, and once it has left the program's resident memory is
// back within 10 MB of where it was before it came.
#include "tests/support/DesktopTestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <iostream>
#include <map>

namespace {

// Resident memory of a process, in kB; 0 once it is gone.
qint64 residentKilobytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const auto match = QRegularExpression(QStringLiteral("VmRSS:\\s+(\\d+) kB")).match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toLongLong() : 0;
}

class HostilePlayerDesktop : public ::testing::Test {
protected:
    QTemporaryDir home;
    QProcess app;
    // The program's console lines, each with the time it was read (ms since the start).
    std::vector<std::pair<qint64, QString>> lines;
    QByteArray partial;
    QElapsedTimer clock;

    void SetUp() override
    {
        if (const auto why = DesktopTest::unavailable(true))
            GTEST_SKIP() << why->toStdString();
        clock.start();
        DesktopTest::markOnboardingDone(home.path());
        app.setProcessEnvironment(DesktopTest::applicationEnvironment(home.path()));
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&app, &QProcess::readyReadStandardOutput, [this] { readLines(); });
        app.start(QStringLiteral(HALVANA_APP_PATH), {});
        ASSERT_TRUE(app.waitForStarted());
        ASSERT_TRUE(QTest::qWaitFor([&] { return seen(QStringLiteral("[MusicObserver] observers started")); }, 15000));
    }
    void TearDown() override { DesktopTest::stop(app); }

    void readLines()
    {
        partial += app.readAllStandardOutput();
        qsizetype end;
        while ((end = partial.indexOf('\n')) >= 0) {
            lines.emplace_back(clock.elapsed(), QString::fromUtf8(partial.left(end)));
            partial.remove(0, end + 1);
        }
    }
    bool seen(const QString& text) const
    {
        return std::any_of(lines.begin(), lines.end(), [&](const auto& l) { return l.second.contains(text); });
    }
    // Runs the player to its end; the time it ran.
    void runPlayer(const QStringList& arguments)
    {
        QProcess player;
        player.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        player.start(QStringLiteral(HALVANA_HOSTILE_PLAYER), arguments);
        ASSERT_TRUE(player.waitForStarted());
        ASSERT_TRUE(QTest::qWaitFor([&] { return player.canReadLine(); }, 10000)) << "the player never took its name";
        EXPECT_EQ(player.readLine().trimmed(), QByteArray("ready"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return player.state() == QProcess::NotRunning; }, 60000));
        std::cout << "player: " << player.readAll().trimmed().toStdString() << std::endl;
    }
    qint64 settledResident()
    {
        // The notch keeps music 3 s after it ends; then let the frees land.
        QTest::qWait(6000);
        return residentKilobytes(app.processId());
    }
};

TEST_F(HostilePlayerDesktop, AFloodingPlayerWithHugeTextsIsHeldWithinBounds)
{
    // A well-behaved player first: what any player brings (the music views) is loaded.
    runPlayer({"--name", "org.mpris.MediaPlayer2.polite", "--seconds", "3"});
    const qint64 before = settledResident();
    ASSERT_GT(before, 0);

    const qint64 floodStart = clock.elapsed();
    qint64 peak = before;
    QProcess player;
    player.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    player.start(QStringLiteral(HALVANA_HOSTILE_PLAYER),
                 {"--name", "org.mpris.MediaPlayer2.hostile", "--title-bytes", QString::number(50 * 1024 * 1024),
                  "--artists", "1000", "--rate", "10000", "--seconds", "8"});
    ASSERT_TRUE(player.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] {
        peak = std::max(peak, residentKilobytes(app.processId()));
        return player.state() == QProcess::NotRunning;
    }, 90000));
    const qint64 floodEnd = clock.elapsed();
    std::cout << "player: " << player.readAll().simplified().toStdString() << std::endl;
    QTest::qWait(1500); // the last held-back lines are flushed
    const qint64 after = settledResident();

    // Lines about the hostile player, by second.
    std::map<qint64, int> perSecond;
    int total = 0;
    for (const auto& [at, line] : lines) {
        if (at >= floodStart && line.contains(QStringLiteral("hostile"))) {
            ++perSecond[(at - floodStart) / 1000];
            if (++total <= 12)
                std::cout << (at - floodStart) << " ms: " << line.left(160).toStdString() << std::endl;
        }
    }
    int most = 0;
    for (const auto& [second, n] : perSecond)
        most = std::max(most, n);
    const double seconds = (floodEnd - floodStart) / 1000.0;
    std::cout << "flood of " << seconds << " s: " << total << " console lines about the player, at most " << most
              << " in one second; resident " << before / 1024 << " MB before, peak " << peak / 1024 << " MB, "
              << after / 1024 << " MB after it left" << std::endl;
    EXPECT_GT(total, 0) << "the player's changes are still logged";
    // A line a second for its changes and the odd one for its coming and going; reads pass in bursts.
    EXPECT_LE(most, 6);
    EXPECT_LE(total, int(seconds * 3) + 6);
    EXPECT_TRUE(seen(QStringLiteral("more in the last second"))) << "the held-back changes are counted";
    EXPECT_LE(after, before + 10 * 1024) << "resident memory did not come back after the player left";
    EXPECT_EQ(app.state(), QProcess::Running);
}

} // namespace
