// Lake content, lake opening and closing with its events, lake action
// callbacks, and uploaded image assets, through the real socket.
#include "RuntimeHarness.h"
#include "tests/support/ImageBytes.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

using namespace RuntimeTest;
using nlohmann::json;

namespace {

json text(const std::string& id, const std::string& value) { return {{"type", "text"}, {"id", id}, {"text", value}}; }

// Replaces the whole lake content with a single text component. Its id is t1, the id that the
// patch tests aim at.
json lakeCommand(const std::string& value)
{
    return {{"schemaVersion", 1}, {"requestID", "l"}, {"type", "lake"}, {"lake", {{"content", json::array({text("t1", value)})}}}};
}

// Names one component by id and carries its new version; the id has to exist in the content stored
// before.
json patchCommand(const std::string& id, const std::string& value)
{
    return {{"schemaVersion", 1}, {"requestID", "p"}, {"type", "lakePatch"}, {"components", json::array({text(id, value)})}};
}

// Labels the bytes image/png whatever they are. Tests that need another label overwrite mimeType
// in the returned JSON.
json assetCommand(const std::string& id, const std::string& bytes)
{
    return {{"schemaVersion", 1}, {"type", "asset"}, {"asset", {{"id", id}, {"mimeType", "image/png"}, {"base64Data", base64(bytes)}}}};
}

// Each test gets a fresh fixture and so its own runtime, with the plug-in already launched and a
// big lake declared. Tests that need another declaration launch or install the plug-in again.
class LakeTest : public ::testing::Test {
protected:
    void SetUp() override { runtime.launchSelfAs("com.example.self", "Self", HalvanaJSONPluginLakeSize::big); }

    // Takes the next message on the connection as the reply, without checking its type or
    // requestID. Events already on their way, such as lakeOpened, have to be read first or they
    // are mistaken for the reply. If nothing comes, the test is marked failed and a null JSON is
    // returned.
    json ask(SocketClient& client, const json& message)
    {
        client.sendJSON(message);
        auto reply = client.read();
        EXPECT_TRUE(reply) << message.dump();
        return reply ? *reply : json();
    }

    // Creates an activity through the socket and then looks up its record in the manager by
    // activity identifier. The closeLake request is sent only for the matching record, and the
    // record is returned only if that exchange reports ok. On failure the caller gets an empty
    // record and the test goes on, already marked as failed.
    HalvanaJSONPluginActivityRecord createRecord(SocketClient& client, const std::string& activityID)
    {
        ask(client, createCommand(activityID));
        for (const auto& [key, record] : runtime.manager->activeActivityRecords())
            if (key.activityIdentifier == activityID && ask(client, {{"schemaVersion", 1}, {"type", "closeLake"}})["ok"] == true)
                return record;
        ADD_FAILURE() << "no record";
        return {};
    }

    // Reads the first component only. An empty string stands for no stored content, an empty
    // component list or a first component without text alike.
    std::string storedText()
    {
        const auto* content = runtime.lakeManager->content("com.example.self");
        return content && !content->content.empty() && content->content[0].text ? *content->content[0].text : "";
    }

    Runtime runtime;
};

} // namespace

TEST_F(LakeTest, LakeCommandsStoreAndPatchContent)
{
    auto client = runtime.connect();
    // There is nothing to patch yet, so the command must be refused rather than create content.
    json patchFirst = ask(*client, patchCommand("t1", "early"));
    EXPECT_EQ(patchFirst["error"], "Send a lake command before patching it.");
    EXPECT_FALSE(patchFirst.contains("activityID"));
    EXPECT_EQ(ask(*client, lakeCommand("one"))["ok"], true);
    EXPECT_EQ(storedText(), "one");
    EXPECT_EQ(ask(*client, patchCommand("t1", "two"))["ok"], true);
    EXPECT_EQ(storedText(), "two");
    // The id matches no stored component, so this patch is refused although a lake exists.
    json unknown = ask(*client, patchCommand("nope", "x"));
    EXPECT_EQ(unknown["ok"], false);
    EXPECT_TRUE(unknown.contains("error"));
    EXPECT_EQ(storedText(), "two"); // a failed patch changes nothing
    EXPECT_EQ(ask(*client, lakeCommand("three"))["ok"], true);
    EXPECT_EQ(storedText(), "three");
}

