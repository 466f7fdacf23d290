// The host view's reconfiguration and ready rules on virtual time, and a
// hostile extension on a real channel: the host survives and logs.
#include "Halvana_Tessaro/ExtensionHosting/TessaroExtensionHostCoordinator.h"
#include "Halvana_Tessaro/ExtensionHosting/TessaroExtensionSceneHost.h"
#include "Halvana_Tessaro/ExtensionHosting/TessaroExtensionSession.h"
#include "Halvana_Tessaro/ExtensionHosting/TessaroExtensionOutput.h"
#include "Halvana_Tessaro/ExtensionHosting/TessaroExtensionUnsandboxedStarts.h"
#include "Halvana_Tessaro/Extensions/TessaroExtensionsManager.h"
#include "Platform/Dispatch/ManualScheduler.h"
#include "Platform/SceneChannel/FrameBuffer.h"
#include "Platform/SceneChannel/MemorySceneChannel.h"
#include "Platform/Sandbox/ProcessLauncher.h"
#include "Platform/Sandbox/UnsandboxedStart.h"
#include "tests/support/MainSchedulerStandIn.h"
#include "tests/support/ScratchDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

namespace P = HalvanaExtensionHostProtocol;

namespace {

// Ignores what it is configured with and keeps only the count, which is how the coordinator tests
// tell a real reconfiguration from an update that was passed over.
struct CountingTarget : TessaroExtensionHostTarget {
    int configurations = 0;
    void configure(const TessaroInstalledExtension&, std::string_view, const std::optional<TessaroExtensionActivityKey>&) override
    {
        ++configurations;
    }
};

// The bundle identifier stays fixed while the hash can vary, so clock() and clock(2) are the same
// bundle with two identities. That pair is what the "another identity, same bundle" row rests on.
TessaroInstalledExtension clock(std::size_t hash = 1)
{
    TessaroInstalledExtension e;
    e.bundleIdentifier = "com.a";
    e.identityHash = hash;
    return e;
}

// The bundle matches the one clock() gives, so two keys differ only in their activity.
TessaroExtensionActivityKey key(const char* activity) { return {"com.a", activity}; }

// Each row creates with the same first inputs and then updates once. The ready action is
// deliberately not part of the comparison: a host that passes a fresh closure at each update must
// not cause a reconfiguration.
TEST(TessaroExtensionHostCoordinator, ReconfiguresOnlyWhenWhatItHostsChanged)
{
    struct Row {
        const char* name;
        TessaroExtensionHostInputs next;
        bool reconfigures;
    };
    const TessaroExtensionHostInputs first{clock(), TessaroHostedExtensionScene::liveActivityCompact, key("x"), {}};
    const std::vector<Row> rows = {
        {"same inputs", first, false},
        {"only the ready action", {clock(), TessaroHostedExtensionScene::liveActivityCompact, key("x"), [] {}}, false},
        {"another activity", {clock(), TessaroHostedExtensionScene::liveActivityCompact, key("y"), {}}, true},
        {"key removed", {clock(), TessaroHostedExtensionScene::liveActivityCompact, std::nullopt, {}}, true},
        {"another scene", {clock(), TessaroHostedExtensionScene::extraLiveActivity, key("x"), {}}, true},
        {"another identity, same bundle", {clock(2), TessaroHostedExtensionScene::liveActivityCompact, key("x"), {}}, true},
    };
    for (const auto& row : rows) {
        Platform::ManualScheduler time;
        TessaroExtensionHostCoordinator coordinator(time, [](const std::string&) {});
        CountingTarget target;
        coordinator.create(first, target);
        // Creation arms a ready call of its own, 50 ms out. A full second lets it run and clear,
        // so a ready call pending after the update can only have been armed by the update.
        time.advanceSeconds(1);
        coordinator.update(row.next, target);
        // create() accounts for the first configuration, so 2 means the update configured again
        // and 1 means it was ignored. A reconfiguration also arms a new ready call, hence the same
        // flag decides the next check.
        EXPECT_EQ(target.configurations, row.reconfigures ? 2 : 1) << row.name;
        EXPECT_EQ(coordinator.isReadyPending(), row.reconfigures) << row.name;
    }
}

// The ready call works as a debounce: each trigger starts the 50 ms anew. Created at 0 and
// activated at 0.02 s, it runs once at 0.07 s, and not at 0.05 s as well.
TEST(TessaroExtensionHostCoordinator, ReadyRunsOnce50msAfterTheLastTriggerWithTheLatestAction)
{
    struct Row {
        const char* name;
        double activateAt; // < 0: no activation
        bool removeAt30ms;
        std::vector<double> expectedCalls;
    };
    const std::vector<Row> rows = {
        {"creation alone", -1, false, {0.05}},
        {"activation 0.02 s after creation", 0.02, false, {0.07}},
        {"removed within 0.05 s", -1, true, {}},
    };
    for (const auto& row : rows) {
        Platform::ManualScheduler time;
        const auto start = time.now();
        std::vector<double> calls;
        auto coordinator = std::make_unique<TessaroExtensionHostCoordinator>(time, [](const std::string&) {});
        CountingTarget target;
        // This action records -1, a time no row expects, so the comparison of times fails if the
        // first action runs in place of the one given later. The update below keeps the other
        // inputs equal, which shows that a new action is taken over even when nothing is
        // reconfigured.
        coordinator->create({clock(), TessaroHostedExtensionScene::liveActivityCompact, key("x"),
                             [&] { calls.push_back(-1); }},
                            target);
        // The action given last is the one that runs.
        coordinator->update({clock(), TessaroHostedExtensionScene::liveActivityCompact, key("x"),
                             [&] { calls.push_back(std::chrono::duration<double>(time.now() - start).count()); }},
                            target);
        // Twenty steps of 10 ms cover 0.2 s, well past the latest expected call at 0.07 s, so a
        // second run would be seen too.
        for (int step = 1; step <= 20; ++step) {
            time.advanceSeconds(0.01);
            // The time is turned into a step number, with 0.5 added so that rounding error in the
            // product cannot truncate it: 0.02 * 100 + 0.5 gives step 2. The clock has already
            // moved in this step, so the activation falls at 0.02 s.
            if (row.activateAt > 0 && step == int(row.activateAt * 100 + 0.5))
                coordinator->hostDidActivate();
            // Step 3 is 0.03 s, while the ready call is still waiting. Destroying the coordinator
            // must cancel it, since the action could otherwise run for a view that is gone.
            if (row.removeAt30ms && step == 3)
                coordinator.reset();
        }
        // An assertion and not an expectation, because the loop below indexes the expected times
        // by the number of calls made.
        ASSERT_EQ(calls.size(), row.expectedCalls.size()) << row.name;
        for (std::size_t i = 0; i < calls.size(); ++i)
            EXPECT_NEAR(calls[i], row.expectedCalls[i], 1e-6) << row.name;
    }
}

TEST(TessaroExtensionHostCoordinator, DeactivationWritesItsLineWithTheError)
{
    Platform::ManualScheduler time;
    std::vector<std::string> lines;
    TessaroExtensionHostCoordinator coordinator(time, [&](const std::string& line) { lines.push_back(line); });
    CountingTarget target;
    coordinator.create({clock(), TessaroHostedExtensionScene::settings, std::nullopt, {}}, target);
    // The line is written within this call, as the clock is never advanced. Creation writes
    // nothing, or the count below would be 2. A missing key prints as nil, and the error as
    // domain, code and message parted by spaces.
    coordinator.hostWillDeactivate(TessaroExtensionHostError{"TessaroExtensionHosting", 1, "channel closed"});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "[TessaroExtensions] host view will deactivate identity=com.a bundle=com.a scene=halvana.settings "
                        "activity=nil error=TessaroExtensionHosting 1 channel closed");
}

