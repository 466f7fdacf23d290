// The socket end of the runtime, driven over the real socket: listening and
// the stale-file rules, peer checks with a separate client process, framing,
// the rate limiter and outbound frames.
#include "RuntimeHarness.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>

using namespace RuntimeTest;
using nlohmann::json;

namespace {

// Exercises the broker with clients on a Unix socket, while a Runtime holds the broker, the
// registry, the manager and the stores together. A client is either a separate relay process,
// whose pid is entered in the registry before it is let go, or this process itself, launched as a
// plug-in by name. The broker answers some commands on its own thread and passes other work to the
// main thread, which moves only when a test turns its pump or scheduler, so tests wait with the
// pump before they read the manager. Virtual time stands still unless advanced, which the rate
// tests rely on. header() frames a payload of the given length and keeps the first four bytes, the
// length prefix.
std::string header(std::uint32_t length) { return SocketClient::frame(std::string(length, 'x')).substr(0, 4); }

// Dismissing an activity that does not exist is still answered with ok true, so the framing and
// rate tests can send many of these without creating anything first.
json dismissCommand(const std::string& requestID)
{
    return {{"schemaVersion", 1}, {"requestID", requestID}, {"type", "dismiss"}, {"activityID", "a"}};
}

} // namespace

TEST(BrokerListening, SocketFileIsPrivateAndASecondStartChangesNothing)
{
    Runtime runtime;
    struct stat info {};
    ASSERT_EQ(::lstat(runtime.socketPath.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    // The mask drops the file type bits: a mode of 0140600 becomes 0600. On Linux, connecting
    // needs write permission on the socket file, so this mode keeps other ordinary users out
    // before the broker's own peer check.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The count of log lines is compared after the second start, so even a harmless message from
    // it would fail the test.
    const auto linesBefore = runtime.logs.lines().size();
    runtime.broker->start();
    runtime.pump.settle();
    EXPECT_TRUE(runtime.broker->isListening());
    EXPECT_EQ(runtime.logs.lines().size(), linesBefore);
}

TEST(BrokerListening, StaleSocketOfThisUserIsReplacedOtherFilesAreLeftAlone)
{
    // A Unix socket path has to fit in sun_path, 108 bytes on Linux with the terminator, so the
    // directory must sit in a short place.
    QTemporaryDir dir("/tmp/hvrt-XXXXXX");
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        bool listens;
    };
    // Each entry puts something at the path before the broker starts. Only the socket left by a
    // closed descriptor may be replaced; for the other three the start must fail and the path must
    // still exist afterwards.
    const Case cases[] = {
        {"stale socket", [](const std::string& path) {
             int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address {};
             address.sun_family = AF_UNIX;
             std::strcpy(address.sun_path, path.c_str());
             ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
             ::close(fd); // leaves the file behind
         }, true},
        {"regular file", [](const std::string& path) { std::ofstream(path) << "x"; }, false},
        {"directory", [](const std::string& path) { ::mkdir(path.c_str(), 0700); }, false},
        {"symbolic link", [](const std::string& path) { ::symlink("/tmp", path.c_str()); }, false},
    };
    int index = 0;
    for (const auto& c : cases) {
        // The index goes up here, so the first case uses s0.sock with defaults1.conf, the second
        // s1.sock with defaults2.conf, and no case meets the files of another.
        const std::string path = dir.path().toStdString() + "/s" + std::to_string(index++) + ".sock";
        c.make(path);
        Platform::ManualScheduler scheduler;
        // Declared before the stores and the broker, so the main scheduler is still in place while
        // they are destroyed at the end of the round.
        Platform::ScopedMainScheduler scoped(scheduler);
        LogCapture logs;
        FakeInbox inbox;
        HalvanaJSONPluginLaunchedPluginRegistry registry;
        Platform::DefaultsStore defaults(dir.path() + "/defaults" + QString::number(index) + ".conf");
        HalvanaJSONPluginSettingsStore settings(defaults);
        HalvanaJSONPluginBroker broker(inbox, registry, settings, scheduler, path);
        broker.start();
        // The start is settled only when the broker listens or has logged its failure. Waiting for
        // either lets one loop serve both kinds of case.
        Pump(scheduler).until([&] { return broker.isListening() || logs.contains("failed to start broker"); });
        EXPECT_EQ(broker.isListening(), c.listens) << c.name;
        struct stat info {};
        // lstat looks at the link itself, where stat would follow it to /tmp and could not tell
        // that the link is still there.
        ASSERT_EQ(::lstat(path.c_str(), &info), 0) << c.name; // never removed
        if (!c.listens) {
            EXPECT_TRUE(logs.contains("[HalvanaJSONPlugin] failed to start broker at " + path + ": ")) << c.name;
            EXPECT_TRUE(logs.contains("Code=13")) << c.name; // EACCES
        }
    }
}

TEST(BrokerPeers, SameUserProcessIsAcceptedAndIdentifiedFromTheRegistry)
{
    Runtime runtime;
    runtime.install("com.example.relay", "Relay Plugin", HalvanaJSONPluginLakeSize::small);
    // The second argument holds the relay back until release(). Its pid is known only once it
    // runs, and the identity must be in the registry before it connects, or the gate would refuse
    // it.
    RelayProcess relay(runtime.socketPath, true);
    runtime.registry.setIdentity(relay.pid(), {"com.example.relay", "Relay Plugin", "/pkg", "/pkg/bin/relay"});
    relay.release();
    // The log line is written after the client is recorded: wait for both.
    ASSERT_TRUE(runtime.pump.until([&] {
        return runtime.connectedCount("plugin.com.example.relay") == 1 &&
               runtime.logs.contains("[HalvanaJSONPlugin] connected client=Relay Plugin trusted=true");
    }));
    // Clients are filed under a stable identifier, "plugin." followed by the plug-in's own
    // identifier, and not under the connection, so the entry can be looked up without knowing the
    // client's id.
    const auto& known = runtime.manager->knownClients().at("plugin.com.example.relay");
    EXPECT_EQ(known.displayName, "Relay Plugin");
    EXPECT_EQ(known.executablePath, "/pkg/bin/relay");
    EXPECT_TRUE(known.isCodeSignatureTrusted);

    relay.write(SocketClient::frame(createCommand("a1", "req-1").dump()));
    // Reading takes the pump, so the main thread's queue is run while the test waits for the
    // reply.
    auto reply = relay.read(runtime.pump);
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["type"], "response");
    EXPECT_EQ((*reply)["ok"], true) << reply->dump();
    EXPECT_EQ((*reply)["requestID"], "req-1");
    // The reply comes from the broker's thread; the record follows on the main thread.
    ASSERT_TRUE(runtime.pump.until([&] { return runtime.manager->activeActivityRecords().size() == 1u; }));
    const auto& record = runtime.manager->activeActivityRecords().begin()->second;
    EXPECT_EQ(record.client.identity.processIdentifier, relay.pid());
    EXPECT_EQ(record.client.identity.packagePath, "/pkg");
    EXPECT_FALSE(record.client.identity.signingIdentifier); // no code signing here

    // When its input closes the relay ends, and its connection with it. The activities it created
    // must go too, without any dismiss command.
    relay.closeInput();
    EXPECT_TRUE(relay.waitEnded(runtime.pump));
    EXPECT_TRUE(runtime.pump.until([&] { return runtime.manager->activeActivityRecords().empty(); }));
    EXPECT_EQ(runtime.connectedCount("plugin.com.example.relay"), 0);
}

