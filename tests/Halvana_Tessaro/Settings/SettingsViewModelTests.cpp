// The settings view models against real owners: the music source choice,
// the slider commit, the agents options with a running agents plug-in, the
// "Allow JSON Plugin" switch of the installed plug-in, and client switches.
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLaunchedPluginRegistry.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginRuntime.h"
#include "tests/Halvana_Tessaro/PluginPackages/PackageTestSupport.h"
#include "tests/Halvana_Tessaro/Settings/SettingsTestServices.h"

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginManager.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginPermissionManager.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginStore.h"
#include "Halvana_Tessaro/Notch/TessaroNotchPreferences.h"
#include "Halvana_Tessaro/Settings/Window/TessaroSettingsAlerts.h"
#include "Halvana_Tessaro/Settings/Window/HalvanaJSONPluginSettingsViewModel.h"
#include "Halvana_Tessaro/Settings/Window/TessaroExtensionsSettingsViewModel.h"
#include "Halvana_Tessaro/Settings/Window/TessaroPluginsSectionModel.h"
#include "Halvana_Tessaro/Settings/Window/TessaroSettingsPages.h"
#include "Halvana_Tessaro/Settings/Window/TessaroSliderCommit.h"
#include "Platform/Dispatch/ManualScheduler.h"
#include "Platform/Privacy/PrivacyBackend.h"
#include "Platform/Sandbox/ProcessLauncher.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

#include <set>

using namespace PackageTest;
using namespace SettingsTest;

namespace {

void spinUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(MusicSettingsPage, AKnownSourceIsHandedToTheOwnerOnce)
{
    IsolatedEnvironment env;
    TessaroNotchPreferences preferences(*env.defaults);
    RecordingMusicSource source;
    TessaroMusicSettingsViewModel page(preferences, source);
    page.setMusicSourceID("appleMusic");
    EXPECT_EQ(source.stored, "appleMusic");
    EXPECT_EQ(source.writes, 1);
    page.setMusicSourceID("appleMusic");
    page.setMusicSourceID("Apple Music"); // a title, not an id
    page.setMusicSourceID("");
    EXPECT_EQ(source.writes, 1);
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
        opened.clear();
        page.openLink(link);
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0], QUrl(expected)) << link.value_or("(none)");
    }
    EXPECT_FALSE(page.hasDiscoveredExtensions()) << "nothing discovered, no extensions";
}

TEST(SliderCommit, ADragCommitsOnceOnRelease)
{
    Platform::ManualScheduler scheduler;
    Platform::Scheduler::setMain(&scheduler);
    std::vector<double> commits;
    {
        TessaroSliderCommit slider([&](double v) { commits.push_back(v); });
        for (int i = 1; i <= 40; ++i)
            slider.move(i * 15);
        scheduler.advanceSeconds(5);
        EXPECT_TRUE(commits.empty());
        slider.release();
        EXPECT_EQ(commits, std::vector<double>{600});
        slider.release(); // nothing new
        EXPECT_EQ(commits.size(), 1u);

        // Keyboard steps: one commit after the pause that follows the last.
        slider.step(1);
        scheduler.advanceSeconds(0.2);
        slider.step(2);
        scheduler.advanceSeconds(0.2);
        EXPECT_EQ(commits.size(), 1u);
        scheduler.advanceSeconds(0.2);
        EXPECT_EQ(commits, (std::vector<double>{600, 2}));

        // Pending when the owner goes: still committed.
        slider.move(7);
    }
    EXPECT_EQ(commits, (std::vector<double>{600, 2, 7}));
    Platform::Scheduler::setMain(nullptr);
}

class PluginSettings : public ::testing::Test {
protected:
    IsolatedEnvironment env;
    fs::path work = env.root.path / "work";
    HalvanaJSONPluginLaunchedPluginRegistry registry;
    Platform::Privacy::SystemBackend privacy;
    std::unique_ptr<HalvanaJSONPluginRuntime> runtime;
    HalvanaJSONPluginManager* pluginManager = nullptr;

    void SetUp() override
    {
        Platform::Sandbox::setBubblewrapUsableForTesting(false);
        HalvanaJSONPluginRuntime::Options options;
        options.socketPath = (env.root.path / "plugins.sock").string();
        options.fallbackSocketPath = {};
        options.decisionsFile = env.root.path / "decisions.json";
        runtime = std::make_unique<HalvanaJSONPluginRuntime>(registry, *env.defaults, privacy, options);
        pluginManager = &runtime->manager();
        // Plug-ins are launched only while the broker listens.
        runtime->broker().start();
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
        const fs::path folder = makePackage(work, identifier + ".halvanaplugin", manifestJSON(identifier));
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
        return {*packages.manager, *pluginManager, desktop, alerts(), [](const std::string&) {}};
    }
    // The section and About page ask through alerts; these tests answer none.
    TessaroSettingsAlerts& alerts()
    {
        if (!m_alerts) {
            m_engine = std::make_unique<QQmlEngine>();
            m_alerts = std::make_unique<TessaroSettingsAlerts>(*m_engine);
        }
        return *m_alerts;
    }

private:
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<TessaroSettingsAlerts> m_alerts;

protected:
};

