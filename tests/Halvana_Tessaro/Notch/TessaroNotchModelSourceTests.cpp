/*
 * Tests which live activity the notch shows and how that choice reaches its size, its open state
 * and the log. The fixture holds fake producers, a settings store, a manual scheduler and the
 * captured console. A producer's change only queues a task, so a test has to run the scheduler
 * before it can see the new source; a change of a setting acts without that step. Building another
 * model over the same store stands for a restart. Time moves only when a test advances it, which
 * makes the music grace, the frame limit and the log throttle exact.
 */
#include "NotchModelFixture.h"

#include "Halvana_Tessaro/Motion/TessaroNotchAnimations.h"

using Kind = TessaroLiveActivitySource::Kind;
using P = LiveActivityPriority;

// Settings ------------------------------------------------------------------

TEST_F(NotchModelTest, SettingsStartFromTheirDefaultsAndWriteNothing)
{
    auto& m = make();
    EXPECT_EQ(m.preferences().glassStyle.value(), TessaroNotchGlassStyle::black);
    EXPECT_TRUE(m.preferences().isPillEnabledOnExternalDisplays.value());
    EXPECT_FALSE(m.preferences().opensMusicLakeOnHover.value());
    EXPECT_TRUE(m.preferences().isMusicLiveActivityEnabled.value());
    // Reading a default must not store it; a stored copy would go on winning if the default were
    // changed later.
    for (const char* key : {TessaroStoredSettings::glassStyle.key, TessaroStoredSettings::isPillEnabledOnExternalDisplays.key,
                            TessaroStoredSettings::opensMusicLakeOnHover.key, TessaroStoredSettings::isMusicLiveActivityEnabled.key})
        EXPECT_FALSE(store->contains(key)) << key;
}

TEST_F(NotchModelTest, SettingsSurviveARestart)
{
    {
        auto& m = make();
        m.preferences().glassStyle.setValue(TessaroNotchGlassStyle::liquidGlass);
        m.preferences().isPillEnabledOnExternalDisplays.setValue(false);
        m.preferences().opensMusicLakeOnHover.setValue(true);
        m.preferences().isMusicLiveActivityEnabled.setValue(false);
    }
    // The style is stored as text, so the name itself is the format and renaming it would lose
    // existing choices.
    EXPECT_EQ(store->stringValue(TessaroStoredSettings::glassStyle.key), "liquidGlass");
    // A second model over the same store, so all four values can only come from what the first one
    // wrote.
    auto& again = make();
    EXPECT_EQ(again.preferences().glassStyle.value(), TessaroNotchGlassStyle::liquidGlass);
    EXPECT_FALSE(again.preferences().isPillEnabledOnExternalDisplays.value());
    EXPECT_TRUE(again.preferences().opensMusicLakeOnHover.value());
    EXPECT_FALSE(again.preferences().isMusicLiveActivityEnabled.value());
}

TEST_F(NotchModelTest, UnknownGlassStyleFallsBackAndLeavesTheStoredValue)
{
    // A text the enum doesn't know reads as black but stays in the store, so starting up never
    // destroys a value that this code can't read.
    store->setString(TessaroStoredSettings::glassStyle.key, "purple");
    EXPECT_EQ(make().preferences().glassStyle.value(), TessaroNotchGlassStyle::black);
    EXPECT_EQ(store->stringValue(TessaroStoredSettings::glassStyle.key), "purple");

    store->setBool(TessaroStoredSettings::glassStyle.key, true); // not a text
    EXPECT_EQ(make().preferences().glassStyle.value(), TessaroNotchGlassStyle::black);
    EXPECT_EQ(store->boolValue(TessaroStoredSettings::glassStyle.key), true);
}

