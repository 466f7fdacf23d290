/*
 * Turns JSON into lake surfaces and feeds them straight to a runtime's lake manager, with a client
 * context filled in by hand in place of a connected plug-in. The runtime learns of one enabled
 * plug-in from an in-memory source, and the client carries that plug-in's identifier, so
 * presenting and sending refer to the same plug-in. Defaults go to a file in a temporary directory
 * owned by the fixture.
 */
#pragma once

// A lake manager of its own with one installed lake plug-in, and lakes
// written as the plug-in protocol's JSON, for the lake view tests.

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginHostInterfaces.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLake.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLaunchedPluginRegistry.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginRuntime.h"
#include "Platform/Defaults/DefaultsStore.h"
#include "Platform/Privacy/PrivacyBackend.h"
#include "tests/support/MainSchedulerStandIn.h"

#include <QTemporaryDir>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace LakeFixtures {

inline HalvanaJSONPluginComponent component(const nlohmann::json& json) { return json.get<HalvanaJSONPluginComponent>(); }

// {"leftSlot": …, "title": …, "subtitle": …, "rightSlot": …, "content": […], "bottom": […], "hideHeader": …}
inline HalvanaJSONPluginLakeSurface lake(const nlohmann::json& json)
{
    HalvanaJSONPluginLakeSurface surface;
    // An absent key leaves the optional empty. The check has to come first: operator[] on a const
    // json must not be given a missing key.
    auto slot = [&](const char* key, std::optional<HalvanaJSONPluginComponent>& out) {
        if (json.contains(key))
            out = component(json[key]);
    };
    slot("leftSlot", surface.leftSlot);
    slot("title", surface.title);
    slot("subtitle", surface.subtitle);
    slot("rightSlot", surface.rightSlot);
    // A missing array counts as empty, so {"title": …} alone gives a surface with no content, no
    // bottom and hideHeader false.
    for (const auto& c : json.value("content", nlohmann::json::array()))
        surface.content.push_back(component(c));
    for (const auto& c : json.value("bottom", nlohmann::json::array()))
        surface.bottom.push_back(component(c));
    surface.hideHeader = json.value("hideHeader", false);
    return surface;
}

class InstalledLakePlugin : public HalvanaJSONPluginInstalledPluginSource {
public:
    HalvanaJSONPluginInstalledPluginInfo plugin;
    InstalledLakePlugin()
    {
        plugin.identifier = "com.example.lake";
        plugin.name = "Lake & Sample";
        plugin.packagePath = "/nonexistent/com.example.lake.halvanaplugin";
        plugin.executableRelativePath = "bin/lake";
        plugin.isEnabled = true;
        plugin.lakeSize = HalvanaJSONPluginLakeSize::big;
    }
    // Built from the public field on each call, so a test's change to it shows in the next call.
    std::vector<HalvanaJSONPluginInstalledPluginInfo> installedPluginInfos() const override { return {plugin}; }
};

// Member order matters: the runtime is constructed from the members above it and destroyed before
// them, including the source it is given by pointer.
struct Runtime {
    InstalledLakePlugin installed;
    HalvanaJSONPluginLaunchedPluginRegistry registry;
    QTemporaryDir directory;
    Platform::DefaultsStore defaults{directory.filePath("defaults.conf")};
    Platform::Privacy::SystemBackend privacy;
    HalvanaJSONPluginRuntime plugins{registry, defaults, privacy, HalvanaTest::installedMainScheduler()};
    HalvanaJSONPluginLakeManager* manager = &plugins.lakes();
    HalvanaJSONPluginClientContext client;

    Runtime()
    {
        plugins.attachInstalledPlugins(&installed);
        client.id = QUuid::createUuid();
        client.identity.installedPluginIdentifier = installed.plugin.identifier;
        client.identity.processIdentifier = 7;
    }
    bool present() { return manager->presentLake(installed.plugin.identifier, HalvanaJSONPluginLakeTrigger::click, std::nullopt); }
    // JSON that doesn't convert throws here, before the manager is called.
    void send(const nlohmann::json& json) { manager->handleLake(lake(json), client); }
};

} // namespace LakeFixtures
