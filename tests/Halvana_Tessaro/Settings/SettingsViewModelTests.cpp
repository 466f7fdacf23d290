// The settings view models against real owners: the music source choice
// through the music model,
// the slider commit, the agents options with a running agents plug-in, the
// "Allow JSON Plugin" switch of the installed plug-in, and client switches.
#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginValidator.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLaunchedPluginRegistry.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginRuntime.h"
#include "tests/Halvana_Tessaro/PluginPackages/PackageTestSupport.h"
#include "tests/Halvana_Tessaro/Settings/SettingsTestServices.h"
#include "tests/support/InstalledPluginStandIn.h"

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginManager.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginPermissionManager.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginStore.h"
#include "Halvana_Tessaro/Music/TessaroMusicModel.h"
#include "Halvana_Tessaro/Preferences/TessaroNotchPreferences.h"
#include "Platform/MediaPlayers/DBusMediaPlayerBus.h"
#include "Platform/MediaPlayers/FakeMprisPlayer.h"
#include "Halvana_Tessaro/Settings/Window/TessaroSettingsAlerts.h"
#include "Platform/Memory/MemoryRelease.h"
#include "Halvana_Tessaro/Settings/Window/HalvanaJSONPluginSettingsViewModel.h"
#include "Halvana_Tessaro/Settings/Window/TessaroExtensionsSettingsViewModel.h"
#include "Halvana_Tessaro/Settings/Window/TessaroPluginsSectionModel.h"
#include "Halvana_Tessaro/Settings/Window/TessaroSettingsPages.h"
#include "Halvana_Tessaro/Settings/Window/TessaroSettingsValues.h"
#include "Halvana_Tessaro/Settings/Window/TessaroSliderCommit.h"
#include "Platform/Dispatch/ManualScheduler.h"
#include "Platform/Privacy/PrivacyBackend.h"
#include "Platform/Sandbox/ProcessLauncher.h"
#include "tests/support/MainSchedulerStandIn.h"
#include "Halvana_Tessaro/Music/TessaroMusicArtworkStore.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

#include <set>

using namespace PackageTest;
using namespace SettingsTest;

namespace {

// Puts the settings view models on top of working owners (defaults store, music model, package
// manager, plug-in runtime), calls the setters a control would call, and then checks both what the
// page shows and what the owner stored or did. Tests with a live process attach the package
// manager to the runtime, install a shell-script package and wait until it runs. Restarts are
// counted by collecting pids. Time comes from a manually advanced scheduler or from the Qt event
// loop. This helper turns that loop until its condition holds and has no time limit, so the
// condition must be one that event processing can bring about.
void spinUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Through the real music model following two players on the test's bus: a
// choice takes effect at once (the player it drops is no longer read), the
// current choice again reads the players again, anything else does nothing.
TEST(MusicSettingsPage, AKnownSourceIsHandedToTheOwnerOnce)
{
    IsolatedEnvironment env;
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    // The call that counts as one reading of a player. Call counts for this text show who is still
    // being followed.
    const QString playerGetAll = QStringLiteral("GetAll org.mpris.MediaPlayer2.Player");
    Platform::FakeMprisPlayer builtIn(QStringLiteral("org.mpris.MediaPlayer2.fakeplayer"));
    builtIn.status = QStringLiteral("Playing");
    Platform::FakeMprisPlayer streaming(QStringLiteral("org.mpris.MediaPlayer2.spotify"));
    // Gives this player a title of its own, so that a song name shows which player it was read
    // from.
    streaming.title = QStringLiteral("Streamed");
    Platform::DBusMediaPlayerBus bus(QDBusConnection::sessionBus(), HalvanaTest::installedMainScheduler());
    // Both players have to be known first; otherwise the choice below could come before the player
    // it asks for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bus.playerNames().size() == 2; }));
    TessaroMusicArtworkStore artworks;
    // The model looks up the source choice through this callback, so it sees the same store the
    // page writes to.
    TessaroMusicModel music(TessaroMusicModel::Environment{&bus, nullptr, nullptr, [&] { return env.defaults.get(); }},
                            HalvanaTest::installedMainScheduler(), artworks);
    // Not refreshing once is too little, because another refresh may be about to start. The model
    // has to be idle, stay so through 50 ms of event handling and still be idle, before a call
    // count can serve as a baseline.
    const auto settled = [&] {
        return QTest::qWaitFor([&] { return !music.isRefreshing(); }) && (QTest::qWait(50), !music.isRefreshing());
    };
    // The model starts on the other source, which makes the choice of "spotify" below a real
    // change.
    ASSERT_TRUE(QTest::qWaitFor([&] { return music.source() == TessaroMusicSource::appleMusic; }));

    TessaroNotchPreferences preferences(*env.defaults);
    TessaroMusicSettingsViewModel page(preferences, music);
    QSignalSpy changed(&page, &TessaroMusicSettingsViewModel::musicSourceIDChanged);
    page.setMusicSourceID("spotify");
    EXPECT_EQ(page.musicSourceID(), "spotify");
    EXPECT_EQ(changed.size(), 1);
    // Checks the stored value under the model's own key, since the page could show the choice
    // without saving it.
    EXPECT_EQ(env.defaults->stringValue(TessaroMusicModel::sourcePreferenceKey), std::optional<std::string>("spotify"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return music.source() == TessaroMusicSource::spotify; }))
        << "the running model follows the choice at once";
    EXPECT_EQ(music.songName(), QStringLiteral("Streamed"));
    ASSERT_TRUE(settled());
    // Taken after things settle, so that a late reading from the switch is not blamed on the
    // announcement below.
    const int builtInReadings = builtIn.callCount(playerGetAll);
    builtIn.announce();
    // Proving that nothing happens takes a fixed wait: 400 ms for a reading that should not come.
    QTest::qWait(400);
    EXPECT_EQ(builtIn.callCount(playerGetAll), builtInReadings) << "the dropped player is no longer followed";