TEST_F(NotchModelTest, StoredBooleansAreReadAndWrittenBack)
{
    struct Case {
        std::string name;
        // Shares its name with the fixture's store, but the lambdas below capture this, so `store`
        // inside them is still the fixture's.
        std::function<void()> store;
        bool expected;
    } cases[] = {
        {"false", [&] { store->setBool(TessaroStoredSettings::isPillEnabledOnExternalDisplays.key, false); }, false},
        {"true", [&] { store->setBool(TessaroStoredSettings::isPillEnabledOnExternalDisplays.key, true); }, true},
        {"number 0", [&] { store->setNumber(TessaroStoredSettings::isPillEnabledOnExternalDisplays.key, 0); }, false},
        {"number 1", [&] { store->setNumber(TessaroStoredSettings::isPillEnabledOnExternalDisplays.key, 1); }, true},
        {"text YES", [&] { store->setString(TessaroStoredSettings::isPillEnabledOnExternalDisplays.key, "YES"); }, true},
        {"text maybe", [&] { store->setString(TessaroStoredSettings::isPillEnabledOnExternalDisplays.key, "maybe"); }, false},
    };
    for (const auto& c : cases) {
        c.store();
        // "maybe" gives false although this setting's default is true: a text that can't be read
        // as a boolean counts as false, not as missing.
        EXPECT_EQ(make().preferences().isPillEnabledOnExternalDisplays.value(), c.expected) << c.name;
        // The store must read each raw form as the model does, so both follow one rule for numbers
        // and texts.
        EXPECT_EQ(store->boolValue(TessaroStoredSettings::isPillEnabledOnExternalDisplays.key), c.expected) << c.name;
    }
}

TEST_F(NotchModelTest, PillSettingAsksForANewLayout)
{
    auto& m = make();
    int layouts = 0;
    m.layoutDidChange = [&] { ++layouts; };
    m.preferences().isPillEnabledOnExternalDisplays.setValue(false);
    // The same value again still asks for a layout: the callback follows each write, not each
    // difference, hence the count of 2.
    m.preferences().isPillEnabledOnExternalDisplays.setValue(false);
    EXPECT_EQ(layouts, 2);
    // A setting that has no bearing on the layout leaves the count where it was.
    m.preferences().opensMusicLakeOnHover.setValue(true);
    EXPECT_EQ(layouts, 2);
}

// Source selection ------------------------------------------------------------

TEST(TessaroLiveActivitySourceOrder, PriorityThenKindThenNewestThenIdentity)
{
    using S = TessaroLiveActivitySource;
    // Music has no record and so no time to compare. The cases place it behind a high plug-in and
    // ahead of normal records, even ones updated at 9.
    const S music = S::music();
    // `first` must come before `second`. Where priority or kind should decide between two records,
    // the loser is given the later time (0 against 9), and where time should decide, the loser has
    // the earlier identity. A rule applied in the wrong order therefore fails a case.
    struct Case {
        std::string name;
        S first;
        S second;
    } cases[] = {
        {"high plug-in beats music", S::jsonPluginActivity(pluginRecord("a", P::high, 0)), music},
        {"music beats a normal plug-in", music, S::jsonPluginActivity(pluginRecord("a", P::normal, 9))},
        {"music beats a normal extension", music, S::extensionActivity(extensionRecord("x", "a", P::normal, 9))},
        {"normal plug-in beats a low extension", S::jsonPluginActivity(pluginRecord("a", P::normal, 0)),
         S::extensionActivity(extensionRecord("x", "a", P::low, 9))},
        {"extension beats a plug-in of equal priority", S::extensionActivity(extensionRecord("x", "a", P::high, 0)),
         S::jsonPluginActivity(pluginRecord("a", P::high, 9))},
        {"newer plug-in first", S::jsonPluginActivity(pluginRecord("b", P::normal, 5)),
         S::jsonPluginActivity(pluginRecord("a", P::normal, 4))},
        {"newer extension first", S::extensionActivity(extensionRecord("y", "b", P::low, 5)),
         S::extensionActivity(extensionRecord("x", "a", P::low, 4))},
        {"plug-in identity text", S::jsonPluginActivity(pluginRecord("a", P::normal, 1)),
         S::jsonPluginActivity(pluginRecord("b", P::normal, 1))},
        {"client UUID breaks the last tie",
         S::jsonPluginActivity(pluginRecord("a", P::normal, 1, true, "id", QUuid("{00000000-0000-4000-8000-0000000000aa}"))),
         S::jsonPluginActivity(pluginRecord("a", P::normal, 1, true, "id", QUuid("{00000000-0000-4000-8000-0000000000bb}")))},
        // U+FF5E sorts before U+1F600 by code points (UTF-16 units would say otherwise).
        {"code points, not UTF-16 units", S::extensionActivity(extensionRecord("x", "\xEF\xBD\x9E", P::normal, 1)),
         S::extensionActivity(extensionRecord("x", "\xF0\x9F\x98\x80", P::normal, 1))},
    };
    // Both directions are checked, since a comparison that said true both ways would pass the
    // first line alone and still be useless for ordering.
    for (const auto& c : cases) {
        EXPECT_TRUE(tessaroLiveActivitySourcePrecedes(c.first, c.second)) << c.name;
        EXPECT_FALSE(tessaroLiveActivitySourcePrecedes(c.second, c.first)) << c.name;
    }
    // A source doesn't precede itself, as a strict ordering of the kind std::sort needs requires.
    EXPECT_FALSE(tessaroLiveActivitySourcePrecedes(music, music));
}