// ---- the pixel ratio, over the channel double ----

struct FrameClient : TessaroExtensionSceneClient {
    std::vector<QImage> frames;
    void sceneDidActivate() override {}
    void sceneWillDeactivate(const std::optional<TessaroExtensionHostError>&) override {}
    void sceneDidReceiveFrame(const QImage& frame, std::int64_t) override { frames.push_back(frame); }
};

// Gives a zero-filled memory file whose size can no longer change, so a reader that maps it cannot
// lose pages under its feet. The size must be set before the seals go on, and MFD_ALLOW_SEALING is
// needed for any seal to be accepted. The caller owns the descriptor and closes it.
int sealedMemory(std::size_t bytes)
{
    const int fd = ::memfd_create("frame", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    EXPECT_EQ(::ftruncate(fd, off_t(bytes)), 0);
    ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
    return fd;
}

// A scene at a ratio above 1 takes frames up to its size times the ratio,
// rounded up, shown at its size in points; a pixel more either way is dropped.
TEST(TessaroExtensionSession, ARatioAboveOneScalesTheFramesASceneTakes)
{
    struct Row {
        const char* name;
        double width, height, ratio;
        std::uint32_t pixelWidth, pixelHeight;
    };
    // The pixel sizes are written out and not computed, so they check pixelExtent as well as the
    // session. Rounding is upward: 180.5 * 1.5 = 270.75 gives 271, and 10 * 2.25 = 22.5 gives 23,
    // while 32 * 1.5 = 48 stays as it is.
    const std::vector<Row> rows = {
        {"ratio 1", 180, 32, 1, 180, 32},
        {"ratio 2", 180, 32, 2, 360, 64},
        {"ratio 1.5, half a point", 180.5, 32, 1.5, 271, 48},
        {"ratio 2.25 rounds up", 20, 10, 2.25, 45, 23},
        {"ratio 3", 420, 520, 3, 1260, 1560},
        {"largest edge at the largest ratio", P::maximumSceneEdge, 10, P::maximumDevicePixelRatio, 8192, 40},
    };
    for (const auto& row : rows) {
        Platform::ManualScheduler time;
        auto ends = Platform::SceneChannel::MemoryEndpoint::pair();
        // Taken before the endpoint is moved into the session, which owns it from then on. The
        // pointer is good only while the session of this row lives.
        auto* hostEnd = ends.first.get();
        auto& extension = ends.second;
        std::vector<P::Message> received;
        // Set before the scene is opened, so the message announcing the scene is caught. Packets
        // that do not decode are skipped.
        extension->onPacket = [&](Platform::SceneChannel::Packet packet) {
            if (auto m = P::decode(packet.bytes))
                received.push_back(*m);
        };
        std::vector<std::string> log;
        TessaroExtensionSession session("com.a", std::move(ends.first), [] {}, time,
                                        [&](const std::string& line) { log.push_back(line); });
        FrameClient client;
        const auto scene = session.openScene(client, "halvana.settings", "", row.width, row.height, row.ratio);
        // The channel double hands packets over when told to, so each direction needs its own
        // deliver() before its effects can be checked. Opening the scene must have sent exactly
        // one message, and that message carries the ratio.
        extension->deliver();
        ASSERT_EQ(received.size(), 1u) << row.name;
        EXPECT_EQ(received[0].devicePixelRatio, row.ratio) << row.name;
        EXPECT_EQ(P::pixelExtent(row.width, row.ratio), row.pixelWidth) << row.name;
        EXPECT_EQ(P::pixelExtent(row.height, row.ratio), row.pixelHeight) << row.name;

        // The stride is exactly four bytes a pixel and the buffer exactly stride times height, for
        // instance 360 * 4 * 64 = 92160 bytes. Such a frame is sound in itself, so only the limit
        // of the scene can be the reason to drop it.
        const auto sendFrame = [&](std::uint32_t w, std::uint32_t h) {
            P::Message m;
            m.type = P::Type::frame;
            m.scene = scene;
            m.pixelWidth = w;
            m.pixelHeight = h;
            m.stride = w * 4;
            const int fd = sealedMemory(std::size_t(w) * 4 * h);
            extension->send(P::encode(m), fd);
            ::close(fd);
            hostEnd->deliver();
        };
        sendFrame(row.pixelWidth, row.pixelHeight);
        ASSERT_EQ(client.frames.size(), 1u) << row.name;
        EXPECT_EQ(client.frames[0].size(), QSize(int(row.pixelWidth), int(row.pixelHeight))) << row.name;
        // The image keeps all its pixels and carries the ratio, so drawing it at its own size
        // gives the size in points: 360 pixels at ratio 2 are 180 points.
        EXPECT_DOUBLE_EQ(client.frames[0].devicePixelRatio(), row.ratio) << row.name;
        // Rounding up adds less than one pixel, which is 1 / ratio points. At ratio 1.5, 271
        // pixels are about 180.67 points against the 180.5 asked for, within the 0.67 allowed.
        EXPECT_NEAR(client.frames[0].deviceIndependentSize().width(), row.width, 1.0 / row.ratio) << row.name;
        // Only one frame may be in flight. Without this, the next frame would be dropped for
        // coming too early and the size check would not be reached.
        session.acknowledgeFrame(scene);
        sendFrame(row.pixelWidth + 1, row.pixelHeight);
        session.acknowledgeFrame(scene);
        sendFrame(row.pixelWidth, row.pixelHeight + 1);
        // Still only the first frame: one pixel too wide and one pixel too high were both refused.
        // Both drops are of the same kind, so they leave a single line between them.
        EXPECT_EQ(client.frames.size(), 1u) << row.name;
        EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                [](const std::string& l) { return l.find("larger than its scene") != std::string::npos; }),
                  1)
            << row.name << " (each kind is logged once)";

        // Back at ratio 1 (the window moved to another screen): only the point size fits.
        session.resizeScene(scene, row.width, row.height, 1);
        sendFrame(row.pixelWidth, row.pixelHeight);
        // For the first row the resize changes nothing and the frame is taken as the second. For
        // the others it is now too large, as 360 by 64 is against 180 by 32, and the count stays
        // at 1.
        EXPECT_EQ(client.frames.size(), row.ratio == 1 ? 2u : 1u) << row.name;
        EXPECT_TRUE(session.isOpen()) << row.name;
    }
}