    // The current value again: stored and read again, no change announced.
    const int streamingReadings = streaming.callCount(playerGetAll);
    page.setMusicSourceID("spotify");
    EXPECT_TRUE(QTest::qWaitFor([&] { return streaming.callCount(playerGetAll) > streamingReadings; }));
    // The count stays at one: reading the same source again is not a change of choice.
    EXPECT_EQ(changed.size(), 1);

    ASSERT_TRUE(settled());
    const int readings = streaming.callCount(playerGetAll);
    for (const char* id : {"Apple Music", "", "Spotify"}) // titles and nothing, not ids
        page.setMusicSourceID(id);
    // Gives a wrongly accepted id time to cause a reading before the counts are compared.
    QTest::qWait(100);
    EXPECT_EQ(streaming.callCount(playerGetAll), readings);
    EXPECT_EQ(page.musicSourceID(), "spotify");
    EXPECT_EQ(changed.size(), 1);
}

// The Updates row over the application's check: "Checking..." while it
// runs (a second tap starts nothing), the outcome once its alert is
// dismissed, "Check For Updates" again 1.5 s later.
TEST(AboutSettingsPage, TheUpdatesRowRunsOneCheckAtATimeAndShowsItsOutcome)
{
    IsolatedEnvironment env;
    Platform::ManualScheduler scheduler;
    // Declared before the view model, so the reset timer lands on the manual clock and the
    // scheduler outlives the page that uses it.
    Platform::ScopedMainScheduler useScheduler(scheduler);
    RecordingDesktop desktop;
    QQmlEngine engine;
    Platform::MemoryRelease release(engine);
    TessaroSettingsAlerts alerts(engine, release);
    PackageTest::RecordingManager packages;
    // Holds a check open until answer() is called, which lets the test look at the page in the
    // middle of a check.
    PendingUpdateChecking updates;
    TessaroAboutSettingsViewModel about({desktop, alerts, *packages.manager, *env.defaults, updates});
    EXPECT_EQ(about.updateStatusText(), "Check For Updates");
    using Outcome = TessaroUpdateChecking::Outcome;
    const std::pair<Outcome, QString> outcomes[] = {
        {Outcome::upToDate, "Up To Date"}, {Outcome::available, "Update Available"}, {Outcome::failed, "Check Failed"}};
    // Runs on across the three outcomes. Each round presses twice and expects the count to rise by
    // one.
    int started = 0;
    for (const auto& [outcome, text] : outcomes) {
        about.checkForUpdates();
        about.checkForUpdates(); // a second tap while it runs
        EXPECT_EQ(updates.started, ++started) << text.toStdString();
        EXPECT_EQ(about.updateChecksStarted(), started);
        EXPECT_TRUE(about.isCheckingForUpdates());
        EXPECT_EQ(about.updateStatusText(), "Checking...");
        // No timeout ends a running check, so the text is still "Checking..." after half a minute.
        scheduler.advanceSeconds(30); // a check takes as long as it takes
        EXPECT_EQ(about.updateStatusText(), "Checking...");
        updates.answer(outcome);
        EXPECT_FALSE(about.isCheckingForUpdates());
        EXPECT_EQ(about.updateStatusText(), text);
        // The outcome stays for 1.5 s after the answer. At 1.4 s it is still shown, and the
        // further 0.1 s brings the row back to its resting text.
        scheduler.advanceSeconds(1.4);
        EXPECT_EQ(about.updateStatusText(), text);
        scheduler.advanceSeconds(0.1);
        EXPECT_EQ(about.updateStatusText(), "Check For Updates");
    }
    // A check that outlives the page answers into nothing.
    {
        TessaroAboutSettingsViewModel closing({desktop, alerts, *packages.manager, *env.defaults, updates});
        // The check is still open when the block ends and destroys the page.
        closing.checkForUpdates();
    }
    updates.answer(Outcome::upToDate);
    // Goes past the 1.5 s reset, so a timer left behind by the destroyed page would fire here.
    scheduler.advanceSeconds(2);
}

TEST(ExtensionsSettingsPage, LinksOpenOnlyWebAndMailAddressesElseTheProductSite)
{
    IsolatedEnvironment env;
    RecordingDesktop desktop;
    auto extensions = quietExtensionsManager();
    ExtensionHosting hosting(*extensions, env.root.path / "approvals.json");
    TessaroNoExtensionTrust trust;
    TessaroExtensionsSettingsViewModel page({*extensions, trust, hosting.hosting, desktop, [] {}});
    std::vector<QUrl>& opened = desktop.opened;
    // The scheme is matched without regard to case, but the address is handed on as written, so
    // "MAILTO:" stays in capitals. "example.com" has no scheme and goes to the product site, as do
    // an empty and a missing link.
    const std::pair<std::optional<std::string>, QString> cases[] = {
        {"MAILTO:dev@example.com", "MAILTO:dev@example.com"},
        {"https://example.com/ext", "https://example.com/ext"},
        {"ftp://example.com/x", TessaroExtensionsSettingsViewModel::productWebsiteURL},
        {"file:///etc/passwd", TessaroExtensionsSettingsViewModel::productWebsiteURL},
        {"example.com", TessaroExtensionsSettingsViewModel::productWebsiteURL},
        {"", TessaroExtensionsSettingsViewModel::productWebsiteURL},
        {std::nullopt, TessaroExtensionsSettingsViewModel::productWebsiteURL},
    };
    for (const auto& [link, expected] : cases) {
        // Cleared for each case, so the size check below counts the addresses opened by this one
        // call.
        opened.clear();
        page.openLink(link);
        // Ends the test on a wrong count, because the next line reads the first element.
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0], QUrl(expected)) << link.value_or("(none)");
    }
    EXPECT_FALSE(page.hasDiscoveredExtensions()) << "nothing discovered, no extensions";
}

