#pragma once

// The plug-in runtime as the program makes it, listening on a socket of the
// test's own (no fallback), for tests that install and run real plug-ins.
// Links TessaroPluginHost and PlatformPrivacy.

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLaunchedPluginRegistry.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginRuntime.h"
#include "Platform/Defaults/DefaultsStore.h"
#include "Platform/Privacy/PrivacyBackend.h"
#include "tests/support/MainSchedulerStandIn.h"
#include "tests/support/SpinUntil.h"

#include <filesystem>

namespace HalvanaTest {

struct ListeningPluginRuntime {
    HalvanaJSONPluginLaunchedPluginRegistry registry;
    Platform::Privacy::SystemBackend privacy;
    HalvanaJSONPluginRuntime plugins;

    // Over the standard defaults store (the test's isolated one).
    explicit ListeningPluginRuntime(const std::filesystem::path& socket)
        : plugins(registry, Platform::DefaultsStore::standard(), privacy, installedMainScheduler(), options(socket))
    {
        plugins.broker().start();
        spinUntil([&] { return plugins.broker().isListening(); });
    }

    static HalvanaJSONPluginRuntime::Options options(const std::filesystem::path& socket)
    {
        HalvanaJSONPluginRuntime::Options options;
        options.socketPath = socket.string();
        options.fallbackSocketPath = {};
        return options;
    }
};

} // namespace HalvanaTest