// ---- a hostile extension on a real channel ----

struct RecordingClient : TessaroExtensionSceneClient {
    int activations = 0;
    std::vector<std::optional<TessaroExtensionHostError>> deactivations;
    std::vector<QImage> frames;
    void sceneDidActivate() override { ++activations; }
    void sceneWillDeactivate(const std::optional<TessaroExtensionHostError>& error) override { deactivations.push_back(error); }
    void sceneDidReceiveFrame(const QImage& frame, std::int64_t) override { frames.push_back(frame); }
};

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size());
}

// The test plays the extension by writing raw packets to one end of a socket pair, while the
// session under test reads the other. Two clocks are at work: the session's timers follow the
// manual one, and the socket is served by the Qt event loop in real time.
class HostileExtension : public ::testing::Test {
protected:
    Platform::ManualScheduler time;
    Platform::UniqueFd peer;
    std::unique_ptr<TessaroExtensionSession> session;
    std::vector<std::string> log;
    int stops = 0;
    RecordingClient client;
    std::uint32_t scene = 0;

    void SetUp() override { restart(); }
    // A new session on a new channel, as after a relaunch.
    void restart()
    {
        // The old session goes first, while the client and log it reports to are still in place.
        // What it reports on its way out is then wiped by the lines that follow, and the new
        // session starts with clean counters.
        session.reset();
        client = RecordingClient();
        log.clear();
        stops = 0;
        auto pair = Platform::SceneChannel::makeSocketPair();
        ASSERT_TRUE(pair);
        peer = std::move(pair->second);
        session = std::make_unique<TessaroExtensionSession>(
            "com.evil", std::make_unique<Platform::SceneChannel::SocketEndpoint>(std::move(pair->first)), [this] { ++stops; },
            time, [this](const std::string& line) { log.push_back(line); });
        // The scene is 20 by 10 points at ratio 1, so a good frame for these tests is 20 by 10
        // with a stride of 80 in 800 bytes. Opening it also sends the peer a message, which stays
        // in the socket until a test reads it.
        scene = session->openScene(client, "halvana.liveActivity.compact", "x", 20, 10, 1);
    }
    // For sends that must succeed. The assertion leaves only this helper, not the calling test,
    // and tests that expect the channel to break call trySend instead.
    void sendRaw(const std::string& bytes, const std::vector<int>& fds = {}) { ASSERT_TRUE(trySend(bytes, fds)); }
    // Sends one packet, with the descriptors attached, past the host's own encoder and endpoint so
    // that malformed combinations are possible. MSG_NOSIGNAL turns a closed host end into a plain
    // failure instead of a SIGPIPE that would kill the test. MSG_DONTWAIT is needed because the
    // host reads on this same thread: a blocking send into a full socket would never return.
    bool trySend(const std::string& bytes, const std::vector<int>& fds = {})
    {
        iovec io{const_cast<char*>(bytes.data()), bytes.size()};
        msghdr msg{};
        msg.msg_iov = &io;
        msg.msg_iovlen = 1;
        // Room for at least one descriptor keeps data() usable for an empty list, though the
        // buffer is attached to the message only when there is something to send.
        std::vector<char> control(CMSG_SPACE(sizeof(int) * std::max<std::size_t>(1, fds.size())));
        if (!fds.empty()) {
            msg.msg_control = control.data();
            msg.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
            cmsghdr* c = CMSG_FIRSTHDR(&msg);
            c->cmsg_level = SOL_SOCKET;
            c->cmsg_type = SCM_RIGHTS;
            // CMSG_LEN is the exact length of header and payload, while msg_controllen above
            // counts the padding too. For one descriptor on a 64-bit system that is 20 against 24
            // bytes.
            c->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
            std::memcpy(CMSG_DATA(c), fds.data(), sizeof(int) * fds.size());
        }
        return ::sendmsg(peer.get(), &msg, MSG_NOSIGNAL | MSG_DONTWAIT) == ssize_t(bytes.size());
    }
    // The numbers go in unchecked, so a test can claim a size or stride that does not match the
    // memory it sends along.
    std::string frame(std::uint32_t w, std::uint32_t h, std::uint32_t stride)
    {
        P::Message m;
        m.type = P::Type::frame;
        m.scene = scene;
        m.pixelWidth = w;
        m.pixelHeight = h;
        m.stride = stride;
        return P::encode(m);
    }
    // Without the seals the file can still be shrunk by whoever holds a descriptor to it, also
    // after it was sent. The caller closes what it gets.
    static int memoryFile(std::size_t bytes, bool sealed)
    {
        const int fd = ::memfd_create("test", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        EXPECT_EQ(::ftruncate(fd, off_t(bytes)), 0);
        if (sealed)
            ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
        return fd;
    }
    // Runs the event loop for 50 ms of real time so that the session sees what is waiting in its
    // socket. The manual clock stands still meanwhile, so no ping falls due here.
    void settle() { QTest::qWait(50); }
    // What the application sent the extension since the last look.
    std::vector<P::Message> sentToExtension()
    {
        std::vector<P::Message> messages;
        std::vector<char> buffer;
        for (;;) {
            Platform::SceneChannel::Packet packet;
            bool wouldBlock = false;
            std::string detail;
            // An empty socket and a failed or closed one both end the reading, and what was
            // gathered so far is returned. Leaving out either case would make this loop spin
            // forever.
            if (Platform::SceneChannel::receivePacket(peer.get(), buffer, packet, wouldBlock, detail) || wouldBlock)
                return messages;
            if (auto m = P::decode(packet.bytes))
                messages.push_back(*m);
        }
    }
    bool logged(const std::string& part) const
    {
        for (const auto& line : log) {
            if (line.find(part) != std::string::npos)
                return true;
        }
        return false;
    }
};

TEST_F(HostileExtension, FramesOutsideSealedMemoryOrLargerThanTheirBufferOrSceneAreDropped)
{
    // Each row spoils one property of an otherwise good frame and names the log text that must
    // follow, so a drop for the wrong reason fails too.
    struct Row {
        const char* name;
        std::uint32_t w, h, stride;
        std::size_t bytes;
        bool sealed;
        bool shrinkAfterSending;
        const char* logs;
    };
    // A stride of 80 times 10 rows needs 800 bytes, twice the 400 given. A stride of 40 fits the
    // buffer but not a row of 20 * 4 = 80 bytes. The 40 wide frame is consistent with its 1600
    // bytes and fails only against the 20 wide scene. In the last row, 4294967295 * 10 is
    // 42949672950 bytes, against the 800 sent.
    const std::vector<Row> rows = {
        {"unsealed, shrunk after sending", 20, 10, 80, 800, false, true, "not sealed"},
        {"stride x height beyond the buffer", 20, 10, 80, 400, true, false, "smaller than stride x height"},
        {"stride shorter than a row", 20, 10, 40, 800, true, false, "stride does not hold a row"},
        {"larger than the scene", 40, 10, 160, 1600, true, false, "larger than its scene"},
        {"a stride of 4 GiB", 20, 10, 0xffffffffu, 800, true, false, "smaller than stride x height"},
    };
    for (const auto& row : rows) {
        restart();
        // Takes the message that opened the scene out of the socket, so the two messages counted
        // below are the answer to the bad frame alone.
        sentToExtension();
        const int fd = memoryFile(row.bytes, row.sealed);
        sendRaw(frame(row.w, row.h, row.stride), {fd});
        // The descriptor has been sent, but the host reads it only once the event loop runs in
        // settle(). The file is therefore already empty when the host looks at it, and reading the
        // promised 800 bytes through a mapping would end in SIGBUS. The missing seals must be
        // noticed before any pixel is touched.
        if (row.shrinkAfterSending) {
            EXPECT_EQ(::ftruncate(fd, 0), 0);
        }
        ::close(fd);
        settle();
        EXPECT_TRUE(logged(row.logs)) << row.name;
        EXPECT_TRUE(client.frames.empty()) << row.name;
        EXPECT_TRUE(session->isOpen()) << row.name;
        // The extension waits for no acknowledgement that never comes: it
        // gets the scene's size again and one, and draws the next frame.
        const auto sent = sentToExtension();
        ASSERT_EQ(sent.size(), 2u) << row.name;
        EXPECT_EQ(sent[0].type, P::Type::resize) << row.name;
        EXPECT_EQ(sent[0].width, 20) << row.name;
        EXPECT_EQ(sent[0].height, 10) << row.name;
        EXPECT_EQ(sent[1].type, P::Type::ack) << row.name;
        EXPECT_EQ(sent[1].scene, scene) << row.name;
    }
    // A good frame still comes through afterwards.
    const int fd = memoryFile(800, true);
    sendRaw(frame(20, 10, 80), {fd});
    ::close(fd);
    settle();
    EXPECT_EQ(client.frames.size(), 1u);
    EXPECT_TRUE(session->isOpen());
    // A frame drawn before the extension read a shrink is dropped the same
    // way, and is no fault of the extension's.
    restart();
    // The host's view of the size changes at once, while the peer has not read the resize and
    // still draws 20 by 10. The log is cleared so that only what the late frame causes is looked
    // at.
    session->resizeScene(scene, 10, 10, 1);
    log.clear();
    {
        const int fd = memoryFile(800, true);
        sendRaw(frame(20, 10, 80), {fd});
        ::close(fd);
    }
    settle();
    EXPECT_FALSE(logged("larger than its scene"));
    EXPECT_TRUE(client.frames.empty());
}

TEST_F(HostileExtension, StrayDescriptorsAreClosedAndAFloodIsCutOff)
{
    const int before = openDescriptors();
    P::Message activated;
    activated.type = P::Type::activated;
    activated.scene = scene;
    std::vector<int> strays;
    for (int i = 0; i < 6; ++i)
        strays.push_back(memoryFile(16, true));
    // The message itself is well formed and has no use for descriptors. It still takes effect,
    // which the single activation shows, and the six that came along are closed and reported.
    sendRaw(P::encode(activated), strays);
    for (int fd : strays)
        ::close(fd);
    settle();
    EXPECT_EQ(client.activations, 1);
    EXPECT_TRUE(logged("closed 6 unexpected descriptor(s)"));
    EXPECT_EQ(openDescriptors(), before);

    // One frame in flight: the rest of a flood is dropped, then the session ends.
    for (int i = 0; i < 200; ++i) {
        const int fd = memoryFile(800, true);
        // Once cut off, the host's end is gone and sends fail: that is the point.
        trySend(frame(20, 10, 80), {fd});
        ::close(fd);
        // Lets the host read now and then during the flood. The first pass already does so, so the
        // first frame is shown before the others arrive.
        if (i % 20 == 0)
            QCoreApplication::processEvents();
    }
    // The result is dropped on purpose, since the check of isOpen() below reports the failure if
    // the wait runs out.
    static_cast<void>(QTest::qWaitFor([&] { return !session->isOpen(); }, 3000));
    // The client never acknowledges the first frame, so every later one counts as too early, sound
    // as it is.
    EXPECT_EQ(client.frames.size(), 1u);
    EXPECT_TRUE(logged("dropped a frame sent before the last was shown"));
    EXPECT_FALSE(session->isOpen());
    EXPECT_EQ(stops, 1);
    ASSERT_EQ(client.deactivations.size(), 1u);
    EXPECT_TRUE(client.deactivations[0].has_value());
    // Every descriptor of the flood was closed; the session's own socket too.
    EXPECT_LE(openDescriptors(), before);
}

TEST_F(HostileExtension, ATruncatedControlMessageEndsTheSession)
{
    std::vector<int> many;
    for (int i = 0; i < 20; ++i)
        many.push_back(memoryFile(16, true));
    // The frame is good, only the number of descriptors is not: the 6 of the test above fitted the
    // receiver's control buffer, 20 do not. The kernel then discards what does not fit and marks
    // the message as truncated, so the receiver cannot know that it holds the full set. The
    // session is ended, where a plain bad frame is only dropped.
    sendRaw(frame(20, 10, 80), many);
    for (int fd : many)
        ::close(fd);
    settle();
    EXPECT_FALSE(session->isOpen());
    EXPECT_TRUE(logged("truncated control message"));
    EXPECT_EQ(client.deactivations.size(), 1u);
}

TEST_F(HostileExtension, AnExtensionThatStopsAnsweringIsStoppedAndItsScenesGoBlank)
{
    // The peer never reads nor answers the pings.
    for (int i = 0; i < 5 && session->isOpen(); ++i) {
        // Moves the session's clock by one ping interval a round, and settle() then gives the
        // socket its turn. Five rounds are the upper limit: a session still open after them fails
        // the check below instead of looping on.
        time.advanceSeconds(TessaroExtensionSession::pingInterval);
        settle();
    }
    EXPECT_FALSE(session->isOpen());
    EXPECT_TRUE(logged("stopped answering"));
    EXPECT_EQ(stops, 1);
    ASSERT_EQ(client.deactivations.size(), 1u);
    EXPECT_EQ(client.deactivations[0]->code, 3);
}

TEST_F(HostileExtension, ACrashedExtensionLeavesABlankSceneWithAnError)
{
    // Closing the peer's end is what the host sees when the process dies: the channel ends without
    // a word. No time needs to pass on the manual clock for it to be noticed.
    peer.reset();
    settle();
    EXPECT_FALSE(session->isOpen());
    ASSERT_EQ(client.deactivations.size(), 1u);
    EXPECT_EQ(client.deactivations[0]->domain, "TessaroExtensionHosting");
}

} // namespace