TEST(SliderCommit, ADragCommitsOnceOnRelease)
{
    Platform::ManualScheduler scheduler;
    // The commit pause for keyboard steps is timed by the main scheduler, which this makes the
    // manual one.
    Platform::Scheduler::setMain(&scheduler);
    // Declared outside the block, because the slider still writes to it while it is being
    // destroyed.
    std::vector<double> commits;
    {
        TessaroSliderCommit slider([&](double v) { commits.push_back(v); });
        // Forty moves, from 15 up to 600. The last one is the value the release has to commit.
        for (int i = 1; i <= 40; ++i)
            slider.move(i * 15);
        // Time alone does not commit a drag, however long the handle is held still.
        scheduler.advanceSeconds(5);
        EXPECT_TRUE(commits.empty());
        slider.release();
        EXPECT_EQ(commits, std::vector<double>{600});
        slider.release(); // nothing new
        EXPECT_EQ(commits.size(), 1u);

        // Keyboard steps: one commit after the pause that follows the last.
        slider.step(1);
        // Shorter than the pause, so the first step is still waiting when the second arrives.
        scheduler.advanceSeconds(0.2);
        slider.step(2);
        scheduler.advanceSeconds(0.2);
        // At 0.4 s after the first step but 0.2 s after the second, nothing has been committed:
        // the second step started the pause anew.
        EXPECT_EQ(commits.size(), 1u);
        scheduler.advanceSeconds(0.2);
        // By now 0.4 s have passed since the last step. Its value 2 is committed, and the 1 before
        // it is dropped.
        EXPECT_EQ(commits, (std::vector<double>{600, 2}));

        // Pending when the owner goes: still committed.
        slider.move(7);
    }
    EXPECT_EQ(commits, (std::vector<double>{600, 2, 7}));
    // The scheduler is a local of this test, so the global pointer to it has to be cleared before
    // the test returns.
    Platform::Scheduler::setMain(nullptr);
}

// Gives each test its own environment with a plug-in runtime whose broker is already listening.
// Members are destroyed in reverse order, so the runtime goes before the registry, the store and
// the privacy backend it was built with.
class PluginSettings : public ::testing::Test {
protected:
    IsolatedEnvironment env;
    fs::path work = env.root.path / "work";
    HalvanaJSONPluginLaunchedPluginRegistry registry;
    Platform::Privacy::SystemBackend privacy;
    std::unique_ptr<HalvanaJSONPluginRuntime> runtime;
    // Borrowed from the runtime, which owns the manager; valid for as long as the runtime is.
    HalvanaJSONPluginManager* pluginManager = nullptr;

    void SetUp() override
    {
        // Makes the launcher treat bubblewrap as unusable, so these tests do not depend on the
        // machine having it. The setting is static and outlives the fixture, which is why TearDown
        // clears it.
        Platform::Sandbox::setBubblewrapUsableForTesting(false);
        HalvanaJSONPluginRuntime::Options options;
        // The socket and the decisions file lie in the test's own folder, and no fallback socket
        // is given, so a run does not meet another running instance.
        options.socketPath = (env.root.path / "plugins.sock").string();
        options.fallbackSocketPath = {};
        options.decisionsFile = env.root.path / "decisions.json";
        runtime = std::make_unique<HalvanaJSONPluginRuntime>(registry, *env.defaults, privacy, HalvanaTest::installedMainScheduler(), options);
        pluginManager = &runtime->manager();
        // Plug-ins are launched only while the broker listens.
        runtime->broker().start();
        // Starting the broker does not yet mean it listens, so the events have to be processed
        // until it does.
        spinUntil([&] { return runtime->broker().isListening(); });
    }
    // The package manager's list is the runtime's installed plug-ins.
    void attach(RecordingManager& packages)
    {
        runtime->attachInstalledPlugins(packages.manager.get());
    }
    void TearDown() override { Platform::Sandbox::setBubblewrapUsableForTesting(std::nullopt); }

    // A package whose process stays until it is stopped.
    fs::path longRunningPackage(const std::string& identifier)
    {
        // The package folder carries the identifier, so two plug-ins in one test do not share a
        // folder.
        const fs::path folder = makePackage(work, identifier + ".halvanaplugin", manifestJSON(identifier));
        // exec replaces the shell with sleep, so the pid that was launched is the process that
        // stays. Stopping it leaves no child behind, and a forgotten one ends by itself after a
        // minute. Mode 0755 makes the file executable.
        writeFile(folder / "bin" / "run", "#!/bin/sh\nexec sleep 60\n", 0755);
        return folder;
    }
    RecordingDesktop desktop;
    HalvanaJSONPluginSettingsViewModel::Services settingsServices(RecordingManager& packages)
    {
        return {*packages.manager, *pluginManager, runtime->permissions(), desktop};
    }
    TessaroPluginsSectionModel::Services sectionServices(RecordingManager& packages)
    {
        // The last entry is a callback taking a string; here it does nothing.
        return {*packages.manager, *pluginManager, desktop, alerts(), [](const std::string&) {}};
    }
    // The section and About page ask through alerts; these tests answer none.
    TessaroSettingsAlerts& alerts()
    {
        // Built on first use, so tests that need no alerts create no QML engine. Engine, release
        // and alerts are made in this order because each needs the ones before it, and they are
        // declared in the same order so that they are destroyed in reverse.
        if (!m_alerts) {
            m_engine = std::make_unique<QQmlEngine>();
            m_release = std::make_unique<Platform::MemoryRelease>(*m_engine);
            m_alerts = std::make_unique<TessaroSettingsAlerts>(*m_engine, *m_release);
        }
        return *m_alerts;
    }

private:
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<Platform::MemoryRelease> m_release;
    std::unique_ptr<TessaroSettingsAlerts> m_alerts;

protected:
};

