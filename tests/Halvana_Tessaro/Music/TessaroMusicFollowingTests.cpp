// The music model following fake players on a private session bus, on
// virtual time: the choice by role and preference, players that appear and
// leave, the lost-update and starvation cases, optimistic play timelines, the
// seek race, commands going to the player shown, launching, and a player that
// never answers.
#include "Halvana_Tessaro/Music/TessaroMusicArtworkFetcher.h"
#include "Halvana_Tessaro/Music/TessaroMusicModel.h"
#include "Halvana_Tessaro/Music/TessaroMprisMusicModel.h"
#include "Platform/Defaults/DefaultsStore.h"
#include "Platform/Dispatch/ManualScheduler.h"
#include "Platform/MediaPlayers/DBusMediaPlayerBus.h"
#include "Platform/MediaPlayers/DesktopLauncher.h"
#include "Platform/MediaPlayers/FakeMprisPlayer.h"
#include "Platform/MediaPlayers/PrivateSessionBus.h"
#include "tests/support/PrivateBusEnvironment.h"
#include "Halvana_Tessaro/Music/TessaroMusicArtworkStore.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Platform;

namespace {

// Drives the music model from end to end: fake players register on the session bus, a real bus
// adapter reports them, and the tests compare what the model shows with the calls the players
// recorded. Two clocks run side by side. Bus messages need real event loop time, while the model's
// delays move only when a test advances the manual clock, so the helpers of the fixture alternate
// between the two. The usual order is to add players, set their fields, start the model, act, then
// advance and check. Many checks count GetAll calls, since each reading of a player costs one.
const QString builtInName = QStringLiteral("org.mpris.MediaPlayer2.fakeplayer");
const QString streamingName = QStringLiteral("org.mpris.MediaPlayer2.spotify");
const QString playerGetAll = QStringLiteral("GetAll org.mpris.MediaPlayer2.Player");

// Stands in for starting desktop programs: it records each entry asked for and reports success, so
// a test can count launches without a process being started.
class CountingLauncher : public DesktopLauncher {
public:
    QStringList launched;
    QString desktopDefault; // the desktop's default audio player
    bool launch(const QString& entry) override
    {
        launched << entry;
        return true;
    }
    QString defaultAudioPlayer() const override { return desktopDefault; }
};

// Declaration order matters here. Members are destroyed in reverse, so the model goes before the
// artwork fetcher, launcher, bus and defaults store to which it holds raw pointers, and the clock
// outlives them all.
class Following : public ::testing::Test {
protected:
    ManualScheduler clock;
    // Takes the clock by reference, so it has to be declared after it and is destroyed before it.
    ScopedMainScheduler useClock{clock};
    TessaroMusicArtworkStore artworks;
    QTemporaryDir dir;
    std::unique_ptr<DefaultsStore> defaults;
    std::unique_ptr<DBusMediaPlayerBus> bus;
    CountingLauncher launcher;
    std::unique_ptr<TessaroMusicArtworkFetcher> artwork;
    std::unique_ptr<TessaroMusicModel> model;
    // Held by pointer so that the references addPlayer hands out stay valid when the vector grows.
    std::vector<std::unique_ptr<FakeMprisPlayer>> players;

    void SetUp() override
    {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
        defaults = std::make_unique<DefaultsStore>(dir.filePath(QStringLiteral("defaults.conf")));
        // The entry the built-in role launches. Tests that expect a launch look for this name, and
        // the test of the desktop's default player removes the key first.
        defaults->setString(TessaroMusicModel::playerDesktopEntryKey, "fake.desktop");
        bus = std::make_unique<DBusMediaPlayerBus>(QDBusConnection::sessionBus(), clock);
        artwork = std::make_unique<TessaroMusicArtworkFetcher>();
    }
    void TearDown() override
    {
        // The model goes first, so it does not react to the players leaving. The short wait
        // afterwards lets the bus traffic of their departure drain before the next test.
        model.reset();
        players.clear();
        QTest::qWait(20);
    }

