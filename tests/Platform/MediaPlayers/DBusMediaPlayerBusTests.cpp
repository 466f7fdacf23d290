// The bus layer against a fake player on a private session bus: what a
// reading says, which signals count, presence, commands, a player that
// never answers, and what a hostile one can make it hold; how the desktop's
// default audio player is found.
#include "Platform/MediaPlayers/DBusMediaPlayerBus.h"
#include "Platform/MediaPlayers/DesktopLauncher.h"
#include "Platform/MediaPlayers/FakeMprisPlayer.h"
#include "Platform/MediaPlayers/PrivateSessionBus.h"
#include "tests/support/PrivateBusEnvironment.h"
#include "Platform/Dispatch/ManualScheduler.h"
#include "Platform/Dispatch/QtMainScheduler.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QStandardPaths>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace Platform;

namespace {

// Created at the first call and deliberately not deleted, so it outlives the buses that hold a
// reference to it and takes no part in destruction at exit.
Platform::Scheduler& mainThread()
{
    static auto* scheduler = new Platform::QtMainScheduler;
    return *scheduler;
}

const QString fakeName = QStringLiteral("org.mpris.MediaPlayer2.fakeplayer");

class MediaBus : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so without a session bus the
    // tests fail here instead of in their waits.
    void SetUp() override { ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()); }
    // Turns the asynchronous read into a plain call. An empty result means the bus gave no
    // reading; a callback that does not come within 3 s is reported as a failure of its own.
    std::optional<MediaPlayerReading> readNow(DBusMediaPlayerBus& bus, const QString& name)
    {
        bool done = false;
        std::optional<MediaPlayerReading> result;
        bus.read(name, [&](std::optional<MediaPlayerReading> r) {
            result = std::move(r);
            done = true;
        });
        // Waiting this way runs the event loop, which the reply needs in order to arrive. EXPECT
        // is used because ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 3000));
        return result;
    }
    // A bus learns of players through the event loop, so tests call this before they read or send.
    // The ASSERT leaves this helper only; the calling test goes on.
    void waitForPlayer(DBusMediaPlayerBus& bus, const QString& name)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return bus.playerNames().contains(name); }, 3000)) << name.toStdString();
    }
};

// Times arrive in microseconds and are read as seconds: 245'300'000 becomes 245.3. A negative
// length such as -5 reads as 0, and two artists are joined as "A, B".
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
    DBusMediaPlayerBus bus(QDBusConnection::sessionBus(), mainThread());
    waitForPlayer(bus, fakeName);
    // One player and one bus serve the three cases. No change is announced between them, so each
    // reading has to fetch the properties afresh.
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

// A property that the reading does not use, such as Volume or Rate, must not make the bus report a
// change.
TEST_F(MediaBus, OnlyShownPropertiesCountAsAChange)
{
    FakeMprisPlayer player(fakeName);
    DBusMediaPlayerBus bus(QDBusConnection::sessionBus(), mainThread());
    waitForPlayer(bus, fakeName);
    // Set up once the player is known, so that signals from its arrival are not counted.
    QSignalSpy changes(&bus, &MediaPlayerBus::playerStateChanged);
    player.announce({QStringLiteral("Volume")});
    player.announce({QStringLiteral("Rate")});
    // Signals travel through the event loop; without this pause a count of 0 would prove nothing.
    QTest::qWait(100);
    EXPECT_EQ(changes.count(), 0);
    player.announce({QStringLiteral("Metadata")});
    ASSERT_TRUE(changes.wait(2000));
    EXPECT_EQ(changes.at(0).at(0).toString(), fakeName);
    player.announceSeeked();
    ASSERT_TRUE(changes.wait(2000));
    // The signal's first argument is the player's name and its second says what changed; a seek is
    // reported as such.
    EXPECT_EQ(changes.at(1).at(1).toString(), QStringLiteral("Seeked"));
}

