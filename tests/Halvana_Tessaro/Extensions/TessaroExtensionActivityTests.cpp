/*
 * Follows an activity message on its whole way: JSON values become typed fields, a message is
 * accepted or dropped, the manager turns it into records, and D-Bus signals carry it between
 * posters, manager and reader. The value and message tests call the parsers directly, and the
 * intake tests hand the manager text under a clock moved by hand. The channel tests work with real
 * bus connections and processes, so they wait on the Qt event loop; two of them skip without a
 * session bus, and one starts a daemon of its own.
 */
#include "Halvana_Tessaro/Extensions/TessaroExtensionActivityMessage.h"
#include "tests/support/ScratchDefaults.h"
#include "Halvana_Tessaro/Extensions/TessaroExtensionsManager.h"
#include "HalvanaKit/ExtensionKit/HalvanaActivityPoster.h"
#include "HalvanaKit/ExtensionKit/HalvanaActivityStateReader.h"
#include "Platform/BusPeers/SessionBusPeerSource.h"
#include "Platform/Dispatch/ManualScheduler.h"
#include "Platform/MediaPlayers/PrivateSessionBus.h"
#include "Platform/SessionBus/SessionBus.h"
#include "tests/support/MainSchedulerStandIn.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>

#include <sys/wait.h>
#include <unistd.h>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using nlohmann::json;
using P = LiveActivityPriority;

namespace {

TEST(TessaroExtensionActivityValues, PriorityTable)
{
    struct Case {
        json value;
        P expected;
    };
    // Fractions are cut toward zero before the value is matched: 1.9 becomes 1 and is high, -1.5
    // becomes -1 and is low, while -2.0 fits no priority and is normal. The huge values matter
    // because converting a double such as 1e300 to an integer type is undefined in C++, so the
    // range must be checked first.
    const Case cases[] = {
        {-1, P::low},      {0, P::normal},   {1, P::high},   {2, P::normal},        {"high", P::normal},
        {1.9, P::high},    {-1.5, P::low},   {-2.0, P::normal}, {1e300, P::normal}, {-1e300, P::normal},
        {json(18446744073709551615ULL), P::normal}, {json(INT64_MIN), P::normal}, {true, P::normal}, {json(), P::normal},
    };
    for (const auto& c : cases) {
        // The null row tests a null pointer, not a JSON null.
        const json* v = c.value.is_null() ? nullptr : &c.value;
        EXPECT_EQ(TessaroExtensionActivityValues::priority(v), c.expected) << c.value.dump();
    }
}

TEST(TessaroExtensionActivityValues, FlagSizeStateAndTimeTable)
{
    using namespace TessaroExtensionActivityValues;
    // Numbers count as flags by being zero or not, even one too large for a signed 64-bit integer.
    // A null pointer gives the default passed in.
    const json zero = 0, seven = 7, huge = json(18446744073709551615ULL), text = "false", yes = true;
    EXPECT_FALSE(flag(&zero, true));
    EXPECT_TRUE(flag(&seven, false));
    EXPECT_TRUE(flag(&huge, false));
    EXPECT_TRUE(flag(&text, true)); // a text is another form: the default
    EXPECT_TRUE(flag(&yes, false));
    EXPECT_FALSE(flag(nullptr, false));

    // Sizes are matched with their case: "Large" is no known size and falls back to normal.
    const json large = "large", capital = "Large";
    EXPECT_EQ(size(&large), LiveActivitySize::large);
    EXPECT_EQ(size(&capital), LiveActivitySize::normal);

    // Base64 is read strictly: "e30=" gives the two bytes {}, but the same text with a line break
    // after it, or without its padding, gives nothing at all instead of a best effort.
    const json good = "e30=", lineBreak = "e30=\n", unpadded = "e30", bytesAsNumber = 5;
    EXPECT_EQ(encodedState(&good), (HalvanaActivityBytes{'{', '}'}));
    EXPECT_FALSE(encodedState(&lineBreak));
    EXPECT_FALSE(encodedState(&unpadded));
    EXPECT_FALSE(encodedState(&bytesAsNumber));

    // Times are seconds with a fraction: 1700000000.25 must come out as 1700000000250 ms, rounded
    // so that the clock's own tick cannot shift the result. 1e308 * 10 is infinity, and the other
    // two are finite but too far off for the clock; each must give no time, not a wrapped one.
    const json t = 1700000000.25, farFuture = 1e300, notFinite = 1e308 * 10, maxUnsigned = json(18446744073709551615ULL);
    ASSERT_TRUE(time(&t));
    EXPECT_EQ(std::chrono::round<std::chrono::milliseconds>(time(&t)->time_since_epoch()).count(), 1700000000250);
    EXPECT_FALSE(time(&farFuture));
    EXPECT_FALSE(time(&notFinite));
    EXPECT_FALSE(time(&maxUnsigned));
}

TEST(TessaroExtensionActivityMessage, DroppedMessagesTable)
{
    // One reason to drop each: an empty bundle, no command, a command in the wrong case, an
    // unknown command, and a bundle that is a number.
    for (const char* text : {R"({"command":"setActive","extensionBundleIdentifier":""})",
                             R"({"extensionBundleIdentifier":"b"})",
                             R"({"command":"SetActive","extensionBundleIdentifier":"b"})",
                             R"({"command":"open","extensionBundleIdentifier":"b"})",
                             R"({"command":"close","extensionBundleIdentifier":7})"}) {
        EXPECT_FALSE(parseExtensionActivityMessage(json::parse(text))) << text;
    }
    // An activity identifier of blanks counts as none, so the bundle's takes its place. The keys
    // left out show the defaults: sneak peek supported, priority normal.
    const auto message = parseExtensionActivityMessage(
        json::parse(R"({"command":"setActive","extensionBundleIdentifier":"b","activityIdentifier":"  "})"));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->activityIdentifier, "b");
    EXPECT_TRUE(message->supportsSneakPeek);
    EXPECT_EQ(message->priority, P::normal);
}

