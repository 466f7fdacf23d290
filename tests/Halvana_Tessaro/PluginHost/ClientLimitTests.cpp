// What no client can take from the application: limits that hold per plug-in
// across all its connections, the main thread's share when it falls behind,
// strangers flooding the socket, and a socket path held by another user.
#include "RuntimeHarness.h"
#include "tests/support/ImageBytes.h"
#include "tests/support/LogRecording.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace RuntimeTest;
using nlohmann::json;

namespace {

json dismissCommand(const std::string& requestID)
{
    return {{"schemaVersion", 1}, {"requestID", requestID}, {"type", "dismiss"}, {"activityID", "none"}};
}

std::string solidPNG(int width, int height) { return HalvanaTest::solidPng({width, height}, Qt::blue).toStdString(); }

json assetCommand(const std::string& id, const std::string& png)
{
    return {{"schemaVersion", 1}, {"type", "asset"}, {"asset", {{"id", id}, {"mimeType", "image/png"}, {"base64Data", base64(png)}}}};
}

// The next reply that is a response or error (skipping nothing else: the
// limits below only ever answer).
json ask(SocketClient& client, const json& message)
{
    client.sendJSON(message);
    auto reply = client.read();
    return reply ? *reply : json();
}

} // namespace

TEST(ClientLimits, EachLimitHoldsForThePluginAcrossItsConnections)
{
    struct Case {
        const char* name;
        std::function<void(Runtime&)> run;
    };
    const Case cases[] = {
        {"reconnecting earns no fresh rate tokens",
         [](Runtime& runtime) {
             {
                 auto first = runtime.connect();
                 std::string burst;
                 for (int i = 0; i < 20; ++i)
                     burst += SocketClient::frame(dismissCommand("b" + std::to_string(i)).dump());
                 first->sendBytes(burst);
                 for (int i = 0; i < 20; ++i)
                     ASSERT_TRUE(first->read()) << i;
             }
             ASSERT_TRUE(runtime.pump.until([&] { return runtime.connectedCount(runtime.selfStableID()) == 0; }));
             auto again = runtime.connect();
             EXPECT_EQ(ask(*again, dismissCommand("again"))["error"], "Update rate limit exceeded.");
             runtime.scheduler.advanceSeconds(0.1); // one token at 10 per second
             EXPECT_EQ(ask(*again, dismissCommand("later"))["ok"], true);
         }},
        {"unsent replies count over all connections",
         [](Runtime& runtime) {
             auto a = runtime.connect();
             auto b = runtime.connect();
             const auto& ids = runtime.manager->connectedClientIDsByStableID().at(runtime.selfStableID());
             ASSERT_EQ(ids.size(), 2u);
             HalvanaJSONPluginResponse reply;
             reply.ok = false;
             reply.error = std::string(200000, 'p');
             // 1.6 MB a connection: each alone stays under the bound, together they pass it.
             for (int i = 0; i < 8; ++i)
                 for (const QUuid& id : ids)
                     runtime.broker->post(reply, id);
             EXPECT_TRUE(runtime.pump.until([&] { return runtime.broker->connectionCount() == 1; }));
             EXPECT_TRUE(runtime.logs.contains("closed client=Self: it does not read its messages"));
         }},
        {"decoded images share one memory budget",
         [](Runtime& runtime) {
             auto client = runtime.connect();
             const std::string half = solidPNG(4096, 2048); // 32 MiB decoded each
             EXPECT_EQ(ask(*client, assetCommand("one", half))["ok"], true);
             EXPECT_EQ(ask(*client, assetCommand("two", half))["ok"], true);
             auto refused = ask(*client, assetCommand("three", tinyPNG()));
             EXPECT_EQ(refused["error"], HalvanaJSONPluginAssetStore::tooMuchMemoryText);
             EXPECT_EQ(ask(*client, assetCommand("two", tinyPNG()))["ok"], true); // replacing frees its share
             EXPECT_EQ(ask(*client, assetCommand("three", tinyPNG()))["ok"], true);
             EXPECT_LE(runtime.assetStore->decodedBytes(runtime.selfStableID()),
                       HalvanaJSONPluginAssetStore::maxDecodedBytesPerClient);
         }},
        {"a plug-in keeps a bounded number of activities",
         [](Runtime& runtime) {
             runtime.setConfiguration(runtime.selfStableID(), {true, true, HalvanaJSONPluginSizeLimit::pluginChoice, 30});
             auto a = runtime.connect();
             auto b = runtime.connect();
             const auto limit = HalvanaJSONPluginManager::maxActivitiesPerClient;
             for (std::size_t i = 0; i < limit; ++i) {
                 if (i % 19 == 18)
                     runtime.scheduler.advanceSeconds(1); // the rate limit is not what this case is about
                 auto& client = i % 2 ? *a : *b;
                 ASSERT_EQ(ask(client, createCommand("a" + std::to_string(i)))["ok"], true) << i;
             }
             runtime.scheduler.advanceSeconds(2);
             auto refused = ask(*a, createCommand("one-more"));
             EXPECT_EQ(refused["ok"], false);
             EXPECT_EQ(refused["error"], HalvanaJSONPluginManager::tooManyActivitiesText);
             EXPECT_EQ(ask(*b, createCommand("a0"))["ok"], true); // replacing one is fine
             EXPECT_EQ(runtime.manager->activeActivityRecords().size(), limit);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Runtime runtime;
        runtime.launchSelfAs("com.example.self", "Self");
        c.run(runtime);
    }
}

TEST(Backpressure, ABusyConnectionStopsBeingReadWhileTheMainThreadIsBehind)
{
    Runtime runtime;
    runtime.launchSelfAs("com.example.self", "Self");
    auto client = runtime.connect();
    std::string frames;
    for (int i = 0; i < 20; ++i)
        frames += SocketClient::frame(dismissCommand("d" + std::to_string(i)).dump());
    client->sendBytes(frames);
    // The main thread does nothing meanwhile: the broker hands on what the
    // bound allows and leaves the rest in the socket.
    const int bound = HalvanaJSONPluginBroker::maxCommandsInFlightPerConnection;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (runtime.broker->commandsInFlight() < bound && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(runtime.broker->commandsInFlight(), bound);
    // Once it catches up, every frame is answered, in order.
    for (int i = 0; i < 20; ++i) {
        auto reply = client->read();
        ASSERT_TRUE(reply) << i;
        EXPECT_EQ((*reply)["requestID"], "d" + std::to_string(i));
        EXPECT_EQ((*reply)["ok"], true);
    }
    EXPECT_EQ(runtime.broker->commandsInFlight(), 0);
}

TEST(Floods, StrangersConnectingFastNeverReachTheMainThreadAndTheirLinesAreThrottled)
{
    Runtime runtime;
    runtime.launchSelfAs("com.example.self", "Self");
    auto plugin = runtime.connect();
    const int revision = runtime.manager->settingsRevision();
    RelayProcess stranger(runtime.socketPath, false, {}, {"--flood", "10000"});
    // The launched plug-in is answered throughout the flood.
    int answered = 0;
    for (int i = 0; i < 20; ++i)
        answered += ask(*plugin, dismissCommand("p" + std::to_string(i)))["ok"] == true;
    EXPECT_EQ(answered, 20);
    ASSERT_TRUE(stranger.waitEnded(runtime.pump, 120));
    EXPECT_GT(std::stol(stranger.rawOutput()), 1000); // the flood did reach the socket
    runtime.pump.settle();
    EXPECT_EQ(runtime.manager->settingsRevision(), revision);
    EXPECT_EQ(runtime.manager->knownClients().size(), 1u);
    int strangerLines = 0;
    for (const auto& line : runtime.logs.lines())
        strangerLines += line.find("connected client=halvana-test-socket-relay trusted=false") != std::string::npos;
    EXPECT_GE(strangerLines, 1);
    EXPECT_LE(strangerLines, HalvanaJSONPluginLog::repeatedLinesPerWindow + 1);
    runtime.scheduler.advanceSeconds(0.1);
    EXPECT_EQ(ask(*plugin, dismissCommand("after"))["ok"], true);
}

TEST(Floods, ATrustedPluginsReconnectLoopWritesThrottledLines)
{
    Runtime runtime;
    // A name of its own: the throttle counts lines by their text, process-wide.
    runtime.launchSelfAs("com.example.looping", "Looping Self");
    const int reconnects = 40;
    for (int i = 0; i < reconnects; ++i) {
        auto plugin = runtime.connect();
        ASSERT_TRUE(plugin) << i;
    }
    runtime.pump.settle();
    int lines = 0;
    for (const auto& line : runtime.logs.lines())
        lines += line.find("connected client=Looping Self trusted=true") != std::string::npos;
    EXPECT_GE(lines, 1);
    EXPECT_LE(lines, HalvanaJSONPluginLog::repeatedLinesPerWindow + 1); // was one per connect
}

// Each broker throttles its own lines: a flood that used up one broker's
// window leaves another's (a second runtime of the same process) untouched.
TEST(Floods, EachBrokerThrottlesItsOwnLines)
{
    LogRecording logs;
    Platform::ManualScheduler scheduler;
    HalvanaJSONPluginLog::RepeatedLines first(scheduler);
    HalvanaJSONPluginLog::RepeatedLines second(scheduler);
    const std::string line = "[HalvanaJSONPlugin] rejected client without peer pid";
    for (int i = 0; i < 10; ++i)
        first.log(line);
    second.log(line);
    const auto all = logs.lines();
    EXPECT_EQ(std::count(all.begin(), all.end(), line), HalvanaJSONPluginLog::repeatedLinesPerWindow + 1);
}

TEST(SquattedSocket, AnotherUsersSocketAtThePathIsLeftAloneAndPluginsReachAPrivateOne)
{
    if (::getuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "needs root and setpriv to run a squatter as another user";
    QTemporaryDir shared("/tmp/hvsq-XXXXXX");
    ::chmod(shared.path().toStdString().c_str(), 01777); // like /tmp
    const std::string squatted = shared.path().toStdString() + "/hvts-json.sock";
    Platform::ManualScheduler scheduler;
    Pump pump(scheduler);
    RelayProcess squatter(squatted, false, {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"},
                          {"--listen"});
    ASSERT_TRUE(squatter.waitForOutput(pump, "bound"));

    QTemporaryDir own("/tmp/hvown-XXXXXX");
    const std::string fallback = own.path().toStdString() + "/json.sock";
    Runtime runtime(squatted, fallback);
    EXPECT_TRUE(runtime.broker->isListening());
    EXPECT_EQ(runtime.broker->path(), fallback);
    EXPECT_TRUE(runtime.logs.contains("[HalvanaJSONPlugin] failed to start broker at " + squatted + ": "));
    EXPECT_TRUE(runtime.logs.contains("[HalvanaJSONPlugin] listening at " + fallback));
    struct stat info {};
    ASSERT_EQ(::lstat(squatted.c_str(), &info), 0); // never removed
    EXPECT_EQ(info.st_uid, 65534u);

    // A launched plug-in told the broker's path reaches the application; nothing reaches the squatter.
    runtime.install("com.example.relay", "Relay Plugin", std::nullopt);
    RelayProcess plugin(runtime.broker->path(), true);
    runtime.registry.setIdentity(plugin.pid(), {"com.example.relay", "Relay Plugin", "/pkg", "/pkg/bin/relay"});
    plugin.release();
    plugin.write(SocketClient::frame(createCommand("a1", "req-1").dump()));
    auto reply = plugin.read(runtime.pump);
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["requestID"], "req-1");
    EXPECT_EQ((*reply)["ok"], true);
    runtime.pump.settle();
    EXPECT_EQ(squatter.rawOutput(), "bound\n");
}

// A plug-in holds at most a few connections: one more is closed as it is
// accepted, with one line however often it tries, while another plug-in
// still connects; a closed connection frees its place.
TEST(ClientLimits, TheNinthConnectionOfOnePluginIsClosedWhileAnotherStillConnects)
{
    Runtime runtime;
    runtime.launchSelfAs("com.example.hoarder", "Hoarder");
    const int cap = HalvanaJSONPluginBroker::maxConnectionsPerClient;
    ASSERT_EQ(cap, 8);
    std::vector<std::unique_ptr<SocketClient>> held;
    for (int i = 0; i < cap; ++i)
        held.push_back(runtime.connect());
    EXPECT_EQ(runtime.connectedCount(runtime.selfStableID()), cap);

    std::vector<std::unique_ptr<SocketClient>> refused;
    for (int i = 0; i < 20; ++i) {
        refused.push_back(runtime.connectRaw());
        EXPECT_TRUE(refused.back()->waitClosed()) << "connection " << cap + 1 + i << " stayed open";
    }
    runtime.pump.settle();
    EXPECT_EQ(runtime.connectedCount(runtime.selfStableID()), cap);
    EXPECT_EQ(runtime.broker->connectionCount(), std::size_t(cap));
    const std::string line = "[HalvanaJSONPlugin] refused a connection of client=Hoarder: it holds 8 already";
    const auto lines = runtime.logs.lines();
    const auto written = std::count(lines.begin(), lines.end(), line);
    EXPECT_GE(written, 1);
    EXPECT_LE(written, HalvanaJSONPluginLog::repeatedLinesPerWindow + 1);

    // Another client (its own process, launched as another plug-in) is still
    // accepted meanwhile: the broker takes it past the cap and hands it to
    // the manager, whose gate then turns it away (this edition runs one
    // installed plug-in).
    RelayProcess other(runtime.socketPath, true);
    runtime.registry.setIdentity(other.pid(), {"com.example.relay", "Relay Plugin", "/pkg", "/pkg/bin/relay"});
    other.release();
    EXPECT_TRUE(runtime.pump.until([&] { return runtime.logs.contains("[HalvanaJSONPlugin] connected client=Relay Plugin trusted="); }));
    EXPECT_TRUE(runtime.pump.until(
        [&] { return runtime.logs.contains("Tessaro rejected client: Halvana Tessaro can run only its installed plugin."); }));
    EXPECT_FALSE(runtime.logs.contains("refused a connection of client=Relay Plugin"));

    // The held connections still work, and closing one lets one more in.
    held[0]->sendJSON(createCommand("h", "held"));
    auto answer = held[0]->read();
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["requestID"], "held");
    EXPECT_EQ((*answer)["ok"], true);
    held.back()->close();
    EXPECT_TRUE(runtime.pump.until([&] { return runtime.connectedCount(runtime.selfStableID()) == cap - 1; }));
    auto again = runtime.connect();
    again->sendJSON(createCommand("again", "again"));
    auto later = again->read();
    ASSERT_TRUE(later);
    EXPECT_EQ((*later)["requestID"], "again");
    EXPECT_EQ((*later)["ok"], true);
}

TEST(Floods, OutOfDescriptorsTheBrokerWaitsInsteadOfSpinningAndAcceptsAgainAfter)
{
    Runtime runtime;
    runtime.launchSelfAs("com.example.self", "Self");
    // Sockets made first; once the limit is down to what is open, the
    // broker's accept has no descriptor left for them.
    std::vector<int> waiting;
    for (int i = 0; i < 8; ++i)
        waiting.push_back(::socket(AF_UNIX, SOCK_STREAM, 0));
    int highest = 0;
    for (int fd = 0; fd < 65536; ++fd)
        if (::fcntl(fd, F_GETFD) != -1)
            highest = fd;
    rlimit saved {};
    ::getrlimit(RLIMIT_NOFILE, &saved);
    rlimit lowered = saved;
    lowered.rlim_cur = static_cast<rlim_t>(highest + 1);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    std::vector<int> fillers; // the free numbers below the limit
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        fillers.push_back(fd);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, runtime.socketPath.data(), runtime.socketPath.size());
    for (int fd : waiting)
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);

    auto cpuSeconds = [] {
        rusage usage {};
        ::getrusage(RUSAGE_SELF, &usage);
        return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    ASSERT_TRUE(runtime.pump.until([&] { return runtime.logs.contains("accept failed errno=24"); }));
    const double before = cpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double used = cpuSeconds() - before;
    for (int fd : fillers)
        ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_LT(used, 0.5) << "the broker spins while no descriptor is left";
    int failures = 0;
    for (const auto& line : runtime.logs.lines())
        failures += line.find("accept failed errno=24") != std::string::npos;
    EXPECT_LE(failures, HalvanaJSONPluginLog::repeatedLinesPerWindow);

    // With descriptors again, the waiting peers are taken and the plug-in is answered.
    EXPECT_TRUE(runtime.pump.until([&] { return runtime.connectedCount(runtime.selfStableID()) == 8; }));
    for (int fd : waiting)
        ::close(fd);
    // Their places free again first: a ninth connection would be refused.
    EXPECT_TRUE(runtime.pump.until([&] { return runtime.connectedCount(runtime.selfStableID()) == 0; }));
    auto client = runtime.connect();
    EXPECT_EQ(ask(*client, dismissCommand("after"))["ok"], true);
}

namespace {

// The main thread held back: work posted to it waits until released, while
// virtual time and delayed work go on. With `stallAt`, the broker is also
// stopped inside handing over that many-th command until `go` (the moment
// between a command filling the connection's bound and the pause of its
// reading); after `go`, work goes straight on to the main queue.
class HeldMainQueue final : public Platform::Scheduler {
public:
    explicit HeldMainQueue(Platform::ManualScheduler& inner, int stallAt = 0) : m_inner(inner), m_stallAt(stallAt) {}
    Platform::MonotonicClock::time_point now() const override { return m_inner.now(); }
    Platform::WallClock::time_point wallNow() const override { return m_inner.wallNow(); }
    Platform::TaskHandle schedule(Platform::Duration delay, std::function<void()> work) override
    {
        std::unique_lock lock(m_mutex);
        if (delay > Platform::Duration::zero() || m_go)
            return m_inner.schedule(delay, std::move(work));
        m_held.push_back(std::move(work));
        if (++m_handedOver == m_stallAt) {
            m_stalled = true;
            m_changed.notify_all();
            m_changed.wait(lock, [&] { return m_go; });
        }
        return Platform::TaskHandle(std::make_shared<Platform::detail::TaskState>());
    }
    // Hands what was held to the main queue.
    void release()
    {
        std::lock_guard lock(m_mutex);
        for (auto& work : m_held)
            m_inner.post(std::move(work));
        m_held.clear();
    }
    bool waitStalled()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_stalled; });
    }
    void go()
    {
        std::lock_guard lock(m_mutex);
        m_go = true;
        m_changed.notify_all();
    }

private:
    Platform::ManualScheduler& m_inner;
    const int m_stallAt;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::function<void()>> m_held;
    int m_handedOver = 0;
    bool m_stalled = false;
    bool m_go = false;
};