TEST(BrokerPeers, ProcessOfAnotherUserIsRefusedWithoutAWord)
{
    // Only root can start a process under another user id, so elsewhere the test is skipped and
    // not passed.
    if (::getuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "needs root and setpriv to run a client as another user";
    Runtime runtime;
    // Let the other user reach the socket so that the broker's own check decides.
    ::chmod(runtime.directory.path().toStdString().c_str(), 0755);
    ::chmod(runtime.socketPath.c_str(), 0666);
    RelayProcess relay(runtime.socketPath, false,
                       {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    ASSERT_TRUE(runtime.pump.until([&] { return runtime.logs.contains("rejected client with non-matching uid"); }));
    EXPECT_TRUE(relay.waitEnded(runtime.pump));
    // Not even an error frame reaches the relay, and the manager records no client: the uid check
    // comes before either.
    EXPECT_TRUE(relay.rawOutput().empty());
    EXPECT_TRUE(runtime.manager->knownClients().empty());
    EXPECT_EQ(runtime.broker->connectionCount(), 0u);
}

TEST(BrokerPeers, ProcessTheApplicationDidNotLaunchIsRefusedByTheGate)
{
    Runtime runtime;
    runtime.install("com.example.relay", "Relay Plugin", std::nullopt);
    // Not held back, and its pid is never entered in the registry. The plug-in being installed is
    // not enough: the client is logged under its executable's name, as not trusted.
    RelayProcess relay(runtime.socketPath, false);
    relay.write(SocketClient::frame(createCommand("a1").dump()));
    EXPECT_TRUE(relay.waitEnded(runtime.pump));
    EXPECT_TRUE(runtime.logs.contains("connected client=halvana-test-socket-relay trusted=false"));
    EXPECT_TRUE(runtime.logs.contains(
        "[HalvanaJSONPlugin] Tessaro rejected client: Halvana Tessaro accepts JSON commands only from its installed plugin."));
    // Anything still queued for the main thread has to run first, or the empty maps below would
    // prove nothing.
    runtime.pump.settle();
    EXPECT_TRUE(runtime.manager->activeActivityRecords().empty());
    EXPECT_TRUE(runtime.manager->knownClients().empty());
    EXPECT_TRUE(runtime.manager->connectedClientIDsByStableID().empty());
}

TEST(BrokerFraming, DamagedFramingIsAnsweredAndCloses)
{
    struct Case {
        const char* name;
        std::string bytes;
        // Without a value, the stream must end with no message at all.
        std::optional<std::string> error;
    };
    // The limit is 262144 bytes, so 262145 is one too many. The third case promises 100 bytes and
    // sends 10, leaving the frame 90 short; the fourth sends two of the header's four bytes.
    const Case cases[] = {
        {"length 0", header(0), "Frame length is invalid."},
        {"length over the limit", header(262145), "Frame length is invalid."},
        {"end of stream mid-frame", header(100) + std::string(10, '{'), std::nullopt},
        {"end of stream mid-header", std::string("\0\0", 2), std::nullopt},
    };
    for (const auto& c : cases) {
        Runtime runtime;
        runtime.install("com.example.relay", "Relay", std::nullopt);
        RelayProcess relay(runtime.socketPath, true);
        runtime.registry.setIdentity(relay.pid(), {"com.example.relay", "Relay", "/p", "/p/x"});
        relay.release();
        ASSERT_TRUE(runtime.pump.until([&] { return runtime.connectedCount("plugin.com.example.relay") == 1; })) << c.name;
        relay.write(c.bytes);
        // A bad length makes the broker close by itself. A frame cut short is only known to be
        // damaged once the client ends the stream, so here the test must end it.
        if (!c.error)
            relay.closeInput();
        auto message = relay.read(runtime.pump);
        if (c.error) {
            ASSERT_TRUE(message) << c.name;
            // The whole message is compared, which also shows that it carries no requestID: no
            // command was ever read from which to take one.
            EXPECT_EQ(*message, json::parse(R"({"schemaVersion":1,"type":"error","ok":false,"error":")" + *c.error + "\"}"))
                << c.name;
        } else {
            EXPECT_FALSE(message) << c.name;
        }
        EXPECT_TRUE(relay.waitEnded(runtime.pump)) << c.name;
        EXPECT_TRUE(runtime.pump.until([&] { return runtime.connectedCount("plugin.com.example.relay") == 0; })) << c.name;
    }
}

TEST(BrokerFraming, DribbledFramesAreReassembled)
{
    Runtime runtime;
    runtime.install("com.example.relay", "Relay", std::nullopt);
    RelayProcess relay(runtime.socketPath, true);
    runtime.registry.setIdentity(relay.pid(), {"com.example.relay", "Relay", "/p", "/p/x"});
    relay.release();
    const std::string frame = SocketClient::frame(createCommand("slow", "dribble").dump());
    // One write per byte, so header and body can both reach the broker in pieces. The main queue
    // is run between the writes, so a wrongly early message would have its chance to be handled.
    for (char byte : frame) {
        relay.write(std::string(1, byte));
        runtime.scheduler.runReady();
    }
    auto reply = relay.read(runtime.pump);
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["requestID"], "dribble");
    EXPECT_EQ((*reply)["ok"], true);
}

TEST(BrokerFraming, FramesCutExactlyAtTheirBoundaries)
{
    Runtime runtime;
    // Enters this process itself as a launched plug-in, so a client socket opened in the test is
    // accepted without a relay process.
    runtime.launchSelfAs("com.example.self", "Self");
    auto client = runtime.connect();
    // A header split across writes, then two frames in one write.
    const std::string first = SocketClient::frame(dismissCommand("one").dump());
    // Two of the four header bytes go out, and settling lets the broker meet the half header
    // before the rest arrives.
    client->sendBytes(first.substr(0, 2));
    runtime.pump.settle();
    // This write ends the first frame and holds the whole second one, so the broker must go on
    // parsing what is left after a frame and not wait for more input.
    client->sendBytes(first.substr(2) + SocketClient::frame(dismissCommand("two").dump()));
    auto a = client->read();
    auto b = client->read();
    ASSERT_TRUE(a && b);
    EXPECT_EQ((*a)["requestID"], "one");
    EXPECT_EQ((*b)["requestID"], "two");

    // Exactly the message limit passes the framing (the validator answers it),
    // also three such frames in one write, more than the buffer cap together.
    const std::string largest = SocketClient::frame(std::string(262144, ' '));
    // Each frame is 4 + 262144 = 262148 bytes, so the three make 786444. The payload is only
    // spaces, which is no JSON, so each frame gets an error from the validator.
    client->sendBytes(largest + largest + largest);
    for (int i = 0; i < 3; ++i) {
        auto big = client->read();
        ASSERT_TRUE(big) << i;
        EXPECT_EQ((*big)["type"], "error");
        // An error is expected, but neither of the two that framing gives: the length at the limit
        // is valid, and whole frames waiting together do not count as too much buffered data.
        EXPECT_NE((*big)["error"], "Frame length is invalid.");
        EXPECT_NE((*big)["error"], "Buffered message data is too large.");
    }
    client->sendJSON(dismissCommand("after"));
    auto after = client->read();
    ASSERT_TRUE(after);
    EXPECT_EQ((*after)["requestID"], "after"); // still open
}

TEST(BrokerFraming, ValidatorErrorsKeepTheConnectionOpen)
{
    Runtime runtime;
    runtime.launchSelfAs("com.example.self", "Self");
    auto client = runtime.connect();
    client->sendFrame("this is not json");
    auto error = client->read();
    ASSERT_TRUE(error);
    EXPECT_EQ((*error)["type"], "error");
    EXPECT_EQ((*error)["ok"], false);
    // The text could not be parsed, so there is no requestID to give back. The refused message
    // further down is valid JSON and fails only for its extra key.
    EXPECT_FALSE(error->contains("requestID"));
    // The author watching the log sees the same reason, with the plug-in's name
    // (a text of its own here: the log holds each text 3 times in 10 seconds).
    json unknownKey = dismissCommand("refused");
    // One unknown key refuses the whole command, though the rest of it is valid.
    unknownKey["loggedKey"] = true;
    client->sendJSON(unknownKey);
    auto refused = client->read();
    ASSERT_TRUE(refused);
    EXPECT_EQ((*refused)["error"], "Unknown field 'loggedKey' at $.");
    EXPECT_TRUE(runtime.logs.contains("[HalvanaJSONPlugin] refused message from client=Self: Unknown field 'loggedKey' at $."));
    client->sendJSON(dismissCommand("next"));
    auto next = client->read();
    ASSERT_TRUE(next);
    EXPECT_EQ((*next)["requestID"], "next");
}

TEST(BrokerFraming, FramesWrittenJustBeforeTheEndAreStillHandled)
{
    Runtime runtime;
    runtime.launchSelfAs("com.example.self", "Self");
    auto client = runtime.connect();
    // Filled while the records change, because they are gone again by the time of the checks. An
    // identifier can be noted more than once, so the checks look for it and do not count.
    std::vector<std::string> created;
    QObject::connect(runtime.manager.get(), &HalvanaJSONPluginManager::activeActivityRecordsChanged, [&] {
        for (const auto& [key, record] : runtime.manager->activeActivityRecords())
            created.push_back(key.activityIdentifier);
    });
    // Closing directly after the write leaves both frames ahead of the end of the stream. The
    // broker must handle what it has received before it treats the client as gone.
    client->sendBytes(SocketClient::frame(createCommand("one").dump()) + SocketClient::frame(createCommand("two").dump()));
    client->close();
    ASSERT_TRUE(runtime.pump.until([&] { return runtime.connectedCount(runtime.selfStableID()) == 0; }));
    runtime.pump.settle();
    EXPECT_NE(std::find(created.begin(), created.end(), "one"), created.end());
    EXPECT_NE(std::find(created.begin(), created.end(), "two"), created.end());
    EXPECT_TRUE(runtime.manager->activeActivityRecords().empty()); // gone with the connection
}

TEST(BrokerRateLimit, TwentyFirstFrameOfABurstIsRefusedAndTheBucketRefills)
{
    Runtime runtime;
    runtime.install("com.example.relay", "Relay", std::nullopt);
    RelayProcess relay(runtime.socketPath, true);
    runtime.registry.setIdentity(relay.pid(), {"com.example.relay", "Relay", "/p", "/p/x"});
    relay.release();
    ASSERT_TRUE(runtime.pump.until([&] { return runtime.connectedCount("plugin.com.example.relay") == 1; }));
    // The bucket holds 20 tokens at the default rate, so 21 frames at one instant are one more
    // than it can pay for.
    std::string burst;
    for (int i = 0; i < 21; ++i)
        burst += SocketClient::frame(dismissCommand("b" + std::to_string(i)).dump());
    relay.write(burst); // virtual time stands still: one instant
    // The replies are only counted: 20 must pass and one must be limited, and the refused frame
    // must not close the connection, since more are sent after it.
    int ok = 0, limited = 0;
    for (int i = 0; i < 21; ++i) {
        auto message = relay.read(runtime.pump);
        ASSERT_TRUE(message) << i;
        if ((*message)["ok"] == true)
            ++ok;
        else if ((*message)["error"] == "Update rate limit exceeded.")
            ++limited;
    }
    EXPECT_EQ(ok, 20);
    EXPECT_EQ(limited, 1);
    // No virtual time has passed since the burst, so the bucket is still empty and this frame is
    // refused as well.
    relay.write(SocketClient::frame(dismissCommand("again").dump()));
    auto refused = relay.read(runtime.pump);
    ASSERT_TRUE(refused);
    EXPECT_EQ((*refused)["error"], "Update rate limit exceeded.");

    runtime.scheduler.advanceSeconds(0.1); // one token at 10 per second
    relay.write(SocketClient::frame(dismissCommand("later").dump()));
    auto passed = relay.read(runtime.pump);
    ASSERT_TRUE(passed);
    EXPECT_EQ((*passed)["requestID"], "later");
    EXPECT_EQ((*passed)["ok"], true);
}

TEST(BrokerRateLimit, BucketFollowsTheConfiguredRate)
{
    using Clock = Platform::MonotonicClock;
    const Clock::time_point t0{};
    struct Case {
        double configured;
        int burst; // frames that pass at once after a long pause
        double refill; // seconds for one more token
    };
    // The expected numbers follow from a rate held between 1 and 30 per second and a capacity of
    // twice that rate. 0.5 and -3 count as 1, giving a burst of 2 and a token each second; 10
    // gives 20 and 0.1 s; 100 counts as 30, giving 60 and 1/30 s.
    const Case cases[] = {{0.5, 2, 1.0}, {10, 20, 0.1}, {100, 60, 1.0 / 30}, {-3, 2, 1.0}};
    for (const auto& c : cases) {
        // Starts with no tokens, so what passes later was earned in the pause. At rate 10 the 1000
        // seconds would earn 10000 tokens, and the capacity cuts them to 20.
        HalvanaJSONPluginRateLimiter limiter{0, t0};
        const auto later = t0 + std::chrono::seconds(1000);
        int passed = 0;
        while (limiter.take(later, c.configured))
            ++passed;
        EXPECT_EQ(passed, c.burst) << c.configured;
        // A refused take must not lose the part of a token already earned: 0.9 of the refill time
        // is too short, and 1.01 of it, counted from the same moment, is enough. The extra
        // hundredth leaves room for rounding.
        EXPECT_FALSE(limiter.take(later + Platform::seconds(c.refill * 0.9), c.configured)) << c.configured;
        EXPECT_TRUE(limiter.take(later + Platform::seconds(c.refill * 1.01), c.configured)) << c.configured;
    }
    // The 20 starting tokens are cut to a smaller capacity at the first frame.
    HalvanaJSONPluginRateLimiter fresh{20, t0};
    // Time stays at t0, so nothing is refilled: at rate 1 the capacity is 2, and 18 of the 20
    // starting tokens are lost.
    int passed = 0;
    while (fresh.take(t0, 1))
        ++passed;
    EXPECT_EQ(passed, 2);
}

TEST(BrokerRateLimit, AConfigurationChangeAppliesFromTheNextFrame)
{
    Runtime runtime;
    runtime.launchSelfAs("com.example.self", "Self");
    // The last value is the rate of updates per second. Set before the client connects, it must
    // already hold for the first frame, though a new bucket starts with more tokens than this rate
    // allows.
    runtime.setConfiguration(runtime.selfStableID(), {true, true, HalvanaJSONPluginSizeLimit::pluginChoice, 1});
    auto client = runtime.connect();
    std::string frames;
    for (int i = 0; i < 3; ++i)
        frames += SocketClient::frame(dismissCommand("c" + std::to_string(i)).dump());
    client->sendBytes(frames);
    int limited = 0;
    for (int i = 0; i < 3; ++i) {
        auto m = client->read();
        ASSERT_TRUE(m);
        // Each comparison adds 0 or 1, so the sum is the number of refused frames.
        limited += (*m)["error"] == "Update rate limit exceeded.";
    }
    EXPECT_EQ(limited, 1); // bursts of 2 at 1 per second
}

// Create, update and dismiss are answered on the broker's thread: their
// replies never wait for a busy main thread, which makes the change later, in
// order; a command the main thread answers holds back the ones after it.
TEST(BrokerReplies, ActivityCommandsAreAnsweredWhileTheMainThreadIsBusy)
{
    Runtime runtime;
    runtime.launchSelfAs("com.example.self", "Self");
    // Reading this client never runs the main queue: the main thread stands still.
    Platform::ManualScheduler elsewhere;
    // This pump turns a scheduler that nothing in the runtime uses, so waiting for a reply with it
    // leaves the runtime's main queue untouched.
    Pump still(elsewhere);
    SocketClient client(runtime.socketPath, still);
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(runtime.pump.until([&] { return runtime.connectedCount(runtime.selfStableID()) == 1; }));

    client.sendJSON(createCommand("a1", "c1"));
    auto reply = client.read(10);
    ASSERT_TRUE(reply);
    // The reply already says ok while the manager has no record yet; the record appears only after
    // the main queue is settled. A plug-in can thus hear of success before the change is made.
    EXPECT_EQ(*reply, json::parse(R"({"schemaVersion":1,"type":"response","requestID":"c1","activityID":"a1","ok":true})"));
    EXPECT_TRUE(runtime.manager->activeActivityRecords().empty());
    runtime.pump.settle();
    EXPECT_EQ(runtime.manager->activeActivityRecords().size(), 1u);

    // The order matters: a1 exists for the first update, "none" never did, the dismiss ends a1,
    // and the last update must then fail with the same error as for an activity that never was.
    const struct {
        json command;
        json reply;
    } answers[] = {
        {{{"schemaVersion", 1}, {"requestID", "u1"}, {"type", "update"}, {"activityID", "a1"}, {"title", "T"}},
         R"({"schemaVersion":1,"type":"response","requestID":"u1","activityID":"a1","ok":true})"_json},
        {{{"schemaVersion", 1}, {"requestID", "u2"}, {"type", "update"}, {"activityID", "none"}, {"title", "T"}},
         R"({"schemaVersion":1,"type":"response","requestID":"u2","activityID":"none","ok":false,"error":"No active activity for activityID."})"_json},
        {{{"schemaVersion", 1}, {"requestID", "d1"}, {"type", "dismiss"}, {"activityID", "a1"}},
         R"({"schemaVersion":1,"type":"response","requestID":"d1","activityID":"a1","ok":true})"_json},
        {{{"schemaVersion", 1}, {"requestID", "u3"}, {"type", "update"}, {"activityID", "a1"}, {"title", "T"}},
         R"({"schemaVersion":1,"type":"response","requestID":"u3","activityID":"a1","ok":false,"error":"No active activity for activityID."})"_json},
    };
    // The main thread catches up between them, as it does between a plug-in's updates.
    for (const auto& a : answers) {
        client.sendJSON(a.command);
        // Read before the main queue is settled, so each answer, the refusals too, must come from
        // what the broker's thread knows by itself.
        reply = client.read(10);
        ASSERT_TRUE(reply) << a.command.dump();
        EXPECT_EQ(*reply, a.reply);
        runtime.pump.settle();
    }
    EXPECT_TRUE(runtime.manager->activeActivityRecords().empty());

    // A lake command is the main thread's to answer: the create behind it waits its turn.
    client.sendBytes(SocketClient::frame(json({{"schemaVersion", 1}, {"requestID", "l1"}, {"type", "closeLake"}}).dump())
                     + SocketClient::frame(createCommand("a2", "c2").dump()));
    // Silence is expected for both: the lake command waits for the main thread, and the create
    // behind it, which could be answered at once, may not overtake it.
    EXPECT_FALSE(client.read(0.3));
    runtime.pump.settle();
    reply = client.read(10);
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["requestID"], "l1");
    reply = client.read(10);
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["requestID"], "c2");
    EXPECT_EQ((*reply)["ok"], true);

    // Once the plug-in is disabled, the gate answers again, from the main thread.
    runtime.install("com.example.self", "Self", HalvanaJSONPluginLakeSize::big, false);
    client.sendJSON(createCommand("a3", "c3"));
    // The same kind of command was answered without the main thread before. Now it waits, because
    // the refusal has to come from the gate.
    EXPECT_FALSE(client.read(0.3));
    runtime.pump.settle();
    reply = client.read(10);
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["error"], "Plugin is disabled.");
}