// The order of the members matters, as they are built from top to bottom and destroyed in reverse.
// The clock is handed to scoped before the manager asks for the installed main scheduler, and
// posted and scratch must outlive the manager that uses them.
struct IntakeFixture : ::testing::Test {
    Platform::ManualScheduler clock;
    Platform::ScopedMainScheduler scoped{clock};
    std::vector<std::string> posted;
    HalvanaTest::ScratchDefaults scratch;
    TessaroExtensionsManager manager{scratch.store, HalvanaTest::installedMainScheduler(), services()};

    // Runs while the fixture is still being built, as an argument of the manager's constructor; it
    // may use only members declared above the manager. Payloads the manager posts are collected in
    // posted instead of going to a bus.
    TessaroExtensionsManager::Services services()
    {
        TessaroExtensionsManager::Services s;
        s.log = [](const std::string&) {};
        s.postPayload = [this](const std::string& text) { posted.push_back(text); };
        return s;
    }
    void send(json payload) { manager.handleActivityPayloadText(QString::fromStdString(payload.dump())); }
    // The pointer leads into the manager's own map and dangles once the record is removed, so look
    // the record up again after a send.
    const TessaroExtensionActivityRecord* at(const std::string& bundle, const std::string& activity)
    {
        const auto it = manager.activeActivityRecords().find({bundle, activity});
        return it == manager.activeActivityRecords().end() ? nullptr : &it->second;
    }
};