TEST_F(LakeTest, PluginWithoutALakeIsRefused)
{
    // Launching again under the same identifier replaces the declaration made in SetUp, here with
    // one that has no lake.
    runtime.launchSelfAs("com.example.self", "Self", std::nullopt);
    auto client = runtime.connect();
    const std::string text = "This plugin has no lake. Declare \"lake\" in plugin.json and reinstall.";
    EXPECT_EQ(ask(*client, lakeCommand("x"))["error"], text);
    EXPECT_EQ(ask(*client, patchCommand("t1", "x"))["error"], text);
}

TEST_F(LakeTest, OpeningSendsOneLakeOpenedToEveryConnectionAndClosingOneLakeClosed)
{
    auto first = runtime.connect();
    auto second = runtime.connect();
    // Only the first connection takes part in creating the activity. The second has sent nothing,
    // so the first message it reads is the event itself.
    const auto record = createRecord(*first, "act");
    ASSERT_TRUE(runtime.lakeManager->openLakeForActivity(record));
    ASSERT_EQ(runtime.notch.presentedLakes.size(), 1u);
    // The big lake size must reach the notch as exactly these three numbers.
    EXPECT_EQ(runtime.notch.presentedLakes[0], std::make_tuple(540.0, 230.0, 50.0));
    // Whole objects are compared: the order of keys doesn't matter, but a missing or additional
    // field fails the test.
    const json opened = json::parse(R"({"schemaVersion":1,"type":"lakeOpened","trigger":"liveActivity","activityID":"act","size":"big"})");
    auto a = first->read();
    auto b = second->read();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, opened);
    EXPECT_EQ(*b, opened);
    EXPECT_EQ(runtime.lakeManager->lakeOpenedIdentifier, "com.example.self");
    ASSERT_TRUE(runtime.lakeManager->presentedLake());
    EXPECT_EQ(runtime.lakeManager->presentedLake()->activityID, "act");

    // Already shown: true, and nothing is sent or changed.
    EXPECT_TRUE(runtime.lakeManager->openLakeForActivity(record));
    EXPECT_EQ(runtime.notch.presentedLakes.size(), 1u);

    // The notch leaves the plug-in lake: it clears the identifier and calls back.
    runtime.notch.showingPluginLake = false;
    // The identifier is copied out before the reset, because the optional holds no value
    // afterwards and the callback still needs it.
    auto identifier = *runtime.lakeManager->lakeOpenedIdentifier;
    runtime.lakeManager->lakeOpenedIdentifier.reset();
    runtime.lakeManager->lakeDidClose(identifier);
    const json closed = json::parse(R"({"schemaVersion":1,"type":"lakeClosed"})");
    // This also proves that the second openLakeForActivity sent nothing: another lakeOpened would
    // be read here, ahead of lakeClosed.
    auto c = first->read();
    auto d = second->read();
    ASSERT_TRUE(c && d);
    EXPECT_EQ(*c, closed);
    EXPECT_EQ(*d, closed);
}

