#include "Halvana_Tessaro/Motion/TessaroAnimatedValue.h"
#include "Halvana_Tessaro/Design/TessaroDesignSizes.h"
#include "Halvana_Tessaro/Notch/TessaroNotchModel.h"
#include "tests/Halvana_Tessaro/Notch/ProcessNotchModel.h"
#include "Halvana_Tessaro/NotchSurface/TessaroNotchSurfaceState.h"
#include "tests/support/InstalledPluginStandIn.h"
#include "tests/Halvana_Tessaro/NotchSurface/SurfaceFixture.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginManager.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginRuntime.h"
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginViewModels.h"
#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginValidator.h"
#include "HalvanaKit/LiveActivity/SneakPeekGeometry.h"
#include "HalvanaKit/Shape/HalvanaNotchShape.h"
#include "Platform/Defaults/DefaultsStore.h"
#include "Platform/Dispatch/ManualScheduler.h"
#include "Platform/Paths/Paths.h"

#include <QCoreApplication>
#include <memory>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <QUuid>

#include <gtest/gtest.h>

namespace {
// The notch's centre in its window: half the window's width.
constexpr int kCentre = TessaroDesignSizes::panelWidth / 2;
} // namespace

namespace {

// The installed plug-in the tests' records come from.
struct OnePlugin final : HalvanaTest::OneInstalledPlugin {
    OnePlugin() : OneInstalledPlugin("dev.test.kitchen", "Kitchen") {}
};

class SurfaceStateTest : public SurfaceTesting::SurfaceWorld<::testing::Test> {
protected:
    OnePlugin installed;
    HalvanaJSONPluginClientContext client;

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
        client = HalvanaTest::trustedPluginClient("dev.test.kitchen", 4242, "Kitchen");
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
        for (const auto& [key, r] : notchTestRuntime().manager().activeActivityRecords())
            if (key.activityIdentifier == activity)
                return r;
        return std::nullopt;
    }
};

TEST_F(SurfaceStateTest, CapsuleShowsTheFirstOtherPluginActivityWithAnExtraSurface)
{
    createActivities();
    ASSERT_EQ(state->content()->sourceKind(), TessaroLiveActivityKind::jsonPluginActivity);
    const auto tea = record("tea");
    const auto kettle = record("kettle");
    ASSERT_TRUE(tea && kettle);
    EXPECT_EQ(state->content()->sourcePluginIdentifier().toStdString(), tea->identifier());
    EXPECT_EQ(state->content()->idleIdentity().toStdString(), "idle.plugin." + tea->identifier());
    EXPECT_TRUE(state->extra()->visible());
    EXPECT_EQ(state->extra()->kind(), TessaroLiveActivityKind::jsonPluginActivity);
    EXPECT_EQ(state->extra()->pluginIdentifier().toStdString(), kettle->identifier());
    EXPECT_EQ(state->extra()->identity().toStdString(), "extra." + std::string("plugin.") + kettle->identifier());
    EXPECT_EQ(state->sneakPeek()->kind(), TessaroLiveActivityKind::jsonPluginActivity);
    // The capsule is part of the clickable area.
    EXPECT_TRUE(state->inputRegion().contains(QPoint(int(state->extra()->x() + state->extra()->width() / 2),
                                                     int(state->extra()->y() + state->extra()->height() / 2))));
}

