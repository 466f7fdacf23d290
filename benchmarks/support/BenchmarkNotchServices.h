#pragma once

// What the notch benchmarks run the notch over: a plug-in runtime, music,
// extensions and scroll handler of their own, one each for the program's life.

#include "Halvana_Tessaro/Extensions/TessaroExtensionsManager.h"
#include "Halvana_Tessaro/Music/TessaroMusicModel.h"
#include "Halvana_Tessaro/Notch/TessaroNotchScrollHandler.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLaunchedPluginRegistry.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginRuntime.h"
#include "Platform/Defaults/DefaultsStore.h"
#include "Platform/Privacy/PrivacyBackend.h"
#include "tests/support/MainSchedulerStandIn.h"

#include <QTemporaryDir>

// The benchmark's own plug-in runtime, kept for the life of the program.
inline HalvanaJSONPluginRuntime& benchmarkRuntime()
{
    static auto* registry = new HalvanaJSONPluginLaunchedPluginRegistry;
    // Its settings live as long as it, apart from the per-test defaults.
    static QTemporaryDir directory;
    static auto* defaults = new Platform::DefaultsStore(directory.filePath("plugin-runtime.conf"));
    static auto* privacy = new Platform::Privacy::SystemBackend;
    static auto* runtime = new HalvanaJSONPluginRuntime(*registry, *defaults, *privacy, HalvanaTest::installedMainScheduler());
    return *runtime;
}
// Its music (following no player), extensions (discovering nothing) and
// scroll handler, one each as the application has.
inline TessaroMusicModel& benchmarkMusic()
{
    static auto* music = new TessaroMusicModel(HalvanaTest::installedMainScheduler());
    return *music;
}
inline TessaroExtensionsManager& benchmarkExtensions()
{
    static QTemporaryDir directory;
    static auto* defaults = new Platform::DefaultsStore(directory.filePath("extensions.conf"));
    static auto* extensions = new TessaroExtensionsManager(*defaults, HalvanaTest::installedMainScheduler());
    return *extensions;
}
inline TessaroNotchScrollHandler& benchmarkScrollHandler()
{
    static auto* handler = new TessaroNotchScrollHandler(HalvanaTest::installedMainScheduler());
    return *handler;
}