TEST_F(LakeTest, LakesThatCannotOpen)
{
    auto client = runtime.connect();
    // The record is made while the plug-in may still open its lake, so each refusal below comes
    // from the state its case sets up.
    const auto record = createRecord(*client, "act");
    struct Case {
        const char* name;
        std::function<void()> setUp;
    };
    // The cases share one runtime and run in this order, each undoing what the one before it
    // changed. The second installs the plug-in without the disabling argument again, and the third
    // restores the default configuration before it takes the lake declaration away, so only one
    // reason for refusal holds at a time.
    const Case cases[] = {
        {"disabled plug-in", [&] { runtime.install("com.example.self", "Self", HalvanaJSONPluginLakeSize::big, false); }},
        {"disabled in its configuration", [&] {
             runtime.install("com.example.self", "Self", HalvanaJSONPluginLakeSize::big);
             runtime.setConfiguration(runtime.selfStableID(), {false, true, HalvanaJSONPluginSizeLimit::pluginChoice, 10});
         }},
        {"no lake declared", [&] {
             runtime.setConfiguration(runtime.selfStableID(), {});
             runtime.install("com.example.self", "Self", std::nullopt);
         }},
    };
    for (const auto& c : cases) {
        c.setUp();
        EXPECT_FALSE(runtime.lakeManager->openLakeForActivity(record)) << c.name;
    }
    EXPECT_TRUE(runtime.notch.presentedLakes.empty());
    runtime.install("com.example.self", "Self", HalvanaJSONPluginLakeSize::small);
    // Edits a copy of the plug-in's entry and puts it back as the whole list, so the lake still
    // exists but no longer allows clicks.
    auto info = runtime.installed.plugins[0];
    info.lakeAllowsClick = false;
    runtime.installed.plugins = {info};
    EXPECT_FALSE(runtime.lakeManager->presentLake("com.example.self", HalvanaJSONPluginLakeTrigger::click, std::nullopt));
    // The same lake opens for another trigger, so lakeAllowsClick blocks clicks only.
    EXPECT_TRUE(runtime.lakeManager->presentLake("com.example.self", HalvanaJSONPluginLakeTrigger::liveActivity, std::nullopt));
}

TEST_F(LakeTest, CloseLakeAndAvailabilityCloseTheNotch)
{
    auto client = runtime.connect();
    const auto record = createRecord(*client, "act");
    ASSERT_TRUE(runtime.lakeManager->openLakeForActivity(record));
    // The event has to be taken off the connection here, or the following ask would read it as the
    // reply to closeLake.
    ASSERT_TRUE(client->read()); // lakeOpened
    EXPECT_EQ(ask(*client, {{"schemaVersion", 1}, {"type", "closeLake"}})["ok"], true);
    EXPECT_EQ(runtime.notch.closeCount, 1);
    EXPECT_EQ(ask(*client, {{"schemaVersion", 1}, {"type", "closeLake"}})["ok"], true); // not shown: nothing
    EXPECT_EQ(runtime.notch.closeCount, 1);

    // Marks the lake as shown once more, since a lake that isn't shown is not closed and the count
    // would stay at 1.
    runtime.notch.showingPluginLake = true;
    runtime.setConfiguration(runtime.selfStableID(), {false, true, HalvanaJSONPluginSizeLimit::pluginChoice, 10});
    // The changed configuration is announced through the settings revision; after that the shown
    // lake has to close without any request from the client, which takes the count from 1 to 2.
    runtime.manager->incrementSettingsRevision();
    runtime.pump.settle();
    EXPECT_EQ(runtime.notch.closeCount, 2);
}