// The compact view, the capsule and the sneak peek row are handed the records
// they show, and each update of them, without looking them up again.
TEST_F(SurfaceStateTest, EachPluginViewIsHandedTheRecordItShowsAndItsUpdates)
{
    createActivities();
    const auto shown = [](const HalvanaJSONPluginActivity* activity) {
        return activity && activity->record() ? activity->record()->identifier() : std::string("none");
    };
    ASSERT_TRUE(record("tea") && record("kettle"));
    EXPECT_EQ(shown(state->content()->pluginActivity()), record("tea")->identifier());
    EXPECT_EQ(shown(state->sneakPeek()->pluginActivity()), record("tea")->identifier());
    EXPECT_EQ(shown(state->extra()->pluginActivity()), record("kettle")->identifier());

    send(R"({"schemaVersion":1,"type":"update","activityID":"tea","title":"Steeping"})");
    send(R"({"schemaVersion":1,"type":"update","activityID":"kettle","title":"Boiling"})");
    EXPECT_EQ(state->content()->pluginActivity()->record(), record("tea"));
    EXPECT_EQ(state->sneakPeek()->pluginActivity()->record(), record("tea"));
    EXPECT_EQ(state->extra()->pluginActivity()->record(), record("kettle"));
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
    EXPECT_FALSE(state->extra()->visible());
    model->close(false);
    scheduler.advanceSeconds(1);
    EXPECT_TRUE(state->extra()->visible());
    send(R"({"schemaVersion":1,"type":"dismiss","activityID":"kettle"})");
    EXPECT_FALSE(state->extra()->visible()); // "note" has no extra surface
    EXPECT_EQ(state->extra()->identity(), QStringLiteral("extra.none"));
}

TEST_F(SurfaceStateTest, CompactFrameIsTheSourcePanelSize)
{
    createActivities();
    const QSizeF panel = currentLiveActivityPanelSize(LiveActivitySize::normal, &notchTestRuntime().notch());
    EXPECT_DOUBLE_EQ(state->content()->compactWidth(), panel.width());
    EXPECT_DOUBLE_EQ(state->content()->compactHeight(), panel.height());
    EXPECT_DOUBLE_EQ(state->appearance()->compactPillScale(), 1);
}

TEST_F(SurfaceStateTest, DrawnRegionIsTheOutlineAsDrawnAndTheInputRegionTheGrownHitArea)
{
    // The idle notch: the drawn shape is exactly the outline, not the hit
    // area grown by 6 points on each side.
    const QRect drawn = state->drawnRegion().boundingRect();
    const double left = kCentre - state->outline()->viewWidth() / 2;
    // The flared ears taper to nothing at the top edge: a 1-bit shape keeps
    // only the pixels they mostly cover.
    EXPECT_GE(drawn.left(), left - 1);
    EXPECT_LE(drawn.left(), left + state->outline()->topCornerRadius());
    EXPECT_LE(drawn.width(), state->outline()->viewWidth() + 1);
    EXPECT_GE(drawn.width(), state->outline()->viewWidth() - 2 * state->outline()->topCornerRadius());
    EXPECT_NEAR(drawn.top(), state->outline()->topPadding(), 1);
    EXPECT_NEAR(drawn.height(), state->outline()->viewHeight(), 1);
    const int belowBottom = int(std::ceil(state->outline()->topPadding() + state->outline()->viewHeight())) + 1;
    EXPECT_FALSE(state->drawnRegion().contains(QPoint(kCentre, belowBottom)));
    EXPECT_TRUE(state->inputRegion().contains(QPoint(kCentre, belowBottom)));
    // Beyond a rounded bottom corner and beside a flared ear: outside the drawn shape.
    EXPECT_FALSE(state->drawnRegion().contains(QPoint(int(left) + 12, int(state->outline()->topPadding() + state->outline()->viewHeight()) - 1)));
    EXPECT_FALSE(state->drawnRegion().contains(QPoint(int(left) + 1, int(state->outline()->topPadding()) + 8)));
    EXPECT_TRUE(state->drawnRegion().contains(QPoint(kCentre, int(state->outline()->topPadding()) + 1)));
}

TEST_F(SurfaceStateTest, RegionsAreWorkedOutOncePerChange)
{
    createActivities();
    state->inputRegion();
    state->drawnRegion();
    const auto before = state->counters();
    for (int i = 0; i < 5; ++i) {
        state->inputRegion();
        state->drawnRegion();
    }
    EXPECT_EQ(state->counters().inputRegions, before.inputRegions);
    EXPECT_EQ(state->counters().drawnRegions, before.drawnRegions);
    state->extra()->setHovered(false);
    model->presentSneakPeek();
    state->inputRegion();
    state->drawnRegion();
    EXPECT_EQ(state->counters().inputRegions, before.inputRegions + 1);
    EXPECT_EQ(state->counters().drawnRegions, before.drawnRegions + 1);
}

