#include "Halvana_Tessaro/Notch/TessaroAnimatedValue.h"
#include "Halvana_Tessaro/Notch/TessaroNotchModel.h"
#include "tests/Halvana_Tessaro/Notch/ProcessNotchModel.h"
#include "Halvana_Tessaro/NotchSurface/TessaroNotchSurfaceState.h"
#include "tests/Halvana_Tessaro/NotchSurface/SurfaceTestServices.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginManager.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginRuntime.h"
#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginValidator.h"
#include "HalvanaKit/LiveActivity/SneakPeekGeometry.h"
#include "HalvanaKit/Shape/HalvanaNotchShape.h"
#include "Platform/Defaults/DefaultsStore.h"
#include "Platform/Dispatch/ManualScheduler.h"
#include "Platform/Paths/Paths.h"

#include <QTemporaryDir>

#include <cmath>
#include <functional>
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
        model = makeNotchModelOverTestRuntime();
        model->targetScreen = [screen] { return std::optional<Platform::ScreenInfo>(screen); };
        model->applyScreen(screen);
        state = std::make_unique<TessaroNotchSurfaceState>(surfaceServices(*model));
        state->setScreen(screen);
        notchTestRuntime().attachInstalledPlugins(&installed);
        client.id = QUuid::createUuid();
        client.identity.installedPluginIdentifier = "dev.test.kitchen";
        client.identity.installedPluginDisplayName = "Kitchen";
        client.identity.isCodeSignatureTrusted = true;
        client.identity.processIdentifier = 4242;
        notchTestRuntime().manager().clientDidConnect(client);
    }
    void TearDown() override
    {
        for (const char* id : {"tea", "kettle", "note"})
            send(std::string(R"({"schemaVersion":1,"type":"dismiss","activityID":")") + id + "\"}");
        notchTestRuntime().manager().clientDidDisconnect(client);
        scheduler.runReady();
        state.reset();
        model.reset();
        notchTestRuntime().attachInstalledPlugins(nullptr);
        Platform::Paths::setApplicationSupportForTesting(std::nullopt);
        Platform::DefaultsStore::setStandardForTesting(nullptr);
    }
    void send(const std::string& json)
    {
        auto command = HalvanaJSONPluginValidator::decodeCommand(json);
        ASSERT_TRUE(command.ok()) << json;
        notchTestRuntime().manager().handleCommand(command.value(), client);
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
        for (const auto& r : notchTestRuntime().manager().orderedActivityRecords())
            if (r.key.activityIdentifier == activity)
                return r;
        return std::nullopt;
    }
};

TEST_F(SurfaceStateTest, CapsuleShowsTheFirstOtherPluginActivityWithAnExtraSurface)
{
    createActivities();
    ASSERT_EQ(state->sourceKind(), TessaroLiveActivityKind::jsonPluginActivity);
    const auto tea = record("tea");
    const auto kettle = record("kettle");
    ASSERT_TRUE(tea && kettle);
    EXPECT_EQ(state->sourcePluginIdentifier().toStdString(), tea->identifier());
    EXPECT_EQ(state->idleIdentity().toStdString(), "idle.plugin." + tea->identifier());
    EXPECT_TRUE(state->extraVisible());
    EXPECT_EQ(state->extraKind(), TessaroLiveActivityKind::jsonPluginActivity);
    EXPECT_EQ(state->extraPluginIdentifier().toStdString(), kettle->identifier());
    EXPECT_EQ(state->extraIdentity().toStdString(), "extra." + std::string("plugin.") + kettle->identifier());
    EXPECT_EQ(state->sneakPeekKind(), TessaroLiveActivityKind::jsonPluginActivity);
    // The capsule is part of the clickable area.
    EXPECT_TRUE(state->inputRegion().contains(QPoint(int(state->extraX() + state->extraWidth() / 2),
                                                     int(state->extraY() + state->extraHeight() / 2))));
}

TEST_F(SurfaceStateTest, CapsuleTapActivatesItsRecordWhenNoLakeOpensAndADragDoesNothing)
{
    createActivities();
    const auto kettle = record("kettle");
    ASSERT_TRUE(kettle);
    auto& manager = notchTestRuntime().manager();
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
    const QSizeF panel = currentLiveActivityPanelSize(LiveActivitySize::normal, &notchTestRuntime().notch());
    EXPECT_DOUBLE_EQ(state->compactWidth(), panel.width());
    EXPECT_DOUBLE_EQ(state->compactHeight(), panel.height());
    EXPECT_DOUBLE_EQ(state->compactPillScale(), 1);
}

