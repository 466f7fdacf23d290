/*
 * Checks how the controller picks a screen for the notch panel, stores that choice, and places the
 * panel again when screens or settings change. A fake provider supplies the screens, the hooks
 * write into the fixture's counters and vectors, and a manual scheduler holds deferred work until
 * a test releases it. A test fills the screen list, calls make() and start(), raises an input,
 * runs the scheduler, then compares the recorded placements and the stored id. Time moves only
 * through advanceSeconds(), so the retry timings are exact and need no real waiting.
 */
#include "Halvana_Tessaro/NotchSurface/TessaroNotchController.h"

#include "Platform/Defaults/DefaultsStore.h"
#include "Platform/Dispatch/ManualScheduler.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Platform::ScreenInfo;

// The tests expect the stable id to be the display number as text, so screen(7, 0, true) is known
// as "7". The physical width is non-zero so that the screen counts as measurable; tests of the
// retries set it to 0 themselves.
ScreenInfo screen(std::uint32_t number, double x, bool builtIn = false, double width = 1920)
{
    ScreenInfo s;
    s.connectorName = builtIn ? "eDP-" + std::to_string(number) : "HDMI-" + std::to_string(number);
    s.localizedName = s.connectorName;
    s.frame = {x, 0, width, 1080};
    s.visibleFrame = {x, 0, width, 1056};
    s.displayNumber = number;
    s.isBuiltIn = builtIn;
    s.physicalWidthMM = 300;
    return s;
}

struct Placement {
    std::string screenID;
    bool animated;
};

// Records into the fixture through raw pointers, so both must be set before place() or
// orderFront() is called, and the fixture must outlive the panel.
struct FakePanel final : TessaroNotchPanelHost {
    std::vector<Placement>* placements;
    int* fronts;
    bool visible = false;
    void place(const ScreenInfo& s, bool animated) override
    {
        placements->push_back({TessaroScreen::stableScreenID(s), animated});
    }
    bool isVisible() const override { return visible; }
    void orderFront() override
    {
        visible = true;
        ++*fronts;
    }
};

// Member order matters: the defaults need the directory, and each scoped installer is declared
// after the object it installs, so it is destroyed first. The controller is a local of each test
// body and is gone before TearDown() and before the members its hooks capture.
class ControllerTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    Platform::DefaultsStore defaults{dir.filePath(QStringLiteral("defaults.conf"))};
    Platform::ManualScheduler scheduler;
    Platform::ScopedMainScheduler scopedScheduler{scheduler};
    Platform::FakeScreenProvider screens;
    Platform::ScopedScreenProvider scopedScreens{screens};
    std::vector<Placement> placements;
    std::vector<std::string> modelScreens;
    int fronts = 0;
    int discoveryStarts = 0;
    int runtimeStarts = 0;
    int panelsMade = 0;
    // Not owned: null until makePanel runs, then valid only while the receiver of the returned
    // pointer keeps the panel.
    FakePanel* panel = nullptr;

    // Must come before make(), which hands DefaultsStore::standard() to the controller; stored()
    // then reads the same store.
    void SetUp() override { Platform::DefaultsStore::setStandardForTesting(&defaults); }
    void TearDown() override { Platform::DefaultsStore::setStandardForTesting(nullptr); }

    std::unique_ptr<TessaroNotchController> make()
    {
        TessaroNotchController::Hooks hooks;
        hooks.applyScreenToModel = [this](const std::optional<ScreenInfo>& s) {
            modelScreens.push_back(s ? TessaroScreen::stableScreenID(*s) : "none");
        };
        hooks.makePanel = [this](const ScreenInfo& s) {
            ++panelsMade;
            auto p = std::make_unique<FakePanel>();
            p->placements = &placements;
            p->fronts = &fronts;
            p->place(s, false); // creating places without animation and orders front
            p->orderFront();
            panel = p.get();
            return p;
        };
        hooks.startExtensionDiscovery = [this] { ++discoveryStarts; };
        hooks.startJSONPluginRuntime = [this] { ++runtimeStarts; };
        return std::make_unique<TessaroNotchController>(hooks, Platform::DefaultsStore::standard(), scheduler);
    }
    // The marker tells a key that was never written from one stored as an empty string.
    std::string stored() { return defaults.stringValue(TessaroNotchController::selectedScreenKey).value_or("<absent>"); }
};