// The steps build on each other: one record is created, updated, set again, replayed and closed,
// and the spy counts the change signals up to the last line.
TEST_F(IntakeFixture, RecordLifecycle)
{
    QSignalSpy writes(&manager, &TessaroExtensionsManager::activeActivityRecordsChanged);
    // Without an activity identifier the record's key is the bundle twice, {"B", "B"}.
    manager.handleActivityPayloadText(QStringLiteral(R"({"command":"setActive","extensionBundleIdentifier":"B"})"));
    const auto* created = at("B", "B");
    ASSERT_NE(created, nullptr);
    EXPECT_FALSE(created->title);
    EXPECT_TRUE(created->supportsSneakPeek);
    EXPECT_EQ(created->updatedAt, clock.wallNow());

    send({{"command", "updateState"}, {"extensionBundleIdentifier", "B"}, {"encodedState", "e30="}, {"stateUpdatedAt", 5}});
    ASSERT_TRUE(at("B", "B")->encodedState);
    // "AAAA" is well-formed base64 and differs from the stored state, so only the replay flag can
    // be what keeps the old bytes.
    send({{"command", "updateState"}, {"extensionBundleIdentifier", "B"}, {"encodedState", "AAAA"}, {"isStateReplay", true}});
    EXPECT_EQ(at("B", "B")->encodedState, (HalvanaActivityBytes{'{', '}'})); // replays are ignored
    send({{"command", "updateState"}, {"extensionBundleIdentifier", "B"}, {"activityIdentifier", "other"}, {"encodedState", "AAAA"}});
    EXPECT_EQ(at("B", "other"), nullptr); // an update never creates

    // Moves the time on so that the new updatedAt cannot be mistaken for the one from the record's
    // creation.
    clock.advanceSeconds(2);
    send({{"command", "setActive"}, {"extensionBundleIdentifier", "B"}, {"title", "T"}, {"priority", 1}});
    EXPECT_EQ(at("B", "B")->encodedState, (HalvanaActivityBytes{'{', '}'})); // kept without a new state
    EXPECT_EQ(at("B", "B")->title, "T");
    EXPECT_EQ(at("B", "B")->updatedAt, clock.wallNow());

    manager.setExtensions({{"B"}});
    // The second argument comes out as isLiquidGlass in the payload. Within 0.12 s two payloads
    // have been posted, and the exact count also shows that none of the messages above made the
    // manager post anything.
    manager.replayActivityState({"B", "B"}, true);
    clock.advanceSeconds(0.12);
    ASSERT_EQ(posted.size(), 2u);
    const json replay = json::parse(posted[0]);
    EXPECT_EQ(replay["isStateReplay"], true);
    EXPECT_EQ(replay["isLiquidGlass"], true);
    send(replay); // comes back to us and is dropped

    // From here the count is exact: the removal of an unknown key adds one and the close adds one.
    // The junk below (no JSON, JSON that is no object, an empty text) adds nothing, hence before +
    // 2 at the end.
    const int before = writes.count();
    send({{"command", "setActive"}, {"extensionBundleIdentifier", "none"}, {"isActive", false}});
    EXPECT_EQ(writes.count(), before + 1); // a removal of nothing still writes
    send({{"command", "close"}, {"extensionBundleIdentifier", "B"}});
    EXPECT_TRUE(manager.activeActivityRecords().empty());

    for (const char* junk : {"not json", "[1]", ""})
        manager.handleActivityPayloadText(QString::fromLatin1(junk));
    EXPECT_EQ(writes.count(), before + 2);
}

// The loops must offer more keys than the limits allow. The first holds while the limit per bundle
// is at most 10000, the second while the overall limit is at most the limit per bundle plus 100 *
// 20 = 2000. Raise the limits beyond that and the loops must grow with them.
TEST_F(IntakeFixture, NewKeysAreCappedAndExistingOnesStillUpdate)
{
    for (int i = 0; i < 10000; ++i)
        send({{"command", "setActive"}, {"extensionBundleIdentifier", "flood"}, {"activityIdentifier", std::to_string(i)}});
    EXPECT_EQ(manager.activeActivityRecords().size(), TessaroExtensionsManager::maximumActivityRecordsPerBundle);
    for (int b = 0; b < 100; ++b) {
        for (int i = 0; i < 20; ++i)
            send({{"command", "setActive"}, {"extensionBundleIdentifier", "b" + std::to_string(b)}, {"activityIdentifier", std::to_string(i)}});
    }
    EXPECT_EQ(manager.activeActivityRecords().size(), TessaroExtensionsManager::maximumActivityRecords);
    // The table is full now, but key "0" was the first one taken in, so this is an update and
    // needs no room. Closing it then frees the one place that the new bundle takes.
    send({{"command", "setActive"}, {"extensionBundleIdentifier", "flood"}, {"activityIdentifier", "0"}, {"title", "still"}});
    EXPECT_EQ(at("flood", "0")->title, "still");
    send({{"command", "close"}, {"extensionBundleIdentifier", "flood"}, {"activityIdentifier", "0"}});
    send({{"command", "setActive"}, {"extensionBundleIdentifier", "late"}});
    EXPECT_NE(at("late", "late"), nullptr); // room again after a close
}