// The plug-in ends (or drops the socket) while its lake is open: the lake
// closes with its last connection, as when it is switched off, and only then.
TEST_F(LakeTest, TheShownLakeClosesWithItsPluginsLastConnection)
{
    // The two counts are the expected closeCount after the first and after the second connection
    // ends. The second is a running total, not an increase.
    struct Case {
        const char* name;
        bool shown;
        bool sendsContent;
        int closesAfterFirst;
        int closesAfterLast;
    };
    const Case cases[] = {
        {"shown with content", true, true, 0, 1},
        {"shown before any content came", true, false, 0, 1},
        {"not shown", false, true, 0, 0},
    };
    // Numbers the activities act0, act1 and act2, because the cases share one runtime and
    // createRecord finds its record by identifier.
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runtime.notch.closeCount = 0;
        auto first = runtime.connect();
        auto second = runtime.connect();
        const auto record = createRecord(*first, "act" + std::to_string(round++));
        // The content is sent before the lake opens, so that no lakeOpened event can arrive ahead
        // of the reply that ask reads.
        if (c.sendsContent)
            ASSERT_EQ(ask(*first, lakeCommand("x"))["ok"], true);
        // Cleared so that opening really presents the lake; one that counts as already shown
        // returns true without doing anything. The value the case wants is set after the opening.
        runtime.notch.showingPluginLake = false;
        ASSERT_TRUE(runtime.lakeManager->openLakeForActivity(record));
        runtime.notch.showingPluginLake = c.shown;
        first->close();
        // Waits until the runtime has noticed the disconnect and then lets pending work finish, so
        // a close that comes too early is counted before the check.
        ASSERT_TRUE(runtime.pump.until([&] { return runtime.connectedCount(runtime.selfStableID()) == 1; }));
        runtime.pump.settle();
        EXPECT_EQ(runtime.notch.closeCount, c.closesAfterFirst) << "closed while a connection was open";
        second->close();
        ASSERT_TRUE(runtime.pump.until([&] { return runtime.connectedCount(runtime.selfStableID()) == 0; }));
        runtime.pump.settle();
        EXPECT_EQ(runtime.notch.closeCount, c.closesAfterLast);
        // The stored content goes with the last connection in all three cases, also where no lake
        // was shown and the notch was never asked to close.
        EXPECT_FALSE(runtime.lakeManager->content("com.example.self"));
        // Clears what this round opened, so the next case doesn't start with a lake still recorded
        // as open.
        runtime.lakeManager->lakeOpenedIdentifier.reset();
    }
}

TEST_F(LakeTest, LakeActionsCarryTheLakeActivityAndRespectTheConfiguration)
{
    auto client = runtime.connect();
    ask(*client, lakeCommand("x"));
    const auto plugin = runtime.installed.plugins[0];
    HalvanaJSONPluginComponent button;
    button.type = HalvanaJSONPluginComponentType::button;
    button.id = "b1";
    // That nothing was sent shows at the next read: it has to return the press callback with 0.5,
    // and an earlier message would come first.
    runtime.lakeManager->sendLakeAction(plugin, button, std::nullopt); // no actionID: nothing
    button.actionID = "press";
    runtime.lakeManager->sendLakeAction(plugin, button, 0.5);
    auto callback = client->read();
    ASSERT_TRUE(callback);
    // The activityID is the fixed word lake and not the id of an activity, since the button
    // belongs to the lake content.
    EXPECT_EQ(*callback, json::parse(R"({"schemaVersion":1,"type":"action","activityID":"lake","actionID":"press",
                                          "componentID":"b1","surface":"lake","value":0.5})"));
    runtime.setConfiguration(runtime.selfStableID(), {true, false, HalvanaJSONPluginSizeLimit::pluginChoice, 10});
    runtime.lakeManager->sendLakeAction(plugin, button, std::nullopt);
    // A sent action would be waiting in front of this reply, and ask would return it instead.
    // Reading the requestID "after" therefore proves that the configuration held the action back.
    EXPECT_EQ(ask(*client, {{"schemaVersion", 1}, {"requestID", "after"}, {"type", "closeLake"}})["requestID"], "after");
}

TEST_F(LakeTest, UninstallDropsTheLakeContent)
{
    auto client = runtime.connect();
    ask(*client, lakeCommand("old"));
    // The client stays connected, so it is the plug-in's absence from the installed list that
    // drops the content, not a lost connection.
    runtime.installed.plugins.clear();
    runtime.lakeManager->installedPluginsDidChange();
    EXPECT_FALSE(runtime.lakeManager->content("com.example.self"));
}