// A burst of 25 frames 10 s after the last: how many are refused.
int refusedOfALaterBurst(Runtime& runtime, SocketClient& client)
{
    runtime.scheduler.advanceSeconds(10);
    std::string burst;
    for (int i = 0; i < 25; ++i)
        burst += SocketClient::frame(dismissCommand("b" + std::to_string(i)).dump());
    client.sendBytes(burst);
    int refused = 0;
    for (int i = 0; i < 25; ++i) {
        auto reply = client.read();
        if (!reply) {
            ADD_FAILURE() << "no reply to frame " << i << " of the burst";
            return -1;
        }
        refused += (*reply)["error"] == "Update rate limit exceeded." ? 1 : 0;
    }
    return refused;
}

} // namespace

// Frames a plug-in sent at its rate while the broker had stopped reading it
// are not refused for being read all at once; frames sent faster still are,
// and once the waiting frames are read the usual burst size holds again.
TEST(Backpressure, FramesThatWaitedInTheKernelAreChargedAsTheyWereSent)
{
    struct Case {
        const char* name;
        int perSecond; // while reading is paused, for 6 s
        int refused;
    };
    // 16 frames at once take 16 of the 20 tokens and pause reading; 6 s at
    // 10 a second earn 60 more: 64 frames pass.
    const Case cases[] = {{"at the rate", 10, 0}, {"at twice the rate", 20, 120 - 64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Runtime runtime;
        runtime.launchSelfAs("com.example.self", "Self");
        auto client = runtime.connect();
        const int bound = HalvanaJSONPluginBroker::maxCommandsInFlightPerConnection;
        int sent = 0;
        {
            HeldMainQueue held(runtime.scheduler);
            Platform::ScopedMainScheduler behind(held);
            std::string frames;
            for (int i = 0; i < bound; ++i)
                frames += SocketClient::frame(dismissCommand("d" + std::to_string(sent++)).dump());
            client->sendBytes(frames);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (runtime.broker->commandsInFlight() < bound && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ASSERT_EQ(runtime.broker->commandsInFlight(), bound);
            for (int tick = 0; tick < 60; ++tick) {
                runtime.scheduler.advanceSeconds(0.1);
                for (int i = 0; i < c.perSecond / 10; ++i)
                    client->sendBytes(SocketClient::frame(dismissCommand("d" + std::to_string(sent++)).dump()));
            }
            held.release();
        }
        int ok = 0, limited = 0;
        for (int i = 0; i < sent; ++i) {
            auto reply = client->read();
            ASSERT_TRUE(reply) << i;
            if ((*reply)["ok"] == true)
                ++ok;
            else if ((*reply)["error"] == "Update rate limit exceeded.")
                ++limited;
        }
        EXPECT_EQ(limited, c.refused);
        EXPECT_EQ(ok, sent - c.refused);

        // Read back: a later burst gets the usual 20 again, however long it waited.
        EXPECT_EQ(refusedOfALaterBurst(runtime, *client), 5);
    }
}

// The main thread catches up on every command while the broker is still
// between handing over the one that filled the bound and pausing: reading
// goes on, and the frames the plug-in sent at its rate meanwhile (waiting in
// the kernel) are charged as they were sent, not refused for being read at once.
TEST(Backpressure, FramesSentAsTheMainThreadCaughtUpBeforeThePauseAreChargedAsTheyWereSent)
{
    Runtime runtime;
    runtime.launchSelfAs("com.example.self", "Self");
    auto client = runtime.connect();
    const int bound = HalvanaJSONPluginBroker::maxCommandsInFlightPerConnection;
    HeldMainQueue stalled(runtime.scheduler, bound);
    Platform::ScopedMainScheduler behind(stalled);
    int sent = 0;
    std::string frames;
    for (int i = 0; i < bound; ++i)
        frames += SocketClient::frame(dismissCommand("d" + std::to_string(sent++)).dump());
    client->sendBytes(frames);
    ASSERT_TRUE(stalled.waitStalled());
    // 6 s at 10 a second, as the broker stands still.
    for (int tick = 0; tick < 60; ++tick) {
        runtime.scheduler.advanceSeconds(0.1);
        client->sendBytes(SocketClient::frame(dismissCommand("d" + std::to_string(sent++)).dump()));
    }
    stalled.release();
    runtime.scheduler.runReady();
    ASSERT_EQ(runtime.broker->commandsInFlight(), 0);
    stalled.go();
    int ok = 0, limited = 0;
    for (int i = 0; i < sent; ++i) {
        auto reply = client->read();
        ASSERT_TRUE(reply) << i;
        ok += (*reply)["ok"] == true ? 1 : 0;
        limited += (*reply)["error"] == "Update rate limit exceeded." ? 1 : 0;
    }
    EXPECT_EQ(limited, 0);
    EXPECT_EQ(ok, sent);
    // The hold ended with the socket read empty: a later burst gets the usual 20.
    EXPECT_EQ(refusedOfALaterBurst(runtime, *client), 5);
}