// The channel end to end over the session bus of the test run: the reader
// hears the posters; the manager takes a message only from a process of the
// bundle it names (this test's own program, on a second connection, with its
// folder as the bundle), never from its own connection.
TEST(TessaroExtensionActivityChannel, PostedSignalsReachTheManagerAndTheReader)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    Platform::SessionBus bus(QDBusConnection::sessionBus(), HalvanaTest::installedMainScheduler());
    auto peers = std::make_shared<Platform::SessionBusPeerSource>(bus);
    // The real lookup: the bus names this process and the kernel its program.
    const auto self = peers->processOf(QDBusConnection::sessionBus().baseService().toStdString());
    ASSERT_TRUE(self);
    EXPECT_EQ(*self, ::getpid());
    // The canonical path has its symbolic links resolved, which is the form the kernel gives for a
    // running program.
    EXPECT_EQ(peers->executableOf(*self), QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath().toStdString());
    // A unique name that nobody on the bus holds has no process.
    EXPECT_FALSE(peers->processOf(":1.999999"));

    TessaroExtensionsManager::Services s;
    s.log = [](const std::string&) {};
    // A plain pointer: the bus is declared before the manager so that it outlives it.
    s.sessionBus = &bus;
    s.busPeers = peers;
    HalvanaTest::ScratchDefaults scratch;
    TessaroExtensionsManager manager(scratch.store, HalvanaTest::installedMainScheduler(), std::move(s));
    TessaroInstalledExtension clock, other;
    clock.bundleIdentifier = "com.example.clock";
    // The folder of this test program makes the program count as part of the clock's bundle. The
    // other bundle gets the scratch folder, where the program does not lie, so messages in its
    // name must be refused.
    clock.bundlePath = QCoreApplication::applicationDirPath().toStdString();
    other.bundleIdentifier = "com.example.other";
    other.bundlePath = scratch.directory.path().toStdString();
    manager.setExtensions({clock, other});
    manager.startDiscovery();
    HalvanaActivityStateReader reader("com.example.clock", std::nullopt);
    QSignalSpy stateSpy(&reader, &HalvanaActivityStateReader::stateChanged);

    const std::string state = R"({"time":"12:30"})";
    // Sent on the manager's own connection (the kit's posters have one of their own).
    ASSERT_TRUE(HalvanaActivityPoster::postPayloadText(
        HalvanaActivityCenter::payloadJSONText(HalvanaActivityCenter::setActivityActivePayload(
            true, "com.example.clock", std::nullopt, "Cl\u00f6ck", P::high, false, LiveActivitySize::large,
            HalvanaActivityBytes(state.begin(), state.end()), 1700000000)),
        bus.connection()));
    ASSERT_TRUE(stateSpy.wait(2000));
    EXPECT_EQ(reader.state().toMap().value(QStringLiteral("time")).toString(), QStringLiteral("12:30"));
    // That nothing happens can only be shown by giving it time: a record wrongly made would turn
    // up in these 200 ms.
    QTest::qWait(200);
    EXPECT_TRUE(manager.activeActivityRecords().empty()); // its own connection acts for nobody

    QDBusConnection second = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("second"));
    ASSERT_TRUE(second.isConnected());
    // Builds the signal by hand so that it leaves on the second connection. A failed ASSERT in
    // here ends only the lambda, not the test.
    const auto post = [&](const std::string& bundle) {
        QDBusMessage signal = QDBusMessage::createSignal(
            QString::fromUtf8(HalvanaActivityCenter::signalPath.data(), qsizetype(HalvanaActivityCenter::signalPath.size())),
            QString::fromUtf8(HalvanaActivityCenter::signalInterface.data(), qsizetype(HalvanaActivityCenter::signalInterface.size())),
            QString::fromUtf8(HalvanaActivityCenter::signalMember.data(), qsizetype(HalvanaActivityCenter::signalMember.size())));
        signal << QString::fromStdString(HalvanaActivityCenter::payloadJSONText(HalvanaActivityCenter::setActivityActivePayload(
            true, bundle, std::nullopt, "Cl\u00f6ck", P::high, false, LiveActivitySize::large,
            HalvanaActivityBytes(state.begin(), state.end()), 1700000000)));
        ASSERT_TRUE(second.send(signal));
    };
    // The signal to be refused goes first. D-Bus keeps the order of one sender's messages, so by
    // the time the clock's record exists, the other has been delivered as well.
    post("com.example.other"); // this program is none of that bundle's
    post("com.example.clock");
    // The manager hears the signals on its own connection: wait for them, not for a count of idle loops.
    static_cast<void>(QTest::qWaitFor([&] { return !manager.activeActivityRecords().empty(); }, 2000));
    QTest::qWait(200);
    QDBusConnection::disconnectFromBus(QStringLiteral("second"));
    // Must stop the test if it fails: begin() of an empty map may not be dereferenced. The size of
    // one also shows that the other bundle got no record.
    ASSERT_EQ(manager.activeActivityRecords().size(), 1u);
    const auto& record = manager.activeActivityRecords().begin()->second;
    EXPECT_EQ(record.key.bundleIdentifier, "com.example.clock");
    // The title has a letter outside ASCII, so this checks its encoding through JSON and D-Bus.
    EXPECT_EQ(record.title, "Cl\u00f6ck");
    EXPECT_EQ(record.size, LiveActivitySize::large);

    QSignalSpy glassSpy(&reader, &HalvanaActivityStateReader::isLiquidGlassChanged);
    HalvanaActivityPoster::showSneakPeek("com.example.clock");
    // The new state is the list [1] in place of the earlier object, which lets the last check of
    // this test tell which state the reader holds.
    HalvanaActivityPoster::updateActivityState("com.example.clock", std::nullopt, {'[', '1', ']'}, true, true);
    ASSERT_TRUE(glassSpy.wait(2000));
    EXPECT_TRUE(reader.isLiquidGlass());
    QSignalSpy errorSpy(&reader, &HalvanaActivityStateReader::decodeErrorChanged);
    // The bytes "{x" are no JSON. The reader must report the error and keep the list of one
    // element it had.
    HalvanaActivityPoster::updateActivityState("com.example.clock", std::nullopt, {'{', 'x'}, false);
    ASSERT_TRUE(errorSpy.wait(2000));
    EXPECT_FALSE(reader.decodeError().isEmpty());
    EXPECT_EQ(reader.state().toList().size(), 1); // the last good state stays
}