// A window is shaped either by where it takes clicks (with a compositor) or
// by what it draws (without): at each frame of a motion only that one
// region is worked out, and the other, asked for later, is still the one
// of the notch as it is then.
TEST_F(SurfaceStateTest, OnlyTheRegionAskedForIsWorkedOut)
{
    createActivities();
    for (const bool drawn : {false, true}) {
        const auto before = state->counters();
        // Frames of a motion: the outline a few points wider at each.
        for (int frame = 0; frame < 6; ++frame) {
            model->geometry().animatedViewWidth()->setValue(model->geometry().animatedViewWidth()->value() + 4);
            drawn ? (void)state->drawnRegion() : (void)state->inputRegion();
        }
        const auto after = state->counters();
        EXPECT_EQ(after.geometry - before.geometry, 6);
        EXPECT_EQ(drawn ? after.inputRegions : after.drawnRegions, drawn ? before.inputRegions : before.drawnRegions)
            << (drawn ? "an input region" : "a drawn region") << " was worked out unasked";
        EXPECT_EQ(drawn ? after.drawnRegions - before.drawnRegions : after.inputRegions - before.inputRegions, 6);
    }
    // Asked for later, the other is the one of the outline as it is now.
    const QRegion input = state->inputRegion(), drawn = state->drawnRegion();
    state->extra()->setHovered(false);
    model->presentSneakPeek();
    model->geometry().animatedViewWidth()->setValue(model->geometry().animatedViewWidth()->value() - 24);
    EXPECT_NE(state->inputRegion(), input);
    EXPECT_NE(state->drawnRegion(), drawn);
    const QRegion laterInput = state->inputRegion(), laterDrawn = state->drawnRegion();
    model->geometry().animatedViewWidth()->setValue(model->geometry().animatedViewWidth()->value() + 24);
    EXPECT_EQ(state->drawnRegion().boundingRect().width() - laterDrawn.boundingRect().width(), 24);
    EXPECT_EQ(state->inputRegion().boundingRect().width() - laterInput.boundingRect().width(), 24);
}

TEST_F(SurfaceStateTest, AChangeThatShowsNothingNewEmitsNothing)
{
    createActivities();
    int geometry = 0, content = 0, extra = 0, sneakPeek = 0;
    QObject counting; // the counts end with the test, before the tear-down's changes
    QObject::connect(state->outline(), &TessaroNotchSurfaceOutline::changed, &counting, [&] { ++geometry; });
    QObject::connect(state->content(), &TessaroNotchSurfaceContent::changed, &counting, [&] { ++content; });
    QObject::connect(state->extra(), &TessaroNotchSurfaceExtra::changed, &counting, [&] { ++extra; });
    QObject::connect(state->sneakPeek(), &TessaroNotchSurfaceSneakPeek::changed, &counting, [&] { ++sneakPeek; });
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
    ASSERT_EQ(state->sneakPeek()->identity(), tea);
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
        // The source's new content reaches the row; its frames read only the size and the screen.
        {"the source's title", [&] { send(R"({"schemaVersion":1,"type":"update","activityID":"tea","title":"T"})"); }, false, tea, true},
        {"the source's title again", [&] { send(R"({"schemaVersion":1,"type":"update","activityID":"tea","title":"U"})"); }, false, tea, true},
        {"the source's size", [&] { send(R"({"schemaVersion":1,"type":"update","activityID":"tea","size":"large"})"); }, true, tea, true},
        {"an external screen (the pill)", [&] {
             Platform::ScreenInfo external = *state->screen();
             external.isBuiltIn = false;
             external.displayNumber = 2;
             state->setScreen(external);
         }, true, tea, true},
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
        EXPECT_EQ(state->sneakPeek()->identity(), row.identity) << row.change;
        EXPECT_EQ(state->sneakPeek()->shows(), row.shows) << row.change;
        if (row.identity == tea) {
            EXPECT_EQ(state->sneakPeek()->pluginActivity()->record(), record("tea")) << row.change;
        }
    }
}