TEST_F(ControllerTest, FirstLaunchStoresTheMainScreenAndShowsThePanelThere)
{
    screens.list = {screen(7, 0, true), screen(9, 1920)};
    auto controller = make();
    controller->start();
    EXPECT_EQ(stored(), "7");
    EXPECT_EQ(controller->selectedScreenID(), "7");
    ASSERT_EQ(panelsMade, 1);
    ASSERT_FALSE(placements.empty());
    EXPECT_EQ(placements.back().screenID, "7");
    EXPECT_FALSE(placements.back().animated);
    EXPECT_EQ(modelScreens, std::vector<std::string>{"7"});
    EXPECT_EQ(controller->screens().size(), 2u);
    EXPECT_EQ(discoveryStarts, 1);
    EXPECT_EQ(runtimeStarts, 1);
}

TEST_F(ControllerTest, AbsentChosenScreenIsKeptAndTheFallbackOnlyStandsInUntilItReturns)
{
    // Written before start(), so the controller begins with a choice whose screen is not
    // connected.
    defaults.setString(TessaroNotchController::selectedScreenKey, "9");
    screens.list = {screen(7, 0, true)};
    auto controller = make();
    controller->start();
    EXPECT_EQ(placements.back().screenID, "7"); // the main screen stands in
    EXPECT_EQ(stored(), "9");                   // but the choice is not overwritten
    EXPECT_EQ(controller->selectedScreenID(), "9");

    screens.list = {screen(7, 0, true), screen(9, 1920)};
    controller->screenParametersDidChange();
    scheduler.runReady();
    EXPECT_EQ(placements.back().screenID, "9");
    EXPECT_EQ(stored(), "9");
}

TEST_F(ControllerTest, ChoosingAnotherScreenMovesThePanelWithAnimation)
{
    screens.list = {screen(7, 0, true), screen(9, 1920)};
    auto controller = make();
    controller->start();
    const auto before = placements.size();
    controller->setSelectedScreenID("7"); // already chosen: nothing happens
    EXPECT_EQ(placements.size(), before);
    controller->setSelectedScreenID("9");
    ASSERT_EQ(placements.size(), before + 1);
    EXPECT_EQ(placements.back().screenID, "9");
    EXPECT_TRUE(placements.back().animated);
    EXPECT_EQ(stored(), "9");
}

TEST_F(ControllerTest, LaterStartReplacesWithoutAnimationAndShowsOnlyAVisiblePanel)
{
    screens.list = {screen(7, 0, true)};
    auto controller = make();
    controller->start();
    scheduler.runReady();
    // Counted after the first start's deferred work has run, so that any further front can only
    // come from the second start.
    const int frontsAfterFirst = fronts;
    panel->visible = false;
    screens.list = {screen(7, 0, true), screen(9, 1920)}; // not refreshed by a later start
    controller->start();
    scheduler.runReady();
    EXPECT_FALSE(placements.back().animated);
    EXPECT_EQ(fronts, frontsAfterFirst); // hidden panel stays hidden
    EXPECT_EQ(controller->screens().size(), 1u);
    EXPECT_EQ(discoveryStarts, 2);
    EXPECT_EQ(runtimeStarts, 2);
    EXPECT_EQ(panelsMade, 1);
}

TEST_F(ControllerTest, ScreenChangePlacesAtOnceAndThreeMoreTimesAndAChangeRestartsThem)
{
    screens.list = {screen(7, 0, true)};
    auto controller = make();
    controller->start();
    controller->screenParametersDidChange();
    scheduler.runReady();
    auto count = [&] { return placements.size(); };
    // The baseline already includes the immediate placement, which runReady() released; what is
    // added from here on comes from the timed attempts.
    const auto afterChange = count();
    struct Step {
        double advance;
        std::size_t expectedAdded;
    };
    // Attempts at 0.12, 0.47 and 1.37 s after the change.
    scheduler.advanceSeconds(0.11);
    EXPECT_EQ(count(), afterChange);
    scheduler.advanceSeconds(0.02);
    EXPECT_EQ(count(), afterChange + 1);
    controller->screenParametersDidChange(); // restarts the three
    scheduler.runReady();
    const auto restarted = count();
    // The expected counts are cumulative. The steps reach 0.119, 0.121, 0.471, 1.371 and 6.371 s
    // after the second change, giving 0, 1, 2, 3 and still 3 placements. Had the first series
    // survived, its second attempt would fall 0.47 - 0.13 = 0.34 s after the restart and make the
    // third count too high.
    for (const Step s : {Step{0.119, 0}, Step{0.002, 1}, Step{0.35, 2}, Step{0.9, 3}, Step{5, 3}}) {
        scheduler.advanceSeconds(s.advance);
        EXPECT_EQ(count(), restarted + s.expectedAdded);
    }
    EXPECT_FALSE(controller->isRetryRunning());
}

