/*
 * Drives the package manager through the life of a plug-in: loading stored records, confirming an
 * install, starting and stopping the process, updating, writing settings and removing. Tests put
 * records straight into the defaults store or build a package folder, then work through a
 * recording manager that keeps alerts, confirmations and beeps for inspection. Whatever a test
 * wants loaded has to be stored before its manager is built. Several tests run real child
 * processes, and so spin the event loop, poll or advance a manual clock until the awaited state is
 * reached.
 */
#include "PackageTestSupport.h"

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLaunchedPluginRegistry.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLog.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageError.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginStore.h"
#include "Platform/Dispatch/ManualScheduler.h"
#include "Platform/Sandbox/BubblewrapProfile.h"
#include "Platform/Sandbox/ProcessLauncher.h"
#include "tests/support/LogRecording.h"

#include <QCoreApplication>
#include <QDir>

#include <csignal>

using namespace PackageTest;
using nlohmann::json;

namespace {

using LogRecorder = LogRecording;

// Makes a record in memory only: no folder is created, and "00" is no real digest. That is enough
// for tests of the list and its gates; a test that runs a plug-in installs a package instead.
HalvanaInstalledJSONPlugin record(const std::string& identifier, const std::string& name)
{
    HalvanaInstalledJSONPlugin p;
    p.identifier = identifier;
    p.name = name;
    p.version = "1";
    p.packagePath = (HalvanaJSONPluginPackageManager::pluginsDirectoryURL() / (identifier + ".halvanaplugin")).string();
    p.executableRelativePath = "bin/run";
    p.executableSHA256 = "00";
    return p;
}

// Writes past the manager, as if an earlier run had left the list. Nothing here applies the checks
// made on load, so the list may hold records the manager would refuse.
void store(const std::vector<HalvanaInstalledJSONPlugin>& list)
{
    Platform::DefaultsStore::standard().setData("halvanaInstalledJSONPlugins", encodeInstalledJSONPlugins(list));
}

// Spins the event loop until `done` holds (ctest's timeout bounds a hang).
void spinUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

class PackageManager : public ::testing::Test {
protected:
    IsolatedEnvironment env;
    LogRecorder log;
    fs::path work = env.root.path / "work";
    void SetUp() override { fs::create_directories(work); }
};

} // namespace

TEST_F(PackageManager, LoadKeepsTheFirstRecordAndRewritesOnlyWhenItCut)
{
    // Both records have the same name, and there is one slot. The one passed second survives, so
    // the order given here does not decide; with equal names the lower identifier comes first.
    store({record("b.c.d", "Same"), record("a.b.c", "Same")});
    RecordingManager manager;
    ASSERT_EQ(manager->installedPlugins().size(), 1u);
    EXPECT_EQ(manager->installedPlugins()[0].identifier, "a.b.c");
    EXPECT_EQ(decodeInstalledJSONPlugins(*Platform::DefaultsStore::standard().dataValue("halvanaInstalledJSONPlugins"))->size(), 1u);

    // An unreadable list loads empty and stays stored as it was.
    json broken = json::parse(encodeInstalledJSONPlugins({record("a.b.c", "A")}));
    // The only record loses a field the load cannot do without. The stored text must then stay as
    // it is, byte for byte, and not be overwritten with an empty list.
    broken[0].erase("executableSHA256");
    Platform::DefaultsStore::standard().setData("halvanaInstalledJSONPlugins", broken.dump());
    RecordingManager again;
    EXPECT_TRUE(again->installedPlugins().empty());
    EXPECT_EQ(*Platform::DefaultsStore::standard().dataValue("halvanaInstalledJSONPlugins"), broken.dump());
}

