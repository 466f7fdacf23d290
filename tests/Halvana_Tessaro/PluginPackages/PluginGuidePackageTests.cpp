// The plug-in guide's settings and package pages checked against the real
// package manager: the guide's manifest is installed with a program that
// runs the guide's settings watcher under bubblewrap, and what the program
// is given, what it sees when the user changes a setting, the one-slot
// refusal and the update in place must be what the guide says.

#include "PackageTestSupport.h"

#include "tests/support/SpinUntil.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <sstream>

using namespace PackageTest;
using HalvanaTest::spinUntil;
using nlohmann::json;

namespace {

constexpr const char* identifier = "com.example.battery";

std::string guideText() { return readFile(std::string(std::getenv("HALVANA_TEST_SOURCE_DIR")) + "/docs/plugins.md"); }

// The body of the guide's block opened by "```" + `kind`.
std::string guideBlock(const std::string& kind)
{
    std::istringstream in(guideText());
    std::string line, body;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!inside && line == "```" + kind)
            inside = true;
        else if (inside && line == "```")
            return body;
        else if (inside)
            body += line + "\n";
    }
    ADD_FAILURE() << "the guide has no ```" << kind << " block";
    return {};
}

std::optional<json> report(const std::string& name)
{
    const fs::path path = HalvanaJSONPluginPackageManager::dataDirectoryURL(identifier) / name;
    if (!fs::exists(path))
        return std::nullopt;
    const json parsed = json::parse(readFile(path), nullptr, false);
    return parsed.is_discarded() ? std::nullopt : std::optional<json>(parsed);
}

// The guide's watcher, and what the program reports into its data folder.
std::string program()
{
    return "#!/usr/bin/env python3\n" + guideBlock("python settings-watch") + R"(
def report(name, value):
    path = os.path.join(os.environ["HALVANA_PLUGIN_DATA"], name)
    with open(path + ".tmp", "w") as f:
        json.dump(value, f)
    os.replace(path + ".tmp", path)

with open(os.environ["HALVANA_PLUGIN_SETTINGS_PATH"], encoding="utf-8") as f:
    settings_file = json.load(f)
report("start.json", {"environment": {k: v for k, v in os.environ.items()
                                       if k.startswith("HALVANA_SETTING_") or k == "HALVANA_PLUGIN_SETTINGS_JSON"},
                      "file": settings_file})
watch_settings(lambda values: report("values.json", values))
)";
}

void install(RecordingManager& packages, const fs::path& package)
{
    packages->installSelectedPackage(package);
    packages.settle();
    ASSERT_TRUE(packages.alerts.empty()) << packages.alerts.front();
    ASSERT_FALSE(packages.confirmations.empty());
    packages.confirmations.back().confirmAction();
    packages.settle();
    ASSERT_TRUE(packages.alerts.empty()) << packages.alerts.front();
}

} // namespace

TEST(PluginGuidePackages, TheSettingsReachTheProgramAsTheGuideShowsAndChangesReachItsWatcher)
{
    IsolatedEnvironment env;
    RecordingManager packages;
    const json manifest = json::parse(guideBlock("json manifest"));
    ASSERT_EQ(manifest["identifier"], identifier);
    const fs::path package = env.root.path / "dev" / "Battery.halvanaplugin";
    writeFile(package / "plugin.json", manifest.dump());
    writeFile(package / manifest["executable"].get<std::string>(), program(), 0755);
    install(packages, package);
    const pid_t firstPid = packages->runtimeStatus(identifier).pid;
    ASSERT_TRUE(packages->runtimeStatus(identifier).isRunning()) << packages->runtimeStatus(identifier).detailText();

    // At the start: the variables and the file the guide shows, and no more.
    ASSERT_TRUE(spinUntil([] { return report("start.json").has_value(); }));
    const json start = *report("start.json");
    std::map<std::string, std::string> expected;
    std::istringstream lines(guideBlock("sh environment"));
    for (std::string line; std::getline(lines, line);)
        expected[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
    ASSERT_EQ(start["environment"].size(), expected.size()) << start["environment"].dump();
    for (const auto& [name, value] : expected) {
        ASSERT_TRUE(start["environment"].contains(name)) << name;
        if (name == "HALVANA_PLUGIN_SETTINGS_JSON")
            EXPECT_EQ(json::parse(start["environment"][name].get<std::string>()), json::parse(value));
        else
            EXPECT_EQ(start["environment"][name], value) << name;
    }
    EXPECT_EQ(start["file"], json::parse(guideBlock("json settings-file")));

    // A change while it runs: not restarted, the file replaced, the watcher sees it.
    ASSERT_TRUE(spinUntil([&] { return report("values.json") == start["file"]["values"]; }));
    packages->updateSettingValue(HalvanaJSONPluginSettingValue::boolean(false), "showPercent", identifier);
    packages->updateSettingValue(HalvanaJSONPluginSettingValue::string("Ring"), "style", identifier);
    json changed = start["file"]["values"];
    changed["showPercent"] = false;
    changed["style"] = "Ring";
    EXPECT_TRUE(spinUntil([&] { return report("values.json") == changed; })) << report("values.json").value_or(json()).dump();
    EXPECT_EQ(packages->runtimeStatus(identifier).pid, firstPid);

    // One plug-in at a time: another identifier is refused with the guide's text.
    std::string guide = guideText();
    std::replace(guide.begin(), guide.end(), '\n', ' ');
    const std::string refusal = "Halvana Tessaro can install only 1 plugin. Uninstall the current plugin before installing another.";
    ASSERT_NE(guide.find('"' + refusal + '"'), std::string::npos);
    json other = manifest;
    other["identifier"] = "com.example.other";
    const fs::path otherPackage = env.root.path / "dev" / "Other.halvanaplugin";
    writeFile(otherPackage / "plugin.json", other.dump());
    writeFile(otherPackage / "bin" / "battery", "#!/bin/sh\n", 0755);
    packages->installSelectedPackage(otherPackage);
    packages.settle();
    ASSERT_EQ(packages.alerts, std::vector<std::string>{refusal});
    packages.alerts.clear();

    // Update in place: the same identifier again, one confirmation; the new
    // version runs with the settings and the data folder kept.
    const std::size_t confirmations = packages.confirmations.size();
    json next = manifest;
    next["version"] = "1.0.1";
    writeFile(package / "plugin.json", next.dump());
    fs::remove(HalvanaJSONPluginPackageManager::dataDirectoryURL(identifier) / "start.json");
    install(packages, package);
    ASSERT_EQ(packages.confirmations.size(), confirmations + 1);
    const std::string prompt = packages.confirmations.back().prompt;
    EXPECT_EQ(prompt, "Are you sure you want to update this plugin?");
    EXPECT_NE(guide.find('"' + prompt + '"'), std::string::npos);
    ASSERT_TRUE(packages->runtimeStatus(identifier).isRunning());
    EXPECT_NE(packages->runtimeStatus(identifier).pid, firstPid);
    EXPECT_EQ(packages->installedPlugins().at(0).version, "1.0.1");
    ASSERT_TRUE(spinUntil([] { return report("start.json").has_value(); }));
    EXPECT_EQ((*report("start.json"))["file"]["values"], changed);
    EXPECT_EQ((*report("start.json"))["environment"]["HALVANA_SETTING_SHOW_PERCENT"], "0");
    EXPECT_TRUE(report("values.json").has_value()); // the data folder stayed
    packages->stopPlugin(identifier);
}