TEST_F(SurfaceStateTest, DrawnRegionIsTheOutlineAsDrawnAndTheInputRegionTheGrownHitArea)
{
    // The idle notch: the drawn shape is exactly the outline, not the hit
    // area grown by 6 points on each side.
    const QRect drawn = state->drawnRegion().boundingRect();
    const double left = 494 - state->viewWidth() / 2;
    // The flared ears taper to nothing at the top edge: a 1-bit shape keeps
    // only the pixels they mostly cover.
    EXPECT_GE(drawn.left(), left - 1);
    EXPECT_LE(drawn.left(), left + state->topCornerRadius());
    EXPECT_LE(drawn.width(), state->viewWidth() + 1);
    EXPECT_GE(drawn.width(), state->viewWidth() - 2 * state->topCornerRadius());
    EXPECT_NEAR(drawn.top(), state->notchTopPadding(), 1);
    EXPECT_NEAR(drawn.height(), state->viewHeight(), 1);
    const int belowBottom = int(std::ceil(state->notchTopPadding() + state->viewHeight())) + 1;
    EXPECT_FALSE(state->drawnRegion().contains(QPoint(494, belowBottom)));
    EXPECT_TRUE(state->inputRegion().contains(QPoint(494, belowBottom)));
    // Beyond a rounded bottom corner and beside a flared ear: outside the drawn shape.
    EXPECT_FALSE(state->drawnRegion().contains(QPoint(int(left) + 12, int(state->notchTopPadding() + state->viewHeight()) - 1)));
    EXPECT_FALSE(state->drawnRegion().contains(QPoint(int(left) + 1, int(state->notchTopPadding()) + 8)));
    EXPECT_TRUE(state->drawnRegion().contains(QPoint(494, int(state->notchTopPadding()) + 1)));
}

TEST_F(SurfaceStateTest, RegionsAreWorkedOutOncePerChange)
{
    createActivities();
    state->inputRegion();
    const int before = state->counters().regions;
    for (int i = 0; i < 5; ++i) {
        state->inputRegion();
        state->drawnRegion();
    }
    EXPECT_EQ(state->counters().regions, before);
    state->setExtraHovered(false);
    model->presentSneakPeek();
    state->inputRegion();
    EXPECT_EQ(state->counters().regions, before + 1);
}

TEST_F(SurfaceStateTest, AChangeThatShowsNothingNewEmitsNothing)
{
    createActivities();
    int geometry = 0, content = 0, extra = 0, sneakPeek = 0;
    QObject counting; // the counts end with the test, before the tear-down's changes
    QObject::connect(state.get(), &TessaroNotchSurfaceState::geometryChanged, &counting, [&] { ++geometry; });
    QObject::connect(state.get(), &TessaroNotchSurfaceState::contentChanged, &counting, [&] { ++content; });
    QObject::connect(state.get(), &TessaroNotchSurfaceState::extraChanged, &counting, [&] { ++extra; });
    QObject::connect(state.get(), &TessaroNotchSurfaceState::sneakPeekChanged, &counting, [&] { ++sneakPeek; });
    // "note" is neither the source nor in the capsule: a new title changes nothing on screen.
    send(R"({"schemaVersion":1,"type":"update","activityID":"note","title":"Another note"})");
    EXPECT_EQ(geometry + content + extra + sneakPeek, 0);
    // The capsule's activity going away does.
    send(R"({"schemaVersion":1,"type":"dismiss","activityID":"kettle"})");
    EXPECT_EQ(extra, 1);
    EXPECT_EQ(geometry + content + sneakPeek, 0);
}