TEST_F(PluginSettings, AgentsSliderDragWritesOnceAndRestartsOnce)
{
    // One of the identifiers for which the settings page shows the agents options.
    const std::string identifier = "com.halvana.plugins.ai-agents";
    RecordingManager packages(runtime.get());
    attach(packages);
    packages->installPackage(longRunningPackage(identifier));
    spinUntil([&] { return packages->runtimeStatus(identifier).isRunning(); });
    // Holds each distinct pid seen running. Its size is the number of starts: one now, two after a
    // single restart.
    std::set<int> pids{packages->runtimeStatus(identifier).pid};
    QObject::connect(packages.manager.get(), &HalvanaJSONPluginPackageManager::runtimeStatusesChanged, [&] {
        if (packages->runtimeStatus(identifier).isRunning())
            pids.insert(packages->runtimeStatus(identifier).pid);
    });
    QSignalSpy writes(packages.manager.get(), &HalvanaJSONPluginPackageManager::aiAgentsConfigurationChanged);

    HalvanaJSONPluginSettingsViewModel page(settingsServices(packages), *env.defaults, "plugin." + identifier);
    ASSERT_TRUE(page.showsAIAgents());
    // Drags from 15 to 600 in steps of 15; the last round gives 15 + 15 * 39 = 600.
    for (int i = 0; i < 40; ++i)
        page.moveStaleSeconds(15 + 15 * (i % 40));
    EXPECT_EQ(page.staleSeconds(), 600); // shown live
    // Nothing is written during the drag and, as the pid set shows next, the plug-in is not
    // restarted for values passed on the way.
    EXPECT_EQ(writes.count(), 0);
    EXPECT_EQ(pids.size(), 1u);
    page.releaseAIAgentsSliders();
    EXPECT_EQ(writes.count(), 1);
    // The restart goes through the event loop, so wait for the new process before counting pids.
    spinUntil([&] { return packages->runtimeStatus(identifier).isRunning(); });
    EXPECT_EQ(pids.size(), 2u) << "one restart";
    // Reads the saved configuration back from the store, which shows that the released value was
    // written and not just displayed.
    EXPECT_EQ(HalvanaJSONPluginPackageManager::loadAIAgentsConfiguration(Platform::DefaultsStore::standard()).staleSeconds, 600);
    // Ends the sleeping process instead of leaving it to run out.
    packages->stopPlugin(identifier);
}

TEST_F(PluginSettings, AStoredStaleTimeoutOf700IsSavedAs600AfterAnyChange)
{
    HalvanaAIAgentsPluginConfiguration stored;
    stored.staleSeconds = 700;
    // Written straight into the store, past the page, because the page would not let a value of
    // 700 through.
    Platform::DefaultsStore::standard().setData(HalvanaJSONPluginPackageConstants::aiAgentsConfigurationKey, stored.toJSON().dump());
    RecordingManager packages(runtime.get());
    // A second identifier that counts as an agents plug-in. Nothing is installed here, so a change
    // can be saved without a process to restart.
    HalvanaJSONPluginSettingsViewModel page(settingsServices(packages), *env.defaults, "plugin.com.halvana.plugins.codex-claude");
    ASSERT_TRUE(page.showsAIAgents());
    // Changes an unrelated option on purpose. The configuration is saved as a whole, so the stale
    // timeout is brought down to its upper limit along with it.
    page.setClaudeEnabled(false); // nothing runs: saved, nothing started
    EXPECT_EQ(page.staleSeconds(), 600);
    const auto saved = HalvanaJSONPluginPackageManager::loadAIAgentsConfiguration(Platform::DefaultsStore::standard());
    EXPECT_EQ(saved.staleSeconds, 600);
    EXPECT_FALSE(saved.isClaudeEnabled);
    // The agents options depend on the identifier, so a page for some other plug-in does not offer
    // them.
    EXPECT_FALSE(HalvanaJSONPluginSettingsViewModel(settingsServices(packages), *env.defaults, "plugin.com.example.other").showsAIAgents());
}

TEST_F(PluginSettings, AllowJSONPluginOffRefusesTheClientAndTakesItsActivitiesButLeavesItRunning)
{
    const std::string identifier = "com.example.clock";
    const std::string stableID = "plugin." + identifier;
    RecordingManager packages(runtime.get());
    attach(packages);
    packages->installPackage(longRunningPackage(identifier));
    spinUntil([&] { return packages->runtimeStatus(identifier).isRunning(); });
    // Kept to show later that the same process is still running, not a restarted one.
    const int pid = packages->runtimeStatus(identifier).pid;

    // The running plug-in's connection, and what it asks for.
    const HalvanaJSONPluginClientContext client = HalvanaTest::trustedPluginClient(identifier, pid);
    // Registers the connection directly with the manager. The script itself only sleeps and does
    // not connect.
    pluginManager->clientDidConnect(client);
    // Sends a create command through the real decoder before handing it to the manager. The
    // activity name is pasted into the JSON as it stands, so it must not contain quotes or
    // backslashes.
    auto create = [&](const std::string& activity) {
        const auto command = HalvanaJSONPluginValidator::decodeCommand(
            R"({"schemaVersion":1,"type":"create","activityID":")" + activity +
            R"(","surfaces":{"compactLiveActivity":{"leftSlot":{"type":"text","text":"12:00"}}}})");
        // Inside a lambda this leaves the lambda, not the test. The activity counts checked after
        // each call catch a command that never arrived.
        ASSERT_TRUE(command.ok());
        pluginManager->handleCommand(command.value(), client);
    };
    auto activities = [&] { return pluginManager->activeActivityRecords().size(); };
    create("clock");
    // There has to be one activity first, or its removal below would prove nothing.
    ASSERT_EQ(activities(), 1u);

    TessaroPluginsSectionModel section(sectionServices(packages), *env.defaults);
    HalvanaJSONPluginSettingsViewModel page(settingsServices(packages), *env.defaults, stableID);
    page.setAllowsJSONPlugin(false);
    EXPECT_FALSE(page.isEnabled());
    // Read from the store and not from the page, since the manager has to find the refusal there.
    EXPECT_FALSE(jsonPluginConfiguration(*env.defaults, stableID).isEnabled);
    EXPECT_EQ(activities(), 0u) << "its activities stayed";
    create("again");
    EXPECT_EQ(activities(), 0u) << "a command was accepted while it is off";

    // Not stopped, not disabled: the record and the list row still read on.
    QTest::qWait(300);
    // The 300 ms before this leave room for a mistaken stop or restart to show. An unchanged pid
    // rules out a quick restart.
    EXPECT_TRUE(packages->runtimeStatus(identifier).isRunning());
    EXPECT_EQ(packages->runtimeStatus(identifier).pid, pid);
    // Two switches with the same field name: the client's configuration is off, while the record
    // of the installed plug-in stays on.
    EXPECT_TRUE(packages->installedPlugins().at(0).isEnabled);
    EXPECT_TRUE(section.installedRows().at(0).toMap().value("isEnabled").toBool());

    // On again: nothing comes back by itself, its next command is taken.
    page.setAllowsJSONPlugin(true);
    EXPECT_TRUE(jsonPluginConfiguration(*env.defaults, stableID).isEnabled);
    // The activity taken away is not kept for later; the plug-in has to create it again.
    EXPECT_EQ(activities(), 0u);
    create("clock");
    EXPECT_EQ(activities(), 1u);
    packages->stopPlugin(identifier);
}

