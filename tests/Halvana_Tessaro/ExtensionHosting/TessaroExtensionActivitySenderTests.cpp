// Who may act for an extension's activities: on the session bus only the
// process that made the sender's connection, while it runs an executable of
// that bundle (or of the application that contains it); once it has gone,
// its connection closes only what it showed itself; over a host channel only
// the scene process launched for that bundle; never for a bundle that is not
// installed and enabled.
#include "Halvana_Tessaro/ExtensionHosting/TessaroExtensionSceneHost.h"
#include "HalvanaKit/Extensions/HalvanaExtensionHostProtocol.h"
#include "Platform/BusPeers/BusPeers.h"
#include "Platform/Dispatch/ManualScheduler.h"
#include "Platform/SceneChannel/MemorySceneChannel.h"
#include "tests/support/ScratchDefaults.h"
#include "tests/support/MainSchedulerStandIn.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
namespace P = HalvanaExtensionHostProtocol;

namespace {

std::string setActive(const std::string& bundle, const std::string& activity)
{
    return HalvanaActivityCenter::payloadJSONText(HalvanaActivityCenter::setActivityActivePayload(
        true, bundle, activity, std::nullopt, LiveActivityPriority::normal, true, LiveActivitySize::normal, std::nullopt,
        1700000000));
}

std::string updateState(const std::string& bundle, const std::string& activity, HalvanaActivityBytes state)
{
    return HalvanaActivityCenter::payloadJSONText(
        HalvanaActivityCenter::updateActivityStatePayload(bundle, activity, state, false, std::nullopt, 1700000000));
}

std::string closeActivity(const std::string& bundle, const std::string& activity)
{
    return HalvanaActivityCenter::payloadJSONText(HalvanaActivityCenter::closeActivityPayload(bundle, activity));
}

TessaroInstalledExtension installed(const std::string& bundle, const fs::path& path)
{
    TessaroInstalledExtension e;
    e.bundleIdentifier = bundle;
    e.localizedName = bundle;
    e.bundlePath = path.string();
    return e;
}

struct Senders : ::testing::Test {
    QTemporaryDir dir;
    fs::path root = dir.path().toStdString();
    fs::path clock = root / "Clock.appex";
    fs::path app = root / "Timer.app";
    fs::path timer = app / "Contents/PlugIns/Timer.appex";
    fs::path gone = root / "Gone.appex";
    std::shared_ptr<Platform::FakeBusPeerSource> peers = std::make_shared<Platform::FakeBusPeerSource>();
    HalvanaTest::ScratchDefaults scratch;
    std::vector<std::string> lines;

