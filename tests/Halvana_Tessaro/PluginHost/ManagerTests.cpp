// The plug-in manager's clients, commands and records, through the real
// socket with in-process clients (the test process is the launched plug-in).
#include "RuntimeHarness.h"

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginManager.h"
#include "Platform/Defaults/DefaultsStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace RuntimeTest;
using nlohmann::json;

namespace {

// The fields are copied over the defaults, so a caller can add to the message and also replace its
// request ID or type.
json command(const std::string& type, json fields = json::object())
{
    json message = {{"schemaVersion", 1}, {"requestID", "q"}, {"type", type}};
    for (auto& [key, value] : fields.items())
        message[key] = value;
    return message;
}

json text(const std::string& value) { return {{"type", "text"}, {"text", value}}; }

// Waits for the broker thread without running main-queue work.
bool waitWithoutMainQueue(const std::function<bool()>& condition)
{
    // Real time, not the runtime's virtual clock, because the broker works on its own thread. The
    // condition is tested before the deadline, so a condition that is already true succeeds
    // without sleeping.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class ManagerTest : public ::testing::Test {
protected:
    // Registers the test process itself as the launched plug-in, so connections opened from it
    // pass the gate. Each test gets a new Runtime through the fixture and so starts without
    // records or clients.
    void SetUp() override { runtime.launchSelfAs("com.example.self", "Self Plugin"); }

    // Sends one message and takes the next one that arrives as its reply. An unread callback or
    // event would be taken for the reply, so tests read those first. If nothing comes, the failure
    // is recorded and a null value is returned, which lets the caller's comparisons fail in the
    // ordinary way.
    json ask(SocketClient& client, const json& message)
    {
        client.sendJSON(message);
        auto reply = client.read();
        EXPECT_TRUE(reply) << message.dump();
        return reply ? *reply : json();
    }

    // Matches on the activity name alone, whichever connection owns it, and gives null when there
    // is none. The result points at a record and is not a copy, so look it up again after a
    // command that may change or remove it.
    const HalvanaJSONPluginActivityRecord* record(const std::string& activityID)
    {
        for (const auto& [key, r] : runtime.manager->activeActivityRecords())
            if (key.activityIdentifier == activityID)
                return &r;
        return nullptr;
    }

    Runtime runtime;
};

} // namespace

TEST_F(ManagerTest, CommandRepliesFollowTheTable)
{
    auto client = runtime.connect();
    struct Case {
        json message;
        // The shared fields are added in the loop and the whole object is compared, so a reply
        // with an extra field fails as surely as one with a missing field.
        json expected; // the reply without schemaVersion/type/requestID
    };
    // Unknown activities are treated differently by command: an update fails, because there is
    // nothing to merge into, while a dismissal succeeds, because the wanted state already holds.
    // getLocation names no permission itself, yet its refusal reports "location".
    const Case cases[] = {
        {createCommand("a", "q"), {{"activityID", "a"}, {"ok", true}}},
        {command("update", {{"activityID", "missing"}, {"title", "T"}}),
         {{"activityID", "missing"}, {"ok", false}, {"error", "No active activity for activityID."}}},
        {command("dismiss", {{"activityID", "nothing-here"}}), {{"activityID", "nothing-here"}, {"ok", true}}},
        {command("closeLake"), {{"ok", true}}},
        {command("requestPermission", {{"permission", "camera"}}),
         {{"ok", false}, {"error", "Permissions aren't available in Halvana Tessaro."}, {"permission", "camera"}}},
        {command("permissionStatus", {{"permission", "location"}}),
         {{"ok", false}, {"error", "Permissions aren't available in Halvana Tessaro."}, {"permission", "location"}}},
        {command("getLocation"),
         {{"ok", false}, {"error", "Permissions aren't available in Halvana Tessaro."}, {"permission", "location"}}},
    };
    for (const auto& c : cases) {
        json reply = ask(*client, c.message);
        json expected = c.expected;
        expected["schemaVersion"] = 1;
        expected["type"] = "response";
        expected["requestID"] = "q";
        EXPECT_EQ(reply, expected) << c.message.dump();
    }
}