// What a player that left took is given back through the process's release:
// asked once as it leaves, never while it plays.
TEST_F(MediaBus, PlayersThatAppearAndLeaveAreFollowed)
{
    DBusMediaPlayerBus bus(QDBusConnection::sessionBus(), mainThread());
    // Declared before the callback that captures it by reference.
    int givenBack = 0;
    bus.setGiveBack([&] { ++givenBack; });
    QSignalSpy presence(&bus, &MediaPlayerBus::playerPresenceChanged);
    auto player = std::make_unique<FakeMprisPlayer>(fakeName);
    waitForPlayer(bus, fakeName);
    // The identity is waited for separately: the name can be known before the player has told what
    // it calls itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bus.identity(fakeName) == QStringLiteral("Fake Player"); }, 2000));
    EXPECT_EQ(givenBack, 0);
    player->quit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bus.playerNames().contains(fakeName); }, 3000));
    // One signal for the arrival and one for the departure at the least; more are allowed.
    EXPECT_GE(presence.count(), 2);
    EXPECT_FALSE(readNow(bus, fakeName)); // gone: no reading, nothing sent
    // Exactly once, and still once after the read of a player that is gone.
    EXPECT_EQ(givenBack, 1);
}

// A bus of its own that is killed and started again at the same address:
// the players leave at once with it, the bus is looked for again after
// 0.5 s, 1 s, 2 s and so on, and the players of the bus that came back are
// followed.
TEST_F(MediaBus, ABusThatGoesAwayTakesItsPlayersAndOneThatComesBackIsFollowed)
{
    // A writable array, because mkdtemp puts the folder's real name in place of the six X
    // characters.
    char folder[] = "/tmp/hv-bus-XXXXXX";
    ASSERT_TRUE(::mkdtemp(folder));
    PrivateSessionBus daemon(QString::fromLatin1(folder) + QStringLiteral("/bus"));
    ASSERT_TRUE(daemon.isRunning());
    const QString address = daemon.address();
    // The waits between tries run on this clock and pass only through advanceSeconds, while
    // messages on the bus still need the real event loop.
    Platform::ManualScheduler clock;
    int attempts = 0;
    // The last argument is how the bus connects again. Qt hands back the existing connection when
    // a name is reused, so each try takes a new one: comes-back-1, comes-back-2 and so on.
    DBusMediaPlayerBus bus(QDBusConnection::connectToBus(address, QStringLiteral("comes-back-0")), clock, nullptr, [&] {
        ++attempts;
        return QDBusConnection::connectToBus(address, QStringLiteral("comes-back-%1").arg(attempts));
    });
    auto player = std::make_unique<FakeMprisPlayer>(fakeName, address);
    ASSERT_TRUE(player->isRegistered());
    waitForPlayer(bus, fakeName);
    // Both spies start after the player was found, so what they count belongs to the loss of the
    // bus.
    QSignalSpy lost(&bus, &MediaPlayerBus::busLost);
    QSignalSpy presence(&bus, &MediaPlayerBus::playerPresenceChanged);

    daemon.kill();
    // The clock has not been moved yet, so the loss is noticed without any scheduled wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lost.count() == 1; }, 3000)) << "the bus's end went unseen";
    EXPECT_TRUE(bus.playerNames().isEmpty());
    ASSERT_GE(presence.count(), 1);
    EXPECT_EQ(presence.last().at(0).toString(), fakeName);
    EXPECT_FALSE(readNow(bus, fakeName));

    // No bus yet: the waits between the tries double.
    for (const auto& [wait, expected] : std::vector<std::pair<double, int>>{{0.4, 0}, {0.1, 1}, {0.9, 1}, {0.1, 2}, {2.0, 3}}) {
        // Adding up the steps, the clock stands at 0.4, 0.5, 1.4, 1.5 and 3.5 s after the loss.
        // Tries fall at 0.5, at 1.5 (1 s later) and at 3.5 (2 s later), which gives the counts 0,
        // 1, 1, 2, 3.
        clock.advanceSeconds(wait);
        EXPECT_EQ(attempts, expected) << "after " << wait << " s more";
    }
    EXPECT_FALSE(bus.isConnected());

    // Started at the same address, since that is the one the connecting callback keeps using.
    ASSERT_TRUE(daemon.restart());
    // The old player's connection ended with the old bus, so a new one has to register.
    player = std::make_unique<FakeMprisPlayer>(fakeName, address);
    ASSERT_TRUE(player->isRegistered());
    // The doubling goes on: the fourth try is due 4 s after the third, and this one finds the bus.
    clock.advanceSeconds(4.0);
    EXPECT_EQ(attempts, 4);
    EXPECT_TRUE(bus.isConnected());
    waitForPlayer(bus, fakeName);
    const auto reading = readNow(bus, fakeName);
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->title, QStringLiteral("Song"));
    // Far longer than the next wait would have been, so a retry left scheduled would show in the
    // count.
    clock.advanceSeconds(60);
    EXPECT_EQ(attempts, 4) << "no more tries once the bus is back";
    // The player goes while the bus and the daemon it is registered with still exist.
    player.reset();
}