// Each group tells of its own changes only: a frame of the shadow or of the
// notch's width re-reads that group (the capsule beside the notch only its
// place: what it shows stays), and the outline text is built once per change
// of what it is drawn from, when it is read.
TEST_F(SurfaceStateTest, EachChangeReachesOnlyTheGroupsItMoves)
{
    createActivities();
    struct Counts {
        int outline = 0, shadow = 0, appearance = 0, content = 0, sneakPeek = 0, extra = 0, extraPlace = 0;
        bool operator==(const Counts&) const = default;
    };
    Counts counts;
    QObject counting;
    QObject::connect(state->outline(), &TessaroNotchSurfaceOutline::changed, &counting, [&] { ++counts.outline; });
    QObject::connect(state->shadow(), &TessaroNotchSurfaceShadow::changed, &counting, [&] { ++counts.shadow; });
    QObject::connect(state->appearance(), &TessaroNotchSurfaceAppearance::changed, &counting, [&] { ++counts.appearance; });
    QObject::connect(state->content(), &TessaroNotchSurfaceContent::changed, &counting, [&] { ++counts.content; });
    QObject::connect(state->sneakPeek(), &TessaroNotchSurfaceSneakPeek::changed, &counting, [&] { ++counts.sneakPeek; });
    QObject::connect(state->extra(), &TessaroNotchSurfaceExtra::changed, &counting, [&] { ++counts.extra; });
    QObject::connect(state->extra(), &TessaroNotchSurfaceExtra::placeChanged, &counting, [&] { ++counts.extraPlace; });
    const struct {
        const char* change;
        std::function<void()> act;
        Counts expected;
        int pathBuilds;
    } rows[] = {
        {"a shadow frame", [&] { model->geometry().animatedShadowRadius()->setValue(model->geometry().animatedShadowRadius()->value() + 3); },
         {0, 1, 0, 0, 0, 0, 0}, 0},
        // The capsule sits beside the notch: it moves with its width, showing what it showed.
        {"a width frame", [&] { model->geometry().animatedViewWidth()->setValue(model->geometry().animatedViewWidth()->value() + 4); },
         {1, 0, 0, 0, 0, 0, 1}, 1},
        {"a hover scale frame", [&] { model->geometry().animatedNotchHoverScaleX()->setValue(1.02); }, {1, 0, 0, 0, 0, 0, 0}, 0},
        {"the glass style", [&] { model->preferences().glassStyle.setValue(TessaroNotchGlassStyle::liquidGlass); }, {0, 0, 1, 0, 0, 0, 0}, 0},
        {"the same glass style again", [&] { model->preferences().glassStyle.setValue(TessaroNotchGlassStyle::liquidGlass); }, {0, 0, 0, 0, 0, 0, 0}, 0},
    };
    EXPECT_FALSE(state->outline()->shapePath().isEmpty());
    for (const auto& row : rows) {
        counts = {};
        const int builds = state->outline()->pathBuilds();
        row.act();
        EXPECT_TRUE(counts == row.expected) << row.change << ": outline " << counts.outline << " shadow " << counts.shadow
                                            << " appearance " << counts.appearance << " content " << counts.content
                                            << " sneak peek " << counts.sneakPeek << " extra " << counts.extra
                                            << " extra place " << counts.extraPlace;
        // The outline text is built only when read (no frame reads it), once.
        EXPECT_EQ(state->outline()->pathBuilds() - builds, 0) << row.change;
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(state->outline()->shapePath().isEmpty());
        EXPECT_EQ(state->outline()->pathBuilds() - builds, row.pathBuilds) << row.change;
    }
}

