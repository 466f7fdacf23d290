// The whole road of the sample plug-in: validated, installed through the
// confirmation, launched under bubblewrap with its environment and settings
// file, connected and trusted, creating an activity, stopped, started again,
// crashed, and uninstalled with its files, settings and decisions.

#include "PackageTestSupport.h"

#include "Halvana_Tessaro/Log/Logi.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginAssetStore.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginBroker.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLake.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginManager.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginPermissionManager.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginStore.h"
#include "Platform/Sandbox/BubblewrapProfile.h"
#include "Platform/Sandbox/ProcessLauncher.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginSandbox.h"
#include "tests/support/ListeningPluginRuntime.h"
#include "Platform/Sandbox/SshAgentConfiguration.h"
#include "Platform/Sandbox/SshConfigurationCache.h"
#include "tests/support/SandboxAgentProbe.h"
#include "tests/support/ScopedVariable.h"


#include <csignal>
#include <cstdlib>
#include <mutex>
#include <thread>

using namespace PackageTest;
using HalvanaTest::spinUntil;
using nlohmann::json;

namespace {

constexpr const char* identifier = "com.example.sample";
constexpr const char* stableID = "plugin.com.example.sample";

std::optional<json> report(const fs::path& dir, const std::string& name)
{
    if (!fs::exists(dir / name))
        return std::nullopt;
    return json::parse(readFile(dir / name), nullptr, false);
}

struct Runtime : HalvanaTest::ListeningPluginRuntime {
    HalvanaJSONPluginManager* manager = &plugins.manager();
    HalvanaJSONPluginBroker* broker = &plugins.broker();
    HalvanaJSONPluginPermissionManager* permissions = &plugins.permissions();

    using ListeningPluginRuntime::ListeningPluginRuntime;
    bool hasActivity() const
    {
        for (const auto& [key, record] : manager->activeActivityRecords()) {
            if (key.clientIdentityID == stableID)
                return true;
        }
        return false;
    }
    std::size_t connections() const
    {
        auto it = manager->connectedClientIDsByStableID().find(stableID);
        return it == manager->connectedClientIDsByStableID().end() ? 0 : it->second.size();
    }
};

} // namespace