// Both names are taken before the bus object is made, so it cannot learn of them by watching for
// new names; it has to ask which ones exist.
TEST_F(MediaBus, PlayersRunningBeforehandAreFound)
{
    FakeMprisPlayer player(fakeName);
    // Lacks the prefix of media player names, so it must be left out although it behaves just like
    // a player.
    FakeMprisPlayer notAPlayer(QStringLiteral("org.example.NotAPlayer"));
    DBusMediaPlayerBus bus(QDBusConnection::sessionBus(), mainThread());
    waitForPlayer(bus, fakeName);
    EXPECT_EQ(bus.playerNames(), QStringList{fakeName});
}

TEST_F(MediaBus, CommandsReachThePlayer)
{
    FakeMprisPlayer player(fakeName);
    DBusMediaPlayerBus bus(QDBusConnection::sessionBus(), mainThread());
    waitForPlayer(bus, fakeName);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bus.identity(fakeName).isEmpty(); }, 2000)); // CanRaise is known
    bus.send(fakeName, MediaPlayerCommand::playPause);
    bus.send(fakeName, MediaPlayerCommand::next);
    bus.send(fakeName, MediaPlayerCommand::previous);
    bus.setShuffle(fakeName, true);
    bus.setLoopStatus(fakeName, QStringLiteral("Playlist"));
    // Position and offset are passed on in microseconds, unchanged: the fake receives 61234560 and
    // -500.
    bus.setPosition(fakeName, QStringLiteral("/org/fake/track/1"), 61'234'560);
    bus.seekBy(fakeName, -500);
    bus.raise(fakeName);
    const QStringList expected = {"PlayPause", "Next", "Previous", "Set Shuffle true", "Set LoopStatus Playlist",
                                  "SetPosition /org/fake/track/1 61234560", "Seek -500", "Raise"};
    // The fake also records calls that begin with Get, which is why the count waited for is higher
    // than the eight commands.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.calls.size() >= 9; }, 3000)) << player.calls.join(", ").toStdString();
    QStringList commands = player.calls;
    // How often the bus reads properties is not under test, so those calls are taken out before
    // the comparison.
    commands.removeIf([](const QString& c) { return c.startsWith(QLatin1String("Get")); });
    // Compared as a list, so the commands must also arrive in the order they were sent.
    EXPECT_EQ(commands, expected);
}

TEST_F(MediaBus, APlayerThatNeverAnswersHoldsNothing)
{
    FakeMprisPlayer player(fakeName);
    DBusMediaPlayerBus bus(QDBusConnection::sessionBus(), mainThread());
    waitForPlayer(bus, fakeName);
    // Switched off only after the player was found, so that the read is what goes unanswered.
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
    // The callback must not run inside read() itself; callers may rely on read() returning first.
    EXPECT_FALSE(done); // asynchronous
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
    // A call that runs out of time ends in the callback with an empty reading, so a caller is told
    // in either case.
    EXPECT_FALSE(result);
    // The wait allows 5 s, but the bus has to give up by itself in less than 2.5 s.
    EXPECT_LT(clock.elapsed(), 2500);
    // More than 20 ticks of 20 ms take over 0.4 s, so the event loop went on running during the
    // wait.
    EXPECT_GT(ticks, 20);
}

} // namespace