// A start that fails tells the author which path it tried for CFBundleExecutable
// (read relative to Contents), so the bundle can be mended without the source.
TEST(TessaroExtensionProcessLauncher, AFailedStartNamesThePathTriedForTheExecutable)
{
    struct Case {
        const char* name;
        const char* executable;
        bool create;
        bool runnable;
        // BUNDLE stands for the temporary directory's bundle path, which differs from run to run
        // and is put in before comparing. It occurs once in each text, as the replacement changes
        // only the first.
        std::string expected; // after the bundle's path
    };
    // In the last case the path leads from Contents up twice, to a file beside the bundle. That
    // file does not exist either, yet the message is about leaving the bundle, so this check has
    // to come before the one for existence.
    const Case cases[] = {
        {"missing", "bin/clock", false, false,
         "the executable was not found at BUNDLE/Contents/bin/clock (CFBundleExecutable \"bin/clock\", relative to Contents)"},
        {"not runnable", "bin/clock", true, false,
         "the executable is not a runnable file: BUNDLE/Contents/bin/clock (CFBundleExecutable \"bin/clock\", relative to Contents)"},
        {"climbs out", "../../clock", false, false,
         "the executable's path is not inside the bundle: BUNDLE/Contents/../../clock (CFBundleExecutable \"../../clock\", relative to Contents)"},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString bundle = dir.filePath(QStringLiteral("Clock.appex"));
        ASSERT_TRUE(QDir().mkpath(bundle + QStringLiteral("/Contents/bin")));
        QFile plist(bundle + QStringLiteral("/Contents/Info.plist"));
        ASSERT_TRUE(plist.open(QIODevice::WriteOnly));
        plist.write(QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                               "<key>CFBundleIdentifier</key><string>com.example.clock</string>"
                               "<key>CFBundleExecutable</key><string>") + c.executable + "</string></dict></plist>\n");
        plist.close();
        // QFile creates the program without execute permission, which is exactly what makes it
        // present but not runnable.
        if (c.create) {
            QFile program(bundle + QStringLiteral("/Contents/") + QString::fromUtf8(c.executable));
            ASSERT_TRUE(program.open(QIODevice::WriteOnly));
            program.write("#!/bin/sh\n");
        }
        TessaroInstalledExtension extension;
        extension.bundleIdentifier = "com.example.clock";
        extension.bundlePath = bundle.toStdString();
        const auto launched = TessaroExtensionSceneHost::processLauncher(TessaroExtensionSceneHost::LaunchOptions{})(extension);
        // The launcher returns one of several alternatives, and a plain string is the one that
        // carries the reason for a failure.
        const auto* why = std::get_if<std::string>(&launched);
        ASSERT_TRUE(why) << c.name;
        std::string expected = c.expected;
        expected.replace(expected.find("BUNDLE"), 6, extension.bundlePath);
        EXPECT_EQ(*why, expected) << c.name;
    }
}