TEST(PluginLifecycle, SamplePluginFromPackageToUninstall)
{
    IsolatedEnvironment env;
    // The sandbox lets the plug-in write its data folder only.
    const fs::path reports = HalvanaJSONPluginPackageManager::dataDirectoryURL(identifier);
    fs::create_directories(reports);
    ::setenv("HALVANA_SAMPLE_REPORT", reports.c_str(), 1);
    const bool sandboxed = Platform::Sandbox::bubblewrapUsable();

    Runtime runtime(env.root.path / "hvts-json.sock");
    RecordingManager packages(&runtime.plugins);
    runtime.plugins.attachInstalledPlugins(packages.manager.get());
    runtime.permissions->saveDecisions({{identifier, {{"camera", false}}}, {"com.example.other", {{"camera", true}}}});

    // Validate and install; the test answers the confirmation.
    const fs::path fixture = HALVANA_SAMPLE_PACKAGE;
    EXPECT_EQ(packages->validatePackage(fixture, true).manifest.identifier, identifier);
    packages->installSelectedPackage(fixture);
    packages.settle();
    ASSERT_TRUE(packages.alerts.empty()) << packages.alerts.front();
    ASSERT_EQ(packages.confirmations.size(), 1u);
    EXPECT_EQ(packages.confirmations[0].prompt, "Are you sure you want to install this plugin?");
    packages.confirmations[0].confirmAction();
    packages.settle();
    ASSERT_TRUE(packages.alerts.empty()) << packages.alerts.front();

    // Launched at once (first install), connected, trusted, and its activity created.
    const auto status = packages->runtimeStatus(identifier);
    ASSERT_TRUE(status.isRunning()) << status.detailText();
    const pid_t firstPid = status.pid;
    EXPECT_EQ(packages->runningProcess(identifier)->isSandboxed(), sandboxed);
    spinUntil([&] { return runtime.hasActivity(); });
    spinUntil([&] { return report(reports, "response.json").has_value(); });
    EXPECT_EQ(*report(reports, "response.json"), json::parse(R"({"ok":true,"error":""})"));

    const auto seen = *report(reports, "environment.json");
    const auto& record = packages->installedPlugins().at(0);
    // The pid the registry knows is the plug-in itself (its connection was
    // trusted by it); under bubblewrap the plug-in is the first process of its
    // own pid namespace and knows itself as 1.
    EXPECT_EQ(seen["pid"], sandboxed ? 1 : firstPid);
    EXPECT_EQ(seen["identifier"], identifier);
    EXPECT_EQ(seen["package"], record.packagePath);
    EXPECT_EQ(seen["cwd"], record.packagePath);
    EXPECT_EQ(seen["greeting"], "Hi");
    if (sandboxed) {
        EXPECT_EQ(seen["decisionsWritable"], false);
    }
    EXPECT_EQ(seen["features"], "numericText,presentSneakPeek,permissions,lake,lakeLayout,imageAssets");
    EXPECT_EQ(json::parse(seen["settingsJSON"].get<std::string>()), json::parse(R"({"greeting":"Hi","leaveChild":false,"exitCode":0.0})"));
    EXPECT_EQ(json::parse(seen["settingsFile"].get<std::string>()),
              json::parse(R"({"schemaVersion":1,"identifier":"com.example.sample","values":{"greeting":"Hi","leaveChild":false,"exitCode":0.0}})"));

    // Stopped: the process goes, its pid is no longer trusted and its
    // connections are closed.
    const auto firstProcess = packages->runningProcess(identifier);
    packages->stopPlugin(identifier);
    EXPECT_EQ(packages->runtimeStatus(identifier), HalvanaJSONPluginRuntimeStatus::stopped());
    EXPECT_FALSE(runtime.registry.identity(firstPid));
    EXPECT_FALSE(runtime.hasActivity());
    spinUntil([&] { return !firstProcess->isRunning(); });
    EXPECT_NE(::kill(firstPid, 0), 0);
    spinUntil([&] { return runtime.connections() == 0; });

    // Started again: a new process and a new activity. This time the plug-in
    // leaves a child behind that keeps its socket open.
    fs::remove(reports / "response.json");
    packages->updateSettingValue(HalvanaJSONPluginSettingValue::boolean(true), "leaveChild", identifier);
    packages->startPlugin(identifier);
    const auto again = packages->runtimeStatus(identifier);
    ASSERT_TRUE(again.isRunning()) << again.detailText();
    EXPECT_NE(again.pid, firstPid);
    spinUntil([&] { return runtime.hasActivity(); });

    // Crashed: the plug-in ends itself with code 3 once its setting says so.
    packages->updateSettingValue(HalvanaJSONPluginSettingValue::number(3), "exitCode", identifier);
    spinUntil([&] { return !packages->runtimeStatus(identifier).isRunning(); });
    EXPECT_EQ(packages->runtimeStatus(identifier), HalvanaJSONPluginRuntimeStatus::crashed(3));
    EXPECT_EQ(packages->runtimeStatus(identifier).detailText(),
              "Plugin exited with status 3. Its start and end are in the log, " + Logi::standardFileURL().string() +
                  "; what it prints goes to the terminal Halvana Tessaro was started from.");
    EXPECT_FALSE(runtime.registry.identity(again.pid));
    // The child still holds the socket, but nothing of the ended plug-in is
    // connected or shown any more.
    EXPECT_EQ(runtime.connections(), 0u);
    EXPECT_FALSE(runtime.hasActivity());

    // Uninstalled with its files, settings, decisions and client entry.
    const fs::path packageFolder = record.packagePath;
    packages->uninstallPlugin(identifier);
    EXPECT_TRUE(packages->installedPlugins().empty());
    EXPECT_FALSE(fs::exists(packageFolder));
    EXPECT_FALSE(fs::exists(HalvanaJSONPluginPackageManager::settingsFileURL(identifier)));
    EXPECT_FALSE(packages->runtimeStatuses().count(identifier));
    EXPECT_FALSE(loadJSONPluginConfigurations(Platform::DefaultsStore::standard()).count(stableID));
    EXPECT_FALSE(loadJSONPluginCustomSettingValues(Platform::DefaultsStore::standard()).count(stableID));
    EXPECT_FALSE(loadJSONPluginKnownClients(Platform::DefaultsStore::standard()).count(stableID));
    const auto decisions = json::parse(readFile(HalvanaJSONPluginPackageManager::decisionsDirectoryURL() / "decisions.json"));
    EXPECT_FALSE(decisions.contains(identifier));
    EXPECT_TRUE(decisions.contains("com.example.other"));
    EXPECT_EQ(*Platform::DefaultsStore::standard().dataValue("halvanaInstalledJSONPlugins"), "[]");
    ::unsetenv("HALVANA_SAMPLE_REPORT");
}