TEST_F(ManagerTest, CreateKeepsEarlierFieldsButReplacesSurfacesWhole)
{
    auto client = runtime.connect();
    // The first create sets everything that a later create of the same activity might lose: title,
    // priority, size and an additional surface.
    json first = createCommand("a");
    first["title"] = "Title";
    first["priority"] = "high";
    first["size"] = "large";
    first["surfaces"]["sneakPeek"] = {{"center", text("peek")}};
    ask(*client, first);
    ASSERT_TRUE(record("a"));
    EXPECT_TRUE(record("a")->supportsSneakPeek());
    // The same activity again, without title, priority or size. Those must survive from the first
    // create, but its surfaces replace the old set, so the sneak peek goes. It stays one record,
    // not two.
    ask(*client, createCommand("a"));
    const auto* r = record("a");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->title, "Title");
    EXPECT_EQ(r->priority, LiveActivityPriority::high);
    EXPECT_EQ(r->size, LiveActivitySize::large);
    EXPECT_FALSE(r->supportsSneakPeek());
    EXPECT_EQ(runtime.manager->activeActivityRecords().size(), 1u);

    // A new activity under the same connection shows that the kept values belong to the record:
    // nothing from "a" leaks into it, and it starts at normal priority and size with no title.
    ask(*client, createCommand("plain"));
    EXPECT_EQ(record("plain")->priority, LiveActivityPriority::normal);
    EXPECT_EQ(record("plain")->size, LiveActivitySize::normal);
    EXPECT_FALSE(record("plain")->title);
}

TEST_F(ManagerTest, UpdateMergesOnlyWhatItCarries)
{
    auto client = runtime.connect();
    json first = createCommand("a");
    first["surfaces"]["extraLiveActivity"] = {{"leftSlot", text("extra")}};
    ask(*client, first);
    ask(*client, createCommand("b"));
    // The virtual clock moves only when told to. Without this step the update would carry the same
    // time as the create, and neither the later updatedAt nor the order at the end could be seen.
    runtime.scheduler.advanceSeconds(1);
    const auto before = record("a")->updatedAt;
    EXPECT_EQ(ask(*client, command("update", {{"activityID", "a"}, {"title", "New"}}))["ok"], true);
    const auto* r = record("a");
    EXPECT_EQ(r->title, "New");
    EXPECT_GT(r->updatedAt, before);
    // The update carried no surfaces, so both existing ones must remain. This is where an update
    // differs from a repeated create, which replaces them.
    EXPECT_TRUE(r->surfaces.extraLiveActivity);
    EXPECT_TRUE(r->surfaces.compactLiveActivity);
    // Updated later, so it sorts before the equal-priority record.
    EXPECT_TRUE(halvanaJSONPluginRecordPrecedes(*record("a"), *record("b")));
}

// Which changes keep the record's rank (the notch then need not select its
// source again): only an update that leaves priority, size and sneak peek as they were.
TEST_F(ManagerTest, APlainUpdateIsOneThatKeepsTheRecordsRank)
{
    struct Case {
        const char* name;
        json fields; // of an update of "a"
        // True when lastPlainUpdate() is expected to name the activity after the update, false
        // when it must be empty. Sending "normal" again counts as plain because a new record
        // already has that priority: the values are compared, not the presence of the field.
        bool plain;
    } cases[] = {
        {"its text", {{"surfaces", {{"compactLiveActivity", {{"leftSlot", text("New")}}}}}}, true},
        {"its title", {{"title", "New"}}, true},
        {"the same priority again", {{"priority", "normal"}}, true},
        {"its priority", {{"priority", "high"}}, false},
        {"its size", {{"size", "large"}}, false},
        {"a sneak peek added", {{"surfaces", {{"sneakPeek", {{"center", text("Peek")}}}}}}, false},
    };
    auto client = runtime.connect();
    for (const auto& c : cases) {
        // Each round starts with a new record, which works because the previous round ended in a
        // dismissal. A create over a living record would keep, for example, the "high" priority of
        // an earlier case and spoil the next comparison.
        ask(*client, createCommand("a"));
        EXPECT_FALSE(runtime.manager->lastPlainUpdate()) << c.name << ": a create";
        json update = c.fields;
        update["activityID"] = "a";
        EXPECT_EQ(ask(*client, command("update", update))["ok"], true) << c.name;
        const auto plain = runtime.manager->lastPlainUpdate();
        EXPECT_EQ(plain.has_value(), c.plain) << c.name;
        if (plain)
            EXPECT_EQ(plain->activityIdentifier, "a") << c.name;
        ask(*client, command("dismiss", {{"activityID", "a"}}));
        // A dismissal clears the mark too, so a reader cannot take an older update for the latest
        // change.
        EXPECT_FALSE(runtime.manager->lastPlainUpdate()) << c.name << ": a dismissal";
    }
}

