#include "Halvana_Tessaro/Notch/TessaroNotchModel.h"
#include "tests/Halvana_Tessaro/Notch/ProcessNotchModel.h"
#include "Halvana_Tessaro/NotchSurface/TessaroNotchSurfaceState.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginManager.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginServices.h"
#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginValidator.h"
#include "Platform/Defaults/DefaultsStore.h"
#include "Platform/Dispatch/ManualScheduler.h"
#include "Platform/Paths/Paths.h"

#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

struct OnePlugin final : HalvanaJSONPluginInstalledPluginSource {
    std::vector<HalvanaJSONPluginInstalledPluginInfo> installedPluginInfos() const override
    {
        HalvanaJSONPluginInstalledPluginInfo info;
        info.identifier = "dev.test.kitchen";
        info.name = "Kitchen";
        info.isEnabled = true;
        return {info};
    }
};

class SurfaceStateTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    Platform::DefaultsStore defaults{dir.filePath(QStringLiteral("d.conf"))};
    Platform::ManualScheduler scheduler;
    Platform::ScopedMainScheduler scoped{scheduler};
    Platform::FakeScreenProvider screens;
    Platform::ScopedScreenProvider scopedScreens{screens};
    OnePlugin installed;
    HalvanaJSONPluginClientContext client;
    std::unique_ptr<TessaroNotchModel> model;
    std::unique_ptr<TessaroNotchSurfaceState> state;

    void SetUp() override
    {
        Platform::DefaultsStore::setStandardForTesting(&defaults);
        Platform::Paths::setApplicationSupportForTesting(std::filesystem::path(dir.path().toStdString()));
        Platform::ScreenInfo screen;
        screen.frame = {0, 0, 1920, 1080};
        screen.visibleFrame = {0, 0, 1920, 1048};
        screen.displayNumber = 1;
        screen.isBuiltIn = true;
        screens.list = {screen};
        model = makeNotchModelOverProcessServices();
        model->targetScreen = [screen] { return std::optional<Platform::ScreenInfo>(screen); };
        model->applyScreen(screen);
        state = std::make_unique<TessaroNotchSurfaceState>(TessaroNotchSurfaceState::Services{model.get()});
        state->setScreen(screen);
        HalvanaJSONPluginHost::setInstalledPluginSource(&installed);
        client.id = QUuid::createUuid();
        client.identity.installedPluginIdentifier = "dev.test.kitchen";
        client.identity.installedPluginDisplayName = "Kitchen";
        client.identity.isCodeSignatureTrusted = true;
        client.identity.processIdentifier = 4242;
        HalvanaJSONPluginManager::shared().clientDidConnect(client);
    }
    void TearDown() override
    {
        for (const char* id : {"tea", "kettle", "note"})
            send(std::string(R"({"schemaVersion":1,"type":"dismiss","activityID":")") + id + "\"}");
        HalvanaJSONPluginManager::shared().clientDidDisconnect(client);
        scheduler.runReady();
        state.reset();
        model.reset();
        HalvanaJSONPluginHost::setInstalledPluginSource(nullptr);
        Platform::Paths::setApplicationSupportForTesting(std::nullopt);
        Platform::DefaultsStore::setStandardForTesting(nullptr);
    }
    void send(const std::string& json)
    {
        auto command = HalvanaJSONPluginValidator::decodeCommand(json);
        ASSERT_TRUE(command.ok()) << json;
        HalvanaJSONPluginManager::shared().handleCommand(command.value(), client);
        scheduler.runReady();
    }
    static std::string glyph(const char* symbol)
    {
        return std::string(R"({"leftSlot":{"type":"image","source":"sfSymbol","systemImage":")") + symbol + "\"}}";
    }
    void createActivities()
    {
        // The source (high priority) carries an extra surface too: it is never its own capsule.
        send(R"({"schemaVersion":1,"type":"create","activityID":"tea","priority":"high","size":"normal","surfaces":{"compactLiveActivity":)" +
             glyph("timer") + R"(,"sneakPeek":{"center":{"type":"text","text":"Tea"}},"extraLiveActivity":)" + glyph("timer") + "}}");
        send(R"({"schemaVersion":1,"type":"create","activityID":"note","priority":"normal","surfaces":{"compactLiveActivity":)" +
             glyph("note") + "}}");
        send(R"({"schemaVersion":1,"type":"create","activityID":"kettle","priority":"low","surfaces":{"compactLiveActivity":)" +
             glyph("flame.fill") + R"(,"extraLiveActivity":)" + glyph("flame.fill") + "}}");
    }
    std::optional<HalvanaJSONPluginActivityRecord> record(const std::string& activity)
    {
        for (const auto& r : HalvanaJSONPluginManager::shared().orderedActivityRecords())
            if (r.key.activityIdentifier == activity)
                return r;
        return std::nullopt;
    }
};