namespace {

using HalvanaTest::ScopedVariable;

// Installs the sample plug-in through its confirmation; it is running after.
void installSample(RecordingManager& packages)
{
    packages->installSelectedPackage(HALVANA_SAMPLE_PACKAGE);
    packages.settle();
    ASSERT_TRUE(packages.alerts.empty()) << packages.alerts.front();
    ASSERT_EQ(packages.confirmations.size(), 1u);
    packages.confirmations[0].confirmAction();
    packages.settle();
    ASSERT_TRUE(packages.alerts.empty()) << packages.alerts.front();
}

} // namespace

// The sandbox probe run as a plug-in: started the way the package manager
// starts a plug-in, it asks every agent the user's configuration names to
// sign, and none answers.
TEST(PluginSandbox, TheProbeRunAsAPluginReachesNoAgentOfTheUser)
{
    if (!Platform::Sandbox::bubblewrapUsable())
        GTEST_SKIP() << "bubblewrap cannot run here";
    const HalvanaTest::ShortFolderOutsideTmp folder("/var/tmp/hvpp-XXXXXX");
    ASSERT_FALSE(folder.path.empty());
    const fs::path base = folder.path;
    const fs::path home = base / "home";
    HalvanaTest::AgentProbe agents(home);
    ASSERT_TRUE(agents.allListening());
    ScopedVariable homeVariable("HOME", home.string());
    ScopedVariable authSock("SSH_AUTH_SOCK", agents.environment().at("SSH_AUTH_SOCK"));
    // The probe's system configuration in place of the machine's.
    Platform::Sandbox::SshConfiguration::setSystemConfigurationForTesting(agents.systemConfig());
    struct RealSystemConfiguration {
        ~RealSystemConfiguration() { Platform::Sandbox::SshConfiguration::setSystemConfigurationForTesting(std::nullopt); }
    } realSystemConfiguration;

    const fs::path plugins = base / "plugins", data = plugins / ".data" / "com.example.probe";
    fs::create_directories(data);
    const auto command = HalvanaJSONPluginSandbox::sandboxedLaunchCommand(
        "/bin/sh", {"-c", agents.reportingScript(data)}, {plugins, data, ""});
    ASSERT_TRUE(command.sandbox);
    auto started = Platform::Sandbox::launch(
        Platform::Sandbox::LaunchRequest{command.executable, command.arguments, plugins, {{"PATH", "/usr/bin:/bin"}}, command.sandbox},
        [](pid_t) {}, [](pid_t) {});
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<Platform::Sandbox::Process>>(started)) << std::get<std::string>(started);
    // ctest's timeout bounds a hang.
    while (!fs::exists(data / "done"))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::size_t asked = 0;
    const auto reached = HalvanaTest::AgentProbe::reached(data, &asked);
    EXPECT_EQ(asked, agents.agents().size());
    for (const auto& agent : reached)
        ADD_FAILURE() << "the plug-in reached " << agent;
}