TEST_F(ManagerTest, SizeLimitCapsRecords)
{
    auto client = runtime.connect();
    // The four values are, in order: enabled, action callbacks allowed, size limit and updates per
    // second. Here a requested "large" is stored as normal because of the limit.
    runtime.setConfiguration(runtime.selfStableID(), {true, true, HalvanaJSONPluginSizeLimit::normal, 10});
    json big = createCommand("a");
    big["size"] = "large";
    ask(*client, big);
    EXPECT_EQ(record("a")->size, LiveActivitySize::normal);

    runtime.setConfiguration(runtime.selfStableID(), {true, true, HalvanaJSONPluginSizeLimit::pluginChoice, 10});
    // Lifting the limit is followed by a new create that names "large" again, and that brings the
    // record to the full size.
    ask(*client, big);
    EXPECT_EQ(record("a")->size, LiveActivitySize::large);
    runtime.setConfiguration(runtime.selfStableID(), {true, true, HalvanaJSONPluginSizeLimit::small, 10});
    // Saving a configuration is one step and applying it to existing records is another. This call
    // shrinks the stored record from large to small with no command from the plug-in.
    runtime.manager->applyConfiguration(runtime.selfStableID());
    EXPECT_EQ(record("a")->size, LiveActivitySize::small);
    runtime.setConfiguration(runtime.selfStableID(), {true, true, HalvanaJSONPluginSizeLimit::pluginChoice, 10});
    runtime.manager->applyConfiguration(runtime.selfStableID());
    EXPECT_EQ(record("a")->size, LiveActivitySize::small); // grows only when the plug-in names a size
}

TEST_F(ManagerTest, DisabledConfigurationMakesTheClientUntrustedUntilForgotten)
{
    auto client = runtime.connect();
    // The first value switches the client off in its own settings. This is a different refusal
    // from the gate's: the command gets an error that still names the activity, and the connection
    // stays open.
    runtime.setConfiguration(runtime.selfStableID(), {false, true, HalvanaJSONPluginSizeLimit::pluginChoice, 10});
    json reply = ask(*client, createCommand("a"));
    EXPECT_EQ(reply["error"], "Client is not trusted.");
    EXPECT_EQ(reply["activityID"], "a");
    EXPECT_TRUE(runtime.manager->activeActivityRecords().empty());
    // Forgetting the client drops its saved configuration, so the default, which is enabled,
    // applies to the next command on the same connection.
    runtime.manager->forgetClient(runtime.selfStableID());
    EXPECT_EQ(ask(*client, createCommand("a"))["ok"], true); // still connected, trusted again
}

TEST_F(ManagerTest, GateRejectionRepliesClosesAndLeavesNothingBehind)
{
    auto client = runtime.connect();
    ask(*client, createCommand("a"));
    // Leaves an asset behind as well as an activity, so that the clean-up after the refusal has
    // both kinds of state to remove.
    client->sendJSON(command("asset", {{"asset", {{"id", "pic"}, {"mimeType", "image/png"}, {"base64Data", base64(tinyPNG())}}}}));
    ASSERT_TRUE(client->read());
    ASSERT_TRUE(runtime.assetStore->image("pic", runtime.selfStableID()));
    // The plug-in was enabled when it connected and is switched off while connected. The gate is
    // asked again for the next command, so the earlier admission does not carry over.
    runtime.install("com.example.self", "Self Plugin", HalvanaJSONPluginLakeSize::big, false); // disabled now
    json reply = ask(*client, createCommand("b"));
    EXPECT_EQ(reply["ok"], false);
    EXPECT_EQ(reply["error"], "Plugin is disabled.");
    // The reply was read first and the close is seen after it: the client learns the reason before
    // it loses the connection.
    EXPECT_TRUE(client->waitClosed());
    EXPECT_TRUE(runtime.logs.contains(
        "[HalvanaJSONPlugin] Tessaro rejected command from client=Self Plugin: Plugin is disabled."));
    // Not only is "b" refused, the accepted "a" is gone too, since the connection that owned it
    // was closed.
    EXPECT_TRUE(runtime.manager->activeActivityRecords().empty());
    EXPECT_EQ(runtime.connectedCount(runtime.selfStableID()), 0);
    EXPECT_FALSE(runtime.assetStore->image("pic", runtime.selfStableID()));
}