// Switching the plug-in off while its settings cannot be written: the
// section says so, the switch goes back to on (what is stored), the plug-in
// keeps running, and the change never reaches the disk later; with room
// again the switch works and the note goes.
TEST_F(PluginSettings, ASwitchThatCannotBeSavedSaysSoAndShowsWhatIsStored)
{
    const std::string identifier = "com.example.clock";
    RecordingManager packages(runtime.get());
    attach(packages);
    packages->installPackage(longRunningPackage(identifier));
    spinUntil([&] { return packages->runtimeStatus(identifier).isRunning(); });
    TessaroPluginsSectionModel section(sectionServices(packages), *env.defaults);
    QSignalSpy rows(&section, &TessaroPluginsSectionModel::rowsChanged);
    // Asking for a row that is not there gives an empty value, so this reads false on an empty
    // list instead of failing on an index.
    auto shownEnabled = [&] { return section.installedRows().value(0).toMap().value(QStringLiteral("isEnabled")).toBool(); };
    {
        // Makes writes to the settings fail for as long as it is in scope, so the switch below is
        // turned at the worst moment.
        FullDisk full;
        section.setPluginEnabled(QString::fromStdString(identifier), false);
    }
    EXPECT_FALSE(section.saveProblem().isEmpty());
    // The stored value has not changed, yet the rows must be announced. The switch on screen has
    // already moved, and without the signal it would stay in the wrong position.
    EXPECT_GE(rows.count(), 1) << "the switch is not told to show what is stored";
    EXPECT_TRUE(shownEnabled());
    EXPECT_TRUE(packages->runtimeStatus(identifier).isRunning()) << "shown stopped while nothing was saved";

    // The next write that works writes what is stored, not the lost change.
    EXPECT_TRUE(env.defaults->synchronize());
    {
        // A second store opened on the same file sees what is on the disk, not what the first
        // store holds in memory.
        Platform::DefaultsStore onDisk(QString::fromStdString((env.root.path / "defaults.conf").string()));
        const auto stored = HalvanaJSONPluginInstalledList(onDisk).readStored();
        // Both the list and its single entry must be there before front() is read.
        ASSERT_TRUE(stored && stored->size() == 1);
        EXPECT_TRUE(stored->front().isEnabled);
    }

    section.setPluginEnabled(QString::fromStdString(identifier), false);
    // A save that works clears the earlier message.
    EXPECT_TRUE(section.saveProblem().isEmpty());
    EXPECT_FALSE(shownEnabled());
    EXPECT_FALSE(packages->runtimeStatus(identifier).isRunning());
}

// A plug-in setting switched while the settings cannot be written: the
// window says so and the switch shows the stored value again; the settings
// file keeps the stored value too.
TEST_F(PluginSettings, APluginSettingThatCannotBeSavedSaysSoAndShowsWhatIsStored)
{
    const std::string identifier = "com.example.clock";
    // Spliced into the manifest after its other fields, hence the leading comma. The default of
    // false is the stored value the switch must return to.
    const std::string extra = R"(,"settings":[{"id":"sw","type":"switch","title":"Seconds","default":false}])";
    RecordingManager packages(runtime.get());
    packages->installPackage(makePackage(work, "Switch.halvanaplugin", manifestJSON(identifier, extra)));
    // This test is about saving alone, so no process is left running.
    packages->stopAllPlugins();
    HalvanaJSONPluginSettingsViewModel page(settingsServices(packages), *env.defaults, "plugin." + identifier);
    QSignalSpy rows(&page, &HalvanaJSONPluginSettingsViewModel::customSettingRowsChanged);
    auto isOn = [&] { return page.customSettingRows().value(0).toMap().value(QStringLiteral("isOn")).toBool(); };
    ASSERT_FALSE(isOn());
    {
        FullDisk full;
        // The first argument is the row's index in customSettingRows(), here the single switch.
        page.setSwitchValue(0, true);
    }
    EXPECT_FALSE(page.saveProblem().isEmpty());
    EXPECT_GE(rows.count(), 1);
    EXPECT_FALSE(isOn()) << "the switch shows a value that is not stored";
    EXPECT_TRUE(env.defaults->synchronize());
    // The refused value must be missing from both places: the effective values the manager works
    // out, and the plug-in's own settings file checked next.
    EXPECT_EQ(packages->effectiveSettingValues(packages->installedPlugins().at(0)).at("sw"), HalvanaJSONPluginSettingValue::boolean(false));
    EXPECT_EQ(nlohmann::json::parse(readFile(HalvanaJSONPluginPackageManager::settingsFileURL(identifier)))["values"]["sw"], false);

    // The same call with room on the disk, to show that the earlier failure leaves nothing
    // blocked.
    page.setSwitchValue(0, true);
    EXPECT_TRUE(page.saveProblem().isEmpty());
    EXPECT_TRUE(isOn());
}