TEST_F(LakeTest, AssetsAreDecodedOnceAndCountedPerClient)
{
    auto client = runtime.connect();
    // Fills the budget exactly with a0 to a15, so that a16 is the first new id to be refused.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(ask(*client, assetCommand("a" + std::to_string(i), tinyPNG()))["ok"], true) << i;
    json over = ask(*client, assetCommand("a16", tinyPNG()));
    EXPECT_EQ(over["error"], "Too many assets; reuse an asset id to replace its image.");
    EXPECT_EQ(ask(*client, assetCommand("a3", tinyPNG()))["ok"], true); // replacing stays within the budget
    json unreadable = ask(*client, assetCommand("a3", "not an image at all"));
    EXPECT_EQ(unreadable["error"], "Asset 'a3' isn't a readable image.");
    auto image = runtime.assetStore->image("a3", runtime.selfStableID());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(4, 3)); // the earlier image stays
    // Images are looked up by id and client together, so the same id under another client finds
    // nothing.
    EXPECT_FALSE(runtime.assetStore->image("a3", "plugin.other"));
}

// An asset is decoded as the format it declares and as no other: every
// format a decoder here reads, sent under each allowed label, is stored only
// under its own (an SVG labelled PNG never reaches Qt SVG).
TEST_F(LakeTest, AnAssetIsDecodedOnlyAsItsDeclaredType)
{
    auto client = runtime.connect();
    // Gives each pairing of sample and label its own id. A refused upload leaves an earlier image
    // under the same id in place, so a reused id could make a refusal look like a stored image.
    int row = 0;
    for (const auto& sample : HalvanaTest::imageFormatSamples()) {
        // Makes sure that Qt can read the sample when it may guess the format. Without this, a
        // refusal below could simply mean that the decoder is absent.
        ASSERT_FALSE(QImage::fromData(sample.bytes).isNull()) << sample.name << " is readable when guessed";
        for (const char* label : {"image/png", "image/jpeg"}) {
            const std::string id = "f" + std::to_string(row++);
            json command = assetCommand(id, sample.bytes.toStdString());
            command["asset"]["mimeType"] = label;
            const json reply = ask(*client, command);
            // A sample without a mimeType has no allowed label, so it must be refused under both.
            const bool declared = sample.mimeType && std::string(sample.mimeType) == label;
            const std::string what = std::string(sample.name) + " as " + label;
            if (declared) {
                EXPECT_EQ(reply["ok"], true) << what;
                ASSERT_TRUE(runtime.assetStore->image(id, runtime.selfStableID())) << what;
                EXPECT_EQ(runtime.assetStore->image(id, runtime.selfStableID())->size(), QSize(4, 3)) << what;
            } else {
                EXPECT_EQ(reply["error"], "Asset '" + id + "' isn't a readable image.") << what;
                EXPECT_FALSE(runtime.assetStore->image(id, runtime.selfStableID())) << what;
            }
        }
    }
}

