// The manager and the lake manager with no broker at all: what they send goes
// to a recording outbox, so each answer and each close is seen as sent.
#include "RuntimeHarness.h"

#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginValidator.h"
#include "tests/support/MainSchedulerStandIn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace RuntimeTest;

namespace {

// The manager's side of the runtime, wired by hand around a fake outbox.
struct ManagerAlone {
    // Declared first and so destroyed last: the permission manager and the manager below are both
    // built from this scheduler. Time stands still until a test advances it, and queued work runs
    // when a test asks for it.
    Platform::ManualScheduler scheduler;
    Platform::ScopedMainScheduler scoped{scheduler};
    QTemporaryDir directory{"/tmp/hvmo-XXXXXX"};
    Platform::DefaultsStore defaults{directory.path() + "/defaults.conf"};
    HalvanaJSONPluginSettingsStore settings{defaults};
    FakeOutbox outbox;
    FakeInstalledPlugins installed;
    FakeNotch notch;
    FakePrivacy privacy;
    LogCapture logs;
    HalvanaJSONPluginAssetStore assets;
    HalvanaJSONPluginPermissionManager permissions{outbox, privacy, scheduler,
                                                   std::filesystem::path(directory.path().toStdString()) / "d.json"};
    // The manager is handed lakes before that member is constructed, because the two refer to each
    // other and members are built in declaration order. Only the reference may be taken here: a
    // manager constructor that called into the lake manager would use an object that does not
    // exist yet.
    HalvanaJSONPluginManager manager{{outbox, lakes, assets, permissions, installed, notch, settings, scheduler}};
    HalvanaJSONPluginLakeManager lakes{manager, outbox, installed, notch, settings};

    // Each call makes a new connection ID under the same process ID and plug-in identifier, so two
    // launched clients are two connections of one plug-in. With launched false the identity names
    // no installed plug-in, which is what the gate refuses.
    HalvanaJSONPluginClientContext client(bool launched)
    {
        HalvanaJSONPluginClientContext context;
        context.id = QUuid::createUuid();
        context.identity.processIdentifier = 77;
        if (launched) {
            context.identity.installedPluginIdentifier = "com.example.alone";
            context.identity.installedPluginDisplayName = "Alone";
            context.identity.isCodeSignatureTrusted = true;
        }
        return context;
    }
    // The message goes through text and the real validator, so the manager gets a command decoded
    // as it would be from JSON. A message the validator does not accept fails at value() and does
    // not reach the manager. Running the ready work afterwards lets queued follow-ups finish
    // before the test looks.
    void send(const nlohmann::json& message, const HalvanaJSONPluginClientContext& from)
    {
        manager.handleCommand(HalvanaJSONPluginValidator::decodeCommand(message.dump()).value(), from);
        scheduler.runReady();
    }
    // Works only while the newest posted message is a response: std::get throws if an action
    // callback or a lake event came after it, and back() needs at least one post.
    const HalvanaJSONPluginResponse& lastResponse() const
    {
        return std::get<HalvanaJSONPluginResponse>(outbox.posted.back().first);
    }
};

} // namespace

TEST(ManagerWithAFakeOutbox, RepliesActionsAndClosesGoToTheOutbox)
{
    ManagerAlone alone;
    HalvanaJSONPluginInstalledPluginInfo info;
    info.identifier = "com.example.alone";
    info.name = "Alone";
    info.isEnabled = true;
    info.lakeSize = HalvanaJSONPluginLakeSize::small;
    alone.installed.plugins = {info};

    // A launched, installed client: its create is answered to its own id.
    const auto plugin = alone.client(true);
    alone.manager.clientDidConnect(plugin);
    alone.send(createCommand("a", "req-a"), plugin);
    ASSERT_EQ(alone.outbox.posted.size(), 1u);
    EXPECT_EQ(alone.outbox.posted.back().second, plugin.id);
    EXPECT_EQ(alone.lastResponse().requestID, "req-a");
    EXPECT_TRUE(alone.lastResponse().ok);

    // A copy, not a reference into the manager's records, because it is used again for the lake
    // after more commands have run. Exactly one activity exists here, so begin() is the one just
    // created.
    const auto record = alone.manager.activeActivityRecords().begin()->second;
    alone.manager.sendAction(record.key, "tap", std::string("button"), std::string("compactLiveActivity"));
    // This refers into the outbox's own storage, so it is read before the next command posts
    // another message.
    const auto& callback = std::get<HalvanaJSONPluginActionCallback>(alone.outbox.posted.back().first);
    EXPECT_EQ(callback.activityID, "a");
    EXPECT_EQ(callback.actionID, "tap");

    // The permission manager answers through the same outbox.
    alone.send({{"schemaVersion", 1}, {"type", "permissionStatus"}, {"permission", "camera"}}, plugin);
    EXPECT_EQ(alone.lastResponse().error, HalvanaJSONPluginPermissionManager::refusalText);

    // A client the gate refuses is answered, then closed through the outbox.
    const auto stranger = alone.client(false);
    // The stranger was not announced with clientDidConnect: the gate is asked when the command
    // arrives. The refusal must come with its own connection ID, and the count of one record below
    // shows that "b" was not stored.
    alone.send(createCommand("b", "req-b"), stranger);
    EXPECT_EQ(alone.outbox.posted.back().second, stranger.id);
    EXPECT_FALSE(alone.lastResponse().ok);
    ASSERT_EQ(alone.outbox.disconnected.size(), 1u);
    EXPECT_EQ(alone.outbox.disconnected.front(), stranger.id);
    EXPECT_EQ(alone.manager.activeActivityRecords().size(), 1u);

    // Lake events reach every connection of the plug-in.
    const auto second = alone.client(true);
    alone.manager.clientDidConnect(second);
    alone.notch.showingPluginLake = false;
    ASSERT_TRUE(alone.lakes.openLakeForActivity(record));
    // The whole posting history is searched, and the set folds repeated events to one connection
    // into one entry. The record belongs to the first connection, yet both IDs must appear.
    std::set<QUuid> opened;
    for (const auto& [message, id] : alone.outbox.posted)
        if (std::holds_alternative<HalvanaJSONPluginLakeEvent>(message))
            opened.insert(id);
    EXPECT_EQ(opened, (std::set<QUuid>{plugin.id, second.id}));
}