// A plug-in that cannot start shows why in its row, as a sentence with the
// path on its own line.
TEST(PluginRow, ABlockedPluginSaysWhyInItsRow)
{
    HalvanaInstalledJSONPlugin plugin;
    plugin.identifier = "com.example.clock";
    plugin.name = "Clock";
    plugin.version = "1.0";
    plugin.packagePath = "/nowhere/com.example.clock.halvanaplugin";
    const auto blocked = HalvanaJSONPluginRuntimeStatus::blocked("There is not enough free space on the disk.\n/data/.settings");
    // The row carries the reason unchanged, line break included, which is what puts the path on a
    // line of its own.
    EXPECT_EQ(TessaroPluginsSectionModel::installedRow(plugin, blocked, true, {}).value(QStringLiteral("blockedReason")).toString(),
              QStringLiteral("There is not enough free space on the disk.\n/data/.settings"));
    // Any reason belongs to the blocked state; a running plug-in gives an empty text.
    EXPECT_EQ(TessaroPluginsSectionModel::installedRow(plugin, HalvanaJSONPluginRuntimeStatus::running(7), true, {})
                  .value(QStringLiteral("blockedReason"))
                  .toString(),
              QString());
}

TEST_F(PluginSettings, AClientSwitchClampsTheRateAndOnlyWhenChanged)
{
    RecordingManager packages(runtime.get());
    const std::string id = "TEAM.tool";
    // In order: enabled, action callbacks, size limit and updates per second. The rate of 50 lies
    // above the upper limit of 30.
    HalvanaJSONPluginConfiguration stored{true, false, HalvanaJSONPluginSizeLimit::small, 50};
    saveJSONPluginConfigurations(*env.defaults, {{id, stored}});
    HalvanaJSONPluginSettingsViewModel page(settingsServices(packages), *env.defaults, id);
    EXPECT_EQ(jsonPluginConfiguration(*env.defaults, id).updatesPerSecond, 50); // untouched until a switch changes
    page.setAllowsActionCallbacks(true);
    // Turning one switch saves the whole configuration, so the rate is brought from 50 to 30 in
    // the same write. The size limit stays as it was.
    EXPECT_EQ(jsonPluginConfiguration(*env.defaults, id), (HalvanaJSONPluginConfiguration{true, true, HalvanaJSONPluginSizeLimit::small, 30}));

    // Now from below: 0.5 is under the lower limit and becomes 1 once the switch further down is
    // turned.
    saveJSONPluginConfigurations(*env.defaults, {{id, {true, false, HalvanaJSONPluginSizeLimit::small, 0.5}}});
    TessaroPluginsSectionModel section(sectionServices(packages), *env.defaults);
    EXPECT_TRUE(section.isClientEnabled(QString::fromStdString(id)));
    const int revision = pluginManager->settingsRevision();
    section.setClientEnabled(QString::fromStdString(id), false);
    EXPECT_EQ(jsonPluginConfiguration(*env.defaults, id), (HalvanaJSONPluginConfiguration{false, false, HalvanaJSONPluginSizeLimit::small, 1}));
    EXPECT_EQ(pluginManager->settingsRevision(), revision + 2); // the switch, then the removal
    EXPECT_TRUE(section.isClientEnabled("pid.1")); // nothing stored: on
}

TEST_F(PluginSettings, PermissionSwitchesOffRestartARunningPluginOncePerBurst)
{
    const std::string identifier = "com.example.perms";
    HalvanaJSONPluginPermissionManager& permissions = runtime->permissions();
    RecordingManager packages(runtime.get());
    attach(packages);
    // The order in the manifest sets the row indices used below: camera is 0 and microphone is 1.
    const fs::path folder = makePackage(work, "Perms.halvanaplugin", manifestJSON(identifier, R"(,"permissions":["camera","microphone"])"));
    // Replaces the packaged script with one that stays alive, since a restart can be seen only on
    // a running plug-in.
    writeFile(folder / "bin" / "run", "#!/bin/sh\nexec sleep 60\n", 0755);
    packages->installPackage(folder);
    spinUntil([&] { return packages->runtimeStatus(identifier).isRunning(); });
    // Collects pids as above: one entry per start, so two entries mean a single restart.
    std::set<int> pids{packages->runtimeStatus(identifier).pid};
    QObject::connect(packages.manager.get(), &HalvanaJSONPluginPackageManager::runtimeStatusesChanged, [&] {
        if (packages->runtimeStatus(identifier).isRunning())
            pids.insert(packages->runtimeStatus(identifier).pid);
    });

    HalvanaJSONPluginSettingsViewModel page(settingsServices(packages), *env.defaults, "plugin." + identifier);
    ASSERT_TRUE(page.hasPermissions());
    EXPECT_EQ(page.permissionRows().at(0).toMap().value("statusText").toString(), "Not requested yet");
    // Three switches in a row, one of them repeated, fall within one pause and must lead to one
    // restart, not three.
    page.setPermissionAllowed(0, false);
    page.setPermissionAllowed(1, false);
    page.setPermissionAllowed(0, false);
    // The stored decision is optional, and a missing one does not equal false. This therefore
    // proves that the refusal was written.
    EXPECT_EQ(permissions.storedDecision(HalvanaJSONPluginPermission::microphone, identifier), false);
    EXPECT_EQ(page.permissionRows().at(1).toMap().value("statusText").toString(), "Not allowed");
    // Waits out the restart pause plus half a second, so a second restart would have time to show
    // before the pids are counted.
    QTest::qWait(int(HalvanaJSONPluginSettingsViewModel::restartPauseSeconds * 1000) + 500);
    spinUntil([&] { return packages->runtimeStatus(identifier).isRunning(); });
    EXPECT_EQ(pids.size(), 2u) << "one restart for the burst";
    packages->stopPlugin(identifier);
}