TEST_F(PluginSettings, AgentsSliderDragWritesOnceAndRestartsOnce)
{
    const std::string identifier = "com.halvana.plugins.ai-agents";
    RecordingManager packages(runtime.get());
    attach(packages);
    packages->installPackage(longRunningPackage(identifier));
    spinUntil([&] { return packages->runtimeStatus(identifier).isRunning(); });
    std::set<int> pids{packages->runtimeStatus(identifier).pid};
    QObject::connect(packages.manager.get(), &HalvanaJSONPluginPackageManager::runtimeStatusesChanged, [&] {
        if (packages->runtimeStatus(identifier).isRunning())
            pids.insert(packages->runtimeStatus(identifier).pid);
    });
    QSignalSpy writes(packages.manager.get(), &HalvanaJSONPluginPackageManager::aiAgentsConfigurationChanged);

    HalvanaJSONPluginSettingsViewModel page(settingsServices(packages), *env.defaults, "plugin." + identifier);
    ASSERT_TRUE(page.showsAIAgents());
    for (int i = 0; i < 40; ++i)
        page.moveStaleSeconds(15 + 15 * (i % 40));
    EXPECT_EQ(page.staleSeconds(), 600); // shown live
    EXPECT_EQ(writes.count(), 0);
    EXPECT_EQ(pids.size(), 1u);
    page.releaseAIAgentsSliders();
    EXPECT_EQ(writes.count(), 1);
    spinUntil([&] { return packages->runtimeStatus(identifier).isRunning(); });
    EXPECT_EQ(pids.size(), 2u) << "one restart";
    EXPECT_EQ(HalvanaJSONPluginPackageManager::loadAIAgentsConfiguration(Platform::DefaultsStore::standard()).staleSeconds, 600);
    packages->stopPlugin(identifier);
}

TEST_F(PluginSettings, AStoredStaleTimeoutOf700IsSavedAs600AfterAnyChange)
{
    HalvanaAIAgentsPluginConfiguration stored;
    stored.staleSeconds = 700;
    Platform::DefaultsStore::standard().setData(HalvanaJSONPluginPackageConstants::aiAgentsConfigurationKey, stored.toJSON().dump());
    RecordingManager packages(runtime.get());
    HalvanaJSONPluginSettingsViewModel page(settingsServices(packages), *env.defaults, "plugin.com.halvana.plugins.codex-claude");
    ASSERT_TRUE(page.showsAIAgents());
    page.setClaudeEnabled(false); // nothing runs: saved, nothing started
    EXPECT_EQ(page.staleSeconds(), 600);
    const auto saved = HalvanaJSONPluginPackageManager::loadAIAgentsConfiguration(Platform::DefaultsStore::standard());
    EXPECT_EQ(saved.staleSeconds, 600);
    EXPECT_FALSE(saved.isClaudeEnabled);
    EXPECT_FALSE(HalvanaJSONPluginSettingsViewModel(settingsServices(packages), *env.defaults, "plugin.com.example.other").showsAIAgents());
}

TEST_F(PluginSettings, AllowJSONPluginOffStopsTheInstalledPluginAndItsRowAgrees)
{
    const std::string identifier = "com.example.clock";
    RecordingManager packages(runtime.get());
    attach(packages);
    packages->installPackage(longRunningPackage(identifier));
    spinUntil([&] { return packages->runtimeStatus(identifier).isRunning(); });

    TessaroPluginsSectionModel section(sectionServices(packages), *env.defaults);
    HalvanaJSONPluginSettingsViewModel page(settingsServices(packages), *env.defaults, "plugin." + identifier);
    const int revision = pluginManager->settingsRevision();
    page.setAllowsJSONPlugin(false);
    EXPECT_FALSE(page.isEnabled());
    EXPECT_FALSE(packages->installedPlugins().at(0).isEnabled);
    EXPECT_FALSE(jsonPluginConfiguration(*env.defaults, "plugin." + identifier).isEnabled);
    EXPECT_GT(pluginManager->settingsRevision(), revision);
    spinUntil([&] { return !packages->runtimeStatus(identifier).isRunning(); });
    const auto row = section.installedRows().at(0).toMap();
    EXPECT_FALSE(row.value("isEnabled").toBool());
    EXPECT_EQ(row.value("statusTitle").toString(), "Stopped");

    page.setAllowsJSONPlugin(true);
    spinUntil([&] { return packages->runtimeStatus(identifier).isRunning(); });
    EXPECT_TRUE(section.installedRows().at(0).toMap().value("isEnabled").toBool());
    packages->stopPlugin(identifier);
}