TEST(ManagerWithAFakeOutbox, TheRecordOrderAlwaysEqualsPriorityThenTimeThenKeyText)
{
    ManagerAlone alone;
    HalvanaJSONPluginInstalledPluginInfo info;
    info.identifier = "com.example.alone";
    info.name = "Alone";
    info.isEnabled = true;
    alone.installed.plugins = {info};
    // Both connections belong to one plug-in, and a record's key includes the connection. Twelve
    // activity names over two connections therefore give at most 24 records, few enough that
    // creates, updates and dismissals often hit existing ones.
    const HalvanaJSONPluginClientContext clients[] = {alone.client(true), alone.client(true)};
    for (const auto& client : clients)
        alone.manager.clientDidConnect(client);
    const char* priorities[] = {"low", "normal", "high"};
    // The seed is fixed, so a failing step number points to the same sequence of commands on the
    // next run.
    std::mt19937 random(20261219);
    // The expected order, spelled out here without halvanaJSONPluginRecordPrecedes so that the two
    // can disagree. Key texts differ between records, so no two compare equal and std::sort, which
    // is not stable, still has just one possible result.
    auto freshSort = [&] {
        std::vector<HalvanaJSONPluginActivityRecord> all;
        for (const auto& [key, record] : alone.manager.activeActivityRecords())
            all.push_back(record);
        std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
            if (a.priority != b.priority)
                return a.priority.rawValue() > b.priority.rawValue();
            if (a.updatedAt != b.updatedAt)
                return a.updatedAt > b.updatedAt;
            return a.key.text() < b.key.text();
        });
        return all;
    };
    for (int step = 0; step < 400; ++step) {
        const auto& client = clients[random() % 2];
        const std::string id = "a" + std::to_string(random() % 12);
        nlohmann::json command;
        switch (random() % 3) {
        case 0:
            command = createCommand(id);
            command["priority"] = priorities[random() % 3];
            break;
        case 1:
            // An update of an activity that does not exist is answered with an error and changes
            // nothing, so the sequence needs no bookkeeping of which names are live.
            command = {{"schemaVersion", 1}, {"type", "update"}, {"activityID", id}, {"priority", priorities[random() % 3]}};
            break;
        default: command = {{"schemaVersion", 1}, {"type", "dismiss"}, {"activityID", id}}; break;
        }
        if (random() % 2) // equal times too, where the identity text decides
            alone.scheduler.advanceSeconds(0.001);
        alone.send(command, client);
        if (random() % 4 == 0)
            continue; // some changes come without a read in between
        std::vector<HalvanaJSONPluginActivityRecord> ordered;
        for (const auto& [key, record] : alone.manager.activeActivityRecords())
            ordered.push_back(record);
        std::sort(ordered.begin(), ordered.end(), halvanaJSONPluginRecordPrecedes);
        ASSERT_EQ(ordered, freshSort()) << "step " << step;
    }
}