TEST_F(PluginSettings, ResetStopsThePluginClearsEverySettingButItsRecordAndQuits)
{
    const std::string identifier = "com.example.clock";
    RecordingManager packages(runtime.get());
    attach(packages);
    packages->installPackage(longRunningPackage(identifier));
    spinUntil([&] { return packages->runtimeStatus(identifier).isRunning(); });
    auto& defaults = Platform::DefaultsStore::standard();
    // An ordinary preference, there to be cleared by the reset.
    defaults.setString("HalvanaTessaro.notchGlassStyle", "liquidGlass");
    saveJSONPluginConfigurations(*env.defaults, {{"plugin." + identifier, {false, true, HalvanaJSONPluginSizeLimit::small, 5}}});
    // Taken before the reset, so the record can be compared byte for byte afterwards.
    const auto record = defaults.dataValue(HalvanaJSONPluginPackageConstants::installedPluginsKey);
    // Without a record to begin with, the later comparison would be nothing against nothing and
    // would pass.
    ASSERT_TRUE(record);

    PendingUpdateChecking updates;
    TessaroAboutSettingsViewModel about({desktop, alerts(), *packages.manager, Platform::DefaultsStore::standard(), updates});
    about.reset();
    // The reset asks the desktop to quit once. Here that is just counted, so the test can go on
    // and look at what is left.
    EXPECT_EQ(desktop.quits, 1);
    // Checked without waiting: the plug-in has to be stopped by the time reset() returns.
    EXPECT_FALSE(packages->runtimeStatus(identifier).isRunning());
    EXPECT_FALSE(defaults.contains("HalvanaTessaro.notchGlassStyle"));
    EXPECT_TRUE(loadJSONPluginConfigurations(*env.defaults).empty());
    EXPECT_EQ(defaults.dataValue(HalvanaJSONPluginPackageConstants::installedPluginsKey), record) << "stays installed";
    // A fresh start finds it.
    RecordingManager again;
    // A new manager knows nothing but what is stored, so finding the plug-in here shows that its
    // record survived in readable form.
    EXPECT_EQ(again->installedPlugins().size(), 1u);
}

TEST_F(PluginSettings, ASettingButtonOpensOnlyWebAddresses)
{
    const std::string identifier = "com.example.buttons";
    const std::string extra = R"(,"settings":[{"id":"help","type":"button","title":"Help","url":"https://example.com/help"}])";
    RecordingManager packages(runtime.get());
    const fs::path folder = makePackage(work, "Buttons.halvanaplugin", manifestJSON(identifier, extra));
    packages->installPackage(folder);
    // Ends the test early if the package was refused, because the record is read by index below.
    ASSERT_EQ(packages->installedPlugins().size(), 1u);
    std::vector<QUrl>& opened = desktop.opened;
    const int& beeps = desktop.beeps;
    HalvanaJSONPluginSettingsViewModel page(settingsServices(packages), *env.defaults, "plugin." + identifier);
    page.pressButton(0);
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl("https://example.com/help")});

    // The record is read back from a store the user can write.
    auto record = packages->installedPlugins().at(0);
    (*record.settings)[0].url = "file:///etc/passwd";
    // Puts the changed record in place directly, without going through the checks made on
    // installing a manifest.
    packages->upsertInstalledPlugin(record);
    // The same page is used again, so it has to look at the record as it is now and not at the
    // address it opened before.
    page.pressButton(0);
    // Still the one address from the first press. The refused press is answered with a beep
    // instead.
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(beeps, 1);
}

// A plug-in's texts read everywhere as the install window showed them:
// `Hostile \u202eeman\u202c` confirmed as "Hostile eman" must not read
// "Hostile name" in the settings, nor a switch `\u202eevil.exe\u202c` "exe.live".
TEST_F(PluginSettings, EveryPlaceAManifestTextIsShownUsesTheDisplayRule)
{
    const std::string identifier = "com.example.texts";
    const std::string extra = R"(,"settings":[{"id":"sw","type":"switch","title":"Switch"},
        {"id":"sl","type":"slider","title":"Slider","suffix":"ms"},
        {"id":"se","type":"select","title":"Select","options":["One","Two"]},
        {"id":"bu","type":"button","title":"Button","buttonTitle":"Open","url":"https://example.com"}])";
    RecordingManager packages(runtime.get());
    packages->installPackage(makePackage(work, "Texts.halvanaplugin", manifestJSON(identifier, extra)));
    ASSERT_EQ(packages->installedPlugins().size(), 1u);
    // As a record may hold them (written by another program into the settings file).
    const std::string rlo = "\u202e", pdf = "\u202c", bell = "\a";
    auto record = packages->installedPlugins().at(0);
    record.name = "Hostile " + rlo + "eman" + pdf;
    record.version = "1" + bell + ".0";
    auto& settings = *record.settings;
    settings[0].title = rlo + "evil.exe" + pdf;
    // The line break is removed without a space in its place, so "Line" and "break" run together
    // as "Linebreak".
    settings[0].description = "Line\nbreak" + rlo;
    settings[1].title = "Slider" + bell;
    settings[1].suffix = rlo + "sm";
    // Wrapped in directional isolates, another pair of invisible marks that must not reach the
    // page.
    settings[2].title = "\u2066Select\u2069";
    (*settings[2].options)[0].title = rlo + "enO";
    settings[3].buttonTitle = rlo + "nepO";
    // Stored without going through the manifest checks, so the rule has to be applied where the
    // texts are shown.
    packages->upsertInstalledPlugin(record);

    TessaroPluginsSectionModel section(sectionServices(packages), *env.defaults);
    HalvanaJSONPluginSettingsViewModel page(settingsServices(packages), *env.defaults, "plugin." + identifier);
    const auto rows = page.customSettingRows();
    // The table below indexes up to the fourth row.
    ASSERT_EQ(rows.size(), 4);
    struct Row {
        const char* place;
        QString shown;
        QString expected;
    };
    // Each place expects the stored letters in their stored order without the marks: "enO" and not
    // "One". The pill is the second row's, so 5 with the suffix "sm" gives "5 sm".
    const Row places[] = {
        {"settings page row name", section.installedRows().at(0).toMap().value("name").toString(), "Hostile eman"},
        {"settings page row version", section.installedRows().at(0).toMap().value("version").toString(), "1.0"},
        {"plugin slot is in use by", section.limitMessage(),
         "One plugin slot is in use by Hostile eman. Uninstall it before installing another plugin."},
        {"plug-in settings window name", page.displayName(), "Hostile eman"},
        {"switch title", rows[0].toMap().value("title").toString(), "evil.exe"},
        {"setting description", rows[0].toMap().value("description").toString(), "Linebreak"},
        {"slider title", rows[1].toMap().value("title").toString(), "Slider"},
        {"slider pill suffix", page.sliderPillText(1, 5), "5 sm"},
        {"select title", rows[2].toMap().value("title").toString(), "Select"},
        {"select option", rows[2].toMap().value("options").toList().at(0).toMap().value("title").toString(), "enO"},
        {"button title", rows[3].toMap().value("buttonTitle").toString(), "nepO"},
    };
    for (const Row& row : places)
        EXPECT_EQ(row.shown, row.expected) << row.place;
}