TEST(AssetDecoding, AHugeAnnouncedBitmapIsRefused)
{
    // A PNG header that announces 30000 x 30000 pixels.
    QImage small(1, 1, QImage::Format_RGB32);
    small.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    small.save(&buffer, "PNG");
    // Overwrites four bytes in PNG's byte order, most significant first: 30000 is 0x7530 and
    // becomes 00 00 75 30.
    auto put32 = [&](int offset, quint32 v) {
        bytes[offset] = char(v >> 24);
        bytes[offset + 1] = char(v >> 16);
        bytes[offset + 2] = char(v >> 8);
        bytes[offset + 3] = char(v);
    };
    // The header chunk comes first in a PNG: 8 bytes of signature, 4 of length and 4 of type put
    // the width at offset 16 and the height at 20. The pixel data stays that of a 1 x 1 image.
    put32(16, 30000);
    put32(20, 30000);
    quint32 crc = 0xffffffffu; // the chunk's CRC-32 over its type and data
    // Covers offsets 12 to 28, which are the 4 type bytes and 13 data bytes; the checksum itself
    // is stored at 29.
    for (int i = 12; i < 29; ++i) {
        crc ^= static_cast<unsigned char>(bytes[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    // With a stale checksum the file could be refused as damaged, and the test would say nothing
    // about its size. At four bytes a pixel the announced image would need 3.6 GB.
    put32(29, ~crc);
    EXPECT_FALSE(HalvanaJSONPluginAssetStore::decodeImage(bytes.toStdString(), "png"));
    // The counterpart to the refusal: an ordinary small PNG passes through the same function.
    EXPECT_TRUE(HalvanaJSONPluginAssetStore::decodeImage(tinyPNG(), "png"));
    EXPECT_FALSE(HalvanaJSONPluginAssetStore::decodeImage("", "png"));
}

// What the plug-in is told when the application refuses it, the author finds
// in the log: every refusal a reply carries leaves the line a refusal of the
// validator leaves, whoever refused it.
TEST_F(LakeTest, EveryRefusalInAReplyLeavesALineWithTheClientAndTheReason)
{
    // Returns the bytes of the sample with this name. An unknown name marks the test as failed and
    // gives an empty string, so a renamed sample can't go unnoticed.
    const auto sample = [](const char* name) {
        for (const auto& s : HalvanaTest::imageFormatSamples())
            if (std::string(s.name) == name)
                return s.bytes.toStdString();
        ADD_FAILURE() << "no sample " << name;
        return std::string();
    };
    // Takes the command by value, so the label is changed in a copy that is then returned.
    const auto labelled = [](json command, const char* mimeType) {
        command["asset"]["mimeType"] = mimeType;
        return command;
    };
    // The before step runs once the client is connected and ahead of the command, to bring the
    // runtime into the state in which the command is refused.
    struct Case {
        const char* name;
        std::function<void(Runtime&, SocketClient&)> before;
        json command;
    };
    const auto nothing = [](Runtime&, SocketClient&) {};
    const Case cases[] = {
        {"a PNG labelled JPEG (asset store)", nothing, labelled(assetCommand("jpeg", tinyPNG()), "image/jpeg")},
        {"an SVG labelled PNG (asset store)", nothing, assetCommand("svg", sample("SVG"))},
        {"a 17th asset (asset store)",
         [](Runtime&, SocketClient& client) {
             for (int i = 0; i < 16; ++i) {
                 // Each reply is read before the next upload, so none is left over to be taken for
                 // the refusal of a16.
                 client.sendJSON(assetCommand("a" + std::to_string(i), tinyPNG()));
                 ASSERT_TRUE(client.read()) << i;
             }
         },
         assetCommand("a16", tinyPNG())},
        {"a lake of a plug-in that declares none (lake manager)",
         [](Runtime& runtime, SocketClient&) { runtime.launchSelfAs("com.example.self", "Self", std::nullopt); },
         lakeCommand("x")},
        {"an update of an activity never made (manager)", nothing,
         {{"schemaVersion", 1}, {"type", "update"}, {"activityID", "never"}, {"surfaces", {{"compactLiveActivity", {{"leading", text("l", "x")}}}}}}},
        {"a permission request (permission manager)", nothing,
         {{"schemaVersion", 1}, {"requestID", "r"}, {"type", "requestPermission"}, {"permission", "camera"}}},
    };
    for (const auto& c : cases) {
        runtime.scheduler.advanceSeconds(3); // rate tokens for the case
        // Restores the big lake that the lake manager's case takes away; the cases after it would
        // otherwise run without one.
        runtime.launchSelfAs("com.example.self", "Self", HalvanaJSONPluginLakeSize::big);
        auto client = runtime.connect();
        ASSERT_TRUE(client) << c.name;
        c.before(runtime, *client);
        const json reply = ask(*client, c.command);
        ASSERT_EQ(reply["ok"], false) << c.name << ": " << reply.dump();
        // A rate limit refusal also has ok false, and would let a case pass without reaching the
        // part of the application it is meant for.
        ASSERT_NE(reply["error"], "Update rate limit exceeded.") << c.name;
        // The expected line is built from the error in the reply itself, so the log has to give
        // the same reason word for word as the plug-in was told.
        const std::string line = "[HalvanaJSONPlugin] refused message from client=Self: " + reply["error"].get<std::string>();
        const auto lines = runtime.logs.lines();
        // Exactly one line is wanted, so a refusal logged twice fails too. The log is not cleared
        // between the cases, and the differing asset ids keep the lines of similar refusals apart.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << c.name << ": no line " << line;
    }
}