TEST_F(ControllerTest, UnmeasurableScreenGetsThePanelFromFallbackNumbersAfterTheLastRetry)
{
    ScreenInfo notched = screen(7, 0, true);
    notched.safeAreaTopInset = 32;
    notched.physicalWidthMM = 0; // 44 mm cannot be measured yet
    screens.list = {notched};
    auto controller = make();
    controller->start();
    EXPECT_EQ(panelsMade, 0);
    EXPECT_TRUE(controller->isRetryRunning());
    // Reaches 0.47 s, where the second attempt is due; the 0.9 s that follow bring the third at
    // 1.37 s.
    scheduler.advanceSeconds(0.12 + 0.35);
    EXPECT_EQ(panelsMade, 0); // still waiting for usable numbers
    scheduler.advanceSeconds(0.9);
    EXPECT_EQ(panelsMade, 1);
    EXPECT_EQ(placements.back().screenID, "7");
    EXPECT_FALSE(controller->isRetryRunning());
}

TEST_F(ControllerTest, ScreenThatBecomesMeasurableDuringTheRetriesIsPlacedThen)
{
    ScreenInfo notched = screen(7, 0, true);
    notched.safeAreaTopInset = 32;
    notched.physicalWidthMM = 0;
    screens.list = {notched};
    auto controller = make();
    controller->start();
    notched.physicalWidthMM = 300;
    // The list holds a copy, so the changed screen is assigned again. No change is announced to
    // the controller: the retry at 0.12 s has to read the provider anew to see the width.
    screens.list = {notched};
    scheduler.advanceSeconds(0.12);
    EXPECT_EQ(panelsMade, 1);
}

TEST_F(ControllerTest, SettingChangesReplaceThePanel)
{
    screens.list = {screen(7, 0, true)};
    auto controller = make();
    controller->start();
    scheduler.runReady();
    struct Case {
        void (TessaroNotchController::*input)();
        bool animated;
    };
    // The glass style is the one input of the three whose placement is not animated. Each input
    // must add exactly one placement, and only once the scheduler runs.
    for (const Case c : {Case{&TessaroNotchController::pillSettingDidChange, true},
                         Case{&TessaroNotchController::glassStyleDidChange, false},
                         Case{&TessaroNotchController::modelLayoutDidChange, true}}) {
        const auto before = placements.size();
        (controller.get()->*c.input)();
        EXPECT_EQ(placements.size(), before); // deferred to a main-thread task
        scheduler.runReady();
        ASSERT_EQ(placements.size(), before + 1);
        EXPECT_EQ(placements.back().animated, c.animated);
    }
}

TEST_F(ControllerTest, NoScreenPlacesNothingUntilOneIsConnected)
{
    // With no main index and no screens listed, start() has nothing to fall back on.
    screens.mainIndex = std::nullopt;
    auto controller = make();
    controller->start();
    EXPECT_EQ(panelsMade, 0);
    screens.list = {screen(3, 0)};
    screens.mainIndex = 0;
    controller->screenParametersDidChange();
    scheduler.runReady();
    EXPECT_EQ(panelsMade, 1);
    EXPECT_EQ(stored(), "3");
}

TEST_F(ControllerTest, FallbackPrefersMainThenBuiltInThenFirst)
{
    // Never started: the lists are set after make() and no change is announced, so
    // fallbackScreen() must read the provider at each call. The main screen wins over the built-in
    // "2"; without a main index the built-in is taken, then the first listed, and an empty list
    // gives no value.
    auto controller = make();
    screens.list = {screen(1, 0), screen(2, 1920, true)};
    screens.mainIndex = 0;
    EXPECT_EQ(TessaroScreen::stableScreenID(*controller->fallbackScreen()), "1");
    screens.mainIndex = std::nullopt;
    EXPECT_EQ(TessaroScreen::stableScreenID(*controller->fallbackScreen()), "2");
    screens.list = {screen(1, 0), screen(4, 1920)};
    EXPECT_EQ(TessaroScreen::stableScreenID(*controller->fallbackScreen()), "1");
    screens.list = {};
    EXPECT_FALSE(controller->fallbackScreen());
}

} // namespace