TEST_F(SurfaceStateTest, CapsuleShowsTheFirstOtherPluginActivityWithAnExtraSurface)
{
    createActivities();
    ASSERT_EQ(state->sourceKind(), int(TessaroNotchSurfaceState::Kind::plugin));
    const auto tea = record("tea");
    const auto kettle = record("kettle");
    ASSERT_TRUE(tea && kettle);
    EXPECT_EQ(state->sourcePluginIdentifier().toStdString(), tea->identifier());
    EXPECT_EQ(state->idleIdentity().toStdString(), "idle.plugin." + tea->identifier());
    EXPECT_TRUE(state->extraVisible());
    EXPECT_EQ(state->extraKind(), int(TessaroNotchSurfaceState::Kind::plugin));
    EXPECT_EQ(state->extraPluginIdentifier().toStdString(), kettle->identifier());
    EXPECT_EQ(state->extraIdentity().toStdString(), "extra." + std::string("plugin.") + kettle->identifier());
    EXPECT_EQ(state->sneakPeekKind(), int(TessaroNotchSurfaceState::Kind::plugin));
    // The capsule is part of the clickable area.
    EXPECT_TRUE(state->inputRegion().contains(QPoint(int(state->extraX() + state->extraWidth() / 2),
                                                     int(state->extraY() + state->extraHeight() / 2))));
}

TEST_F(SurfaceStateTest, CapsuleTapActivatesItsRecordWhenNoLakeOpensAndADragDoesNothing)
{
    createActivities();
    const auto kettle = record("kettle");
    ASSERT_TRUE(kettle);
    auto& manager = HalvanaJSONPluginManager::shared();
    const auto before = manager.activeActivityKey();
    EXPECT_FALSE(state->extraReleased(8, 0));
    EXPECT_FALSE(state->extraReleased(0, -9));
    EXPECT_EQ(manager.activeActivityKey(), before);
    EXPECT_TRUE(state->extraReleased(3, -7.9));
    ASSERT_TRUE(manager.activeActivityKey());
    EXPECT_EQ(*manager.activeActivityKey(), kettle->key);
}

TEST_F(SurfaceStateTest, NoCapsuleBesideALakeOrWithoutOtherContent)
{
    createActivities();
    model->presentMusicLake();
    EXPECT_FALSE(state->extraVisible());
    model->close(false);
    scheduler.advanceSeconds(1);
    EXPECT_TRUE(state->extraVisible());
    send(R"({"schemaVersion":1,"type":"dismiss","activityID":"kettle"})");
    EXPECT_FALSE(state->extraVisible()); // "note" has no extra surface
    EXPECT_EQ(state->extraIdentity(), QStringLiteral("extra.none"));
}

TEST_F(SurfaceStateTest, CompactFrameIsTheSourcePanelSize)
{
    createActivities();
    const QSizeF panel = currentLiveActivityPanelSize(LiveActivitySize::normal);
    EXPECT_DOUBLE_EQ(state->compactWidth(), panel.width());
    EXPECT_DOUBLE_EQ(state->compactHeight(), panel.height());
    EXPECT_DOUBLE_EQ(state->compactPillScale(), 1);
}

} // namespace