TEST_F(PluginSettings, AClientSwitchClampsTheRateAndOnlyWhenChanged)
{
    RecordingManager packages(runtime.get());
    const std::string id = "TEAM.tool";
    HalvanaJSONPluginConfiguration stored{true, false, HalvanaJSONPluginSizeLimit::small, 50};
    saveJSONPluginConfigurations(*env.defaults, {{id, stored}});
    HalvanaJSONPluginSettingsViewModel page(settingsServices(packages), *env.defaults, id);
    EXPECT_EQ(jsonPluginConfiguration(*env.defaults, id).updatesPerSecond, 50); // untouched until a switch changes
    page.setAllowsActionCallbacks(true);
    EXPECT_EQ(jsonPluginConfiguration(*env.defaults, id), (HalvanaJSONPluginConfiguration{true, true, HalvanaJSONPluginSizeLimit::small, 30}));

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
    const fs::path folder = makePackage(work, "Perms.halvanaplugin", manifestJSON(identifier, R"(,"permissions":["camera","microphone"])"));
    writeFile(folder / "bin" / "run", "#!/bin/sh\nexec sleep 60\n", 0755);
    packages->installPackage(folder);
    spinUntil([&] { return packages->runtimeStatus(identifier).isRunning(); });
    std::set<int> pids{packages->runtimeStatus(identifier).pid};
    QObject::connect(packages.manager.get(), &HalvanaJSONPluginPackageManager::runtimeStatusesChanged, [&] {
        if (packages->runtimeStatus(identifier).isRunning())
            pids.insert(packages->runtimeStatus(identifier).pid);
    });

    HalvanaJSONPluginSettingsViewModel page(settingsServices(packages), *env.defaults, "plugin." + identifier);
    ASSERT_TRUE(page.hasPermissions());
    EXPECT_EQ(page.permissionRows().at(0).toMap().value("statusText").toString(), "Not requested yet");
    page.setPermissionAllowed(0, false);
    page.setPermissionAllowed(1, false);
    page.setPermissionAllowed(0, false);
    EXPECT_EQ(permissions.storedDecision(HalvanaJSONPluginPermission::microphone, identifier), false);
    EXPECT_EQ(page.permissionRows().at(1).toMap().value("statusText").toString(), "Not allowed");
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
    defaults.setString("HalvanaTessaro.notchGlassStyle", "liquidGlass");
    saveJSONPluginConfigurations(*env.defaults, {{"plugin." + identifier, {false, true, HalvanaJSONPluginSizeLimit::small, 5}}});
    const auto record = defaults.dataValue(HalvanaJSONPluginPackageConstants::installedPluginsKey);
    ASSERT_TRUE(record);

    TessaroAboutSettingsViewModel about({desktop, alerts(), *packages.manager, Platform::DefaultsStore::standard()});
    about.reset();
    EXPECT_EQ(desktop.quits, 1);
    EXPECT_FALSE(packages->runtimeStatus(identifier).isRunning());
    EXPECT_FALSE(defaults.contains("HalvanaTessaro.notchGlassStyle"));
    EXPECT_TRUE(loadJSONPluginConfigurations(*env.defaults).empty());
    EXPECT_EQ(defaults.dataValue(HalvanaJSONPluginPackageConstants::installedPluginsKey), record) << "stays installed";
    // A fresh start finds it.
    RecordingManager again;
    EXPECT_EQ(again->installedPlugins().size(), 1u);
}

TEST_F(PluginSettings, ASettingButtonOpensOnlyWebAddresses)
{
    const std::string identifier = "com.example.buttons";
    const std::string extra = R"(,"settings":[{"id":"help","type":"button","title":"Help","url":"https://example.com/help"}])";
    RecordingManager packages(runtime.get());
    const fs::path folder = makePackage(work, "Buttons.halvanaplugin", manifestJSON(identifier, extra));
    packages->installPackage(folder);
    ASSERT_EQ(packages->installedPlugins().size(), 1u);
    std::vector<QUrl>& opened = desktop.opened;
    const int& beeps = desktop.beeps;
    HalvanaJSONPluginSettingsViewModel page(settingsServices(packages), *env.defaults, "plugin." + identifier);
    page.pressButton(0);
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl("https://example.com/help")});

    // The record is read back from a store the user can write.
    auto record = packages->installedPlugins().at(0);
    (*record.settings)[0].url = "file:///etc/passwd";
    packages->upsertInstalledPlugin(record);
    page.pressButton(0);
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(beeps, 1);
}

TEST_F(PluginSettings, TheRowIconStaysInsideThePackage)
{
    const std::string identifier = "com.example.icon";
    RecordingManager packages(runtime.get());
    const fs::path folder = makePackage(work, "Icon.halvanaplugin", manifestJSON(identifier, R"(,"icon":"icon.png")"));
    writeFile(folder / "icon.png", "not really a png");
    packages->installPackage(folder);
    auto record = packages->installedPlugins().at(0);
    EXPECT_TRUE(HalvanaJSONPluginPackageManager::installedIconURL(record).has_value());
    writeFile(work / "outside.png", "x");
    for (const char* path : {"../../../../work/outside.png", "/etc/hostname", ""}) {
        record.iconRelativePath = path;
        EXPECT_EQ(HalvanaJSONPluginPackageManager::installedIconURL(record), std::nullopt) << path;
    }
    record.iconRelativePath = "big.png";
    writeFile(fs::path(record.packagePath) / "big.png", std::string(2 * 1024 * 1024, 'x'));
    EXPECT_EQ(HalvanaJSONPluginPackageManager::installedIconURL(record), std::nullopt);
}

} // namespace