// The session bus (a daemon of the test's own) dies under two activities,
// one from a bus client, one from the application's own intake: the bus's
// goes at once, before any timer runs, with one line for the log file; the
// other stays. The daemon started again at the same address is joined, and
// there a process of the bundle is heard and judged on the new connection.
TEST(TessaroExtensionActivityChannel, ABusThatDiesTakesWhatItBroughtAndTheNewBusIsListenedTo)
{
    // An array and not a pointer to a literal, because mkdtemp writes the name it chose over the
    // X's.
    char folder[] = "/tmp/hv-bus-XXXXXX";
    ASSERT_TRUE(::mkdtemp(folder));
    Platform::PrivateSessionBus daemon(QString::fromLatin1(folder) + QStringLiteral("/bus"));
    ASSERT_TRUE(daemon.isRunning());
    const QString address = daemon.address();
    // Bus and manager share this clock, and it stands still until it is advanced. What happens
    // before that, the clean-up after the loss included, cannot have come from a timer on it.
    Platform::ManualScheduler clock;
    int connections = 0;
    // Each attempt to join needs a connection name of its own: for a name already in use, Qt hands
    // back the existing connection, here the dead one.
    Platform::SessionBus bus(QDBusConnection::connectToBus(address, QStringLiteral("channel-0")), clock, [&] {
        return QDBusConnection::connectToBus(address, QStringLiteral("channel-%1").arg(++connections));
    });
    ASSERT_TRUE(bus.isConnected());
    std::vector<std::string> notices;
    TessaroExtensionsManager::Services s;
    s.log = [](const std::string&) {};
    // Notices are kept apart from the log so that their number and wording can be checked exactly.
    s.notice = [&](const std::string& line) { notices.push_back(line); };
    s.sessionBus = &bus;
    s.busPeers = std::make_shared<Platform::SessionBusPeerSource>(bus);
    HalvanaTest::ScratchDefaults scratch;
    TessaroExtensionsManager manager(scratch.store, clock, std::move(s));
    TessaroInstalledExtension self;
    self.bundleIdentifier = "com.example.clock";
    self.bundlePath = QCoreApplication::applicationDirPath().toStdString();
    manager.setExtensions({self});
    manager.startDiscovery();

    // This program on a second connection is a process of the bundle.
    const auto post = [&](const QString& connectionName, const std::string& activity) {
        QDBusConnection sender = QDBusConnection::connectToBus(address, connectionName);
        ASSERT_TRUE(sender.isConnected());
        ASSERT_TRUE(HalvanaActivityPoster::postPayloadText(
            HalvanaActivityCenter::payloadJSONText(HalvanaActivityCenter::setActivityActivePayload(
                true, "com.example.clock", activity, std::nullopt, P::normal, true, LiveActivitySize::normal,
                HalvanaActivityBytes{'{', '}'}, 1700000000)),
            sender));
    };
    post(QStringLiteral("sender-1"), "time");
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.activeActivityRecords().size() == 1; }, 3000)) << "nothing heard";
    // Handed straight to the manager, so no bus brought this record and the loss of the bus must
    // not take it.
    manager.handleActivityPayloadText(QString::fromStdString(HalvanaActivityCenter::payloadJSONText(
        HalvanaActivityCenter::setActivityActivePayload(true, "com.example.clock", std::string("own"), std::nullopt,
                                                        P::normal, true, LiveActivitySize::normal, std::nullopt, 0))));
    ASSERT_EQ(manager.activeActivityRecords().size(), 2u);

    // Set up before the kill, as a spy counts only the signals sent after it was made.
    QSignalSpy lost(&bus, &Platform::SessionBus::lost);
    daemon.kill();
    ASSERT_TRUE(QTest::qWaitFor([&] { return lost.count() == 1; }, 3000)) << "the bus's end went unseen";
    // Of the two records only "time" came over the bus; "own" stays, and the notice must count
    // one.
    EXPECT_EQ(manager.activeActivityRecords().size(), 1u);
    EXPECT_EQ(manager.activeActivityRecords().count({"com.example.clock", "own"}), 1u);
    EXPECT_EQ(notices, std::vector<std::string>{"the session bus went away: 1 activity record(s) from it taken away"});
    QDBusConnection::disconnectFromBus(QStringLiteral("sender-1"));

    ASSERT_TRUE(daemon.restart());
    // The hand-moved clock lets the timer for joining again run: half a second must be enough to
    // be connected and to have given the second notice.
    clock.advanceSeconds(0.5);
    ASSERT_TRUE(bus.isConnected()) << "the new bus was not joined";
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[1], "the session bus is back: listening to the activity channel");
    // A unique name of the old bus is given again on the new one: judged afresh.
    post(QStringLiteral("sender-2"), "again");
    EXPECT_TRUE(QTest::qWaitFor([&] { return manager.activeActivityRecords().count({"com.example.clock", "again"}) == 1; }, 3000))
        << "an activity posted on the new bus is not taken";
    QDBusConnection::disconnectFromBus(QStringLiteral("sender-2"));
    QDir(QString::fromLatin1(folder)).removeRecursively();
}