// The settings file is anybody's to edit: what it holds passes the manifest's
// rules again on load, and one bad part costs only itself.
TEST_F(PackageManager, StoredRecordsAreCheckedAgainAndOneBadSettingCostsOnlyItself)
{
    const json good = json::parse(R"({"id":"good","type":"switch","title":"Good"})");
    json menu = json::parse(R"({"id":"menu","type":"select","title":"Menu","options":[]})");
    for (int i = 0; i < 5000; ++i)
        menu["options"].push_back("Option " + std::to_string(i));
    struct Row {
        const char* name;
        std::string setting; // raw JSON text: some of these no JSON library writes
        const char* logged;
    };
    // Each row spoils one thing. 1e999 is beyond the range of a double, so that setting cannot
    // even be read and gets the "unreadable" line; the others are read and then fail the rules.
    // The last row repeats the good setting word for word, and one copy stays.
    const Row rows[] = {
        {"a max no double holds", R"({"id":"huge","type":"slider","title":"Huge","max":1e999})", "dropped unreadable setting \"huge\""},
        {"a 10 000-character title", json{{"id", "long"}, {"type", "switch"}, {"title", std::string(10000, 'x')}}.dump(),
         "dropped setting \"long\""},
        {"a javascript: button", R"j({"id":"js","type":"button","title":"Go","url":"javascript:alert(1)"})j", "dropped setting \"js\""},
        {"a file: button", R"({"id":"file","type":"button","title":"Go","url":"file:///etc/passwd"})", "dropped setting \"file\""},
        {"a 5 000-option menu", menu.dump(), "dropped setting \"menu\""},
        {"a control character in a title", R"({"id":"ctl","type":"switch","title":"A\u0007B"})", "dropped setting \"ctl\""},
        {"a slider over a huge range", R"({"id":"wide","type":"slider","title":"W","min":-1e308,"max":1e308,"step":1e-300})",
         "dropped setting \"wide\""},
        {"a repeated id", good.dump(), "dropped setting \"good\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A recorder of its own for each row, so a line from an earlier row cannot satisfy the
        // check at the end.
        LogRecorder lines;
        json stored = json::parse(encodeInstalledJSONPlugins({record("a.b.c", "Clock")}));
        // The text ends in "}]", so two characters before the end is still inside the one record,
        // and the new key becomes its last member. Going through the JSON library instead would
        // already fail on 1e999.
        std::string text = stored.dump();
        // The good setting first, the bad one after it, spliced in as raw text.
        text.insert(text.size() - 2, R"(,"settings":[)" + good.dump() + "," + row.setting + "]");
        Platform::DefaultsStore::standard().setData("halvanaInstalledJSONPlugins", text);
        RecordingManager manager;
        ASSERT_EQ(manager->installedPlugins().size(), 1u); // not "No Plugins Installed"
        const auto& settings = manager->installedPlugins()[0].settings;
        ASSERT_TRUE(settings);
        ASSERT_EQ(settings->size(), 1u);
        EXPECT_EQ((*settings)[0].id, "good");
        EXPECT_TRUE(lines.contains(row.logged));
    }
}

TEST_F(PackageManager, OneBadStoredRecordCostsOnlyItself)
{
    // Gets thirty settings, s0 to s29. The limit is 24, so s0 to s23 stay and s24 is among those
    // logged as dropped.
    auto tooMany = record("a.b.c", "Clock");
    tooMany.settings.emplace();
    for (int i = 0; i < 30; ++i)
        tooMany.settings->push_back(HalvanaJSONPluginSettingDefinition::fromJSON(
            json{{"id", "s" + std::to_string(i)}, {"type", "switch"}, {"title", "S"}}).value());
    struct Row {
        const char* name;
        std::function<void(json&)> breakRecord; // applied to the first of two records
        std::size_t settingsKept;
    };
    // Here the damage is to the record itself: a lost field, an overlong name, an escape character
    // that would steer a terminal, and two paths that climb out of their folder. The record goes
    // as a whole, and the intact second one takes the slot.
    const Row rows[] = {
        {"an unreadable record", [](json& r) { r.erase("executableSHA256"); }, 0},
        {"a 10 000-character name", [](json& r) { r["name"] = std::string(10000, 'n'); }, 0},
        {"a control character in the name", [](json& r) { r["name"] = "Clock\u001b[31m"; }, 0},
        {"an identifier that is a path", [](json& r) { r["identifier"] = "../../.."; }, 0},
        {"an executable out of the package", [](json& r) { r["executableRelativePath"] = "../../bin/sh"; }, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LogRecorder lines;
        json list = json::parse(encodeInstalledJSONPlugins({record("a.b.c", "A"), record("d.e.f", "B")}));
        row.breakRecord(list[0]);
        Platform::DefaultsStore::standard().setData("halvanaInstalledJSONPlugins", list.dump());
        RecordingManager manager;
        ASSERT_EQ(manager->installedPlugins().size(), 1u);
        EXPECT_EQ(manager->installedPlugins()[0].identifier, "d.e.f");
        EXPECT_TRUE(lines.contains("Dropped")) << "one log line names the drop";
    }
    // An oversized record keeps the settings the manifest allows, in order.
    LogRecorder lines;
    store({tooMany});
    RecordingManager manager;
    ASSERT_EQ(manager->installedPlugins().size(), 1u);
    ASSERT_EQ(manager->installedPlugins()[0].settings->size(), 24u);
    EXPECT_EQ(manager->installedPlugins()[0].settings->back().id, "s23");
    EXPECT_TRUE(lines.contains("dropped setting \"s24\""));
}

// Lays down three traces of the retired plug-in before a manager exists: its folder, its
// configuration under "plugin." plus the identifier, and its record. Building the manager is
// enough to clear them. The stored list ends as "[]", so the clean-up is also written back.
TEST_F(PackageManager, RetiredPluginIsRemovedWithItsTraces)
{
    auto retired = record("com.halvana.plugins.codex-claude", "Agents");
    writeFile(fs::path(retired.packagePath) / "plugin.json", "{}");
    auto configurations = loadJSONPluginConfigurations(Platform::DefaultsStore::standard());
    configurations["plugin.com.halvana.plugins.codex-claude"] = HalvanaJSONPluginConfiguration{};
    saveJSONPluginConfigurations(Platform::DefaultsStore::standard(), configurations);
    store({retired});
    RecordingManager manager;
    EXPECT_TRUE(manager->installedPlugins().empty());
    EXPECT_FALSE(fs::exists(retired.packagePath));
    EXPECT_FALSE(loadJSONPluginConfigurations(Platform::DefaultsStore::standard()).count("plugin.com.halvana.plugins.codex-claude"));
    EXPECT_EQ(*Platform::DefaultsStore::standard().dataValue("halvanaInstalledJSONPlugins"), "[]");
}

TEST_F(PackageManager, DeletionNeverLeavesTheManagedFolder)
{
    // A stored record whose package path points elsewhere: uninstall and the
    // retired clean-up never delete outside the plug-ins folder.
    writeFile(work / "victim" / "keep.txt", "keep");
    auto hostile = record("com.halvana.plugins.codex-claude", "Agents");
    // The retired identifier calls for a clean-up on load, and this path names a place outside the
    // managed folder. The file kept there shows that the identifier alone does not permit the
    // deletion.
    hostile.packagePath = (work / "victim").string();
    auto other = record("a.b.c", "Other");
    // This path begins with the managed folder and leaves it only through the four ".." steps, so
    // comparing just the beginning of the text would take it for an inside path.
    other.packagePath = (HalvanaJSONPluginPackageManager::pluginsDirectoryURL() / ".." / ".." / ".." / ".." / "work" / "victim").string();
    // The ".." steps can be followed on disk only if the folders they climb out of exist.
    fs::create_directories(env.plugins());
    store({hostile});
    {
        RecordingManager manager;
    }
    EXPECT_TRUE(fs::exists(work / "victim" / "keep.txt"));
    store({other});
    RecordingManager manager;
    ASSERT_EQ(manager->installedPlugins().size(), 1u);
    manager->uninstallPlugin("a.b.c");
    EXPECT_TRUE(fs::exists(work / "victim" / "keep.txt"));
    ASSERT_EQ(manager.alerts.size(), 1u); // the failed removal is shown and the record stays
    EXPECT_EQ(manager->installedPlugins().size(), 1u);
}

TEST_F(PackageManager, SlotAndRunGates)
{
    RecordingManager manager;
    // With an empty list no record may run, even though the slot is free: running needs an
    // installed plug-in, while the limit check on the next line asks only whether one may be
    // added.
    EXPECT_EQ(manager->runBlockReason(record("a.b.c", "A")), "Halvana Tessaro can run only one installed plugin.");
    EXPECT_EQ(manager->exceededPluginLimit("a.b.c"), std::nullopt);
    manager->upsertInstalledPlugin(record("a.b.c", "A"));
    // The identifier that holds the slot may be installed again, as an update does. Another one
    // gets the limit, 1, back.
    EXPECT_EQ(manager->exceededPluginLimit("a.b.c"), std::nullopt);
    EXPECT_EQ(manager->exceededPluginLimit("x.y.z"), 1);
    // Inserting a second identifier does not push out the first: the list stays at one, and a.b.c
    // is still the one allowed to run.
    manager->upsertInstalledPlugin(record("x.y.z", "X"));
    ASSERT_EQ(manager->installedPlugins().size(), 1u);
    EXPECT_EQ(manager->runBlockReason(record("x.y.z", "X")), "Halvana Tessaro can run only one installed plugin.");
    EXPECT_EQ(manager->runBlockReason(record("a.b.c", "A")), std::nullopt);

    // A status is kept even for an identifier that is not installed, so the reason can be shown.
    // Changing a setting of such a plug-in beeps and stores nothing.
    manager->startPlugin("nope");
    EXPECT_EQ(manager->runtimeStatus("nope"), HalvanaJSONPluginRuntimeStatus::blocked("Plugin is not installed."));
    EXPECT_TRUE(log.contains("[HalvanaJSONPlugin] blocked plugin=nope: not installed"));
    manager->updateSettingValue(HalvanaJSONPluginSettingValue::boolean(true), "k", "nope");
    EXPECT_EQ(manager.beeps, 1);
    EXPECT_TRUE(loadJSONPluginCustomSettingValues(Platform::DefaultsStore::standard()).empty());
    EXPECT_TRUE(HalvanaJSONPluginPackageManager::isAIAgentsPluginStableID("plugin.com.halvana.plugins.ai-agents"));
    EXPECT_FALSE(HalvanaJSONPluginPackageManager::isAIAgentsPluginStableID("com.halvana.plugins.ai-agents"));
}

TEST_F(PackageManager, InstallFlowStagesPrivatelyConfirmsAndRecords)
{
    RecordingManager manager;
    // The manifest holds what the install has to carry over: a developer name with spaces around
    // it that comes out as "Dev", auto-start turned off, two permissions for the prompt, a slider
    // with a default, and the lake size and click flag.
    const fs::path source = makePackage(work, "Clock.halvanaplugin",
                                        manifestJSON("com.example.clock", R"(,"developerName":"  Dev ","autoStart":false,"permissions":["camera","microphone"],
        "settings":[{"id":"refreshInterval","type":"slider","title":"Refresh","default":5}],"lake":{"size":"big","clickLake":false})"));
    writeFile(source / "bin" / "run", "#!/bin/sh\nexit 0\n", 0755);
    manager->installSelectedPackage(source);
    // Alerts and confirmations are looked at only after settle has let pending work finish; the
    // same goes for the confirmed install below.
    manager.settle();
    ASSERT_TRUE(manager.alerts.empty()) << manager.alerts.front();
    ASSERT_EQ(manager.confirmations.size(), 1u);
    const auto& request = manager.confirmations[0];
    EXPECT_EQ(request.actionTitle, "Install");
    EXPECT_EQ(request.prompt, "Are you sure you want to install this plugin?");
    EXPECT_EQ(request.detail, "This plugin will run local code and send JSON updates to Halvana. Install plugins only from "
                              "developers you trust.\n\nIt may ask to use: Camera and Microphone. This edition refuses those requests.");
    // The staged copy lives in the private temporary folder.
    const fs::path staging = env.root.path / "tmp" / "HalvanaPluginInstallConfirmations";
    // A default-constructed directory_iterator is the end, so the distance counts the entries: one
    // staged copy now, none after the install.
    ASSERT_EQ(std::distance(fs::directory_iterator(staging), fs::directory_iterator()), 1);

    // Fixes the answer to whether bubblewrap can be used, so the outcome does not depend on the
    // machine. The confirmed install also starts the plug-in, so the override has to last through
    // settle; nullopt takes it away again.
    Platform::Sandbox::setBubblewrapUsableForTesting(false);
    request.confirmAction();
    manager.settle();
    Platform::Sandbox::setBubblewrapUsableForTesting(std::nullopt);
    ASSERT_TRUE(manager.alerts.empty()) << manager.alerts.front();
    EXPECT_EQ(std::distance(fs::directory_iterator(staging), fs::directory_iterator()), 0);
    ASSERT_EQ(manager->installedPlugins().size(), 1u);
    const auto& installed = manager->installedPlugins()[0];
    EXPECT_EQ(installed.packagePath, (fs::weakly_canonical(env.plugins()) / "com.example.clock.halvanaplugin").string());
    EXPECT_EQ(installed.developerName, "Dev");
    EXPECT_FALSE(installed.autoStart);
    EXPECT_TRUE(installed.isEnabled);
    EXPECT_EQ(installed.lakeSize, HalvanaJSONPluginLakeSize::big);
    EXPECT_EQ(installed.lakeAllowsClick, false);
    // The recorded digest equals that of the source folder, which has another name and place, so
    // it depends on neither.
    EXPECT_EQ(installed.packageSHA256, HalvanaJSONPluginPackageManager::packageSHA256(source));
    EXPECT_TRUE(jsonPluginConfiguration(Platform::DefaultsStore::standard(), "plugin.com.example.clock").isEnabled);
    // A first install starts at once even with auto-start off; the process exits 0.
    EXPECT_TRUE(log.contains("[HalvanaJSONPlugin] installed plugin=com.example.clock version=1.0"));
    EXPECT_TRUE(log.contains("[HalvanaJSONPlugin] started plugin=com.example.clock pid="));
    EXPECT_TRUE(log.contains("[HalvanaJSONPlugin] sandbox-exec missing, running plugin without the Full Disk Access sandbox"));
    // The script ends by itself with 0, and the event loop has to run for the manager to learn of
    // it. A clean exit gives stopped, not blocked.
    spinUntil([&] { return !manager->runtimeStatus("com.example.clock").isRunning(); });
    EXPECT_EQ(manager->runtimeStatus("com.example.clock"), HalvanaJSONPluginRuntimeStatus::stopped());
    const auto settings = json::parse(readFile(HalvanaJSONPluginPackageManager::settingsFileURL("com.example.clock")));
    EXPECT_EQ(settings, json::parse(R"({"schemaVersion":1,"identifier":"com.example.clock","values":{"refreshInterval":5.0}})"));

    // A second identifier is refused before anything is copied.
    manager->installSelectedPackage(makePackage(work, "Other.halvanaplugin", manifestJSON("com.example.other")));
    manager.settle();
    ASSERT_EQ(manager.alerts.size(), 1u);
    EXPECT_EQ(manager.alerts[0], "Halvana Tessaro can install only 1 plugin. Uninstall the current plugin before installing another.");
    EXPECT_EQ(std::distance(fs::directory_iterator(staging), fs::directory_iterator()), 0);
}

TEST_F(PackageManager, ANewConfirmationOrCancelDiscardsTheStagedCopy)
{
    RecordingManager manager;
    manager->installSelectedPackage(makePackage(work));
    manager.settle();
    ASSERT_EQ(manager.confirmations.size(), 1u);
    const fs::path staging = env.root.path / "tmp" / "HalvanaPluginInstallConfirmations";
    // No settle follows, so the staged copy must be gone by the time cancelAction returns.
    manager.confirmations[0].cancelAction();
    EXPECT_EQ(std::distance(fs::directory_iterator(staging), fs::directory_iterator()), 0);
    EXPECT_TRUE(manager->installedPlugins().empty());
}

TEST_F(PackageManager, AFailedUpdateKeepsTheInstalledVersion)
{
    Platform::Sandbox::setBubblewrapUsableForTesting(false);
    RecordingManager manager;
    const fs::path v1 = makePackage(work, "V1.halvanaplugin");
    manager->installPackage(v1);
    ASSERT_EQ(manager->installedPlugins().size(), 1u);
    spinUntil([&] { return !manager->runtimeStatus("com.example.clock").isRunning(); });
    const auto before = manager->installedPlugins()[0];
    const fs::path installedFolder = before.packagePath;

    // The new version cannot be validated: its executable is a dangling link.
    const fs::path v2 = makePackage(work, "V2.halvanaplugin",
                                    R"({"schemaVersion":1,"identifier":"com.example.clock","name":"Clock","version":"2.0","executable":"bin/run"})");
    fs::remove(v2 / "bin" / "run");
    fs::create_symlink("missing-target", v2 / "bin" / "run");
    EXPECT_THROW(manager->installPackage(v2), std::exception);
    EXPECT_EQ(manager->installedPlugins()[0], before);
    EXPECT_EQ(readFile(installedFolder / "bin" / "run"), "#!/bin/sh\nexit 0\n");
    EXPECT_TRUE(manager->revalidateInstalledPackage(before).manifest.identifier == "com.example.clock");
    // No working copies or set-aside folders are left behind.
    for (const auto& entry : fs::directory_iterator(env.plugins()))
        EXPECT_TRUE(entry.path().filename() == "com.example.clock.halvanaplugin" || entry.path().filename() == ".settings" ||
                    entry.path().filename() == ".permissions")
            << entry.path();
    Platform::Sandbox::setBubblewrapUsableForTesting(std::nullopt);
}

TEST_F(PackageManager, RevalidationRefusesMovedOrChangedPackages)
{
    Platform::Sandbox::setBubblewrapUsableForTesting(false);
    RecordingManager manager;
    manager->installPackage(makePackage(work));
    spinUntil([&] { return !manager->runtimeStatus("com.example.clock").isRunning(); });
    const auto installed = manager->installedPlugins()[0];
    // Turns the outcome into text: empty when the package is accepted, the description when it is
    // refused with a package error. Another type of exception goes through and fails the test.
    auto attempt = [&](const HalvanaInstalledJSONPlugin& r) -> std::string {
        try {
            manager->revalidateInstalledPackage(r);
            return "";
        } catch (const HalvanaJSONPluginPackageError& e) {
            return e.errorDescription();
        }
    };
    EXPECT_EQ(attempt(installed), "");
    auto padded = installed;
    // Capitals and surrounding white space in a stored digest must not count as a change. A record
    // without a digest, tried next, is accepted as well.
    std::transform(padded.packageSHA256->begin(), padded.packageSHA256->end(), padded.packageSHA256->begin(), ::toupper);
    *padded.packageSHA256 = " " + *padded.packageSHA256 + "\n";
    EXPECT_EQ(attempt(padded), "");
    auto noDigest = installed;
    noDigest.packageSHA256.reset();
    EXPECT_EQ(attempt(noDigest), "");

    // A sibling folder whose name starts like the managed one is outside it.
    const fs::path sibling = fs::path(env.plugins().string() + "2") / "com.example.clock.halvanaplugin";
    HalvanaJSONPluginPackageManager::copyPackageFolder(installed.packagePath, (fs::create_directories(sibling.parent_path()), sibling));
    auto moved = installed;
    moved.packagePath = sibling.string();
    EXPECT_EQ(attempt(moved), "Plugin is outside Halvana's managed plugin folder.");
    // A folder in the managed folder that is a link to one outside it.
    const fs::path linked = env.plugins() / "linked.halvanaplugin";
    // The link's own path is inside the managed folder, its target is not. The refusal therefore
    // depends on the resolved path.
    fs::create_directory_symlink(sibling, linked);
    moved.packagePath = linked.string();
    EXPECT_EQ(attempt(moved), "Plugin is outside Halvana's managed plugin folder.");

    // One digit differs from the installed script, and the length is the same 17 bytes, so a check
    // of the size alone would miss it.
    writeFile(fs::path(installed.packagePath) / "bin" / "run", "#!/bin/sh\nexit 7\n", 0755);
    EXPECT_EQ(attempt(installed), "Plugin files changed after install. Reinstall it to run this version.");
    manager->startPlugin("com.example.clock");
    EXPECT_EQ(manager->runtimeStatus("com.example.clock").reason,
              "Plugin files changed after install. Reinstall it to run this version.\nReinstall the plugin to run your latest build.");
    EXPECT_TRUE(log.contains("[HalvanaJSONPlugin] failed to start plugin=com.example.clock: Plugin files changed after install."));
    Platform::Sandbox::setBubblewrapUsableForTesting(std::nullopt);
}

TEST_F(PackageManager, ProcessEnvironment)
{
    ::setenv("PATH", " /usr/bin::/opt/tools:/opt/homebrew/bin", 1);
    RecordingManager manager;
    auto r = record("com.halvana.plugins.ai-agents", "Agents");
    // apiKey and api_key both turn into HALVANA_SETTING_API_KEY, so the switch overwrites the menu
    // and its false is written as 0. The settings JSON goes by id and keeps both. The button has
    // no value and appears in neither.
    r.settings = std::vector<HalvanaJSONPluginSettingDefinition>{
        HalvanaJSONPluginSettingDefinition::fromJSON(json::parse(R"({"id":"apiKey","type":"select","title":"K","options":["a b","c"],"default":"a b"})")).value(),
        HalvanaJSONPluginSettingDefinition::fromJSON(json::parse(R"({"id":"api_key","type":"switch","title":"S","default":false})")).value(),
        HalvanaJSONPluginSettingDefinition::fromJSON(json::parse(R"({"id":"rate","type":"slider","title":"R","default":5})")).value(),
        HalvanaJSONPluginSettingDefinition::fromJSON(json::parse(R"({"id":"open","type":"button","title":"O","url":"https://x.example"})")).value(),
    };
    // The two flags become "1" and "0". The numbers do not reach the environment as they are: 12.5
    // is raised to 15 and 0.5 to 1.
    manager->setAIAgentsConfiguration({true, false, 12.5, 0.5});
    const auto e = manager->processEnvironment(r);
    const std::string home = fs::path(QDir::homePath().toStdString()).string();
    // The fixed folders come first, then .local/bin in the home folder, then what the inherited
    // PATH adds. Of its four parts only /opt/tools is left: /usr/bin is already listed once its
    // leading space is trimmed, the empty part is dropped, and /opt/homebrew/bin is listed too.
    EXPECT_EQ(e.at("PATH"), "/opt/homebrew/bin:/opt/homebrew/sbin:/usr/local/bin:/usr/local/sbin:/usr/bin:/bin:/usr/sbin:/sbin:" +
                                home + "/.local/bin:/opt/tools");
    EXPECT_EQ(e.at("HALVANA_PLUGIN_FEATURES"), "numericText,presentSneakPeek,permissions,lake,lakeLayout,imageAssets");
    EXPECT_EQ(e.at("HALVANA_PLUGIN_SETTINGS_PATH"), (env.plugins() / ".settings" / "com.halvana.plugins.ai-agents.json").string());
    EXPECT_EQ(e.at("HALVANA_SETTING_API_KEY"), "0"); // the later setting with the same name wins
    EXPECT_EQ(e.at("HALVANA_SETTING_RATE"), "5.0");
    EXPECT_FALSE(e.count("HALVANA_SETTING_OPEN"));
    EXPECT_EQ(json::parse(e.at("HALVANA_PLUGIN_SETTINGS_JSON")), json::parse(R"({"apiKey":"a b","api_key":false,"rate":5.0})"));
    EXPECT_EQ(e.at("AI_AGENTS_ENABLE_CODEX"), "1");
    EXPECT_EQ(e.at("AI_AGENTS_ENABLE_CLAUDE"), "0");
    EXPECT_EQ(e.at("AI_AGENTS_STALE_SECONDS"), "15");
    EXPECT_EQ(e.at("AI_AGENTS_COMPLETED_VISIBLE_SECONDS"), "1");
    EXPECT_FALSE(manager->processEnvironment(record("a.b.c", "A")).count("AI_AGENTS_STALE_SECONDS"));
    EXPECT_EQ(HalvanaJSONPluginPackageManager::pluginSearchPath(std::nullopt),
              "/opt/homebrew/bin:/opt/homebrew/sbin:/usr/local/bin:/usr/local/sbin:/usr/bin:/bin:/usr/sbin:/sbin:" + home + "/.local/bin");
}

// Bubblewrap cannot run here, and nobody answers the question for the user.
class UnsandboxedStart : public PackageManager {
protected:
    // The base SetUp comes first because it creates the work folder the package goes into. The
    // bubblewrap override is set before the manager is built, which is why the manager sits in an
    // optional: a plain member would be constructed ahead of this function.
    void SetUp() override
    {
        PackageManager::SetUp();
        Platform::Sandbox::setBubblewrapUsableForTesting(false);
        manager.emplace();
        (*manager).allowsUnsandboxedStarts = false;
        pkg = makePackage(work);
        // exec puts sleep in the place of the shell, so the process the manager started is the
        // sleep itself and a signal to it leaves no child behind. Sixty seconds keep it running
        // while the test looks at it.
        writeFile(pkg / "bin" / "run", "#!/bin/sh\nexec sleep 60\n", 0755);
    }
    void TearDown() override
    {
        (*manager)->stopPlugin("com.example.clock");
        Platform::Sandbox::setBubblewrapUsableForTesting(std::nullopt);
    }
    std::optional<RecordingManager> manager;
    fs::path pkg;
};

TEST_F(UnsandboxedStart, TheFirstStartOfAnExecutableWaitsForTheUser)
{
    auto& manager = *this->manager;
    manager->installPackage(pkg); // not through the install window: nobody was told
    ASSERT_EQ(manager.unsandboxedAsks.size(), 1u);
    EXPECT_FALSE(manager->runtimeStatus("com.example.clock").isRunning());
    EXPECT_EQ(manager->runtimeStatus("com.example.clock").kind, HalvanaJSONPluginRuntimeStatus::Kind::blocked);
    EXPECT_EQ(manager.unsandboxedAsks[0].actionTitle, "Start");
    EXPECT_NE(manager.unsandboxedAsks[0].detail.find("bubblewrap cannot run"), std::string::npos);

    // Declined (closed), it stays stopped; allowed, it starts, and later starts ask no more.
    manager.unsandboxedAsks[0].cancelAction();
    EXPECT_FALSE(manager->runtimeStatus("com.example.clock").isRunning());
    manager.unsandboxedAsks[0].confirmAction();
    EXPECT_TRUE(manager->runtimeStatus("com.example.clock").isRunning());
    manager->stopPlugin("com.example.clock");
    manager->startPlugin("com.example.clock");
    EXPECT_TRUE(manager->runtimeStatus("com.example.clock").isRunning());
    EXPECT_EQ(manager.unsandboxedAsks.size(), 1u);

    // Another executable is asked about again.
    auto changed = manager->installedPlugins().at(0);
    // The approval depends on the executable's digest, not just on the identifier: the same record
    // with 64 f's there is no longer approved.
    changed.executableSHA256 = std::string(64, 'f');
    EXPECT_FALSE(manager->isUnsandboxedStartApproved(changed));
}

TEST_F(UnsandboxedStart, AnInstallConfirmedWhileUnsandboxedAllowsItsStart)
{
    auto& manager = *this->manager;
    manager->installSelectedPackage(pkg);
    manager.settle();
    ASSERT_EQ(manager.confirmations.size(), 1u);
    ASSERT_TRUE(manager.confirmations[0].sandboxNotice); // the install window says so
    manager.confirmations[0].confirmAction();
    manager.settle();
    spinUntil([&] { return !manager->installedPlugins().empty(); });
    // The window that confirmed the install already carried the notice, so its answer counts as
    // the approval and no second question may follow.
    EXPECT_TRUE(manager.unsandboxedAsks.empty());
    EXPECT_TRUE(manager->isUnsandboxedStartApproved(manager->installedPlugins().at(0)));
}

TEST_F(PackageManager, StopSendsTerminateThenKillAfterTwoSecondsOnVirtualTime)
{
    // Declared ahead of scope and manager, so it is destroyed after both and is still there while
    // they shut down.
    Platform::ManualScheduler clock;
    Platform::ScopedMainScheduler scope(clock);
    Platform::Sandbox::setBubblewrapUsableForTesting(false);
    RecordingManager manager;
    // The plug-in ignores SIGTERM.
    const fs::path pkg = makePackage(work);
    // The script creates this file only after its trap is set. A stop sent any earlier could end
    // it with SIGTERM, and the later kill would go untested.
    const fs::path ready = work / "ready";
    writeFile(pkg / "bin" / "run", "#!/bin/sh\ntrap '' TERM\ntouch " + ready.string() + "\nwhile :; do sleep 1; done\n", 0755);
    manager->installPackage(pkg);
    while (!fs::exists(ready))
        ::usleep(1000); // until the plug-in ignores SIGTERM
    ASSERT_TRUE(manager->runtimeStatus("com.example.clock").isRunning());
    auto process = manager->runningProcess("com.example.clock");
    const pid_t pid = process->pid();
    EXPECT_TRUE(manager.detached.launched.identity(pid));
    manager->stopPlugin("com.example.clock");
    // The status turns to stopped and the registry forgets the pid at once, though the process is
    // still alive until the kill.
    EXPECT_EQ(manager->runtimeStatus("com.example.clock"), HalvanaJSONPluginRuntimeStatus::stopped());
    EXPECT_FALSE(manager.detached.launched.identity(pid));
    // 1.9 + 0.1 reaches the two seconds: just before them the process must be alive, at them the
    // kill is sent.
    clock.advanceSeconds(1.9);
    EXPECT_TRUE(process->isRunning());
    clock.advanceSeconds(0.1);
    while (process->isRunning())
        ::usleep(1000); // waiting for the kernel to deliver the kill, not timing anything
    EXPECT_EQ(process->terminationStatus(), SIGKILL);
    // Its end no longer reaches the status.
    clock.runReady();
    // What the exit had queued has been run by now. Death by a signal must not replace stopped,
    // since the stop was asked for.
    EXPECT_EQ(manager->runtimeStatus("com.example.clock"), HalvanaJSONPluginRuntimeStatus::stopped());
    Platform::Sandbox::setBubblewrapUsableForTesting(std::nullopt);
}

TEST_F(PackageManager, AutoStartWaitsHalfASecondAndHonoursTheFlags)
{
    Platform::ManualScheduler clock;
    Platform::ScopedMainScheduler scope(clock);
    Platform::Sandbox::setBubblewrapUsableForTesting(false);
    {
        // This manager only leaves an installed package and its record behind for the next one.
        // The install starts the plug-in even with auto-start off, so it is stopped before the
        // block ends.
        RecordingManager manager;
        const fs::path pkg = makePackage(work, "A.halvanaplugin", manifestJSON("com.example.clock", R"(,"autoStart":false)"));
        writeFile(pkg / "bin" / "run", "#!/bin/sh\nexec sleep 30\n", 0755);
        manager->installPackage(pkg);
        manager->stopPlugin("com.example.clock");
    }
    RecordingManager manager;
    manager->autoStartPluginsAfterDelay();
    clock.advanceSeconds(1);
    EXPECT_FALSE(manager->runtimeStatus("com.example.clock").isRunning()); // auto-start is off

    auto list = manager->installedPlugins();
    list[0].autoStart = true;
    store(list);
    RecordingManager autoManager;
    autoManager->autoStartPluginsAfterDelay();
    // 0.49 + 0.01 reaches the half second, which pins the delay from both sides.
    clock.advanceSeconds(0.49);
    EXPECT_FALSE(autoManager->runtimeStatus("com.example.clock").isRunning());
    clock.advanceSeconds(0.01);
    EXPECT_TRUE(autoManager->runtimeStatus("com.example.clock").isRunning());
    autoManager->stopPlugin("com.example.clock");
    // Lets the two-second kill step that follows a stop come due while the clock still exists.
    clock.advanceSeconds(2);
    Platform::Sandbox::setBubblewrapUsableForTesting(std::nullopt);
}

TEST_F(PackageManager, SettingValuesRewriteTheFileAndDisablingClampsTheRate)
{
    RecordingManager manager;
    auto r = record("a.b.c", "A");
    r.settings = std::vector<HalvanaJSONPluginSettingDefinition>{
        HalvanaJSONPluginSettingDefinition::fromJSON(json::parse(R"({"id":"n","type":"slider","title":"N","default":1})")).value()};
    manager->upsertInstalledPlugin(r);
    // With 022 a plain creation would give 0755 for a folder and 0644 for a file, so the 0700 and
    // 0600 below must come from the manager's own work. The mask belongs to the whole process,
    // hence the restore right after.
    const mode_t savedMask = ::umask(022);
    manager->updateSettingValue(HalvanaJSONPluginSettingValue::number(42), "n", "a.b.c");
    ::umask(savedMask);
    EXPECT_EQ(json::parse(readFile(HalvanaJSONPluginPackageManager::settingsFileURL("a.b.c")))["values"]["n"], 42.0);
    struct stat st {};
    ::stat((env.plugins() / ".settings").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The file itself is the user's alone whatever the umask; no temporary is left.
    ::stat(HalvanaJSONPluginPackageManager::settingsFileURL("a.b.c").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(std::distance(fs::directory_iterator(env.plugins() / ".settings"), fs::directory_iterator()), 1);

    auto configurations = loadJSONPluginConfigurations(Platform::DefaultsStore::standard());
    // Enabled, with a rate of 50. Disabling turns the first field to false and brings 50 down to
    // 30; the second flag and the size limit must stay as they are.
    configurations["plugin.a.b.c"] = HalvanaJSONPluginConfiguration{true, false, HalvanaJSONPluginSizeLimit::small, 50};
    saveJSONPluginConfigurations(Platform::DefaultsStore::standard(), configurations);
    manager->setPluginEnabled(false, "a.b.c");
    EXPECT_EQ(jsonPluginConfiguration(Platform::DefaultsStore::standard(), "plugin.a.b.c"),
              (HalvanaJSONPluginConfiguration{false, false, HalvanaJSONPluginSizeLimit::small, 30}));
    EXPECT_FALSE(manager->installedPlugins()[0].isEnabled);
    // Starting a disabled plug-in does nothing and is not an error, so the status is stopped and
    // not blocked with a reason.
    manager->startPlugin("a.b.c");
    EXPECT_EQ(manager->runtimeStatus("a.b.c"), HalvanaJSONPluginRuntimeStatus::stopped());
}

// A plug-in whose settings file cannot be written (a full data folder) does
// not start, and its status says why: a sentence, the path on the next line.
TEST_F(PackageManager, APluginThatCannotWriteItsSettingsFileIsBlockedWithASentence)
{
    RecordingManager manager;
    // The install runs while files can still be written, so the package and its record are in
    // place and only the later start can fail.
    manager->installPackage(makePackage(work));
    manager->stopAllPlugins();
    {
        FullDisk full;
        manager->startPlugin("com.example.clock");
    }
    const auto status = manager->runtimeStatus("com.example.clock");
    ASSERT_EQ(status.kind, HalvanaJSONPluginRuntimeStatus::Kind::blocked);
    EXPECT_EQ(status.reason.find("filesystem error"), std::string::npos) << status.reason;
    const auto lineBreak = status.reason.find('\n');
    ASSERT_NE(lineBreak, std::string::npos) << status.reason;
    EXPECT_EQ(status.reason.substr(0, lineBreak), "A file is too large for the disk.");
    // The settings file itself, where the user can look, not its temporary.
    EXPECT_EQ(fs::path(status.reason.substr(lineBreak + 1)).lexically_normal(),
              HalvanaJSONPluginPackageManager::settingsFileURL("com.example.clock").lexically_normal()) << status.reason;
}

TEST_F(PackageManager, RevealShowsThePackageOrBeeps)
{
    RecordingManager manager;
    manager->upsertInstalledPlugin(record("a.b.c", "A"));
    manager->revealPlugin("a.b.c");
    // Not installed, so this must beep and leave the list of revealed paths at one.
    manager->revealPlugin("x.y.z");
    EXPECT_EQ(manager.revealed, std::vector<fs::path>{record("a.b.c", "A").packagePath});
    EXPECT_EQ(manager.beeps, 1);
}