TEST(BrokerReplies, OversizedRepliesAreDroppedAndLaterOnesSent)
{
    Runtime runtime;
    runtime.launchSelfAs("com.example.self", "Self");
    auto client = runtime.connect();
    const QUuid id = runtime.selfClientID();
    HalvanaJSONPluginResponse big;
    big.ok = false;
    // The text alone fills the limit of 262144 bytes, so with the JSON around it the frame is too
    // long to send.
    big.error = std::string(262144, 'e');
    runtime.broker->post(big, id);
    HalvanaJSONPluginResponse small;
    small.ok = true;
    small.requestID = "small";
    runtime.broker->post(small, id);
    runtime.broker->post(small, QUuid::createUuid()); // nobody: dropped silently
    // The first message read is already the small one, so the dropped reply left no part of a
    // frame on the socket that would spoil what follows.
    auto message = client->read();
    ASSERT_TRUE(message);
    EXPECT_EQ((*message)["requestID"], "small");
}

namespace {
// A reply of about 200 KB: a few are more than the socket holds.
HalvanaJSONPluginResponse largeErrorReply()
{
    HalvanaJSONPluginResponse reply;
    reply.ok = false;
    // Below the limit of 262144 bytes for one message, so it is queued and not dropped as
    // oversized.
    reply.error = std::string(200000, 'p');
    return reply;
}

// This process connected as the installed plug-in, with six large replies
// posted to it that it has not read: more than the socket holds, so most of
// them wait in the application.
struct BackedUpPeer {
    // Declared before the client, so it is destroyed after it and the client never outlives the
    // runtime it was connected through.
    Runtime runtime;
    std::unique_ptr<SocketClient> client;
    QUuid id;
    HalvanaJSONPluginResponse reply = largeErrorReply();