TEST_F(PluginSettings, AHugeSliderValueKeepsItsPillShort)
{
    // In plain notation 1e308 alone has 309 digits, and the step of 1e-300 would ask for hundreds
    // of decimals. Even 123456789012345 with six decimals and the suffix would be longer than the
    // 16 characters allowed.
    for (double value : {1e308, -1e308, 123456789012345.0, 1e-300}) {
        const QString pill = settingSliderPillText(value, 0, 1e-300, std::nullopt, QStringLiteral("u"));
        EXPECT_LE(pill.size(), 16) << value << " " << pill.toStdString();
    }
    // An ordinary value is not shortened: the step of 0.5 gives one decimal.
    EXPECT_EQ(settingSliderPillText(42.5, 0, 0.5, std::nullopt, QStringLiteral("%")), QStringLiteral("42.5 %"));
}

TEST_F(PluginSettings, TheRowIconStaysInsideThePackage)
{
    const std::string identifier = "com.example.icon";
    RecordingManager packages(runtime.get());
    const fs::path folder = makePackage(work, "Icon.halvanaplugin", manifestJSON(identifier, R"(,"icon":"icon.png")"));
    // The content is no image, and the lookup below still accepts it: it judges the path and the
    // size, not the picture.
    writeFile(folder / "icon.png", "not really a png");
    packages->installPackage(folder);
    auto record = packages->installedPlugins().at(0);
    EXPECT_TRUE(HalvanaJSONPluginPackageManager::installedIconURL(record).has_value());
    // A file next to the package and not inside it, for the climbing path below to aim at.
    writeFile(work / "outside.png", "x");
    // A path that climbs out, an absolute path and an empty one. Each is set on the record
    // directly, as a changed store could hold it.
    for (const char* path : {"../../../../work/outside.png", "/etc/hostname", ""}) {
        record.iconRelativePath = path;
        EXPECT_EQ(HalvanaJSONPluginPackageManager::installedIconURL(record), std::nullopt) << path;
    }
    record.iconRelativePath = "big.png";
    // Written into the installed package, so its place is in order and its size of 2 MiB is what
    // gets it refused.
    writeFile(fs::path(record.packagePath) / "big.png", std::string(2 * 1024 * 1024, 'x'));
    EXPECT_EQ(HalvanaJSONPluginPackageManager::installedIconURL(record), std::nullopt);
}

} // namespace

// The installed plug-in's row and its uninstall question show a name that
// could pass for the application's, or mixes scripts in a word, with the
// plug-in's identifier after it; an ordinary name stands alone.
TEST(InstalledPluginRow, ANameThatCouldPassForAnothersShowsItsIdentifier)
{
    // The Greek Eta looks like a Latin H and the Cyrillic letter like a Latin e, so these names
    // would pass for others on screen. The third row is plain Latin but contains the application's
    // name. For these three the identifier follows in brackets, while "Clock" stands alone.
    const struct {
        const char* name;
        std::string pluginName;
        QString shown;
    } rows[] = {
        {"plain", "Clock", QStringLiteral("Clock")},
        {"the application's name with a Greek Eta", "\u0397alvana Tessaro", QStringLiteral("\u0397alvana Tessaro (com.example.clock)")},
        {"the application's name", "Verified by Halvana Tessaro", QStringLiteral("Verified by Halvana Tessaro (com.example.clock)")},
        {"a Cyrillic e in a Latin word", "Cl\u0435ck", QStringLiteral("Cl\u0435ck (com.example.clock)")},
    };
    for (const auto& row : rows) {
        // The same identifier and version for each row, so the name alone decides whether the
        // identifier is added.
        HalvanaInstalledJSONPlugin plugin;
        plugin.identifier = "com.example.clock";
        plugin.name = row.pluginName;
        plugin.version = "1.0";
        const QVariantMap shown = TessaroPluginsSectionModel::installedRow(plugin, HalvanaJSONPluginRuntimeStatus{}, true, QString());
        EXPECT_EQ(shown.value(QStringLiteral("name")).toString(), row.shown) << row.name;
    }
}