    void SetUp() override
    {
        for (const auto& folder : {clock / "Contents/bin", timer / "Contents/bin", app / "Contents/MacOS", gone})
            fs::create_directories(folder);
        peers->names = {{":1.10", 10}, {":1.11", 11}, {":1.12", 12}, {":1.13", 13}, {":1.14", 14}, {":1.15", 15},
                        {":1.16", 16}, {":1.17", 17}, {":1.18", 18}, {":1.19", 19}, {":1.20", 20}, {":1.21", 21}};
        const std::string clockExecutable = (clock / "Contents/bin/clock").string();
        peers->processes = {
            {10, {"/usr/bin/dbus-send"}},
            {11, {clockExecutable}},
            {12, {(app / "Contents/MacOS/timer-app").string()}},
            {13, {(root / "Clock.appex-evil/Contents/bin/clock").string()}}, // a name that only starts like the bundle
            {14, {(timer / "Contents/bin/timer").string()}},
            // 15: the process is gone
            // 16: connected as another program, then ran the bundle's executable
            {16, {clockExecutable}},
            {17, {clockExecutable, 40}},
            {18, {clockExecutable, 40}},
            // 19: its process ended before its first message; the id is the bundle's process now
            {19, {clockExecutable, 70}},
            {20, {clockExecutable, 60}},
            {21, {clockExecutable, 60}},
        };
        // When each connection was seen arriving: after its process began, or before.
        peers->arrivals = {{":1.17", 50}, {":1.18", 50}, {":1.19", 50}, {":1.20", 60}, {":1.21", 59}};
    }
    // What happens to a sender's process after its first message.
    enum class Then {
        runs,
        exits,
        idGivenToAnotherProgram,  // its id is reused by a process of another program
        idGivenToTheBundleAgain,  // its id is reused by a new process of the bundle's executable
    };
    void after(Then then, const std::string& sender)
    {
        if (then == Then::runs)
            return;
        const pid_t pid = peers->names.at(sender);
        switch (then) {
        case Then::runs: return;
        case Then::exits: peers->processes.erase(pid); return;
        case Then::idGivenToAnotherProgram: peers->processes[pid] = {"/usr/bin/python3", 90}; return;
        case Then::idGivenToTheBundleAgain: peers->processes[pid].startTime = 90; return;
        }
    }
    std::unique_ptr<TessaroExtensionsManager> manager()
    {
        TessaroExtensionsManager::Services services;
        services.log = [this](const std::string& line) { lines.push_back(line); };
        services.busPeers = peers;
        auto m = std::make_unique<TessaroExtensionsManager>(scratch.store, HalvanaTest::installedMainScheduler(), std::move(services));
        m->setExtensions({installed("com.example.clock", clock), installed("com.example.timer", timer),
                          installed("com.example.off", root / "Off.appex")});
        m->setExtensionEnabled(false, "com.example.off");
        return m;
    }
};

TEST_F(Senders, TheChannelTable)
{
    struct Row {
        const char* name;
        std::string bundle;
        std::string busSender;   // a bus message from this unique name ...
        std::string hostedBundle; // ... or over the host channel of this bundle's scene process
        bool taken;
        // After the first message; a child that shares its connection sends the rest.
        Then then = Then::runs;
    };
    const std::vector<Row> rows = {
        {"a bus client outside the bundle", "com.example.clock", ":1.10", "", false},
        {"a process of the bundle", "com.example.clock", ":1.11", "", true},
        {"a folder that only starts with the bundle's name", "com.example.clock", ":1.13", "", false},
        {"the application that contains the bundle", "com.example.timer", ":1.12", "", true},
        {"a process of another bundle", "com.example.clock", ":1.14", "", false},
        {"a sender whose process is gone", "com.example.clock", ":1.15", "", false},
        {"exec after connect, then the executable exits", "com.example.clock", ":1.16", "", true, Then::exits},
        {"its id given to another program", "com.example.clock", ":1.17", "", true, Then::idGivenToAnotherProgram},
        {"its id given to a new process of the bundle", "com.example.clock", ":1.18", "", true, Then::idGivenToTheBundleAgain},
        {"its process ended before its first message, the id now the bundle's", "com.example.clock", ":1.19", "", false},
        {"a process of the bundle that connected in the tick it began", "com.example.clock", ":1.20", "", true},
        {"a process of the bundle that began after the connection", "com.example.clock", ":1.21", "", false},
        {"a sender the bus cannot name", "com.example.clock", ":1.99", "", false},
        {"the launched scene process", "com.example.clock", "", "com.example.clock", true},
        {"another bundle's scene process", "com.example.clock", "", "com.example.timer", false},
        {"a bundle not installed", "com.example.gone", ":1.11", "", false},
        {"a bundle not installed, over a channel", "com.example.gone", "", "com.example.gone", false},
        {"a disabled bundle", "com.example.off", "", "com.example.off", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto m = manager();
        // An activity already shown, with the extension's own state.
        m->handleActivityMessage(*HalvanaActivityCenter::payloadFromText(setActive(row.bundle, "existing")));
        m->applyActivityStateUpdate({row.bundle, "existing"}, HalvanaActivityBytes{1}, std::nullopt);
        const auto send = [&](const std::string& text) {
            if (!row.busSender.empty())
                m->handleBusActivityPayload(row.busSender, text);
            else
                m->handleHostedActivityPayload(row.hostedBundle, text);
        };
        send(setActive(row.bundle, "new"));
        EXPECT_EQ(m->activeActivityRecords().count({row.bundle, "new"}), row.taken ? 1u : 0u);
        after(row.then, row.busSender);
        const bool takenLater = row.taken && row.then == Then::runs;
        send(setActive(row.bundle, "forged"));
        EXPECT_EQ(m->activeActivityRecords().count({row.bundle, "forged"}), takenLater ? 1u : 0u);
        send(updateState(row.bundle, "existing", {9, 9}));
        const auto& existing = m->activeActivityRecords().at({row.bundle, "existing"});
        EXPECT_EQ(existing.encodedState, takenLater ? HalvanaActivityBytes({9, 9}) : HalvanaActivityBytes({1}));
        // A close only takes away: the connection that was the bundle's may
        // still send the one it posts on its way out, of what it showed
        // itself, never of what another sender shows.
        send(closeActivity(row.bundle, "existing"));
        EXPECT_EQ(m->activeActivityRecords().count({row.bundle, "existing"}), takenLater ? 0u : 1u);
        send(closeActivity(row.bundle, "new"));
        EXPECT_EQ(m->activeActivityRecords().count({row.bundle, "new"}), 0u);
        SetUp();
    }
}

// The verdict is the process's at each message, never a name's: a sender
// taken once shows and changes nothing once its process is gone; it may
// still close (its close on the way out), for its own bundle only.
TEST_F(Senders, ASenderWhoseProcessHasGoneIsRefused)
{
    auto m = manager();
    m->handleBusActivityPayload(":1.11", setActive("com.example.clock", "time"));
    m->handleBusActivityPayload(":1.11", setActive("com.example.clock", "alarm"));
    m->handleActivityMessage(*HalvanaActivityCenter::payloadFromText(setActive("com.example.timer", "egg")));
    ASSERT_EQ(m->activeActivityRecords().size(), 3u);
    peers->processes.erase(11);
    m->handleBusActivityPayload(":1.11", setActive("com.example.clock", "forged"));
    m->handleBusActivityPayload(":1.11", updateState("com.example.clock", "time", {6}));
    m->handleBusActivityPayload(":1.11", closeActivity("com.example.timer", "egg"));
    EXPECT_EQ(m->activeActivityRecords().size(), 3u);
    EXPECT_EQ(m->activeActivityRecords().at({"com.example.clock", "time"}).encodedState, std::nullopt);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "ignored activity messages from bus client :1.11 for \"com.example.clock\": the sender's process "
                        "cannot be told or has gone");
    m->handleBusActivityPayload(":1.11", closeActivity("com.example.clock", "time"));
    m->handleBusActivityPayload(":1.11", HalvanaActivityCenter::payloadJSONText(HalvanaActivityCenter::setActivityActivePayload(
                                             false, "com.example.clock", std::string("alarm"), std::nullopt,
                                             LiveActivityPriority::normal, true, LiveActivitySize::normal, std::nullopt, 0)));
    EXPECT_EQ(m->activeActivityRecords().size(), 1u);
    EXPECT_EQ(m->activeActivityRecords().count({"com.example.timer", "egg"}), 1u);
    // A name never seen as the bundle's closes nothing once its process is gone.
    m->handleActivityMessage(*HalvanaActivityCenter::payloadFromText(setActive("com.example.clock", "time")));
    m->handleBusActivityPayload(":1.15", closeActivity("com.example.clock", "time"));
    EXPECT_EQ(m->activeActivityRecords().count({"com.example.clock", "time"}), 1u);
}

TEST_F(Senders, ARefusedSenderIsLoggedOnceWithItsReason)
{
    auto m = manager();
    for (int i = 0; i < 100; ++i)
        m->handleBusActivityPayload(":1.10", setActive("com.example.clock", "flood-" + std::to_string(i)));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "ignored activity messages from bus client :1.10 for \"com.example.clock\": the sender is not a "
                        "process of the extension's bundle");
    EXPECT_TRUE(m->activeActivityRecords().empty());
}