    BackedUpPeer()
    {
        runtime.launchSelfAs("com.example.self", "Self");
        client = runtime.connect();
        // The id exists only once the connection is recorded, so it is taken after connect();
        // post() needs it to find the peer.
        id = runtime.selfClientID();
        // Six replies of 200000 characters are 1.2 million bytes. That is enough to back up but
        // still within the bound of unsent bytes, so the connection stays open.
        for (int i = 0; i < 6; ++i)
            runtime.broker->post(reply, id);
        runtime.pump.settle();
    }
};
} // namespace

TEST(BrokerReplies, APeerThatStopsReadingGetsWholeFramesOrIsClosed)
{
    // Far more than the socket holds; the client reads nothing meanwhile.
    BackedUpPeer peer;
    Runtime& runtime = peer.runtime;
    auto& client = peer.client;
    const QUuid id = peer.id;
    const HalvanaJSONPluginResponse& reply = peer.reply;
    // A frame that the socket took only in part must be continued where it stopped. One lost or
    // repeated byte would break the framing of every later reply.
    for (int i = 0; i < 6; ++i) {
        auto message = client->read();
        ASSERT_TRUE(message) << i;
        EXPECT_EQ((*message)["error"].get<std::string>().size(), 200000u);
    }
    // Past the bound of unsent bytes the connection is closed.
    for (int i = 0; i < 20; ++i)
        runtime.broker->post(reply, id);
    // Twenty replies are 4 million bytes with nobody reading, which passes the bound. The broker
    // drops the connection first, and the manager's own record is waited for separately below.
    EXPECT_TRUE(runtime.pump.until([&] { return runtime.broker->connectionCount() == 0; }));
    EXPECT_TRUE(runtime.logs.contains("it does not read its messages"));
    EXPECT_TRUE(runtime.pump.until([&] { return runtime.connectedCount(runtime.selfStableID()) == 0; }));
}