namespace {

// A hostile player's texts: each field is held within its limit whatever
// the player sends (texts of millions of characters, a thousand artists, an
// oversized cover address and track id). Answers far larger than these do
// not arrive within the call's time-out at all.
TEST_F(MediaBus, WhatAPlayerSendsIsHeldWithinTheLimits)
{
    FakeMprisPlayer player(fakeName);
    ASSERT_TRUE(player.isRegistered());
    const QString huge(4 * 1024 * 1024, QLatin1Char('x'));
    player.title = huge;
    player.album = huge;
    player.artists.clear();
    for (int i = 0; i < 1000; ++i)
        player.artists << QStringLiteral("Artist %1").arg(i);
    // The prefix alone is 22 characters, so the address is that much over its limit.
    player.artUrl = QStringLiteral("data:image/png;base64,") + QString(MediaPlayerLimits::artUrlLength, QLatin1Char('A'));
    // One character over the limit, the smallest excess that has to be cut.
    player.album = huge.left(MediaPlayerLimits::textLength + 1);
    // With its prefix the id is 4099 characters long. It consists of letters and slashes, so its
    // length is the only thing that could speak against it.
    player.trackId = QStringLiteral("/t/") + QString(4096, QLatin1Char('a'));
    player.loopStatus = huge.left(100'000);
    // Made after the fields are filled, so the bus meets the oversized values from its first
    // contact with the player.
    DBusMediaPlayerBus bus(QDBusConnection::sessionBus(), mainThread());
    waitForPlayer(bus, fakeName);
    const auto r = readNow(bus, fakeName);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->title, huge.left(MediaPlayerLimits::textLength));
    EXPECT_EQ(r->album, huge.left(MediaPlayerLimits::textLength));
    // The joined text has a limit of its own besides the number of artists.
    EXPECT_LE(r->artist.size(), MediaPlayerLimits::textLength);
    EXPECT_TRUE(r->artist.startsWith(QStringLiteral("Artist 0, Artist 1, ")));
    // Counting starts at 0, so "Artist 15" is the sixteenth and last one allowed. The search would
    // also find 160 to 169.
    EXPECT_FALSE(r->artist.contains(QStringLiteral("Artist 16"))) << "at most the first 16 artists";
    EXPECT_TRUE(r->artUrl.isEmpty()) << "an oversized cover address is dropped, not cut";
    EXPECT_TRUE(r->trackId.isEmpty()) << "a cut id would name another track";
    // Cut to the limit and not emptied, unlike the cover address and the track id, which are
    // useless when shortened.
    EXPECT_EQ(r->loopStatus.size(), MediaPlayerLimits::shortTextLength);

    // Within the limits nothing is cut.
    player.artists = QStringList(16, QStringLiteral("A"));
    player.artUrl = QStringLiteral("data:image/png;base64,AAAA");
    const auto whole = readNow(bus, fakeName);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->artist, QStringList(16, QStringLiteral("A")).join(QStringLiteral(", ")));
    EXPECT_EQ(whole->artUrl, player.artUrl);
}