TEST(TessaroExtensionActivitySenders, AnExecutableBelongsToItsBundleOrTheApplicationAroundIt)
{
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    fs::create_directories(root / "A.app/Contents/PlugIns/X.appex/Contents/bin");
    fs::create_directories(root / "Y.appex");
    fs::create_directory_symlink(root / "Y.appex", root / "link.appex");
    const std::string x = (root / "A.app/Contents/PlugIns/X.appex").string();
    EXPECT_TRUE(executableBelongsToBundle(x + "/Contents/bin/x", x));
    EXPECT_TRUE(executableBelongsToBundle((root / "A.app/Contents/MacOS/a").string(), x));
    EXPECT_FALSE(executableBelongsToBundle((root / "B.app/Contents/MacOS/b").string(), x));
    EXPECT_FALSE(executableBelongsToBundle((root / "Y.appex").string(), (root / "Y.appex").string())); // the folder itself
    EXPECT_FALSE(executableBelongsToBundle(x + "/../../../../evil", x));
    EXPECT_FALSE(executableBelongsToBundle((root / "Y.appex/bin/y").string(), (root / "Z.appex").string()));
    // The bundle as the kernel resolves it: a linked folder is its target.
    EXPECT_TRUE(executableBelongsToBundle((root / "Y.appex/bin/y").string(), (root / "link.appex").string()));
    EXPECT_FALSE(executableBelongsToBundle((root / "Y.appex/bin/y").string(), (root / "missing.appex").string()));
}