TEST_F(SurfaceStateTest, OutlineIsBuiltAgainWhenThePillComesAtTheSameSize)
{
    const QString notch = state->outline()->shapePath();
    Platform::ScreenInfo external = *state->screen();
    external.isBuiltIn = false;
    external.displayNumber = 2;
    int changes = 0;
    QObject counting;
    QObject::connect(state->outline(), &TessaroNotchSurfaceOutline::changed, &counting, [&] { ++changes; });
    state->setScreen(external); // the model keeps its size
    ASSERT_TRUE(state->appearance()->usesExternalPill());
    EXPECT_NE(state->outline()->shapePath(), notch);
    EXPECT_EQ(changes, 1);
    const QString pill = state->outline()->shapePath();
    model->handleHover(false); // nothing that moves the outline
    EXPECT_EQ(state->outline()->shapePath(), pill);
}

// A frame of a motion steps the outline's values one by one; the outline
// tells of them once, after the last, with every value of that frame (each
// step its own change re-read the whole outline three or four times a frame).
TEST_F(SurfaceStateTest, AFrameOfAMotionChangesTheOutlineOnceWithAllItsValues)
{
    notchTestAnimationClock().setManual(true);
    createActivities();
    notchTestAnimationClock().settle();
    int changes = 0;
    QObject counting;
    QObject::connect(state->outline(), &TessaroNotchSurfaceOutline::changed, &counting, [&] { ++changes; });
    auto& g = model->geometry();
    model->presentSneakPeek();
    int framesMovingSeveral = 0;
    TessaroNotchSurfaceOutline::Values last = state->outline()->values();
    for (int frame = 0; frame < 120 && notchTestAnimationClock().activeCount() > 0; ++frame) {
        changes = 0;
        notchTestAnimationClock().advance(1.0 / 60);
        EXPECT_LE(changes, 1) << "frame " << frame;
        EXPECT_EQ(state->outline()->viewWidth(), g.animatedViewWidth()->value()) << "frame " << frame;
        EXPECT_EQ(state->outline()->viewHeight(), g.animatedViewHeight()->value()) << "frame " << frame;
        EXPECT_EQ(state->outline()->topCornerRadius(), g.animatedTopCornerRadius()->value()) << "frame " << frame;
        EXPECT_EQ(state->outline()->bottomCornerRadius(), g.animatedBottomCornerRadius()->value()) << "frame " << frame;
        const auto& now = state->outline()->values();
        const int moved = int(now.viewWidth != last.viewWidth) + int(now.viewHeight != last.viewHeight)
                          + int(now.topCornerRadius != last.topCornerRadius) + int(now.bottomCornerRadius != last.bottomCornerRadius);
        framesMovingSeveral += moved > 1 ? 1 : 0;
        last = now;
    }
    // The case in point: frames where several of them moved together.
    EXPECT_GT(framesMovingSeveral, 3);
    // Outside a frame a value that moves is told at once.
    changes = 0;
    model->geometry().animatedViewWidth()->setValue(g.animatedViewWidth()->value() + 2);
    EXPECT_EQ(changes, 1);
    notchTestAnimationClock().setManual(false);
}

TEST_F(SurfaceStateTest, AClosingSneakPeekStaysOnScreenWhileItFadesOut)
{
    notchTestAnimationClock().setManual(true);
    createActivities();
    model->presentSneakPeek();
    notchTestAnimationClock().settle();
    ASSERT_TRUE(state->sneakPeek()->shows());
    EXPECT_NEAR(state->sneakPeek()->presence()->value(), 1, 1e-3);
    const QString identity = state->sneakPeek()->identity();

    model->close(false);
    EXPECT_FALSE(state->sneakPeek()->shows());
    // Not gone in one frame: what it showed stays while it blurs and fades.
    notchTestAnimationClock().advance(1.0 / 60);
    EXPECT_TRUE(state->sneakPeek()->onScreen());
    EXPECT_EQ(state->sneakPeek()->identity(), identity);
    EXPECT_GT(state->sneakPeek()->presence()->value(), 0.5);
    notchTestAnimationClock().settle();
    EXPECT_FALSE(state->sneakPeek()->onScreen());
    EXPECT_NEAR(state->sneakPeek()->presence()->value(), 0, 1e-3);
    notchTestAnimationClock().setManual(false);
}

} // namespace

