// The notch model's parts on their own, without the model around them.
#include "NotchModelFixture.h"

#include "Halvana_Tessaro/Notch/TessaroLiveActivitySourceSelector.h"
#include "Halvana_Tessaro/Notch/TessaroNotchContentPresentation.h"
#include "Halvana_Tessaro/Preferences/TessaroNotchPreferences.h"
#include "tests/support/MainSchedulerStandIn.h"

#include <functional>


namespace {

using P = LiveActivityPriority;
using Prefs = TessaroNotchPreferences;

// Gives each test a scheduler run by hand and a settings store in a temporary directory. The
// member order matters, since C++ builds members from top to bottom and destroys them in reverse:
// the scheduler must outlive the scope that refers to it, and the directory must exist before the
// store takes its path from it.
class NotchPartsTest : public ::testing::Test {
protected:
    Platform::ManualScheduler scheduler;
    Platform::ScopedMainScheduler scope{scheduler};
    QTemporaryDir dir;
    Platform::DefaultsStore store{dir.filePath("defaults.conf")};
};

} // namespace

// Every assignment is written and runs its hook, the same value again too (the
// panel is placed again, music looked at again); only a change is signalled.
TEST_F(NotchPartsTest, PreferencesWriteEachAssignmentAndSignalOnlyChanges)
{
    // The setOther function has to pick a value other than the default, or the first assignment
    // would signal no change. The two hook counts are per assignment, so the loop expects twice as
    // many.
    struct Case {
        const char* key;
        TessaroSetting& (*setting)(Prefs&);
        std::function<void(Prefs&)> setOther; // away from the default
        std::function<bool(const Platform::DefaultsStore&)> storedOther;
        int pillHooks;
        int musicHooks;
    } cases[] = {
        {TessaroStoredSettings::glassStyle.key, [](Prefs& p) -> TessaroSetting& { return p.glassStyle; },
         [](Prefs& p) { p.glassStyle.setValue(TessaroNotchGlassStyle::liquidGlass); },
         [](const auto& s) { return s.stringValue(TessaroStoredSettings::glassStyle.key) == "liquidGlass"; }, 0, 0},
        {TessaroStoredSettings::isPillEnabledOnExternalDisplays.key,
         [](Prefs& p) -> TessaroSetting& { return p.isPillEnabledOnExternalDisplays; },
         [](Prefs& p) { p.isPillEnabledOnExternalDisplays.setValue(false); },
         [](const auto& s) { return s.boolValue(TessaroStoredSettings::isPillEnabledOnExternalDisplays.key) == false; }, 1, 0},
        {TessaroStoredSettings::opensMusicLakeOnHover.key, [](Prefs& p) -> TessaroSetting& { return p.opensMusicLakeOnHover; },
         [](Prefs& p) { p.opensMusicLakeOnHover.setValue(true); },
         [](const auto& s) { return s.boolValue(TessaroStoredSettings::opensMusicLakeOnHover.key) == true; }, 0, 0},
        {TessaroStoredSettings::isMusicLiveActivityEnabled.key,
         [](Prefs& p) -> TessaroSetting& { return p.isMusicLiveActivityEnabled; },
         [](Prefs& p) { p.isMusicLiveActivityEnabled.setValue(false); },
         [](const auto& s) { return s.boolValue(TessaroStoredSettings::isMusicLiveActivityEnabled.key) == false; }, 0, 1},
    };
    for (const auto& c : cases) {
        Prefs prefs(store);
        int pill = 0;
        int music = 0;
        // The notch model's two hooks.
        prefs.isPillEnabledOnExternalDisplays.setAfterAssignment([&] { ++pill; });
        // Both hooks are counted in every case, so a setting that runs the wrong hook fails too;
        // the glass style, for instance, must run neither.
        prefs.isMusicLiveActivityEnabled.setAfterAssignment([&] { ++music; });
        int changes = 0;
        QObject::connect(&c.setting(prefs), &TessaroSetting::valueChanged, [&] { ++changes; });

        c.setOther(prefs);
        EXPECT_EQ(changes, 1) << c.key;
        EXPECT_TRUE(c.storedOther(store)) << c.key;
        // Removing the stored value makes the second write visible. Without this the old entry
        // would still be there and the check would pass even if nothing had been written.
        store.remove(c.key);
        c.setOther(prefs);
        // The second assignment repeats the value, so the signal count stays at 1 while the store
        // and the hooks see it again.
        EXPECT_EQ(changes, 1) << c.key;
        EXPECT_TRUE(c.storedOther(store)) << c.key << " written again";
        EXPECT_EQ(pill, 2 * c.pillHooks) << c.key;
        EXPECT_EQ(music, 2 * c.musicHooks) << c.key;
        // The store is shared by all the cases, so each one leaves it without its key.
        store.remove(c.key);
    }
}