    // Returns only once the bus adapter lists the name, so a model started next can find the
    // player. Virtual time does not move here: a model already running learns of the newcomer but
    // does not read it until its re-read delay is advanced.
    FakeMprisPlayer& addPlayer(const QString& name)
    {
        players.push_back(std::make_unique<FakeMprisPlayer>(name));
        EXPECT_TRUE(players.back()->isRegistered());
        EXPECT_TRUE(waitFor([&] { return bus->playerNames().contains(name); }));
        return *players.back();
    }
    // Stores the preference before the model is built, then waits for the first reading to end.
    // Fields of a fake that the first reading should see must therefore be set before this call.
    void startModel(TessaroMusicSourcePreference preference = TessaroMusicSourcePreference::appleMusicAndSpotify)
    {
        defaults->setString(TessaroMusicModel::sourcePreferenceKey, std::string(tessaroText(preference)));
        TessaroMusicModel::Environment env{bus.get(), &launcher, artwork.get(), [this] { return defaults.get(); }};
        model = std::make_unique<TessaroMusicModel>(env, clock, artworks);
        settle();
    }
    // Real time for the bus, virtual time for the model's delays.
    bool waitFor(const std::function<bool()>& condition, int ms = 3000)
    {
        // Running the ready tasks on each poll lets work queued by an arriving reply go on. It
        // does not advance the clock, so a delay that is still pending stays pending however long
        // the real wait lasts.
        return QTest::qWaitFor([&] {
            clock.runReady();
            return condition();
        }, ms);
    }
    // Lets bus traffic in flight arrive and the reading it leads to finish.
    void settle()
    {
        // The first wait lets signals already sent reach the model and start a reading. The
        // second, after the reading has ended, catches what its completion set off. Without them a
        // check could run between an event and its effect.
        QTest::qWait(30);
        clock.runReady();
        EXPECT_TRUE(waitFor([&] { return !model->isRefreshing(); }));
        QTest::qWait(10);
        clock.runReady();
    }
    // Moves virtual time, then settles, so a reading that falls due within the step has finished
    // before the caller checks anything.
    void advance(double s)
    {
        clock.advanceSeconds(s);
        settle();
    }
    // Reads at once, without the delay that follows a player's change signal. Used after editing a
    // fake's fields without announcing them.
    void readNow()
    {
        model->refresh();
        settle();
    }
};

TEST_F(Following, ChoosesAReadingByRoleAndPreference)
{
    using P = TessaroMusicSourcePreference;
    const auto M = TessaroMusicSource::appleMusic, S = TessaroMusicSource::spotify, N = TessaroMusicSource::none;
    const struct {
        const char* name;
        QString builtIn; // status of the built-in player; "" = not running
        QString streaming;
        P preference;
        TessaroMusicSource shown;
        QString song;
        QString artist;
    } cases[] = {
        {"both play, both followed", "Playing", "Playing", P::appleMusicAndSpotify, M, "Built-in song", "B"},
        {"only the stream plays", "Paused", "Playing", P::appleMusicAndSpotify, S, "Streamed song", "S"},
        {"both play, stream preferred", "Playing", "Playing", P::spotify, S, "Streamed song", "S"},
        {"both paused: the last shown stays", "Paused", "Paused", P::appleMusicAndSpotify, M, "Built-in song", "B"},
        {"built-in stopped", "Stopped", "Paused", P::appleMusicAndSpotify, S, "Streamed song", "S"},
        {"nothing runs, both followed", "", "", P::appleMusicAndSpotify, N, "Music", "Music Player or Spotify"},
        {"nothing runs, built-in followed", "", "", P::appleMusic, N, "Music", "Music Player"},
        {"only the stream runs, built-in followed", "", "Playing", P::appleMusic, N, "Music", "Music Player"},
        {"nothing runs, stream followed", "", "", P::spotify, N, "Music", "Spotify"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fakes of the previous case must be off the bus before new ones claim the same names.
        // The model was already reset at the end of that case.
        players.clear();
        QTest::qWait(30);
        FakeMprisPlayer* builtIn = nullptr;
        FakeMprisPlayer* streaming = nullptr;
        if (!c.builtIn.isEmpty()) {
            builtIn = &addPlayer(builtInName);
            builtIn->status = c.builtIn;
            builtIn->title = QStringLiteral("Built-in song");
            builtIn->artists = {QStringLiteral("B")};
        }
        if (!c.streaming.isEmpty()) {
            streaming = &addPlayer(streamingName);
            streaming->status = c.streaming;
            streaming->title = QStringLiteral("Streamed song");
            streaming->artists = {QStringLiteral("S")};
        }
        // Each pointer counts as 0 or 1, so a case with only the stream waits for exactly one
        // name. Equality also waits out names left over from the previous case.
        ASSERT_TRUE(waitFor([&] { return bus->playerNames().size() == int(!!builtIn) + int(!!streaming); }));
        startModel(c.preference);
        EXPECT_EQ(model->source(), c.shown);
        EXPECT_EQ(model->songName(), c.song);
        EXPECT_EQ(model->artistName(), c.artist);
        // The placeholder texts of the cases without a source must not pass for a track, so the
        // flag is checked apart from the names.
        EXPECT_EQ(model->hasUsableTrack(), c.shown != N);
        if (c.preference == P::spotify && builtIn)
            EXPECT_EQ(builtIn->callCount(playerGetAll), 0) << "a player the preference does not follow is never read";
        model.reset();
    }
}

TEST_F(Following, ChangingThePreferenceStoresItAndReadsAgain)
{
    auto& builtIn = addPlayer(builtInName);
    builtIn.status = QStringLiteral("Playing");
    auto& streaming = addPlayer(streamingName);
    streaming.title = QStringLiteral("Streamed");
    startModel();
    ASSERT_EQ(model->source(), TessaroMusicSource::appleMusic);
    // Both players stay on the bus, so the change of source can come only from the preference. The
    // stored value is checked before settling, which shows that it is written at once.
    model->setSourcePreference(TessaroMusicSourcePreference::spotify);
    EXPECT_EQ(defaults->stringValue(TessaroMusicModel::sourcePreferenceKey), std::optional<std::string>("spotify"));
    settle();
    EXPECT_EQ(model->source(), TessaroMusicSource::spotify);
    EXPECT_EQ(model->songName(), QStringLiteral("Streamed"));
    // The built-in player's changes are no longer followed.
    const int readings = builtIn.callCount(playerGetAll);
    // The real wait lets the signal arrive and 0.3 s goes past the 0.22 s re-read delay, so a
    // player still followed would have been read by now and the count would have grown.
    builtIn.announce();
    QTest::qWait(50);
    advance(0.3);
    EXPECT_EQ(builtIn.callCount(playerGetAll), readings);
}

TEST_F(Following, TheProxyThatMirrorsAnotherPlayerIsNeverFollowed)
{
    // It claims to be playing and is the only player on the bus, so nothing but its name can keep
    // it from being chosen.
    auto& proxy = addPlayer(QStringLiteral("org.mpris.MediaPlayer2.playerctld"));
    proxy.status = QStringLiteral("Playing");
    startModel();
    EXPECT_EQ(model->source(), TessaroMusicSource::none);
    EXPECT_EQ(proxy.callCount(playerGetAll), 0);
}

TEST_F(Following, PlayersThatAppearAndLeaveAreShownAndCleared)
{
    startModel();
    EXPECT_FALSE(model->hasUsableTrack());
    auto& player = addPlayer(builtInName);
    // Set after the player has registered, yet still in time: the model reads it only when the
    // 0.22 s delay has passed.
    player.status = QStringLiteral("Playing");
    QTest::qWait(50); // the owner change arrives; the re-read waits 0.22 s
    clock.runReady();
    EXPECT_FALSE(model->hasUsableTrack());
    advance(0.22);
    EXPECT_TRUE(model->hasUsableTrack());
    EXPECT_TRUE(model->isPlaying());
    EXPECT_EQ(model->source(), TessaroMusicSource::appleMusic);
    EXPECT_EQ(model->builtInPlayerLabel(), QStringLiteral("Fake Player"));

    // The fake gives up its bus name but the object lives on in the fixture, so the reference
    // stays valid. The track is cleared by the same delayed re-read that showed it.
    player.quit();
    ASSERT_TRUE(waitFor([&] { return bus->playerNames().isEmpty(); }));
    advance(0.22);
    EXPECT_FALSE(model->hasUsableTrack());
    EXPECT_FALSE(model->isPlaying());
    EXPECT_EQ(model->songName(), QStringLiteral("Music"));
    EXPECT_EQ(model->artistName(), QStringLiteral("Music Player or Spotify"));
}

// The session bus (a daemon of the test's own) killed under a playing
// player: the track leaves the model at once, before any timer runs; the bus
// started again at its address is joined at the first retry (0.5 s) and its
// player is followed.
TEST_F(Following, WhenTheBusGoesAwayTheTrackGoesAtOnceAndThePlayersOfTheNewBusAreFollowed)
{
    // A writable array, because mkdtemp replaces the X characters in place with the name of the
    // folder it creates.
    char folder[] = "/tmp/hv-bus-XXXXXX";
    ASSERT_TRUE(::mkdtemp(folder));
    PrivateSessionBus daemon(QString::fromLatin1(folder) + QStringLiteral("/bus"));
    ASSERT_TRUE(daemon.isRunning());
    const QString address = daemon.address();
    int connections = 0;
    // Replaces the fixture's bus, which has to happen before startModel because the model keeps
    // the raw pointer. Each reconnect uses a new connection name, following-1, then following-2
    // and so on, since Qt looks connections up by name and would hand back the dead one.
    bus = std::make_unique<DBusMediaPlayerBus>(QDBusConnection::connectToBus(address, QStringLiteral("following-0")), clock,
                                               nullptr, [&] {
                                                   return QDBusConnection::connectToBus(
                                                       address, QStringLiteral("following-%1").arg(++connections));
                                               });
    auto player = std::make_unique<FakeMprisPlayer>(builtInName, address);
    player->status = QStringLiteral("Playing");
    ASSERT_TRUE(waitFor([&] { return bus->playerNames().contains(builtInName); }));
    startModel();
    ASSERT_TRUE(model->hasUsableTrack());
    ASSERT_TRUE(model->isPlaying());

    daemon.kill();
    // Uses Qt's own wait and not the fixture's, which would run the clock's ready tasks. The track
    // therefore has to go through the lost connection alone, with the virtual clock standing
    // still.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model->isPlaying(); }, 3000)) << "the dead player's track still plays";
    EXPECT_FALSE(model->hasUsableTrack());
    EXPECT_EQ(model->songName(), QStringLiteral("Music"));
    EXPECT_EQ(model->source(), TessaroMusicSource::none);

    ASSERT_TRUE(daemon.restart());
    // The old fake's connection died with the daemon, so a new one registers on the restarted bus.
    // Its new title shows that the model read it again and did not bring back old state.
    player = std::make_unique<FakeMprisPlayer>(builtInName, address);
    player->status = QStringLiteral("Playing");
    player->title = QStringLiteral("Back Again");
    // Only the clock moves here, to the first retry. Joining the bus then takes real time, and the
    // player found there is read after the usual 0.22 s.
    clock.advanceSeconds(0.5);
    ASSERT_TRUE(waitFor([&] { return bus->playerNames().contains(builtInName); })) << "the new bus was not joined";
    advance(0.22);
    EXPECT_TRUE(model->isPlaying());
    EXPECT_EQ(model->songName(), QStringLiteral("Back Again"));
    player.reset();
    QTest::qWait(20);
    // Reset here, while the daemon still runs. The daemon is a local and stops at the end of this
    // body, so the model does not see the bus vanish a second time.
    model.reset();
}

TEST_F(Following, ARefreshAskedForDuringAReadingIsNotLost)
{
    auto& player = addPlayer(builtInName);
    player.title = QStringLiteral("Old");
    startModel();
    player.replyDelayMs = 150;
    model->refresh(); // answered with "Old" 150 ms from now
    ASSERT_TRUE(model->isRefreshing());
    // Lets the first call reach the player before the title changes, so that its delayed reply
    // carries the old title. Only a second reading can then bring the new one.
    QTest::qWait(20);
    player.title = QStringLiteral("New");
    model->refresh(); // asked while the first reading is under way
    ASSERT_TRUE(waitFor([&] { return model->songName() == QStringLiteral("New"); }))
        << "the track change was dropped: " << model->songName().toStdString();
    settle();
    EXPECT_EQ(player.callCount(playerGetAll), 3); // creation, the reading under way, one more
}

TEST_F(Following, AChattyPlayerCannotStarveTheReRead)
{
    auto& player = addPlayer(builtInName);
    startModel();
    const int before = player.callCount(playerGetAll);
    // A change every 0.1 s for 3 s: each one alone would move a 0.22 s debounce forever.
    QSignalSpy heard(bus.get(), &MediaPlayerBus::playerStateChanged);
    for (int i = 0; i < 30; ++i) {
        player.title = QStringLiteral("Song %1").arg(i);
        player.announce({QStringLiteral("Metadata")});
        // Waits until this round's signal has been heard before time moves. Otherwise several
        // changes could arrive together and the pace of one every 0.1 s would be lost.
        ASSERT_TRUE(waitFor([&] { return heard.count() > i; }));
        advance(0.1);
    }
    const int readings = player.callCount(playerGetAll) - before;
    // 30 steps of 0.1 s make 3 s, which at one reading per 0.5 s gives about 6. The bounds of 5
    // and 8 leave room for the edges. The upper one also shows that the 30 changes are not read
    // one by one.
    EXPECT_GE(readings, 5) << "a re-read comes at least every 0.5 s";
    EXPECT_LE(readings, 8);
    // Gives the last change time to be read, so the title shown at the end is the newest and not
    // one from the middle of the burst.
    advance(0.5);
    EXPECT_EQ(model->songName(), QStringLiteral("Song 29"));
}

TEST_F(Following, OptimisticPlayStateFollowsItsTimeline)
{
    auto& player = addPlayer(builtInName);
    player.status = QStringLiteral("Paused");
    // With the command ignored, the fake stays paused and sends no change for it. What the model
    // shows after the press comes only from its own guess and its own timed readings.
    player.followsPlayPause = false; // a player that ignores the command
    startModel();
    ASSERT_EQ(model->source(), TessaroMusicSource::appleMusic);
    const int before = player.callCount(playerGetAll);
    model->togglePlayPause();
    EXPECT_TRUE(model->isPlaying()) << "shown at once";
    const struct {
        double at; // seconds after the press
        bool playing;
        int readings;
    } steps[] = {
        {0.09, true, 1},  // the player still says paused: the press holds
        {0.45, true, 1},
        {0.6, false, 2}, // the reconcile (due at 0.58) reading, with no event at all, shows the player's own state
        {1.5, false, 2},
    };
    double now = 0;
    for (const auto& s : steps) {
        // The table holds times since the press, so each step advances by the difference: 0.09,
        // 0.36, 0.15 and 0.9 s.
        advance(s.at - now);
        now = s.at;
        EXPECT_EQ(model->isPlaying(), s.playing) << "at " << s.at;
        EXPECT_EQ(player.callCount(playerGetAll) - before, s.readings) << "at " << s.at;
    }
    EXPECT_EQ(player.callCount(QStringLiteral("PlayPause")), 1);
    // The guess must be dropped and not merely overruled, or it could go on hiding later readings.
    EXPECT_FALSE(model->optimisticPlaybackState());
}

TEST_F(Following, AConfirmedPlayStateEndsTheOptimisticOne)
{
    auto& player = addPlayer(builtInName);
    startModel();
    model->togglePlayPause();
    // The same 0.09 s reading as in the ignored press, but here it finds the player playing. The
    // guess ends at once and does not wait for the reconcile at 0.58 s.
    advance(0.09); // the player toggled: the reading agrees
    EXPECT_TRUE(model->isPlaying());
    EXPECT_FALSE(model->optimisticPlaybackState());
    EXPECT_EQ(player.status, QStringLiteral("Playing"));
}

TEST_F(Following, TwoQuickPressesFlipBackWithOneReconcile)
{
    addPlayer(builtInName);
    startModel();
    model->togglePlayPause();
    // Moves the clock without settling and stays short of the reading at 0.09 s, so the second
    // press acts on the state the first one showed and not on a confirmed one.
    clock.advanceSeconds(0.05);
    model->togglePlayPause();
    EXPECT_FALSE(model->isPlaying());
    ASSERT_TRUE(model->optimisticPlaybackState());
    EXPECT_FALSE(model->optimisticPlaybackState()->isPlaying);
}

TEST_F(Following, ASecondDragIsNotOverwrittenByTheFirstSeeksSettle)
{
    auto& player = addPlayer(builtInName);
    player.positionMicroseconds = 5'000'000;
    startModel();
    model->previewSeek(30);
    model->commitSeek(30);
    // The wait runs in real time only, so the settle timers below still count from the commit. The
    // target of 30 s goes out as 30000000 microseconds.
    EXPECT_TRUE(waitFor([&] { return player.callCount(QStringLiteral("SetPosition")) == 1; }));
    EXPECT_EQ(player.calls.filter(QStringLiteral("SetPosition")).value(0), QStringLiteral("SetPosition /org/fake/track/1 30000000"));
    // Counted from the first commit, the second drag starts at 0.3 s and the check comes at 0.7 s,
    // after the first settle at 0.65 s. If that settle still applied, it would end the drag and
    // put the time back.
    advance(0.3);
    model->previewSeek(50); // a second drag starts
    advance(0.4);           // past the first settle (0.65 s)
    EXPECT_TRUE(model->isSeeking());
    EXPECT_DOUBLE_EQ(model->time(), 50);
    model->commitSeek(50);
    // The second commit came at 0.7 s, so its settle is due at 1.35 s. The checks at 1.3 s and 1.4
    // s lie on either side of it.
    advance(0.6);
    EXPECT_TRUE(model->isSeeking());
    EXPECT_DOUBLE_EQ(model->time(), 50) << "readings leave the committed position alone";
    advance(0.1);
    EXPECT_FALSE(model->isSeeking()) << "settled 0.65 s after the second commit";
    EXPECT_DOUBLE_EQ(model->time(), 50); // the fake moved there
}

TEST_F(Following, SeekTargetsAreSentByTrackIdOrAsAnOffset)
{
    auto& player = addPlayer(builtInName);
    player.lengthMicroseconds = 100'000'000;
    // Targets are clamped to the track, here 0 to 100 s, and sent in microseconds. Without a
    // usable track id the model sends the distance from the position it knows, 10 s: a target of
    // 30 gives 20000000 and a target of 5 gives -5000000.
    const struct {
        QString trackId;
        double target;
        QString sent;
    } cases[] = {
        {QStringLiteral("/org/fake/track/1"), 61.23456, QStringLiteral("SetPosition /org/fake/track/1 61234560")},
        {QStringLiteral("/org/fake/track/1"), -3, QStringLiteral("SetPosition /org/fake/track/1 0")},
        {QStringLiteral("/org/fake/track/1"), 500, QStringLiteral("SetPosition /org/fake/track/1 100000000")},
        {QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"), 30, QStringLiteral("Seek 20000000")},
        {QString(), 5, QStringLiteral("Seek -5000000")},
    };
    startModel();
    for (const auto& c : cases) {
        player.trackId = c.trackId;
        player.positionMicroseconds = 10'000'000;
        player.calls.clear();
        advance(1.0); // any earlier seek has settled
        // The new track id and position were set without an announcement, so the model has to read
        // them before the seek is worked out.
        readNow();
        model->commitSeek(c.target);
        ASSERT_TRUE(waitFor([&] { return player.callCount(QStringLiteral("S")) > 0; })) << c.sent.toStdString();
        // The readings above were recorded after the list was cleared, so the filter skips them
        // and takes the first seek command of either kind.
        EXPECT_EQ(player.calls.filter(QRegularExpression(QStringLiteral("^(SetPosition|Seek)"))).value(0), c.sent);
    }
}

TEST_F(Following, ADragThatOutlivesItsTrackDoesNotSeekTheNextOne)
{
    auto& player = addPlayer(builtInName);
    startModel();
    model->previewSeek(40);
    // Only the title changes; the track id set on the fake stays the same. The drag must still
    // count as belonging to the earlier song.
    player.title = QStringLiteral("Next song");
    readNow();
    ASSERT_EQ(model->songName(), QStringLiteral("Next song"));
    model->commitSeek(40);
    // The test expects that nothing is sent, so it allows time in which a wrong call would have
    // arrived.
    QTest::qWait(50);
    EXPECT_EQ(player.callCount(QStringLiteral("SetPosition")), 0);
    EXPECT_FALSE(model->isSeeking());
}

TEST_F(Following, CommandsGoToThePlayerWhoseTrackIsShown)
{
    auto& shown = addPlayer(builtInName);
    shown.title = QStringLiteral("Shown");
    startModel();
    ASSERT_EQ(model->shownBusName(), builtInName);
    // A player that sorts first now fills the built-in role, but its track is not shown yet.
    auto& newcomer = addPlayer(QStringLiteral("org.mpris.MediaPlayer2.aaa"));
    // Virtual time has not moved since the newcomer joined, so its reading is still pending. The
    // commands must go by the track on screen and not by who holds the role now.
    model->togglePlayPause();
    model->nextTrack();
    model->toggleShuffle();
    // Shuffle is the last command sent, and D-Bus keeps the order of messages between two peers.
    // Once it has arrived, the counts for the two earlier commands are final.
    EXPECT_TRUE(waitFor([&] { return shown.callCount(QStringLiteral("Set Shuffle")) == 1; }));
    EXPECT_EQ(shown.callCount(QStringLiteral("PlayPause")), 1);
    EXPECT_EQ(shown.callCount(QStringLiteral("Next")), 1);
    EXPECT_EQ(newcomer.callCount(QStringLiteral("PlayPause")) + newcomer.callCount(QStringLiteral("Next"))
                  + newcomer.callCount(QStringLiteral("Set")),
              0);
}

TEST_F(Following, APlayerIsLaunchedOnceWhileItStarts)
{
    startModel(TessaroMusicSourcePreference::appleMusic);
    ASSERT_EQ(model->source(), TessaroMusicSource::none);
    const bool playing = model->isPlaying();
    model->togglePlayPause();
    EXPECT_EQ(model->isPlaying(), playing) << "no source: the play state is not touched";
    advance(1.2); // the re-read after opening; the player is still not on the bus
    // Two more requests within the patience period, one by the play command and one by opening the
    // app. Both must be taken as waiting for the first launch, so the list still holds one entry.
    model->togglePlayPause();
    model->openPlayerApp();
    EXPECT_EQ(launcher.launched, QStringList{QStringLiteral("fake.desktop")});
    // Added to the 1.2 s already gone, this is certain to outlast the patience counted from the
    // first launch.
    advance(TessaroMprisMusicModel::launchPatienceSeconds);
    model->openPlayerApp(); // it never came: try again
    EXPECT_EQ(launcher.launched.size(), 2);
}

// No player of its own set: play, shuffle and repeat open the desktop's
// default audio player; with none, the bell rings and nothing starts.
TEST_F(Following, WithNoEntrySetTheDesktopsDefaultAudioPlayerIsOpened)
{
    defaults->remove(TessaroMusicModel::playerDesktopEntryKey);
    const std::function<void(TessaroMusicModel&)> commands[] = {
        [](TessaroMusicModel& m) { m.togglePlayPause(); },
        [](TessaroMusicModel& m) { m.toggleShuffle(); },
        [](TessaroMusicModel& m) { m.toggleRepeatMode(); },
    };
    for (const auto& command : commands) {
        for (const QString& desktopDefault : {QStringLiteral("mpv.desktop"), QString()}) {
            launcher.launched.clear();
            launcher.desktopDefault = desktopDefault;
            int bells = 0;
            // Built by hand because startModel passes no bell callback. A new model for each round
            // also keeps the launch patience of one command from silencing the next.
            TessaroMusicModel::Environment env{bus.get(), &launcher, artwork.get(), [this] { return defaults.get(); },
                                               [&] { ++bells; }};
            model = std::make_unique<TessaroMusicModel>(env, clock, artworks);
            settle();
            ASSERT_EQ(model->source(), TessaroMusicSource::none);
            command(*model);
            // Exactly one of the two happens: with mpv.desktop set there is one launch and no
            // bell, and with no default there is one bell and no launch.
            if (desktopDefault.isEmpty()) {
                EXPECT_TRUE(launcher.launched.isEmpty());
                EXPECT_EQ(bells, 1);
            } else {
                EXPECT_EQ(launcher.launched, QStringList{desktopDefault});
                EXPECT_EQ(bells, 0);
            }
            model.reset();
        }
    }
    // The streaming role never takes the desktop's player for its own.
    launcher.launched.clear();
    launcher.desktopDefault = QStringLiteral("mpv.desktop");
    startModel(TessaroMusicSourcePreference::spotify);
    model->togglePlayPause();
    EXPECT_EQ(launcher.launched, QStringList{QStringLiteral("spotify.desktop")});
}

TEST_F(Following, APlayerThatNeverAnswersLeavesTheNotchResponsive)
{
    auto& silent = addPlayer(builtInName);
    silent.answers = false;
    // Not started through startModel, which would wait for the first reading to end. The test has
    // to see that reading under way and time it from the start.
    TessaroMusicModel::Environment env{bus.get(), &launcher, artwork.get(), [this] { return defaults.get(); }};
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    // A heartbeat on the same event loop. If the model blocked while waiting for the reply, the
    // ticks would stop; more than 20 of them at 20 ms means over 0.4 s of running loop.
    ticker.start(20);
    QElapsedTimer elapsed;
    elapsed.start();
    model = std::make_unique<TessaroMusicModel>(env, clock, artworks);
    EXPECT_TRUE(model->isRefreshing());
    // The limit of 5 s is longer than the 2.5 s allowed below, so a timeout that is merely too
    // slow is reported by its measured duration.
    ASSERT_TRUE(waitFor([&] { return !model->isRefreshing(); }, 5000));
    EXPECT_LT(elapsed.elapsed(), 2500) << "a call times out quickly";
    EXPECT_GT(ticks, 20) << "the loop kept running meanwhile";
    EXPECT_EQ(model->source(), TessaroMusicSource::none);
    // Commands to it return at once and the next reading is not blocked.
    silent.answers = true;
    readNow();
    EXPECT_EQ(model->source(), TessaroMusicSource::appleMusic);
}

} // namespace