TEST_F(ManagerTest, TwoConnectionsOfOnePlugin)
{
    auto first = runtime.connect();
    auto second = runtime.connect();
    EXPECT_EQ(runtime.connectedCount(runtime.selfStableID()), 2);
    // The same activity name from two connections makes two records, because the connection is
    // part of the key.
    ask(*first, createCommand("same"));
    ask(*second, createCommand("same"));
    EXPECT_EQ(runtime.manager->activeActivityRecords().size(), 2u);
    // The lake comes from the first connection and the asset from the second, but both are kept
    // for the plug-in as a whole. That is what the two closes below tell apart.
    json lake = command("lake", {{"lake", {{"content", json::array({text("hello")})}}}});
    EXPECT_EQ(ask(*first, lake)["ok"], true) << lake.dump();
    json asset = command("asset", {{"asset", {{"id", "pic"}, {"mimeType", "image/png"}, {"base64Data", base64(tinyPNG())}}}});
    EXPECT_EQ(ask(*second, asset)["ok"], true);

    // The dismiss without activity ID touches only its own connection.
    json dismissAll = ask(*first, command("dismiss"));
    EXPECT_EQ(dismissAll, json::parse(R"({"schemaVersion":1,"type":"response","requestID":"q","ok":true})"));
    EXPECT_EQ(runtime.manager->activeActivityRecords().size(), 1u);
    // Gives the first connection a record again after its dismissal, so that its close has
    // something to remove: two records before, one after.
    ask(*first, createCommand("again"));

    const int revision = runtime.manager->settingsRevision();
    first->close();
    // The close travels through the broker to the manager, so the main queue has to be pumped
    // until the manager has counted it.
    ASSERT_TRUE(runtime.pump.until([&] { return runtime.connectedCount(runtime.selfStableID()) == 1; }));
    EXPECT_GT(runtime.manager->settingsRevision(), revision);
    EXPECT_EQ(runtime.manager->activeActivityRecords().size(), 1u); // the second connection's record
    // The first connection sent this lake, yet it outlives that connection because the plug-in
    // still has another one.
    EXPECT_TRUE(runtime.lakeManager->content("com.example.self"));
    EXPECT_TRUE(runtime.assetStore->image("pic", runtime.selfStableID()));

    second->close();
    ASSERT_TRUE(runtime.pump.until([&] { return runtime.connectedCount(runtime.selfStableID()) == 0; }));
    // With the last connection gone, the state shared by the plug-in goes as well: the remaining
    // record, the lake content and the asset.
    EXPECT_TRUE(runtime.manager->activeActivityRecords().empty());
    EXPECT_FALSE(runtime.lakeManager->content("com.example.self"));
    EXPECT_FALSE(runtime.assetStore->image("pic", runtime.selfStableID()));
}

TEST_F(ManagerTest, KnownClientKeepsFirstSeenAndTakesNewNames)
{
    {
        // The client closes its socket when it leaves this block, which makes the next connect a
        // second visit and not a parallel connection.
        auto client = runtime.connect();
    }
    ASSERT_TRUE(runtime.pump.until([&] { return runtime.connectedCount(runtime.selfStableID()) == 0; }));
    const auto first = runtime.manager->knownClients().at(runtime.selfStableID());
    // Separates the two visits on the virtual clock, so that a kept first time and a renewed last
    // time can be told apart.
    runtime.scheduler.advanceSeconds(60);
    runtime.launchSelfAs("com.example.self", "Renamed");
    auto again = runtime.connect();
    const auto second = runtime.manager->knownClients().at(runtime.selfStableID());
    EXPECT_EQ(second.firstSeenAt, first.firstSeenAt);
    EXPECT_GT(second.lastSeenAt, first.lastSeenAt);
    EXPECT_EQ(second.displayName, "Renamed");
    // Read directly from the defaults, not through the manager, to show that the new name and time
    // were saved and not merely held in memory.
    EXPECT_EQ(loadJSONPluginKnownClients(*runtime.defaults).at(runtime.selfStableID()), second);
    auto item = runtime.manager->settingsItem(runtime.selfStableID());
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isConnected);
    EXPECT_FALSE(runtime.manager->settingsItem("plugin.unknown"));
}