// A hosted extension's scene process has no session bus: what it posts over
// its channel (a settings toggle's updateState) reaches the records the notch shows.
TEST_F(Senders, AScenePostOverItsChannelReachesTheNotch)
{
    Platform::ManualScheduler time;
    auto m = manager();
    m->handleActivityMessage(*HalvanaActivityCenter::payloadFromText(setActive("com.example.clock", "time")));
    Platform::SceneChannel::MemoryEndpoint* applicationSide = nullptr;
    std::unique_ptr<Platform::SceneChannel::MemoryEndpoint> extensionSide;
    TessaroExtensionSceneHost host(
        *m,
        [&](const TessaroInstalledExtension&) -> TessaroExtensionSceneHost::LaunchResult {
            auto [application, extension] = Platform::SceneChannel::MemoryEndpoint::pair();
            applicationSide = application.get();
            extensionSide = std::move(extension);
            TessaroExtensionSceneHost::Launched launched;
            launched.channel = std::move(application);
            launched.stop = [] {};
            return launched;
        },
        time, [this](const std::string& line) { lines.push_back(line); });
    TessaroExtensionSession* session = host.session("com.example.clock");
    ASSERT_TRUE(session);
    auto post = [&](const std::string& payload) {
        P::Message message;
        message.type = P::Type::post;
        message.payload = payload;
        extensionSide->send(P::encode(message));
    };
    post(updateState("com.example.clock", "time", {4, 2}));
    post(setActive("com.example.clock", "alarm"));
    post(setActive("com.example.timer", "forged")); // not its own bundle
    applicationSide->deliver();
    const auto visible = m->visibleActivityRecords();
    bool sawState = false, sawAlarm = false, sawForged = false;
    for (const auto& record : visible) {
        sawState |= record.key.activityIdentifier == "time" && record.encodedState == HalvanaActivityBytes({4, 2});
        sawAlarm |= record.key.activityIdentifier == "alarm";
        sawForged |= record.key.bundleIdentifier == "com.example.timer";
    }
    EXPECT_TRUE(sawState);
    EXPECT_TRUE(sawAlarm);
    EXPECT_FALSE(sawForged);
}

} // namespace