TEST(TessaroLiveActivitySourceDescription, LogTexts)
{
    auto plugin = pluginRecord("a", P::high, 0);
    plugin.size = LiveActivitySize::large;
    auto unnamed = pluginRecord("a", P::low, 0);
    // With the identity emptied and only a path set, the log falls back to the last part of the
    // path: "/opt/plugins/clock/bin/clockd" is named "clockd".
    unnamed.client.identity = {};
    unnamed.client.identity.executablePath = "/opt/plugins/clock/bin/clockd";
    auto ext = extensionRecord("com.example.ext", "a", P::low, 0);
    ext.size = LiveActivitySize::normal;
    EXPECT_EQ(TessaroLiveActivitySourceSelection::description(std::nullopt), "none");
    EXPECT_EQ(TessaroLiveActivitySourceSelection::description(TessaroLiveActivitySource::music()), "music");
    EXPECT_EQ(TessaroLiveActivitySourceSelection::description(TessaroLiveActivitySource::jsonPluginActivity(plugin)),
              "plugin(Timer, priority=1, size=large)");
    EXPECT_EQ(TessaroLiveActivitySourceSelection::description(TessaroLiveActivitySource::jsonPluginActivity(unnamed)),
              "plugin(clockd, priority=-1, size=small)");
    EXPECT_EQ(TessaroLiveActivitySourceSelection::description(TessaroLiveActivitySource::extensionActivity(ext)),
              "extension(com.example.ext, priority=-1, size=normal)");
}

TEST_F(NotchModelTest, CreationSchedulesOneSelectionPerSubscription)
{
    // Built by hand because make() returns a model whose first tasks have already run, and those
    // tasks are what is counted here.
    TessaroNotchModel::Services services{music, extensions, plugins, scrollHandler, *store, clock, scheduler};
    model = std::make_unique<TessaroNotchModel>(services);
    EXPECT_EQ(scheduler.pendingCount(), 3u);
    scheduler.runReady();
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    // The tasks found no candidate, so the first selection ends without a source.
    EXPECT_FALSE(model->hasLiveActivitySource());
}