// Names beyond the followed limit are ignored (no presence signal, no
// reading) until a followed one leaves; their leaving says nothing.
TEST_F(MediaBus, AtMostTheLimitOfPlayersIsFollowed)
{
    // The bus comes first here, so the order in which the players appear decides which of them are
    // followed.
    DBusMediaPlayerBus bus(QDBusConnection::sessionBus(), mainThread());
    QSignalSpy presence(&bus, &MediaPlayerBus::playerPresenceChanged);
    std::vector<std::unique_ptr<FakeMprisPlayer>> players;
    const int extra = 5;
    for (int i = 0; i < MediaPlayerLimits::followedPlayers + extra; ++i) {
        // Numbers are padded to three digits: p000, p001 and so on.
        players.push_back(std::make_unique<FakeMprisPlayer>(QStringLiteral("org.mpris.MediaPlayer2.p%1").arg(i, 3, 10, QLatin1Char('0'))));
        ASSERT_TRUE(players.back()->isRegistered());
        // Waiting for each name before the next registers makes the first ones the followed ones.
        // The five extra names are not waited for, as they would not show up in the list.
        if (i < MediaPlayerLimits::followedPlayers)
            waitForPlayer(bus, players.back()->busName());
    }
    // Gives the extra names time to be noticed, so that their absence means they were ignored and
    // not merely late.
    QTest::qWait(300);
    EXPECT_EQ(bus.playerNames().size(), MediaPlayerLimits::followedPlayers);
    EXPECT_FALSE(bus.playerNames().contains(players.back()->busName()));
    const auto last = readNow(bus, players.back()->busName());
    EXPECT_FALSE(last) << "a name that is not followed is never read";
    // Counted at the player itself: the empty reading came without a request being sent to it.
    EXPECT_EQ(players.back()->callCount(QStringLiteral("GetAll")), 0);

    // Drops the signals of the arrivals, so that the count below covers just the departure.
    presence.clear();
    players.back()->quit();
    QTest::qWait(200);
    EXPECT_EQ(presence.size(), 0) << "an ignored name's leaving is no change";

    // A followed one leaves: room for the next name that appears.
    players.front()->quit();
    // Ignored names are still on the bus at this point, yet the place stays free. It goes to a
    // name that appears afterwards, not to one that was passed over earlier.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bus.playerNames().size() == MediaPlayerLimits::followedPlayers - 1; }));
    FakeMprisPlayer late(QStringLiteral("org.mpris.MediaPlayer2.late"));
    waitForPlayer(bus, late.busName());
}

// One line a second per subject, the lines held back counted; a flush once
// the second is over prints the last of them; new subjects beyond the limit
// share one.
TEST(CoalescedLines, OneLineASecondPerSubjectWithACount)
{
    using namespace std::chrono;
    // Times are handed in by the caller, so the test covers several seconds without waiting.
    CoalescedLines lines;
    const auto t0 = CoalescedLines::Clock::time_point{} + hours(1);
    EXPECT_EQ(lines.take("a", "a 1", t0), std::optional<QString>("a 1"));
    // The last line falls at 10'000 times 90 microseconds, 900 ms after the first, so the 9999
    // lines of this loop are held back.
    for (int i = 2; i <= 10'000; ++i)
        EXPECT_FALSE(lines.take("a", QStringLiteral("a %1").arg(i), t0 + microseconds(i * 90)));
    // Subjects have separate seconds: b prints at once although a is being held back.
    EXPECT_EQ(lines.take("b", "b 1", t0 + milliseconds(500)), std::optional<QString>("b 1"));
    // One millisecond before a's second is over nothing is due, and the held lines stay counted.
    EXPECT_TRUE(lines.flush(t0 + milliseconds(999)).isEmpty());
    EXPECT_TRUE(lines.hasHeldBack());
    // Of the 9999 held lines the last is printed and the other 9998 are given as the count.
    EXPECT_EQ(lines.flush(t0 + milliseconds(1000)), QStringList{"a 10000 (9998 more in the last second)"});
    EXPECT_FALSE(lines.hasHeldBack());
    // The next line after a quiet second says nothing held back.
    EXPECT_EQ(lines.take("a", "a again", t0 + milliseconds(2100)), std::optional<QString>("a again"));
    EXPECT_FALSE(lines.take("a", "a held", t0 + milliseconds(2200)));
    // Exactly 1 s after "a again", which is enough to print. The held line's text is gone and only
    // its number, 1, is told.
    EXPECT_EQ(lines.take("a", "a later", t0 + milliseconds(3100)),
              std::optional<QString>("a later (1 more in the last second)"));

    // Ever new subjects: at most the limit plus one print within a second.
    CoalescedLines names;
    int printed = 0;
    // The thousand subjects come within one millisecond, so none of them gets a second turn.
    for (int i = 0; i < 1000; ++i)
        printed += names.take(QStringLiteral("name%1").arg(i), "x", t0 + microseconds(i)) ? 1 : 0;
    // The extra one is the first line of the shared subject; later new names fall into its second
    // and are held back.
    EXPECT_EQ(printed, CoalescedLines::subjects + 1);
}

} // namespace