TEST_F(SurfaceStateTest, SneakPeekIsWorkedOutAgainOnlyWhenItsInputsChange)
{
    createActivities();
    const QString tea = QString::fromStdString(record("tea")->identifier());
    ASSERT_EQ(state->sneakPeekIdentity(), tea);
    const struct {
        const char* change;
        std::function<void()> act;
        bool worksItOut;
        QString identity;
        bool shows;
    } rows[] = {
        // Not the source: the records change, the sneak peek's inputs do not.
        {"another activity's title", [&] { send(R"({"schemaVersion":1,"type":"update","activityID":"note","title":"N"})"); }, false, tea, false},
        {"another activity goes", [&] { send(R"({"schemaVersion":1,"type":"dismiss","activityID":"kettle"})"); }, false, tea, false},
        {"the sneak peek opens", [&] { model->presentSneakPeek(); }, true, tea, true},
        {"the source's title", [&] { send(R"({"schemaVersion":1,"type":"update","activityID":"tea","title":"T"})"); }, true, tea, true},
        {"the source goes, and the sneak peek with it", [&] { send(R"({"schemaVersion":1,"type":"dismiss","activityID":"tea"})"); }, true,
         QStringLiteral("musicSneakPeek"), false},
    };
    for (const auto& row : rows) {
        const int before = state->counters().sneakPeek;
        row.act();
        if (row.worksItOut)
            EXPECT_GT(state->counters().sneakPeek, before) << row.change;
        else
            EXPECT_EQ(state->counters().sneakPeek, before) << row.change;
        EXPECT_EQ(state->sneakPeekIdentity(), row.identity) << row.change;
        EXPECT_EQ(state->showsSneakPeek(), row.shows) << row.change;
    }
}

TEST_F(SurfaceStateTest, OutlineIsBuiltAgainWhenThePillComesAtTheSameSize)
{
    const QString notch = state->shapePath();
    Platform::ScreenInfo external = *state->screen();
    external.isBuiltIn = false;
    external.displayNumber = 2;
    int changes = 0;
    QObject counting;
    QObject::connect(state.get(), &TessaroNotchSurfaceState::geometryChanged, &counting, [&] { ++changes; });
    state->setScreen(external); // the model keeps its size
    ASSERT_TRUE(state->usesExternalPill());
    EXPECT_NE(state->shapePath(), notch);
    EXPECT_EQ(changes, 1);
    const QString pill = state->shapePath();
    model->handleHover(false); // nothing that moves the outline
    EXPECT_EQ(state->shapePath(), pill);
}

TEST_F(SurfaceStateTest, AClosingSneakPeekStaysOnScreenWhileItFadesOut)
{
    TessaroAnimationClock::shared().setManual(true);
    createActivities();
    model->presentSneakPeek();
    TessaroAnimationClock::shared().settle();
    ASSERT_TRUE(state->showsSneakPeek());
    EXPECT_NEAR(state->sneakPeekPresence()->value(), 1, 1e-3);
    const QString identity = state->sneakPeekIdentity();

    model->close(false);
    EXPECT_FALSE(state->showsSneakPeek());
    // Not gone in one frame: what it showed stays while it blurs and fades.
    TessaroAnimationClock::shared().advance(1.0 / 60);
    EXPECT_TRUE(state->sneakPeekOnScreen());
    EXPECT_EQ(state->sneakPeekIdentity(), identity);
    EXPECT_GT(state->sneakPeekPresence()->value(), 0.5);
    TessaroAnimationClock::shared().settle();
    EXPECT_FALSE(state->sneakPeekOnScreen());
    EXPECT_NEAR(state->sneakPeekPresence()->value(), 0, 1e-3);
    TessaroAnimationClock::shared().setManual(false);
}

} // namespace

namespace {

// The extension's compact content is shown only once its scene reported
// ready for the identity still on screen; a late report of another is ignored.
TEST_F(SurfaceStateTest, AnExtensionCompactIsReadyOnlyForTheIdentityOnScreen)
{
    auto& extensions = TessaroExtensionsManager::shared();
    TessaroInstalledExtension clock;
    clock.bundleIdentifier = "com.a";
    extensions.setExtensions({clock});
    TessaroExtensionActivityRecord record;
    record.key = {"com.a", "x"};
    extensions.setActiveActivityRecords({{record.key, record}});
    scheduler.runReady();
    ASSERT_EQ(state->sourceKind(), TessaroLiveActivityKind::extensionActivity);
    EXPECT_EQ(state->sourceExtensionBundle(), QStringLiteral("com.a"));
    EXPECT_EQ(state->sourceExtensionActivity(), QStringLiteral("x"));
    const QString identity = state->idleIdentity();
    EXPECT_EQ(identity, QStringLiteral("idle.extension.com.a#x"));

    state->extensionCompactAppeared();
    EXPECT_FALSE(state->extensionCompactReady());
    state->extensionCompactReported(QStringLiteral("idle.extension.com.a#old"));
    EXPECT_FALSE(state->extensionCompactReady());
    state->extensionCompactReported(identity);
    EXPECT_TRUE(state->extensionCompactReady());
    // Another wrapper leaving leaves this one ready; this one leaving does not.
    state->extensionCompactDisappeared(QStringLiteral("idle.extension.com.a#old"));
    EXPECT_TRUE(state->extensionCompactReady());
    state->extensionCompactDisappeared(identity);
    EXPECT_FALSE(state->extensionCompactReady());
    state->extensionCompactReported(identity);
    state->extensionCompactAppeared();
    EXPECT_FALSE(state->extensionCompactReady());

    extensions.setActiveActivityRecords({});
    extensions.setExtensions({});
    scheduler.runReady();
}

} // namespace