// Where bubblewrap cannot run, nothing of an extension runs until the user
// allowed its very executable: the host asks once, Cancel starts nothing and
// is not asked again until the user asks for the extension, a yes is kept by
// bundle identifier and digest, and a changed executable is asked about anew.
TEST(TessaroExtensionUnsandboxedStart, NothingStartsUntilTheUserAllowsThatExecutable)
{
    namespace fs = std::filesystem;
    QTemporaryDir dir;
    const fs::path bundle = fs::path(dir.path().toStdString()) / "Clock.appex";
    const fs::path ran = fs::path(dir.path().toStdString()) / "ran"; // outside: the bundle stays as allowed
    fs::create_directories(bundle / "Contents/bin");
    std::ofstream(bundle / "Contents/Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleIdentifier</key><string>com.example.clock</string>"
           "<key>CFBundleExecutable</key><string>bin/clock</string></dict></plist>\n";
    const fs::path program = bundle / "Contents/bin/clock";
    // The file outside the bundle is the proof that the script ran. The sleep keeps the process
    // alive so that it still counts as running when checked, and exec puts it in the shell's
    // place, so there is no shell left between it and whoever stops it.
    std::ofstream(program) << "#!/bin/sh\necho ran >> \"" << ran.string() << "\"\nexec sleep 30\n";
    // A stream creates the file without execute permission. It was a temporary and is closed by
    // now, which matters because Linux refuses to execute a file still open for writing.
    fs::permissions(program, fs::perms::owner_all);

    HalvanaTest::ScratchDefaults scratch;
    TessaroExtensionUnsandboxedStarts starts(scratch.store);
    Platform::Scheduler& main = HalvanaTest::installedMainScheduler();
    TessaroExtensionsManager manager(scratch.store, main);
    TessaroInstalledExtension extension;
    extension.bundleIdentifier = "com.example.clock";
    extension.localizedName = "Clock";
    extension.bundlePath = bundle.string();
    manager.setExtensions({extension});
    // Gives the extension an activity, so the empty list of visible records further down is due to
    // the blocked start and not to there being nothing to show.
    manager.handleActivityMessage({{"command", "setActive"}, {"extensionBundleIdentifier", "com.example.clock"}});

    TessaroExtensionSceneHost::LaunchOptions options;
    // Takes the path without a sandbox whatever the machine running the test can do.
    options.sandboxUsable = [] { return false; };
    options.isAllowed = [&](const std::string& b, const std::string& d) { return starts.isAllowed(b, d); };
    std::vector<std::string> log;
    TessaroExtensionSceneHost host(manager, TessaroExtensionSceneHost::processLauncher(options), main,
                                   [&](const std::string& line) { log.push_back(line); });
    std::vector<TessaroExtensionSceneHost::UnsandboxedStartQuestion> questions;
    // Questions are collected unanswered, so the test can look at the state while one is open and
    // answer it later. The second callback keeps a yes in the same store that isAllowed above
    // reads from.
    host.setUnsandboxedStarts([&](TessaroExtensionSceneHost::UnsandboxedStartQuestion q) { questions.push_back(std::move(q)); },
                              [&](const std::string& b, const std::string& d) { starts.allow(b, d); });
    const std::string id = "com.example.clock";

    EXPECT_EQ(host.session(id), nullptr);
    EXPECT_EQ(host.session(id), nullptr);
    ASSERT_EQ(questions.size(), 1u); // asked once while the question is open
    EXPECT_EQ(questions[0].extension.bundleIdentifier, id);
    EXPECT_TRUE(host.isAwaitingConsent(id));
    EXPECT_FALSE(host.isRunning(id));
    EXPECT_EQ(manager.startBlockedReason(id),
              "Runs without the sandbox: bubblewrap cannot run on this system.\nNot started until you allow it.");
    EXPECT_TRUE(manager.visibleActivityRecords().empty()); // no empty scene in the notch

    questions[0].cancel();
    EXPECT_EQ(host.session(id), nullptr);
    EXPECT_EQ(questions.size(), 1u); // a no is not asked again by the activity
    // Real time for a start that should not have happened to leave its trace. Checking at once
    // would pass even if the script had been launched.
    QTest::qWait(300);
    EXPECT_FALSE(fs::exists(ran));
    // The launcher asked directly, without the host, also refuses: the cancel stored no consent.
    // Waiting for consent is an alternative of its own, apart from the string of a failed start.
    EXPECT_TRUE(std::holds_alternative<TessaroExtensionSceneHost::AwaitingConsent>(
        TessaroExtensionSceneHost::processLauncher(options)(extension)));

    host.requestStart(id); // its row or its settings
    ASSERT_EQ(questions.size(), 2u);
    questions[1].allow();
    EXPECT_TRUE(host.isRunning(id));
    EXPECT_FALSE(host.isAwaitingConsent(id));
    EXPECT_EQ(manager.startBlockedReason(id), std::nullopt);
    EXPECT_EQ(manager.visibleActivityRecords().size(), 1u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(ran); }, 5000));
    // Works out the digest independently of the host and looks it up in the store. The paths are
    // made canonical first, as a temporary directory may be reached through a symbolic link.
    const auto consent = Platform::Sandbox::prepareUnsandboxedStart(fs::canonical(bundle), fs::canonical(program));
    ASSERT_TRUE(std::holds_alternative<Platform::Sandbox::UnsandboxedStart>(consent));
    EXPECT_TRUE(starts.isAllowed(id, std::get<Platform::Sandbox::UnsandboxedStart>(consent).consentSHA256));
    // An answer given twice, or late, starts nothing more.
    questions[0].allow();
    host.stopAll();

    // The executable changed: it is asked about again, the old yes counts for nothing.
    std::ofstream(program, std::ios::app) << "# changed\n";
    EXPECT_EQ(host.session(id), nullptr);
    EXPECT_EQ(questions.size(), 3u);
    EXPECT_TRUE(host.isAwaitingConsent(id));
}