TEST_F(ManagerTest, SneakPeekRequestAsksTheNotchAfterTheReply)
{
    auto client = runtime.connect();
    json peek = createCommand("a");
    peek["surfaces"]["sneakPeek"] = {{"center", text("peek")}};
    peek["presentSneakPeek"] = 3;
    EXPECT_EQ(ask(*client, peek)["ok"], true);
    // The reply may arrive before the notch has been asked, so the queue is pumped further. If the
    // request does not come, the size check that follows reports it.
    runtime.pump.until([&] { return !runtime.notch.sneakPeekRequests.empty(); });
    ASSERT_EQ(runtime.notch.sneakPeekRequests.size(), 1u);
    EXPECT_EQ(runtime.notch.sneakPeekRequests[0].first.activityIdentifier, "a");
    EXPECT_EQ(runtime.notch.sneakPeekRequests[0].second, 3.0);
    // The notch was asked, but the activity is not showing, so the sneak peek is skipped with a
    // log line. The create itself was still answered with ok.
    EXPECT_TRUE(runtime.logs.contains("[HalvanaJSONPlugin] presentSneakPeek skipped for a: activity isn't visible"));
}

TEST_F(ManagerTest, ActionCallbacksReachTheCreatingConnection)
{
    auto client = runtime.connect();
    ask(*client, createCommand("a"));
    // The key is copied out of the record because the calls below need it on its own, one of them
    // with a changed activity name.
    const auto key = record("a")->key;
    runtime.manager->sendAction(key, "tap", std::string("button-1"), std::string("compactLiveActivity"));
    auto callback = client->read();
    ASSERT_TRUE(callback);
    EXPECT_EQ(*callback, json::parse(R"({"schemaVersion":1,"type":"action","activityID":"a","actionID":"tap",
                                         "componentID":"button-1","surface":"compactLiveActivity"})"));
    // The second value turns action callbacks off for this client while its activity stays alive,
    // so the "blocked" action must be dropped.
    runtime.setConfiguration(runtime.selfStableID(), {true, false, HalvanaJSONPluginSizeLimit::pluginChoice, 10});
    runtime.manager->sendAction(key, "blocked", std::nullopt, std::string("sneakPeek"));
    // Right connection, but an activity that does not exist: this must be dropped too, even apart
    // from the setting above.
    runtime.manager->sendAction({key.clientID, key.clientIdentityID, "gone"}, "x", std::nullopt, std::nullopt);
    // A marker command. Messages on one connection arrive in order, so if either dropped action
    // had been sent, it would be read before this reply. That proves the silence without waiting
    // for a timeout.
    client->sendJSON(command("closeLake"));
    auto next = client->read();
    ASSERT_TRUE(next);
    EXPECT_EQ((*next)["type"], "response"); // nothing came before it
}

TEST_F(ManagerTest, ActivationAndRemoval)
{
    auto client = runtime.connect();
    ask(*client, createCommand("a"));
    const auto key = record("a")->key;
    // Activating an activity gives the presentation a new ID, so a change of ID tells of a new
    // activation. A key with no record is refused and returns false.
    const QUuid before = runtime.manager->activeActivityPresentationID();
    EXPECT_TRUE(runtime.manager->activateActivity(key));
    EXPECT_NE(runtime.manager->activeActivityPresentationID(), before);
    EXPECT_FALSE(runtime.manager->activateActivity({key.clientID, key.clientIdentityID, "other"}));
    ask(*client, command("dismiss", {{"activityID", "a"}}));
    // Dismissing the activated activity also clears the active key, so it does not go on naming a
    // record that is gone.
    EXPECT_FALSE(runtime.manager->activeActivityKey());
    const int revision = runtime.manager->settingsRevision();
    // No client has this stable ID, but the settings revision still goes up by one: the call
    // counts as a change even when there was nothing to remove.
    runtime.manager->removeActivities("plugin.nobody");
    EXPECT_EQ(runtime.manager->settingsRevision(), revision + 1);
}