namespace {

// Admits every plug-in, so that many stable IDs can connect.
struct EveryPluginInstalled final : HalvanaJSONPluginInstalledPluginSource {
    // The empty list does not keep clients out: admission is decided by clientRejectionReason,
    // where nullopt means there is no reason to refuse.
    std::vector<HalvanaJSONPluginInstalledPluginInfo> installedPluginInfos() const override { return {}; }
    std::optional<std::string> clientRejectionReason(const HalvanaJSONPluginClientIdentity&) const override
    {
        return std::nullopt;
    }
};

// The manager over a defaults file that outlives it.
struct ManagerOverDefaults {
    explicit ManagerOverDefaults(HalvanaJSONPluginSettingsStore& store) : settings(store) {}
    HalvanaJSONPluginSettingsStore& settings;
    QTemporaryDir directory{"/tmp/hvmo-XXXXXX"};
    FakeOutbox outbox;
    EveryPluginInstalled installed;
    FakeNotch notch;
    FakePrivacy privacy;
    HalvanaJSONPluginAssetStore assets;
    // The test installs its ManualScheduler before building this struct, so its runReady() decides
    // when the manager's queued saves happen.
    HalvanaJSONPluginPermissionManager permissions{outbox, privacy, HalvanaTest::installedMainScheduler(),
                                                   std::filesystem::path(directory.path().toStdString()) / "d.json"};
    HalvanaJSONPluginManager manager{{outbox, lakes, assets, permissions, installed, notch, settings,
                                      HalvanaTest::installedMainScheduler()}};
    HalvanaJSONPluginLakeManager lakes{manager, outbox, installed, notch, settings};
};

// The identifier decides the stable ID: "com.example.p7" is known as "plugin.com.example.p7". The
// connection ID is new each time, so calling this twice with one identifier gives a reconnect of a
// known client, not a second client.
HalvanaJSONPluginClientContext pluginClient(const std::string& identifier, const std::string& name)
{
    HalvanaJSONPluginClientContext context;
    context.id = QUuid::createUuid();
    context.identity.processIdentifier = 100;
    context.identity.installedPluginIdentifier = identifier;
    context.identity.installedPluginDisplayName = name;
    context.identity.isCodeSignatureTrusted = true;
    return context;
}

} // namespace

// A burst of connects is written once, after it, with every client right;
// a forgotten client stays forgotten; what is still unsaved at the end is saved.
TEST(ManagerWithAFakeOutbox, KnownClientsOfABurstOfConnectsAreSavedOnceAfterIt)
{
    Platform::ManualScheduler scheduler;
    Platform::ScopedMainScheduler scoped{scheduler};
    QTemporaryDir directory{"/tmp/hvmo-XXXXXX"};
    Platform::DefaultsStore defaults{directory.path() + "/defaults.conf"};
    HalvanaJSONPluginSettingsStore settings{defaults};
    HalvanaJSONPluginKnownClient old;
    old.stableID = "plugin.com.example.old";
    old.displayName = "Old";
    old.firstSeenAt = Platform::WallClock::time_point(std::chrono::seconds(1'600'000'000));
    old.lastSeenAt = old.firstSeenAt;
    // Saved before the manager exists, so that it starts with one known client whose first
    // sighting lies well in the past.
    settings.saveKnownClients({{old.stableID, old}});
    const auto stored = [&] { return settings.knownClients(); };
    LogCapture logs;
    {
        // Held by pointer inside a block so that the manager is destroyed at the closing brace
        // while the settings and the defaults live on to be read afterwards.
        auto alone = std::make_unique<ManagerOverDefaults>(settings);
        auto& manager = alone->manager;
        scheduler.advanceSeconds(30);
        for (int i = 0; i < 50; ++i)
            manager.clientDidConnect(pluginClient("com.example.p" + std::to_string(i), "P" + std::to_string(i)));
        manager.clientDidConnect(pluginClient("com.example.old", "Old, renamed"));
        // Nothing written while the connects are handled.
        EXPECT_EQ(stored().size(), 1u);
        scheduler.runReady();
        const auto saved = stored();
        // Fifty new clients plus the old one, whose connect under a new name updates its entry
        // instead of adding another.
        EXPECT_EQ(saved.size(), 51u);
        EXPECT_EQ(saved, manager.knownClients());
        const auto& renamed = saved.at(old.stableID);
        EXPECT_EQ(renamed.firstSeenAt, old.firstSeenAt);
        // Running ready work does not move the manual clock, so the time of the connect is still
        // the current time.
        EXPECT_EQ(renamed.lastSeenAt, scheduler.wallNow());
        EXPECT_EQ(renamed.displayName, "Old, renamed");
        EXPECT_EQ(saved.at("plugin.com.example.p7").displayName, "P7");

        // Forgotten with a save pending: not written back.
        manager.clientDidConnect(pluginClient("com.example.p8", "P8"));
        manager.forgetClient("plugin.com.example.p7");
        scheduler.runReady();
        EXPECT_FALSE(stored().count("plugin.com.example.p7"));
        // 51 less the forgotten p7. The reconnect of p8 adds no entry; it is there to have a save
        // pending when p7 is forgotten.
        EXPECT_EQ(stored().size(), 50u);

        // Still pending when the manager goes: written then.
        manager.clientDidConnect(pluginClient("com.example.late", "Late"));
    }
    // No ready work ran between the late connect and the end of the block, so this entry can only
    // have been written while the manager was being torn down.
    EXPECT_TRUE(stored().count("plugin.com.example.late"));
}