// What an extension prints is the log's, a line at a time, each named by the
// extension, cut when too long, without control characters, and throttled:
// a burst passes, then a few a second, and what was left out is counted.
TEST(TessaroExtensionOutput, LinesAreNamedCutAndThrottled)
{
    std::vector<std::string> lines;
    auto now = TessaroExtensionOutput::Clock::time_point{};
    // With no descriptor given, the text is fed in by hand through take(), and the clock is a
    // variable of the test, so the throttle moves only when the test says so.
    TessaroExtensionOutput output("com.example.clock", Platform::UniqueFd(), [&](const std::string& l) { lines.push_back(l); },
                                  [&] { return now; });
    // A line may arrive in pieces and is held back until its newline comes. The carriage return
    // before the newline is dropped, while the bell and escape characters each become a question
    // mark, so printed text cannot steer a terminal that shows the log.
    output.take("hel");
    output.take("lo\r\nbell\x07\x1b[31m red\n");
    // What exceeds the maximum length is thrown away up to the newline and does not become a line
    // of its own, so the next entry is "after".
    output.take(std::string(2500, 'x') + "\nafter\n");
    const std::string name = "[TessaroExtensions] com.example.clock: ";
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], name + "hello");
    EXPECT_EQ(lines[1], name + "bell??[31m red");
    EXPECT_EQ(lines[2], name + std::string(TessaroExtensionOutput::maximumLineLength, 'x'));
    EXPECT_EQ(lines[3], name + "after");
    // The clock has not moved, so the four lines above already count against the burst and burst -
    // 4 of these pass. Were the burst 50, that would be 46 passed and 54 left out.
    for (int i = 0; i < 100; ++i)
        output.take("flood\n");
    EXPECT_EQ(lines.size(), std::size_t(TessaroExtensionOutput::burst));
    now += std::chrono::seconds(1);
    output.take("later\n");
    // Two more lines than the burst: the count of what was left out comes first, at the place of
    // the gap, and then the line that was let through again.
    ASSERT_EQ(lines.size(), std::size_t(TessaroExtensionOutput::burst) + 2);
    EXPECT_EQ(lines[lines.size() - 2], name + std::to_string(100 - (int(TessaroExtensionOutput::burst) - 4)) +
                                           " line(s) of its output left out");
    EXPECT_EQ(lines.back(), name + "later");
}