TEST_F(ManagerTest, OrderIsPriorityThenNewestThenIdentifierText)
{
    auto client = runtime.connect();
    // "b" is created before "a" on purpose. With equal times and equal priorities the text must
    // decide, so an order that merely followed creation would fail.
    ask(*client, createCommand("b")); // same virtual instant as "a"
    ask(*client, createCommand("a"));
    json high = createCommand("z");
    high["priority"] = "high";
    ask(*client, high);
    json low = createCommand("0");
    low["priority"] = "low";
    ask(*client, low);
    std::vector<HalvanaJSONPluginActivityRecord> records;
    for (const auto& [key, r] : runtime.manager->activeActivityRecords())
        records.push_back(r);
    std::sort(records.begin(), records.end(), halvanaJSONPluginRecordPrecedes);
    std::vector<std::string> order;
    for (const auto& r : records)
        order.push_back(r.key.activityIdentifier);
    // "z" leads by high priority although its text is last, and "0" ends by low priority although
    // its text is first. Between the two normal records with the same time, "a" comes before "b".
    EXPECT_EQ(order, (std::vector<std::string>{"z", "a", "b", "0"}));
    const auto* r = record("a");
    EXPECT_EQ(r->identifier(), runtime.selfStableID() + "#a#" + halvanaUUIDText(r->key.clientID));
    // QUuid's own text has braces and lower-case hex digits. Record identifiers use neither, so
    // this looks for any one of those characters and expects none.
    EXPECT_EQ(halvanaUUIDText(r->key.clientID).find_first_of("{}abcdef"), std::string::npos);
}

TEST(ManagerDisconnects, ACloseCountsOnceAndARefusedConnectionNotAtAll)
{
    struct Case {
        const char* name;
        bool launched;
        // How far the settings revision may move through the disconnect. The stranger was not
        // counted as connected, so its leaving changes nothing; the plug-in's close is reported
        // from two sides and must count once.
        int revisions;
    };
    const Case cases[] = {
        {"stranger refused at connect, gone before the manager ran", false, 0},
        {"command refused by the gate, close also seen by the broker", true, 1},
    };
    for (const auto& c : cases) {
        Runtime runtime;
        std::unique_ptr<SocketClient> client;
        int before = runtime.manager->settingsRevision();
        if (c.launched) {
            runtime.launchSelfAs("com.example.self", "Self");
            client = runtime.connect();
            runtime.install("com.example.self", "Self", std::nullopt, false); // the next command is refused
            runtime.pump.settle();
            // Taken again after launching, connecting and disabling have settled, so that only the
            // changes caused by the disconnect are measured.
            before = runtime.manager->settingsRevision();
            client->sendJSON(createCommand("a"));
        } else {
            runtime.install("com.example.other", "Other", std::nullopt);
            client = runtime.connectRaw();
        }
        // Closed from this side straight away, while the manager's work is still waiting in the
        // main queue.
        client->close();
        // The broker closes the connection itself before the manager has acted on it.
        ASSERT_TRUE(waitWithoutMainQueue([&] {
            // Both parts are needed: the connection count is also zero before the broker has
            // accepted anything, so the log line proves that the connection existed first.
            return runtime.logs.contains("connected client=") && runtime.broker->connectionCount() == 0;
        })) << c.name;
        // Only now does the manager see the queued connect, command and close together, with the
        // broker's connection already gone.
        runtime.pump.settle();
        EXPECT_TRUE(runtime.logs.contains("[HalvanaJSONPlugin] Tessaro rejected ")) << c.name;
        EXPECT_EQ(runtime.manager->settingsRevision() - before, c.revisions) << c.name;
        EXPECT_TRUE(runtime.manager->connectedClientIDsByStableID().empty()) << c.name;
        EXPECT_TRUE(runtime.manager->activeActivityRecords().empty()) << c.name;
    }
}