namespace {

// Each kind of sneak peek pads its row the same way: the outer ends of the
// row's slots, as tall as a slot and centred in the band, lie inside the
// outline drawn round the panel, on the built-in screen and on the pill.
TEST_F(SurfaceStateTest, EveryKindOfSneakPeekKeepsItsRowInsideTheOutline)
{
    auto& extensions = TessaroExtensionsManager::shared();
    const struct {
        const char* kind;
        TessaroLiveActivityKind expected;
        std::function<void()> show;
        std::function<void()> hide;
    } kinds[] = {
        {"plug-in", TessaroLiveActivityKind::jsonPluginActivity, [&] { createActivities(); },
         [&] { send(R"({"schemaVersion":1,"type":"dismiss","activityID":"tea"})"); }},
        {"music", TessaroLiveActivityKind::music, [] {}, [] {}},
        {"extension", TessaroLiveActivityKind::extensionActivity,
         [&] {
             TessaroInstalledExtension clock;
             clock.bundleIdentifier = "com.a";
             extensions.setExtensions({clock});
             TessaroExtensionActivityRecord record;
             record.key = {"com.a", "x"};
             record.supportsSneakPeek = true;
             record.size = LiveActivitySize::large;
             extensions.setActiveActivityRecords({{record.key, record}});
             scheduler.runReady();
         },
         [&] {
             extensions.setActiveActivityRecords({});
             extensions.setExtensions({});
             scheduler.runReady();
         }},
    };
    const Platform::ScreenInfo builtIn = *state->screen();
    Platform::ScreenInfo external = builtIn;
    external.isBuiltIn = false;
    external.displayNumber = 2;
    for (const auto& screen : {builtIn, external}) {
        screens.list = {screen};
        model->applyScreen(screen);
        state->setScreen(screen);
        for (const auto& kind : kinds) {
            kind.show();
            const bool pill = state->usesExternalPill();
            const std::string where = std::string(kind.kind) + (pill ? " on the pill" : " on the built-in screen");
            ASSERT_EQ(state->sneakPeekKind(), kind.expected) << where;
            const double w = state->sneakPeekFrameWidth(), h = state->sneakPeekFrameHeight();
            const double outer = state->sneakPeekOuterWidth(), row = state->sneakPeekRowWidth();
            const double scale = state->sneakPeekPillScale();
            const HalvanaPath outline =
                HalvanaNotchShape(model->compactTopRadius(), model->sneakPeekBottomRadius(), 0.9, pill, 48).path({0, 0, w, h});
            // The band under the compact strip, centred in the frame; the row
            // centred in the band and scaled about its centre.
            const double bandMid = state->sneakPeekCompactHeight() + state->sneakPeekContentHeight() / 2;
            const double half = row / 2 * scale;
            const double slot = SneakPeekControlMetrics::slotSize / 2 * scale;
            EXPECT_LE(row, outer - 2 * state->sneakPeekHorizontalPadding()) << where;
            for (double dy : {-slot, 0.0, slot})
                for (double x : {w / 2 - half, w / 2 + half})
                    EXPECT_TRUE(outline.contains({x, bandMid + dy}))
                        << where << ": (" << x << ", " << bandMid + dy << ") in a " << w << " x " << h << " panel, row "
                        << row << " of " << outer;
            kind.hide();
        }
    }
}

} // namespace