TEST(BrokerReplies, APeerThatReadsLateStillGetsWhyItWasClosed)
{
    struct Case {
        const char* name;
        // Makes the broker close the connection while the six replies still wait to be read.
        std::function<void(Runtime&, SocketClient&)> provoke;
        json last; // the final message before the end of the stream
    };
    const Case cases[] = {
        {"damaged framing", [](Runtime&, SocketClient& client) { client.sendBytes(header(0)); },
         json::parse(R"({"schemaVersion":1,"type":"error","ok":false,"error":"Frame length is invalid."})")},
        {"gate rejection",
         [](Runtime& runtime, SocketClient& client) {
             // Installing the plug-in again with the last argument false disables it, so the gate
             // refuses the next command and closes.
             runtime.install("com.example.self", "Self", HalvanaJSONPluginLakeSize::big, false);
             client.sendJSON(dismissCommand("late"));
         },
         json::parse(R"({"schemaVersion":1,"type":"response","requestID":"late","activityID":"a","ok":false,
                         "error":"Plugin is disabled."})")},
    };
    for (const auto& c : cases) {
        BackedUpPeer peer;
        Runtime& runtime = peer.runtime;
        auto& client = peer.client;
        c.provoke(runtime, *client);
        // The manager forgets the client before it has read anything. The socket must nevertheless
        // stay open until the waiting replies and the reason are out, which the reads below check.
        ASSERT_TRUE(runtime.pump.until([&] { return runtime.connectedCount(runtime.selfStableID()) == 0; })) << c.name;
        for (int i = 0; i < 6; ++i) {
            auto message = client->read();
            ASSERT_TRUE(message) << c.name << " " << i;
            EXPECT_EQ((*message)["error"].get<std::string>().size(), 200000u) << c.name;
        }
        // The reason comes after the six older replies and before the end of the stream; closing
        // at once would lose it.
        auto last = client->read();
        ASSERT_TRUE(last) << c.name;
        EXPECT_EQ(*last, c.last) << c.name;
        EXPECT_TRUE(client->waitClosed()) << c.name;
    }
}