TEST(ManagerIdentity, StableIDAndDisplayName)
{
    struct Case {
        HalvanaJSONPluginClientIdentity identity;
        std::string stableID;
        std::string displayName;
    };
    // Has every source of a stable ID at once. The next two identities each take one away, which
    // shows the order of choice: installed plug-in, then team with signing identifier, then
    // process ID.
    HalvanaJSONPluginClientIdentity full;
    full.installedPluginIdentifier = "x";
    full.teamIdentifier = "T";
    full.signingIdentifier = "s";
    full.processIdentifier = 42;
    HalvanaJSONPluginClientIdentity team = full;
    team.installedPluginIdentifier.reset();
    HalvanaJSONPluginClientIdentity signingOnly = team;
    signingOnly.teamIdentifier.reset();
    HalvanaJSONPluginClientIdentity pathOnly;
    pathOnly.processIdentifier = 7;
    pathOnly.executablePath = "/usr/bin/tool";
    HalvanaJSONPluginClientIdentity nothing;
    nothing.processIdentifier = 9;
    HalvanaJSONPluginClientIdentity emptyInstalled;
    emptyInstalled.installedPluginIdentifier = "";
    // The display name has its own order: the signing identifier, then the file name of the
    // executable path ("/usr/bin/tool" gives "tool"), then a general name. A signing identifier
    // without a team is enough for the display name but not for the stable ID, hence "pid.42" with
    // "s".
    const Case cases[] = {
        {full, "plugin.x", "s"},
        {team, "T.s", "s"},
        {signingOnly, "pid.42", "s"},
        {pathOnly, "pid.7", "tool"},
        {nothing, "pid.9", "JSON Plugin"},
        {emptyInstalled, "plugin.", "JSON Plugin"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.identity.stableID(), c.stableID);
        EXPECT_EQ(c.identity.displayName(), c.displayName);
    }
}

TEST(ManagerGeometry, PillModeScalesPanels)
{
    FakeNotch notch;
    notch.panelSize = QSizeF(200, 40);
    EXPECT_EQ(currentLiveActivityPanelSize(LiveActivitySize::normal, &notch), QSizeF(200, 40));
    // The sneak peek keeps the width and adds 30 to the height: 40 becomes 70.
    EXPECT_EQ(currentSneakPeekPanelSize(LiveActivitySize::normal, &notch), QSizeF(200, 70));
    EXPECT_EQ(currentLiveActivityPanelRadius(LiveActivitySize::normal, &notch), 12);
    notch.pill = true;
    // The pill takes 0.6 of the width and 0.8 of the height: 200 by 40 becomes 120 by 32. The
    // sneak peek takes 0.9 of the width, 180, and again adds 30 to the scaled height: 32 becomes
    // 62.
    EXPECT_EQ(currentLiveActivityPanelSize(LiveActivitySize::normal, &notch), QSizeF(120, 32));
    EXPECT_EQ(currentSneakPeekPanelSize(LiveActivitySize::normal, &notch), QSizeF(180, 62));
    EXPECT_EQ(currentLiveActivityPanelRadius(LiveActivitySize::normal, &notch), 20);
    notch.panelSize = QSizeF(1, 1);
    EXPECT_EQ(currentLiveActivityPanelSize(LiveActivitySize::small, &notch), QSizeF(1, 1)); // at least 1
    notch.panelSize = QSizeF(202.5, 40);
    EXPECT_EQ(currentLiveActivityPanelSize(LiveActivitySize::small, &notch).width(), 122); // 121.5 rounds up
}

TEST(ManagerGate, DefaultGateReadsTheSlot)
{
    // The sixth value says whether the plug-in is enabled: "a" is, "b" is not.
    HalvanaJSONPluginInstalledPluginInfo a{"com.a", "Alpha", "/a", "x", std::nullopt, true, std::nullopt, std::nullopt};
    HalvanaJSONPluginInstalledPluginInfo b{"com.b", "Beta", "/b", "x", std::nullopt, false, std::nullopt, std::nullopt};
    HalvanaJSONPluginClientIdentity identity;
    // The identity names no installed plug-in yet, so it is refused for that reason before the
    // contents of the list matter.
    EXPECT_EQ(halvanaJSONPluginClientRejectionReason(identity, {a}),
              "Halvana Tessaro accepts JSON commands only from its installed plugin.");
    identity.installedPluginIdentifier = "com.b";
    EXPECT_EQ(halvanaJSONPluginClientRejectionReason(identity, {}), "Halvana Tessaro has no installed plugin slot available.");
    // There is one slot. "b" is in the list, and even first, but the slot goes to "a", so "b" is
    // refused as the wrong plug-in. Alone in the list it holds the slot, and then the reason is
    // that it is disabled.
    EXPECT_EQ(halvanaJSONPluginClientRejectionReason(identity, {b, a}), "Halvana Tessaro can run only its installed plugin.");
    EXPECT_EQ(halvanaJSONPluginClientRejectionReason(identity, {b}), "Plugin is disabled.");
    identity.installedPluginIdentifier = "com.a";
    EXPECT_EQ(halvanaJSONPluginClientRejectionReason(identity, {b, a}), std::nullopt);
}