// A started extension's output and error reach the log through that, not
// the application's own output.
TEST(TessaroExtensionOutput, AStartedExtensionsOutputGoesToTheLog)
{
    namespace fs = std::filesystem;
    QTemporaryDir dir;
    const fs::path bundle = fs::path(dir.path().toStdString()) / "Clock.appex";
    fs::create_directories(bundle / "Contents/bin");
    std::ofstream(bundle / "Contents/Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleIdentifier</key><string>com.example.clock</string>"
           "<key>CFBundleExecutable</key><string>bin/clock</string></dict></plist>\n";
    const fs::path program = bundle / "Contents/bin/clock";
    // One line goes to standard output and one to standard error, to show that both are captured.
    // The sleep keeps the process from ending before they are read.
    std::ofstream(program) << "#!/bin/sh\necho started\necho trouble >&2\nexec sleep 30\n";
    fs::permissions(program, fs::perms::owner_all);
    TessaroInstalledExtension extension;
    extension.bundleIdentifier = "com.example.clock";
    extension.bundlePath = bundle.string();

    std::vector<std::string> lines;
    TessaroExtensionSceneHost::LaunchOptions options;
    // Unsandboxed and allowed: the output is the same under bubblewrap.
    options.sandboxUsable = [] { return false; };
    options.isAllowed = [](const std::string&, const std::string&) { return true; };
    options.output = [&](const std::string& line) { lines.push_back(line); };
    auto launched = TessaroExtensionSceneHost::processLauncher(options)(extension);
    ASSERT_TRUE(std::holds_alternative<TessaroExtensionSceneHost::Launched>(launched));
    EXPECT_TRUE(QTest::qWaitFor([&] { return lines.size() >= 2; }, 5000));
    // Sorted so that the test does not depend on which of the two streams is read first. The
    // comparison is for the whole list, so an extra line would fail it.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"[TessaroExtensions] com.example.clock: started",
                                               "[TessaroExtensions] com.example.clock: trouble"}));
    std::get<TessaroExtensionSceneHost::Launched>(launched).stop();
}