namespace {

// The desktop's default audio player under private XDG folders: the
// mimeapps.list default when it is installed, else the first audio player
// entry by id, else none.
TEST(DesktopDefaultAudioPlayer, TheMimeDefaultThenAnAudioPlayerEntryThenNone)
{
    // Creates missing parent folders first, since opening a file does not. The ASSERT leaves only
    // this lambda, but the failure is still recorded.
    const auto write = [](const QString& path, const QByteArray& text) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    const QByteArray player = "[Desktop Entry]\nType=Application\nName=P\nExec=true\nCategories=AudioVideo;Audio;Player;\n"
                              "MimeType=audio/ogg;audio/mpeg;\n";
    // Handles audio/mpeg but is not in a player category: it can be the chosen default, yet it is
    // passed over when the first audio player is looked for.
    const QByteArray editor = "[Desktop Entry]\nType=Application\nName=E\nExec=true\nCategories=Utility;\nMimeType=audio/mpeg;\n";
    // A player by category, but for video alone, so it must not be picked either.
    const QByteArray videoOnly = "[Desktop Entry]\nType=Application\nName=V\nExec=true\nCategories=Video;Player;\nMimeType=video/mp4;\n";
    // The rows go from an explicit default down to nothing. In the row without a default, c and v
    // sort before m-player but do not qualify, and m-player comes before z-player.
    const struct {
        const char* name;
        std::vector<std::pair<const char*, QByteArray>> files; // relative to the test's root
        QString expected;
    } cases[] = {
        {"the user's default", {{"data/applications/b-player.desktop", player}, {"data/applications/a-player.desktop", player},
                                {"config/mimeapps.list", "[Default Applications]\naudio/mpeg=b-player.desktop\n"}}, "b-player.desktop"},
        {"a default that is not installed is passed over",
         {{"data/applications/b-player.desktop", player},
          {"config/mimeapps.list", "[Added Associations]\naudio/mpeg=x.desktop\n[Default Applications]\naudio/mpeg=gone.desktop;b-player.desktop;\n"}},
         "b-player.desktop"},
        {"the desktop's own list first", {{"data/applications/b-player.desktop", player}, {"data/applications/c.desktop", editor},
                                          {"config/mimeapps.list", "[Default Applications]\naudio/mpeg=b-player.desktop\n"},
                                          {"config/test-mimeapps.list", "[Default Applications]\naudio/mpeg=c.desktop\n"}}, "c.desktop"},
        {"a list in the applications folder", {{"data/applications/c.desktop", editor},
                                               {"data/applications/mimeapps.list", "[Default Applications]\naudio/mpeg=c.desktop\n"}}, "c.desktop"},
        {"no default: the first audio player", {{"data/applications/c.desktop", editor}, {"data/applications/v.desktop", videoOnly},
                                                {"data/applications/m-player.desktop", player}, {"data/applications/z-player.desktop", player}},
         "m-player.desktop"},
        {"a hidden one is none", {{"data/applications/h.desktop", player + "Hidden=true\n"}}, ""},
        {"nothing at all", {{"data/applications/c.desktop", editor}}, ""},
    };
    for (const auto& c : cases) {
        // A new root for each case, so entries and lists of one case cannot be found in the next.
        QTemporaryDir root;
        for (const auto& [path, text] : c.files)
            write(root.filePath(QString::fromLatin1(path)), text);
        // The user's folders and the system-wide ones are both redirected; otherwise players
        // installed on the machine could change the answer.
        qputenv("XDG_CONFIG_HOME", root.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_CONFIG_DIRS", root.filePath(QStringLiteral("etc")).toUtf8());
        qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_DATA_DIRS", root.filePath(QStringLiteral("share")).toUtf8());
        // The desktop's name in lower case is the start of its own list's file name, here
        // test-mimeapps.list.
        qputenv("XDG_CURRENT_DESKTOP", "Test");
        EXPECT_EQ(DesktopLauncher::desktopDefaultAudioPlayer(), c.expected) << c.name;
    }
    // The variables belong to the process and would still point at deleted folders in the tests
    // that follow.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CURRENT_DESKTOP"})
        qunsetenv(name);
}

// A player started from its desktop entry prints to nothing of ours: what it
// writes on its output and error never reaches the application's console.
TEST(DesktopLauncher, AStartedPlayerPrintsNowhere)
{
    if (QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty())
        GTEST_SKIP() << "no gio";
    QTemporaryDir root;
    // The script creates this file, and its existence is how the test learns that the player ran.
    const QString ran = root.filePath(QStringLiteral("ran"));
    const QString script = root.filePath(QStringLiteral("noisy-player"));
    {
        // The inner block closes the file before the launch; Linux refuses to execute a file that
        // is still open for writing.
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Both lines are written before the touch, so once the file exists the output has already
        // been produced.
        file.write("#!/bin/sh\necho noisy-player-output\necho noisy-player-error >&2\ntouch '" + ran.toUtf8() + "'\n");
        // Without the right to execute, the entry's Exec line could not start the script.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QString entry = root.filePath(QStringLiteral("data/applications/noisy.desktop"));
    QDir().mkpath(QFileInfo(entry).path());
    {
        QFile file(entry);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nName=Noisy\nExec=" + script.toUtf8() + "\n");
    }
    // Lets the launcher find the entry by its id, noisy.desktop, in the test's own data folder.
    qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("data")).toUtf8());

    // Our own output and error, caught in a file while the player runs.
    const QString caught = root.filePath(QStringLiteral("caught"));
    // Text still in the buffers belongs to the real output; without the flush it would end up in
    // the caught file.
    std::fflush(stdout);
    std::fflush(stderr);
    // Copies of the real output and error, needed to put them back after the launch.
    const int savedOut = ::dup(1), savedErr = ::dup(2);
    const int file = ::open(caught.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Checked before anything is redirected, so a failure here is still printed where it can be
    // seen.
    ASSERT_GE(file, 0);
    ::dup2(file, 1);
    ::dup2(file, 2);
    ::close(file);
    GioDesktopLauncher launcher;
    // The results are only stored while the output is redirected. An ASSERT here would return with
    // the process still writing into the file, and its message would land there too.
    const bool launched = launcher.launch(QStringLiteral("noisy.desktop"));
    const bool finished = QTest::qWaitFor([&] { return QFileInfo::exists(ran); }, 10000);
    // Leaves time for output that is passed on late, after the script has made its mark.
    QTest::qWait(200);
    // Flushed again before the real output returns, so that our own text from this stretch stays
    // in the file.
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(savedOut, 1);
    ::dup2(savedErr, 2);
    ::close(savedOut);
    ::close(savedErr);
    qunsetenv("XDG_DATA_HOME");

    EXPECT_TRUE(launched);
    // Without a run the file would hold no player output for a trivial reason, so the search below
    // needs this first.
    ASSERT_TRUE(finished);
    QFile output(caught);
    ASSERT_TRUE(output.open(QIODevice::ReadOnly));
    // Both of the script's lines begin with this text, so one search covers its output and its
    // error.
    EXPECT_FALSE(output.readAll().contains("noisy-player"));
}

} // namespace