// The parsed configurations follow every kind of write to the defaults, made
// after the cache has read them once.
TEST(ConfigurationCache, EveryWriteToTheDefaultsIsSeenByTheNextRead)
{
    using Configuration = HalvanaJSONPluginConfiguration;
    // Differs from a default Configuration, so a case can tell a value that was kept from one that
    // fell back to the default.
    const Configuration stored{true, true, HalvanaJSONPluginSizeLimit::pluginChoice, 20};
    struct Case {
        const char* name;
        // Gets both stores because some cases write through the settings and others change the
        // defaults underneath them. The cache has to notice either way.
        std::function<void(Platform::DefaultsStore& defaults, HalvanaJSONPluginSettingsStore& settings)> write;
        Configuration expected;
    };
    const Case cases[] = {
        {"client turned off",
         [](auto&, auto& settings) {
             settings.saveConfigurations({{"plugin.a", {false, true, HalvanaJSONPluginSizeLimit::pluginChoice, 20}}});
         },
         {false, true, HalvanaJSONPluginSizeLimit::pluginChoice, 20}},
        {"rate changed",
         [](auto&, auto& settings) {
             settings.saveConfigurations({{"plugin.a", {true, true, HalvanaJSONPluginSizeLimit::pluginChoice, 3}}});
         },
         {true, true, HalvanaJSONPluginSizeLimit::pluginChoice, 3}},
        {"client forgotten", [](auto&, auto& settings) { settings.forgetClient("plugin.a"); }, Configuration{}},
        {"key removed", [](auto& defaults, auto&) { defaults.remove(HalvanaJSONPluginDefaultsKey::configurations); },
         Configuration{}},
        {"domain removed", [](auto& defaults, auto&) { defaults.removeDomain(); }, Configuration{}},
        {"raw bytes written",
         [](auto& defaults, auto&) {
             // Bypasses saveConfigurations and also checks the stored spelling: the fields are
             // read by name, and "Large" becomes the large size limit.
             defaults.setData(HalvanaJSONPluginDefaultsKey::configurations,
                              R"({"plugin.a":{"isEnabled":true,"allowsActionCallbacks":false,"sizeLimit":"Large","updatesPerSecond":7}})");
         },
         {true, false, HalvanaJSONPluginSizeLimit::large, 7}},
        {"unreadable bytes written",
         [](auto& defaults, auto&) { defaults.setData(HalvanaJSONPluginDefaultsKey::configurations, "{not json"); },
         Configuration{}},
        {"another key written", [](auto& defaults, auto&) { defaults.setBool("somethingElse", true); }, stored},
    };
    for (const Case& c : cases) {
        // A separate directory and defaults file for each case, so that removing the domain or
        // writing broken data does not reach the next one.
        QTemporaryDir dir;
        Platform::DefaultsStore defaults(dir.filePath(QStringLiteral("defaults.conf")));
        HalvanaJSONPluginSettingsStore settings(defaults);
        settings.saveConfigurations({{"plugin.a", stored}});
        const HalvanaJSONPluginConfigurationCache cache(settings);
        // This read is part of the set-up as well as a check: it fills the cache, so the write
        // that follows has an older parsed value to replace.
        ASSERT_EQ(cache.configuration("plugin.a"), stored) << c.name;
        // A client without a saved entry gets the default configuration.
        EXPECT_EQ(cache.configuration("plugin.b"), Configuration{}) << c.name;
        c.write(defaults, settings);
        EXPECT_EQ(cache.configuration("plugin.a"), c.expected) << c.name;
    }
}