TEST_F(NotchModelTest, EveryNotificationSchedulesItsOwnTaskThatReadsTheNewState)
{
    auto& m = make();
    plugins.publish({pluginRecord("a", P::normal, 1)});
    plugins.publish({pluginRecord("a", P::normal, 1), pluginRecord("b", P::high, 2)});
    // Not acted on at once: the producer is still in the middle of its change.
    EXPECT_FALSE(m.hasLiveActivitySource());
    // One task for each publish: they aren't merged when queued. The first finds the same two
    // records as the second, so it already selects "b" and the second changes nothing.
    EXPECT_EQ(scheduler.pendingCount(), 2u);
    scheduler.runReady();
    ASSERT_TRUE(m.hasLiveActivitySource());
    EXPECT_EQ(m.liveActivitySource()->pluginRecord->key.activityIdentifier, "b");
    // Both tasks read the final records: one change of source, one log line.
    EXPECT_EQ(console, std::vector<std::string>{"[Halvana Tessaro][Notch] live activity source=plugin(Timer, priority=1, size=small)"});

    // Three setters but two tasks: the first two together make one change, from no usable track to
    // a usable one.
    music.setSource(TessaroMusicSource::appleMusic);
    music.setSongName("Song");
    music.setIsPlaying(true);
    EXPECT_EQ(scheduler.pendingCount(), 2u); // usable track, then playing
}