TEST(BrokerEndToEnd, ALaunchedPluginProcessDrivesEveryCommand)
{
    Runtime runtime;
    runtime.install("com.example.relay", "Relay Plugin", HalvanaJSONPluginLakeSize::normal);
    RelayProcess relay(runtime.socketPath, true);
    runtime.registry.setIdentity(relay.pid(), {"com.example.relay", "Relay Plugin", "/pkg", "/pkg/bin/relay"});
    relay.release();
    ASSERT_TRUE(runtime.pump.until([&] { return runtime.connectedCount("plugin.com.example.relay") == 1; }));
    // Sends one message and takes the next one that arrives as its reply. Messages the application
    // sends unasked, such as actions or lake events, must therefore be read before the next call,
    // or the replies would shift by one.
    auto ask = [&](const json& message) {
        relay.write(SocketClient::frame(message.dump()));
        auto reply = relay.read(runtime.pump);
        EXPECT_TRUE(reply) << message.dump();
        // Without a reply a null value is returned, so looking up "ok" in it gives null and the
        // comparison fails without stopping the test.
        return reply ? *reply : json();
    };
    auto text = [](const std::string& id, const std::string& value) {
        return json{{"type", "text"}, {"id", id}, {"text", value}};
    };
    EXPECT_EQ(ask(createCommand("act"))["ok"], true);
    EXPECT_EQ(ask({{"schemaVersion", 1}, {"type", "update"}, {"activityID", "act"}, {"title", "Now"}})["ok"], true);
    EXPECT_EQ(ask({{"schemaVersion", 1}, {"type", "lake"}, {"lake", {{"content", json::array({text("t", "one")})}}}})["ok"], true);
    // The patch names the component by the id "t" used in the lake before, so its text is replaced
    // in place and the content still has it at index 0.
    EXPECT_EQ(ask({{"schemaVersion", 1}, {"type", "lakePatch"}, {"components", json::array({text("t", "two")})}})["ok"], true);
    EXPECT_EQ(*runtime.lakeManager->content("com.example.relay")->content[0].text, "two");
    EXPECT_EQ(ask({{"schemaVersion", 1},
                   {"type", "asset"},
                   {"asset", {{"id", "pic"}, {"mimeType", "image/png"}, {"base64Data", base64(tinyPNG())}}}})["ok"],
              true);
    // The image is stored under the plug-in's stable identifier together with its own id, so both
    // are needed to find it.
    EXPECT_TRUE(runtime.assetStore->image("pic", "plugin.com.example.relay"));
    EXPECT_EQ(ask({{"schemaVersion", 1}, {"type", "requestPermission"}, {"permission", "microphone"}})["error"],
              "Permissions aren't available in Halvana Tessaro.");

    ASSERT_EQ(runtime.manager->activeActivityRecords().size(), 1u);
    // A copy and not a reference, since the record is used further on while the manager goes on
    // working with its map.
    const auto record = runtime.manager->activeActivityRecords().begin()->second;
    EXPECT_EQ(record.title, "Now");
    // Goes the other way, from the application to the plug-in: no command asked for it, so it is
    // read directly and not through ask().
    runtime.manager->sendAction(record.key, "tap", std::nullopt, std::string("extraLiveActivity"));
    auto callback = relay.read(runtime.pump);
    ASSERT_TRUE(callback);
    EXPECT_EQ((*callback)["type"], "action");
    EXPECT_EQ((*callback)["surface"], "extraLiveActivity");

    ASSERT_TRUE(runtime.lakeManager->openLakeForActivity(record));
    auto opened = relay.read(runtime.pump);
    ASSERT_TRUE(opened);
    EXPECT_EQ((*opened)["type"], "lakeOpened");
    EXPECT_EQ((*opened)["size"], "normal");
    // The test plays the panel's part here: it clears the showing flag and the opened identifier
    // first, and only then tells the manager that the lake has closed.
    runtime.notch.showingPluginLake = false;
    runtime.lakeManager->lakeOpenedIdentifier.reset();
    runtime.lakeManager->lakeDidClose("com.example.relay");
    auto closed = relay.read(runtime.pump);
    ASSERT_TRUE(closed);
    EXPECT_EQ(*closed, json::parse(R"({"schemaVersion":1,"type":"lakeClosed"})"));

    EXPECT_EQ(ask({{"schemaVersion", 1}, {"type", "dismiss"}, {"activityID", "act"}})["ok"], true);
    EXPECT_TRUE(runtime.manager->activeActivityRecords().empty());
}