// A plug-in's launch takes the agents the ssh configuration names from the
// reading made on the cache's thread: nothing of it is read on the main
// thread, and what that reading names is covered.
TEST(PluginSandbox, TheLaunchReadsNoSshConfigurationOnTheMainThread)
{
    const HalvanaTest::ShortFolderOutsideTmp folder("/var/tmp/hvpm-XXXXXX");
    ASSERT_FALSE(folder.path.empty());
    const fs::path home = folder.path / "home", agent = home / "agent.sock";
    fs::create_directories(home);
    std::ofstream(agent) << "";
    ScopedVariable homeVariable("HOME", home.string());
    std::mutex mutex;
    std::vector<std::thread::id> readers;
    Platform::Sandbox::sshConfigurationCache().setSeams(
        {[&](const Platform::Sandbox::SshConfiguration::Context&) {
             std::lock_guard lock(mutex);
             readers.push_back(std::this_thread::get_id());
             Platform::Sandbox::SshConfiguration::Reading reading;
             reading.agents = {agent};
             return reading;
         },
         {}, {}});
    struct StandardSeams {
        ~StandardSeams() { Platform::Sandbox::sshConfigurationCache().setSeams({}); }
    } standardSeams;

    const fs::path plugins = folder.path / "plugins", data = plugins / ".data" / "com.example.probe";
    const auto profile = HalvanaJSONPluginSandbox::sandboxProfile({plugins, data, ""});
    EXPECT_NE(std::find(profile.hiddenPaths.begin(), profile.hiddenPaths.end(), fs::canonical(agent)), profile.hiddenPaths.end());
    Platform::Sandbox::sshConfigurationCache().settle();
    std::lock_guard lock(mutex);
    ASSERT_FALSE(readers.empty());
    for (const auto& reader : readers)
        EXPECT_NE(reader, std::this_thread::get_id()) << "read on the main thread";
}

// One junk value of 100 MB in the settings file costs only itself: the
// installed plug-in is still there and runs, the log gives the size the file
// had, and the original waits beside it.
TEST(PluginLifecycle, AnOversizedSettingsFileKeepsTheInstalledPlugin)
{
    IsolatedEnvironment env;
    const fs::path reports = HalvanaJSONPluginPackageManager::dataDirectoryURL(identifier);
    fs::create_directories(reports);
    ScopedVariable reportFolder("HALVANA_SAMPLE_REPORT", reports.string());
    const fs::path settings = env.root.path / "defaults.conf";
    {
        Runtime runtime(env.root.path / "hvts-json.sock");
        RecordingManager packages(&runtime.plugins);
        runtime.plugins.attachInstalledPlugins(packages.manager.get());
        installSample(packages);
        ASSERT_TRUE(packages->runtimeStatus(identifier).isRunning());
        packages->stopPlugin(identifier);
    }
    // The application quits; something leaves 100 MB under a key of its own.
    Platform::DefaultsStore::setStandardForTesting(nullptr);
    env.defaults.reset();
    {
        std::ofstream out(settings, std::ios::app);
        out << "junk=@ByteArray(s" << std::string(100 * 1024 * 1024, 'x') << ")\n";
    }
    const auto size = fs::file_size(settings);
    ASSERT_GT(size, std::uintmax_t(100 * 1024 * 1024));

    std::vector<std::string> lines;
    Platform::DefaultsStore::setReporter([&](const std::string& line) { lines.push_back(line); });
    env.defaults = std::make_unique<Platform::DefaultsStore>(QString::fromStdString(settings.string()));
    Platform::DefaultsStore::setReporter({});
    Platform::DefaultsStore::setStandardForTesting(env.defaults.get());
    EXPECT_FALSE(env.defaults->contains("junk"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(settings.string() + " is " + std::to_string(size) + " bytes"), std::string::npos) << lines[0];
    EXPECT_EQ(fs::file_size(settings.string() + ".oversized"), size);

    // Started again, the application still has its plug-in, which runs.
    fs::remove(reports / "response.json");
    Runtime runtime(env.root.path / "hvts-json.sock");
    RecordingManager packages(&runtime.plugins);
    runtime.plugins.attachInstalledPlugins(packages.manager.get());
    ASSERT_EQ(packages->installedPlugins().size(), 1u);
    EXPECT_EQ(packages->installedPlugins()[0].identifier, identifier);
    packages->startPlugin(identifier);
    ASSERT_TRUE(packages->runtimeStatus(identifier).isRunning()) << packages->runtimeStatus(identifier).detailText();
    spinUntil([&] { return runtime.hasActivity(); });
    spinUntil([&] { return report(reports, "response.json").has_value(); });
    EXPECT_EQ(*report(reports, "response.json"), json::parse(R"({"ok":true,"error":""})"));
    packages->stopPlugin(identifier);
}