// Changes that keep coming while their tasks wait (as under load): a task
// with a newer one behind it selects only once the last selection is a frame
// old, and the newest always selects.
TEST_F(NotchModelTest, AStreamOfChangesShowsOneSourceAFrameAndEndsOnTheNewest)
{
    // `apart` is the time between two changes and `sourceChanges` how often the notch may follow.
    // Twelve changes in one instant show one source; twelve spaced a frame apart show all twelve.
    struct Case {
        const char* name;
        std::chrono::milliseconds apart;
        std::size_t sourceChanges;
    } cases[] = {
        {"all within one instant", std::chrono::milliseconds(0), 1},
        {"a frame apart", std::chrono::milliseconds(17), 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& m = make();
        // Counted by the notch's signal: the log throttles a line that repeats.
        std::size_t changes = 0;
        QObject::connect(&m.sources(), &TessaroLiveActivitySourceSelector::liveActivitySourceChanged, [&] { ++changes; });
        std::vector<HalvanaJSONPluginActivityRecord> records;
        // Held in a std::function so that it can name itself, and captured by reference, so it
        // must live until the last step has run.
        std::function<void(int)> step = [&](int k) {
            // The next change is queued before this change's task.
            if (k + 1 < 12)
                scheduler.schedule(c.apart, [&step, k] { step(k + 1); });
            // Priorities are equal and each record is newer than those before it, so every change
            // has a new winner and the last one is "a11".
            records.push_back(pluginRecord("a" + std::to_string(k), P::normal, 10 + k));
            plugins.publish(records);
        };
        // Posted rather than called, so the first change also happens inside a running task, like
        // the ones that follow.
        scheduler.post([&] { step(0); });
        // At 17 ms apart the last change comes at 187 ms and this runs to 204 ms, which leaves its
        // selection a whole frame. With 0 ms no time passes and everything due still runs.
        scheduler.advance(c.apart * 12);
        ASSERT_TRUE(m.hasLiveActivitySource());
        EXPECT_EQ(m.liveActivitySource()->pluginRecord->key.activityIdentifier, "a11");
        EXPECT_EQ(changes, c.sourceChanges);
    }
}

// An extension posting 64 times a second, each post a source of its own (a
// new activity, or a record that goes and comes back): the notch follows
// every one, but the log has three lines of a text in ten seconds and then
// the count of those left out.
TEST_F(NotchModelTest, ASourceThatTakesTurnsManyTimesASecondIsLoggedThrottled)
{
    auto& m = make();
    console.clear();
    std::size_t changes = 0;
    QObject::connect(&m.sources(), &TessaroLiveActivitySourceSelector::liveActivitySourceChanged, [&] { ++changes; });
    // 192 posts: 96 that show a record and 96 that clear it.
    const int posts = 64 * 3;
    for (int k = 0; k < posts; ++k) {
        if (k % 2 == 0)
            showPlugins({pluginRecord("a" + std::to_string(k), P::normal, 10 + k)});
        else
            showPlugins({});
        // Integer division gives 15 ms, so all posts take 2.88 s and stay inside one ten-second
        // window of the log.
        scheduler.advance(std::chrono::milliseconds(1000 / 64));
    }
    // None is skipped although they come closer than 17 ms: each task runs with no newer one
    // behind it, and such a task always selects here.
    EXPECT_EQ(changes, std::size_t(posts));
    const std::string shown = "[Halvana Tessaro][Notch] live activity source=plugin(Timer, priority=0, size=small)";
    const std::string none = "[Halvana Tessaro][Notch] live activity source=none";
    EXPECT_EQ(console, (std::vector<std::string>{shown, none, shown, none, shown, none}));
    // Ends the window of both texts. Each came 96 times and was written 3 times, so each reports
    // 93 left out.
    scheduler.advanceSeconds(10);
    EXPECT_EQ(console, (std::vector<std::string>{shown, none, shown, none, shown, none,
                                                 shown + " (93 more like it were left out)",
                                                 none + " (93 more like it were left out)"}));
}

// On screen the newest change also waits for the frame after the last
// selection; whatever comes by then is read with it.
TEST_F(NotchModelTest, OnScreenTheNewestChangeWaitsForTheNextFrame)
{
    auto& m = make();
    // Turns on the stricter rule, under which even the newest task has to wait for its frame. The
    // other tests leave it off and can expect a source right after runReady.
    m.sources().setSelectsOncePerFrame(true);
    console.clear();
    plugins.publish({pluginRecord("a", P::normal, 1)});
    // Runs what is due without moving the clock, so the last selection is still zero milliseconds
    // old and this task has to wait.
    scheduler.runReady();
    EXPECT_FALSE(m.hasLiveActivitySource()); // the subscription selected this instant
    plugins.publish({pluginRecord("a", P::normal, 1), pluginRecord("b", P::normal, 2)});
    scheduler.advance(std::chrono::milliseconds(17));
    ASSERT_TRUE(m.hasLiveActivitySource());
    EXPECT_EQ(m.liveActivitySource()->pluginRecord->key.activityIdentifier, "b");
    // One line, for "b" alone: "a" was replaced while it waited and was never the source.
    EXPECT_EQ(console.size(), 1u);

    // A change more than a frame after the last selection shows at once.
    scheduler.advance(std::chrono::milliseconds(20));
    plugins.publish({pluginRecord("a", P::normal, 1), pluginRecord("b", P::normal, 2), pluginRecord("c", P::normal, 3)});
    scheduler.runReady();
    EXPECT_EQ(m.liveActivitySource()->pluginRecord->key.activityIdentifier, "c");
    EXPECT_EQ(console.size(), 2u);
}

TEST_F(NotchModelTest, NoCandidatesLeaveTheCompactNotch)
{
    auto& m = make();
    EXPECT_FALSE(m.hasLiveActivitySource());
    EXPECT_EQ(m.geometry().viewWidth(), m.geometry().metrics().compactSize.width());

    showPlugins({pluginRecord("a", P::normal, 1)});
    // The animated value keeps the animation of its latest change, so it has to be read before the
    // next one. Growing for a source and shrinking back to compact use different animations.
    EXPECT_EQ(m.geometry().animatedViewWidth()->animation(), TessaroNotchAnimations::liveActivityResizeAnimation());
    EXPECT_EQ(m.geometry().viewWidth(), m.sourceGeometry().panelSize.width());
    EXPECT_EQ(m.geometry().bottomCornerRadius(), m.sourceGeometry().compactBottomRadius);

    showPlugins({});
    EXPECT_FALSE(m.hasLiveActivitySource());
    EXPECT_EQ(m.geometry().viewWidth(), m.geometry().metrics().compactSize.width());
    EXPECT_EQ(m.geometry().animatedViewWidth()->animation(), TessaroNotchAnimations::compactResizeAnimation());
}

TEST_F(NotchModelTest, OnlyTheFirstExtensionRecordIsACandidate)
{
    make();
    installExtensions({extensionRecord("com.a", "one", P::normal, 5), extensionRecord("com.b", "two", P::normal, 1)});
    EXPECT_EQ(model->liveActivitySource()->extensionRecord->key.bundleIdentifier, "com.a");

    // "com.a" now loses to music. If the next extension were tried in its place, "com.b" would
    // have to show up below.
    playMusic(); // music beats the first extension record...
    EXPECT_EQ(sourceKind(), Kind::music);
    showPlugins({pluginRecord("p", P::low, 0)});
    EXPECT_EQ(sourceKind(), Kind::music); // ...and the second one never comes into play

    // Pausing starts the three-second grace, so music holds on until the clock passes it. Then
    // "com.a" wins over the plug-in, normal against low.
    music.setIsPlaying(false);
    scheduler.runReady();
    scheduler.advanceSeconds(3);
    EXPECT_EQ(model->liveActivitySource()->extensionRecord->key.bundleIdentifier, "com.a");
}

TEST_F(NotchModelTest, DisabledOrUninstalledExtensionsAreNoCandidates)
{
    make();
    installExtensions({extensionRecord("com.a", "one", P::high, 5)});
    ASSERT_TRUE(model->hasLiveActivitySource());
    extensions.setDisabledExtensionBundleIdentifiers({"com.a"});
    // The same records are set again, so the disabled list is the only thing that can take the
    // source away.
    extensions.setActiveActivityRecords(extensions.activeActivityRecords());
    scheduler.runReady();
    EXPECT_FALSE(model->hasLiveActivitySource());
}

// The notch takes every change of the current record, but the log names the
// source only when another activity takes over or what its line says changes:
// a plug-in updating several times a second writes one line, not one an update.
TEST_F(NotchModelTest, AChangeOfTheCurrentRecordIsShownButLoggedOnlyWhenTheSourceChanges)
{
    make();
    int changes = 0;
    QObject::connect(&model->sources(), &TessaroLiveActivitySourceSelector::liveActivitySourceChanged,
                     [&] { ++changes; });
    showPlugins({pluginRecord("a", P::normal, 1)});
    showPlugins({pluginRecord("a", P::normal, 1)}); // the same record again: no change
    EXPECT_EQ(changes, 1);
    // 19 updates after the first record, each with a new time, which makes the 20 changes expected
    // below.
    for (int t = 2; t <= 20; ++t) {
        auto update = pluginRecord("a", P::normal, t);
        // A field the log line doesn't print, so changing it must reach the notch without writing
        // a line.
        update.surfaces.sneakPeek.reset(); // its content changes too
        showPlugins({update});
    }
    EXPECT_EQ(changes, 20) << "each update reaches the notch";
    EXPECT_EQ(model->liveActivitySource()->pluginRecord->updatedAt, at(20));
    EXPECT_EQ(console, std::vector<std::string>{"[Halvana Tessaro][Notch] live activity source=plugin(Timer, priority=0, size=small)"});

    showPlugins({pluginRecord("a", P::high, 21)}); // what the line says changed
    // Gives the same text as the line before, but for another activity, so it is written again.
    // The log compares the activity as well as the text.
    showPlugins({pluginRecord("b", P::high, 22)}); // another activity of the same plug-in
    showPlugins({});
    EXPECT_EQ(console, (std::vector<std::string>{
                           "[Halvana Tessaro][Notch] live activity source=plugin(Timer, priority=0, size=small)",
                           "[Halvana Tessaro][Notch] live activity source=plugin(Timer, priority=1, size=small)",
                           "[Halvana Tessaro][Notch] live activity source=plugin(Timer, priority=1, size=small)",
                           "[Halvana Tessaro][Notch] live activity source=none",
                       }));
}

TEST_F(NotchModelTest, MusicGraceKeepsMusicThreeSeconds)
{
    make();
    // Waits behind music from the start, so there is a source ready to take over when the grace
    // ends.
    showPlugins({pluginRecord("p", P::normal, 0)});
    playMusic();
    ASSERT_EQ(sourceKind(), Kind::music);
    const auto lines = console.size();

    music.setIsPlaying(false);
    scheduler.runReady();
    EXPECT_EQ(sourceKind(), Kind::music);
    EXPECT_TRUE(model->sources().isMusicLiveActivityGraceActive());
    // Stops one millisecond short of three seconds, so the next step shows that the grace ends at
    // 3.000 s and not merely somewhere near it.
    scheduler.advanceSeconds(2.999);
    EXPECT_EQ(sourceKind(), Kind::music);
    scheduler.advanceSeconds(0.001);
    EXPECT_EQ(sourceKind(), Kind::jsonPluginActivity);
    EXPECT_FALSE(model->sources().isMusicLiveActivityGraceActive());
    // One new line, for the plug-in: entering the grace changes neither the source nor the log.
    EXPECT_EQ(console.size(), lines + 1);
}

TEST_F(NotchModelTest, MusicResumingWithinTheGraceKeepsItWithoutAChange)
{
    make();
    playMusic();
    const auto lines = console.size();
    music.setIsPlaying(false);
    scheduler.runReady();
    scheduler.advanceSeconds(2);
    music.setIsPlaying(true);
    scheduler.runReady();
    // Resuming drops the pending end. Had it stayed, it would have fired one second into the five
    // that follow.
    EXPECT_FALSE(model->sources().hasPendingMusicGraceEnd());
    scheduler.advanceSeconds(5);
    EXPECT_EQ(sourceKind(), Kind::music);
    // The source was music throughout, so pausing and resuming write nothing.
    EXPECT_EQ(console.size(), lines);
}

TEST_F(NotchModelTest, GraceKeepsTheEndItStartedWith)
{
    make();
    playMusic();
    music.setIsPlaying(false);
    scheduler.runReady();
    scheduler.advanceSeconds(1);
    // A second reason for music to be unavailable, one second into the grace. If it restarted the
    // three seconds, music would last until 4 s.
    music.setSongName("  \n"); // no usable track either: still the same grace
    scheduler.runReady();
    // 1 s and 2 s reach the first end exactly, and the source is gone.
    scheduler.advanceSeconds(2);
    EXPECT_FALSE(model->hasLiveActivitySource());
}

TEST_F(NotchModelTest, MusicStoppingBehindAnotherSourceGetsNoGrace)
{
    make();
    playMusic();
    // High priority puts the plug-in ahead, so music is still playing but is no longer the source
    // when it stops.
    showPlugins({pluginRecord("p", P::high, 0)});
    ASSERT_EQ(sourceKind(), Kind::jsonPluginActivity);
    music.setIsPlaying(false);
    scheduler.runReady();
    EXPECT_FALSE(model->sources().isMusicLiveActivityGraceActive());
    // Shows what the missing grace means: with the plug-in gone the notch goes empty instead of
    // returning to paused music.
    showPlugins({});
    EXPECT_FALSE(model->hasLiveActivitySource());
}

TEST_F(NotchModelTest, TurningTheSettingOffRemovesMusicAtOnce)
{
    // Once with music playing and once while only the grace holds it, since the setting has to end
    // both.
    for (bool duringGrace : {false, true}) {
        auto& m = make();
        playMusic();
        if (duringGrace) {
            music.setIsPlaying(false);
            scheduler.runReady();
            ASSERT_TRUE(m.sources().isMusicLiveActivityGraceActive());
        }
        ASSERT_EQ(sourceKind(), Kind::music);
        m.preferences().isMusicLiveActivityEnabled.setValue(false);
        // Checked without running the scheduler: the setting acts inside setValue, unlike a
        // producer's change.
        EXPECT_FALSE(m.hasLiveActivitySource()) << duringGrace;
        // The pending end has to go too, or it would fire later for a grace that no longer exists.
        EXPECT_FALSE(m.sources().hasPendingMusicGraceEnd()) << duringGrace;
        // Puts things back for the second round: the setting's stored key is removed so the next
        // model starts from the default, and five seconds outlast any grace that the pause starts.
        m.preferences().isMusicLiveActivityEnabled.setValue(true);
        store->remove(TessaroStoredSettings::isMusicLiveActivityEnabled.key);
        music.setIsPlaying(false);
        scheduler.advanceSeconds(5);
    }
}

TEST_F(NotchModelTest, StaleGraceEndCannotEndARestartedGrace)
{
    make();
    playMusic();
    music.setIsPlaying(false);
    scheduler.runReady(); // grace A ends at 3.0 s

    // At 3.0 s, after grace A's work item ran but before the task it posted:
    // music resumes and pauses again, which starts grace B.
    scheduler.schedule(Platform::seconds(3.0), [&] {
        music.setIsPlaying(true);
        // Called directly because the setters only queue tasks. Both tasks would run after the
        // second setter, read "paused" and miss that music had resumed in between.
        model->sources().updateMusicLiveActivity();
        music.setIsPlaying(false);
        model->sources().updateMusicLiveActivity();
    });
    scheduler.advanceSeconds(3.0);
    // Grace A's posted task has run by now and must have recognised that it belongs to an ended
    // grace; otherwise music would be gone.
    EXPECT_EQ(sourceKind(), Kind::music);
    EXPECT_TRUE(model->sources().isMusicLiveActivityGraceActive());
    // Grace B started at 3.0 s and so ends at 6.0 s: still there at 5.9, gone after the last 0.1.
    scheduler.advanceSeconds(2.9);
    EXPECT_EQ(sourceKind(), Kind::music);
    scheduler.advanceSeconds(0.1);
    EXPECT_FALSE(model->hasLiveActivitySource());
}

TEST_F(NotchModelTest, AnOpenLakeStaysWhenTheSourceChanges)
{
    auto& m = make();
    m.presentMusicLake();
    // Taken with the lake open, to show that the new source below is selected without resizing
    // what is on screen.
    const double width = m.geometry().viewWidth();
    showPlugins({pluginRecord("a", P::high, 0)});
    EXPECT_EQ(m.contentState(), TessaroNotchContentState::lake);
    EXPECT_EQ(m.geometry().viewWidth(), width);
    EXPECT_EQ(sourceKind(), Kind::jsonPluginActivity);
}

TEST_F(NotchModelTest, SneakPeekClosesWhenTheNewSourceHasNone)
{
    auto& m = make();
    showPlugins({pluginRecord("a", P::normal, 0)});
    m.presentSneakPeek();
    ASSERT_EQ(m.contentState(), TessaroNotchContentState::sneakPeek);

    // "b" takes over on priority and has a sneak peek of its own, so the open one stays and
    // changes hands.
    showPlugins({pluginRecord("a", P::normal, 1, /*sneakPeek=*/true), pluginRecord("b", P::high, 1)});
    EXPECT_EQ(m.contentState(), TessaroNotchContentState::sneakPeek); // follows the new source's size
    EXPECT_EQ(m.geometry().animatedBottomCornerRadius()->animation(), TessaroNotchAnimations::sneakPeekResizeAnimation());

    // "b" stays the source but loses its sneak peek. That "a" still has one doesn't matter, since
    // only the current source's counts.
    showPlugins({pluginRecord("a", P::normal, 1), pluginRecord("b", P::high, 2, /*sneakPeek=*/false)});
    EXPECT_EQ(m.contentState(), TessaroNotchContentState::idle);
    // The close came from the records, not from the pointer, so hovering may open the notch again
    // without leaving it first.
    EXPECT_FALSE(m.suppressHoverOpenUntilPointerExit());
}