// An extension's process that ends by itself leaves a line that says how:
// a crash by its signal's name, an exit by its status; one the application
// stops leaves none.
TEST(TessaroExtensionProcessLauncher, AnEndNobodyAskedForIsLoggedWithHowItCame)
{
    namespace fs = std::filesystem;
    // An empty line means that no report of an end may appear at all.
    struct Case {
        const char* name;
        const char* script;
        bool stopped;
        std::optional<std::string> line;
    };
    // exec lets Python take the shell's place, so the segmentation fault ends that very process.
    // Run as a child of the shell, it would instead show as an ordinary exit with status 139,
    // which is 128 + 11.
    const Case cases[] = {
        {"crash", "exec python3 -c 'import ctypes; ctypes.string_at(0)'", false,
         "[TessaroExtensions] extension com.example.clock stopped by signal SIGSEGV (segmentation fault)"},
        {"exit 3", "exit 3", false, "[TessaroExtensions] extension com.example.clock exited with status 3"},
        {"stopped by the application", "exec sleep 30", true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const fs::path bundle = fs::path(dir.path().toStdString()) / "Clock.appex";
        fs::create_directories(bundle / "Contents/bin");
        std::ofstream(bundle / "Contents/Info.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
               "<key>CFBundleIdentifier</key><string>com.example.clock</string>"
               "<key>CFBundleExecutable</key><string>bin/clock</string></dict></plist>\n";
        const fs::path program = bundle / "Contents/bin/clock";
        // The short sleep keeps the process alive beyond the return of the launcher, so the case
        // that stops it finds it still running.
        std::ofstream(program) << "#!/bin/sh\nsleep 0.2\n" << c.script << "\n";
        fs::permissions(program, fs::perms::owner_all);
        TessaroInstalledExtension extension;
        extension.bundleIdentifier = "com.example.clock";
        extension.bundlePath = bundle.string();

        std::vector<std::string> lines;
        TessaroExtensionSceneHost::LaunchOptions options;
        options.log = [&](const std::string& line) { lines.push_back(line); };
        // The extension's own output is discarded, so the collected lines hold only what the
        // launcher itself logs.
        options.output = [](const std::string&) {};
        auto launched = TessaroExtensionSceneHost::processLauncher(options)(extension);
        ASSERT_TRUE(std::holds_alternative<TessaroExtensionSceneHost::Launched>(launched));
        auto& parts = std::get<TessaroExtensionSceneHost::Launched>(launched);
        if (c.stopped)
            parts.stop();
        // Counts either wording of an end, so a report of the wrong kind is found as well and not
        // mistaken for silence.
        const auto ends = [&] {
            return std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
                return l.find("exited with") != std::string::npos || l.find("stopped by signal") != std::string::npos;
            });
        };
        if (c.line) {
            // Waits for any report of an end and only then looks for the exact line, so a wrong
            // text fails at once and is shown, without waiting out the five seconds.
            ASSERT_TRUE(QTest::qWaitFor([&] { return ends() > 0; }, 5000)) << "no line";
            EXPECT_NE(std::find(lines.begin(), lines.end(), *c.line), lines.end()) << lines.back();
        } else {
            QTest::qWait(2500); // past the kill that follows an unanswered terminate
            // The message after the check is built only when the check fails. There is then at
            // least one line, so back() is valid even though the list is normally empty here.
            EXPECT_EQ(ends(), 0) << lines.back();
        }
        // The session's own stop after the end changes nothing.
        parts.stop();
        QTest::qWait(100);
        // At most one covers both outcomes: the processes that ended by themselves keep their
        // single line, and the stopped one stays at none.
        EXPECT_LE(ends(), 1);
    }
}