namespace {

// The extension's compact content is shown only once its scene reported
// ready for the identity still on screen; a late report of another is ignored.
TEST_F(SurfaceStateTest, AnExtensionCompactIsReadyOnlyForTheIdentityOnScreen)
{
    auto& extensions = notchTestExtensions();
    TessaroInstalledExtension clock;
    clock.bundleIdentifier = "com.a";
    extensions.setExtensions({clock});
    TessaroExtensionActivityRecord record;
    record.key = {"com.a", "x"};
    extensions.setActiveActivityRecords({{record.key, record}});
    scheduler.runReady();
    ASSERT_EQ(state->content()->sourceKind(), TessaroLiveActivityKind::extensionActivity);
    EXPECT_EQ(state->content()->sourceExtensionBundle(), QStringLiteral("com.a"));
    EXPECT_EQ(state->content()->sourceExtensionActivity(), QStringLiteral("x"));
    const QString identity = state->content()->idleIdentity();
    EXPECT_EQ(identity, QStringLiteral("idle.extension.com.a#x"));

    auto scene = std::make_unique<QObject>();
    state->content()->extensionCompactAppeared(scene.get(), identity);
    EXPECT_FALSE(state->content()->extensionCompactReady());
    state->content()->extensionCompactReported(QStringLiteral("idle.extension.com.a#old"));
    EXPECT_FALSE(state->content()->extensionCompactReady());
    state->content()->extensionCompactReported(identity);
    EXPECT_TRUE(state->content()->extensionCompactReady());
    // Another wrapper leaving leaves this one ready; this one leaving does not.
    state->content()->extensionCompactDisappeared(QStringLiteral("idle.extension.com.a#old"));
    EXPECT_TRUE(state->content()->extensionCompactReady());
    // The scene leaves while QML tears it down: the layer hears of it after.
    int announced = 0;
    QObject listening;
    QObject::connect(state->content(), &TessaroNotchSurfaceContent::extensionReadyChanged, &listening, [&] { ++announced; });
    state->content()->extensionCompactDisappeared(identity);
    EXPECT_FALSE(state->content()->extensionCompactReady());
    EXPECT_EQ(announced, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(announced, 1);
    state->content()->extensionCompactReported(identity);
    state->content()->extensionCompactAppeared(nullptr, identity);
    EXPECT_FALSE(state->content()->extensionCompactReady());
    // The scene object destroyed is its going.
    state->content()->extensionCompactReported(identity);
    EXPECT_TRUE(state->content()->extensionCompactReady());
    scene.reset();
    EXPECT_FALSE(state->content()->extensionCompactReady());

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
    auto& extensions = notchTestExtensions();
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
            const bool pill = state->appearance()->usesExternalPill();
            const std::string where = std::string(kind.kind) + (pill ? " on the pill" : " on the built-in screen");
            ASSERT_EQ(state->sneakPeek()->kind(), kind.expected) << where;
            const double w = state->sneakPeek()->frameWidth(), h = state->sneakPeek()->frameHeight();
            const double outer = state->sneakPeek()->outerWidth(), row = state->sneakPeek()->rowWidth();
            const double scale = state->appearance()->sneakPeekPillScale();
            const HalvanaPath outline =
                HalvanaNotchShape(model->geometry().compactTopRadius(), model->sneakPeekBottomRadius(), 0.9, pill, 48).path({0, 0, w, h});
            // The band under the compact strip, centred in the frame; the row
            // centred in the band and scaled about its centre.
            const double bandMid = state->sneakPeek()->compactHeight() + state->sneakPeek()->contentHeight() / 2;
            const double half = row / 2 * scale;
            const double slot = SneakPeekControlMetrics::slotSize / 2 * scale;
            EXPECT_LE(row, outer - 2 * state->sneakPeek()->horizontalPadding()) << where;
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