// A connection is dated by when its arrival was seen (one that was there
// before the watch, by the watch's start), and let go when it leaves: the
// bound on when its process may have begun.
TEST(TessaroExtensionActivityChannel, AConnectionIsDatedByItsArrivalUntilItLeaves)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    Platform::SessionBus bus(QDBusConnection::sessionBus(), HalvanaTest::installedMainScheduler());
    Platform::SessionBusPeerSource peers(bus);
    // For a name whose arrival was not seen, connectedBy() answers with the start of the watch.
    // This unused name is a way to read that value; the test's own connection is older than the
    // watch and must get the same.
    const auto watched = peers.connectedBy(":1.999999");
    ASSERT_TRUE(watched);
    EXPECT_EQ(peers.connectedBy(QDBusConnection::sessionBus().baseService().toStdString()), watched);
    // Ticks are 10 ms: let one pass.
    const auto later = Platform::SessionBusPeerSource::ticksSinceBoot() + 2;
    ASSERT_TRUE(QTest::qWaitFor([&] { return Platform::SessionBusPeerSource::ticksSinceBoot() >= later; }, 1000));
    QDBusConnection arriving = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("arriving"));
    ASSERT_TRUE(arriving.isConnected());
    const std::string name = arriving.baseService().toStdString();
    // Until the arrival is seen the answer equals watched, so only a date of its own ends the
    // wait. The two checks below then hold that date between the tick before connecting and the
    // present one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return peers.connectedBy(name) > watched; }, 2000)) << "its arrival went unseen";
    EXPECT_GE(*peers.connectedBy(name), later);
    EXPECT_LE(*peers.connectedBy(name), Platform::SessionBusPeerSource::ticksSinceBoot());
    // This object and Qt's entry under the name both hold the connection, so both have to be given
    // up before the bus sees it leave.
    arriving = QDBusConnection(QString()); // the last hold on it: it closes
    QDBusConnection::disconnectFromBus(QStringLiteral("arriving"));
    // A forgotten name is treated like one never seen: it gets the watch's start again, not an
    // empty answer.
    EXPECT_TRUE(QTest::qWaitFor([&] { return peers.connectedBy(name) == watched; }, 2000)) << "a connection gone is kept";
}

// A sender's process is named by its id and start time: once it has exited,
// reaped or not, the id names nobody for the bus.
TEST(TessaroExtensionActivityChannel, AProcessThatHasExitedHasNoStartTime)
{
    const auto self = Platform::SessionBusPeerSource::processStartTime(::getpid());
    ASSERT_TRUE(self);
    // Asked twice, the start time must be the same, or it could not serve to tell one process from
    // a later one with the same id.
    EXPECT_EQ(Platform::SessionBusPeerSource::processStartTime(::getpid()), self);
    // Dated by the clock the connections' arrivals are.
    EXPECT_LE(*self, Platform::SessionBusPeerSource::ticksSinceBoot());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // _exit leaves at once, without running the exit handlers and buffered output the child copied
    // from the test program.
    if (child == 0)
        ::_exit(0);
    // Exited, not yet reaped.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Platform::SessionBusPeerSource::processStartTime(child); }, 2000));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Now reaped, the id is free again and must still give nothing; 0 is not the id of a process
    // that could be a sender.
    EXPECT_FALSE(Platform::SessionBusPeerSource::processStartTime(child));
    EXPECT_FALSE(Platform::SessionBusPeerSource::processStartTime(0));
}

} // namespace
