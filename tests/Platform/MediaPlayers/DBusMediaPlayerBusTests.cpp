// The bus layer against a fake player on a private session bus: what a
// reading says, which signals count, presence, commands, and a player that
// never answers.
#include "Platform/MediaPlayers/DBusMediaPlayerBus.h"
#include "Platform/MediaPlayers/FakeMprisPlayer.h"
#include "Platform/MediaPlayers/PrivateSessionBus.h"
#include "tests/support/PrivateBusEnvironment.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Platform;

namespace {

const QString fakeName = QStringLiteral("org.mpris.MediaPlayer2.fakeplayer");

class MediaBus : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()); }
    std::optional<MediaPlayerReading> readNow(DBusMediaPlayerBus& bus, const QString& name)
    {
        bool done = false;
        std::optional<MediaPlayerReading> result;
        bus.read(name, [&](std::optional<MediaPlayerReading> r) {
            result = std::move(r);
            done = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 3000));
        return result;
    }
    void waitForPlayer(DBusMediaPlayerBus& bus, const QString& name)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return bus.playerNames().contains(name); }, 3000)) << name.toStdString();
    }
};

TEST_F(MediaBus, ReadingsCarryThePlayersProperties)
{
    struct Case {
        QString status;
        QStringList artists;
        qlonglong length;
        QString loop;
        QString expectedArtist;
        double expectedLength;
    } cases[] = {
        {"Playing", {"A"}, 245'300'000, "None", "A", 245.3},
        {"Paused", {"A", "B"}, 0, "Track", "A, B", 0},
        {"Stopped", {}, -5, "Playlist", "", 0},
    };
    FakeMprisPlayer player(fakeName);
    ASSERT_TRUE(player.isRegistered());
    DBusMediaPlayerBus bus(QDBusConnection::sessionBus());
    waitForPlayer(bus, fakeName);
    for (const auto& c : cases) {
        player.status = c.status;
        player.artists = c.artists;
        player.lengthMicroseconds = c.length;
        player.loopStatus = c.loop;
        player.title = QStringLiteral("Title\twith a tab\nand a line");
        player.positionMicroseconds = 12'000'000;
        player.artUrl = QStringLiteral("file:///tmp/cover.png");
        const auto r = readNow(bus, fakeName);
        ASSERT_TRUE(r) << c.status.toStdString();
        EXPECT_EQ(r->playbackStatus, c.status);
        EXPECT_EQ(r->title, player.title); // kept whole, nothing shifts
        EXPECT_EQ(r->artist, c.expectedArtist);
        EXPECT_DOUBLE_EQ(r->lengthSeconds, c.expectedLength);
        EXPECT_DOUBLE_EQ(r->positionSeconds, 12.0);
        EXPECT_EQ(r->loopStatus, c.loop);
        EXPECT_EQ(r->artUrl, player.artUrl);
        EXPECT_EQ(r->trackId, QStringLiteral("/org/fake/track/1"));
        EXPECT_EQ(r->album, QStringLiteral("Album"));
    }
}

TEST_F(MediaBus, OnlyShownPropertiesCountAsAChange)
{
    FakeMprisPlayer player(fakeName);
    DBusMediaPlayerBus bus(QDBusConnection::sessionBus());
    waitForPlayer(bus, fakeName);
    QSignalSpy changes(&bus, &MediaPlayerBus::playerStateChanged);
    player.announce({QStringLiteral("Volume")});
    player.announce({QStringLiteral("Rate")});
    QTest::qWait(100);
    EXPECT_EQ(changes.count(), 0);
    player.announce({QStringLiteral("Metadata")});
    ASSERT_TRUE(changes.wait(2000));
    EXPECT_EQ(changes.at(0).at(0).toString(), fakeName);
    player.announceSeeked();
    ASSERT_TRUE(changes.wait(2000));
    EXPECT_EQ(changes.at(1).at(1).toString(), QStringLiteral("Seeked"));
}

TEST_F(MediaBus, PlayersThatAppearAndLeaveAreFollowed)
{
    DBusMediaPlayerBus bus(QDBusConnection::sessionBus());
    QSignalSpy presence(&bus, &MediaPlayerBus::playerPresenceChanged);
    auto player = std::make_unique<FakeMprisPlayer>(fakeName);
    waitForPlayer(bus, fakeName);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bus.identity(fakeName) == QStringLiteral("Fake Player"); }, 2000));
    player->quit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bus.playerNames().contains(fakeName); }, 3000));
    EXPECT_GE(presence.count(), 2);
    EXPECT_FALSE(readNow(bus, fakeName)); // gone: no reading, nothing sent
}

TEST_F(MediaBus, PlayersRunningBeforehandAreFound)
{
    FakeMprisPlayer player(fakeName);
    FakeMprisPlayer notAPlayer(QStringLiteral("org.example.NotAPlayer"));
    DBusMediaPlayerBus bus(QDBusConnection::sessionBus());
    waitForPlayer(bus, fakeName);
    EXPECT_EQ(bus.playerNames(), QStringList{fakeName});
}

TEST_F(MediaBus, CommandsReachThePlayer)
{
    FakeMprisPlayer player(fakeName);
    DBusMediaPlayerBus bus(QDBusConnection::sessionBus());
    waitForPlayer(bus, fakeName);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bus.identity(fakeName).isEmpty(); }, 2000)); // CanRaise is known
    bus.send(fakeName, MediaPlayerCommand::playPause);
    bus.send(fakeName, MediaPlayerCommand::next);
    bus.send(fakeName, MediaPlayerCommand::previous);
    bus.setShuffle(fakeName, true);
    bus.setLoopStatus(fakeName, QStringLiteral("Playlist"));
    bus.setPosition(fakeName, QStringLiteral("/org/fake/track/1"), 61'234'560);
    bus.seekBy(fakeName, -500);
    bus.raise(fakeName);
    const QStringList expected = {"PlayPause", "Next", "Previous", "Set Shuffle true", "Set LoopStatus Playlist",
                                  "SetPosition /org/fake/track/1 61234560", "Seek -500", "Raise"};
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.calls.size() >= 9; }, 3000)) << player.calls.join(", ").toStdString();
    QStringList commands = player.calls;
    commands.removeIf([](const QString& c) { return c.startsWith(QLatin1String("Get")); });
    EXPECT_EQ(commands, expected);
}

TEST_F(MediaBus, APlayerThatNeverAnswersHoldsNothing)
{
    FakeMprisPlayer player(fakeName);
    DBusMediaPlayerBus bus(QDBusConnection::sessionBus());
    waitForPlayer(bus, fakeName);
    player.answers = false;
    // A 20 ms timer keeps ticking while the call is outstanding: the loop is never blocked.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);
    QElapsedTimer clock;
    clock.start();
    bool done = false;
    std::optional<MediaPlayerReading> result;
    bus.read(fakeName, [&](std::optional<MediaPlayerReading> r) {
        result = r;
        done = true;
    });
    EXPECT_FALSE(done); // asynchronous
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
    EXPECT_FALSE(result);
    EXPECT_LT(clock.elapsed(), 2500);
    EXPECT_GT(ticks, 20);
}

} // namespace