// What earlier versions stored, under the keys as they wrote them, reads back.
TEST_F(NotchPartsTest, StoredSettingsOfEarlierVersionsReadBack)
{
    // The keys are spelled out here rather than taken from TessaroStoredSettings, so that renaming
    // one there fails this test instead of silently losing what users have stored. All four values
    // differ from the defaults, so a setting that was not read back shows up.
    store.setString("HalvanaTessaro.notchGlassStyle", "liquidGlass");
    store.setBool("HalvanaTessaro.externalPill", false);
    store.setBool("HalvanaTessaro.opensMusicLakeOnHover", true);
    store.setBool("HalvanaTessaro.musicLiveActivity", false);
    Prefs prefs(store);
    prefs.restore();
    EXPECT_EQ(prefs.glassStyle.value(), TessaroNotchGlassStyle::liquidGlass);
    EXPECT_FALSE(prefs.isPillEnabledOnExternalDisplays.value());
    EXPECT_TRUE(prefs.opensMusicLakeOnHover.value());
    EXPECT_FALSE(prefs.isMusicLiveActivityEnabled.value());
}

// The noted animation is that of the transaction around the change. A change outside a transaction
// notes a default animation, so an earlier one is not kept by mistake.
TEST_F(NotchPartsTest, TheContentNotesTheAnimationOfEachChange)
{
    TessaroNotchContentPresentation content;
    const TessaroAnimation open = TessaroAnimation::spring(0.3, 0.8);
    TessaroTransaction::withAnimation(open, [&] { content.setContentState(TessaroNotchContentState::lake); });
    EXPECT_EQ(content.contentAnimation(), open);
    content.setIsContentPresented(true); // no transaction: a jump
    EXPECT_EQ(content.contentAnimation(), TessaroAnimation());
    // The rendered content is not a transition of its own.
    TessaroTransaction::withAnimation(open, [&] { content.setRenderedContent(TessaroNotchContentState::lake); });
    // Still the default left by the jump above, although this change ran inside a transaction.
    EXPECT_EQ(content.contentAnimation(), TessaroAnimation());

    content.setPluginLakeBottomHeight(40);
    content.setPluginLake(QSizeF(300, 120), 30);
    EXPECT_EQ(content.pluginLakeBottomHeight(), 0) << "a new lake starts without a bottom section";
    EXPECT_EQ(content.pluginLakeRadius(), 30);
}

// The selector alone, over the producers: the hook sees the new source, and
// the extra capsule is published after it.
TEST_F(NotchPartsTest, TheSelectorRunsItsHookBetweenTheSourceAndTheExtra)
{
    TessaroMusicModel musicModel{HalvanaTest::installedMainScheduler()};
    TessaroNotchMusicModelPlayback music{musicModel};
    TessaroExtensionsManager extensions{store, HalvanaTest::installedMainScheduler()};
    FakePluginRuntime plugins;
    std::vector<std::string> events;
    // The hook has to read the selector, which does not exist yet while its own arguments are
    // being built. The pointer is filled in right after construction and must be set before
    // anything can run the hook.
    TessaroLiveActivitySourceSelector* selectorPtr = nullptr;
    TessaroLiveActivitySourceSelector selector({music, extensions, plugins, [] { return true; }, [&] {
                                                    events.push_back(
                                                        "hook:" + TessaroLiveActivitySourceSelection::description(
                                                                      selectorPtr->liveActivitySource()));
                                                },
                                                scheduler});
    selectorPtr = &selector;
    QObject::connect(&selector, &TessaroLiveActivitySourceSelector::liveActivitySourceChanged,
                     [&] { events.push_back("source"); });
    QObject::connect(&selector, &TessaroLiveActivitySourceSelector::extraLiveActivityChanged,
                     [&] { events.push_back("extra"); });
    selector.subscribe();
    scheduler.runReady();
    EXPECT_FALSE(selector.hasLiveActivitySource());
    // Drops whatever the first selection reported, so that the list holds only the events of the
    // publish below.
    events.clear();

    auto capsule = pluginRecord("capsule", P::low, 1);
    // An empty surface is enough to offer the record as the extra capsule. Its low priority leaves
    // the main place to the other record.
    capsule.surfaces.extraLiveActivity = HalvanaJSONPluginCompactSurface{};
    const auto shown = pluginRecord("shown", P::high, 1);
    plugins.publish({shown, capsule});
    // The new selection is made on the scheduler, so the published records take effect only once
    // its ready work has run.
    scheduler.runReady();
    ASSERT_TRUE(selector.hasLiveActivitySource());
    EXPECT_EQ(selector.liveActivitySourceKind(), TessaroLiveActivitySourceSelector::SourceKind::jsonPluginActivity);
    const std::string hook = "hook:" + TessaroLiveActivitySourceSelection::description(selector.liveActivitySource());
    // The hook's text is built from the selector at the moment it runs, so a match with the final
    // source proves it saw the new one and not the old. The order matters to listeners: source,
    // hook, then extra.
    EXPECT_EQ(events, (std::vector<std::string>{"source", hook, "extra"}));
    EXPECT_EQ(selector.extraLiveActivity().kind, TessaroExtraLiveActivity::Kind::plugin);
}
