#pragma once

// The plug-in runtime the notch tests drive, their own (not the process's),
// and a notch model over it as the application wires one.

#include "Halvana_Tessaro/Extensions/TessaroExtensionsManager.h"
#include "Halvana_Tessaro/Music/TessaroMusicModel.h"
#include "Halvana_Tessaro/Notch/TessaroNotchModel.h"
#include "Halvana_Tessaro/Notch/TessaroNotchPluginRuntime.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLaunchedPluginRegistry.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginRuntime.h"

#include "Platform/Defaults/DefaultsStore.h"
#include "Platform/Privacy/PrivacyBackend.h"
#include "tests/support/MainSchedulerStandIn.h"

#include <QTemporaryDir>

#include <memory>

// Made once per test program and kept, as the application keeps its runtime:
// work of other threads may still come back at exit.
inline HalvanaJSONPluginRuntime& notchTestRuntime()
{
    static auto* registry = new HalvanaJSONPluginLaunchedPluginRegistry;
    // Its settings live as long as it, apart from the per-test defaults.
    static QTemporaryDir directory;
    static auto* defaults = new Platform::DefaultsStore(directory.filePath("plugin-runtime.conf"));
    static auto* privacy = new Platform::Privacy::SystemBackend;
    static auto* runtime = new HalvanaJSONPluginRuntime(*registry, *defaults, *privacy, HalvanaTest::installedMainScheduler());
    return *runtime;
}

// The music model, extensions manager and scroll handler the notch tests
// share, one each per test program as the application has one each: the
// music follows no player, the extensions discover nothing.
inline TessaroMusicModel& notchTestMusic()
{
    static auto* music = new TessaroMusicModel(HalvanaTest::installedMainScheduler());
    return *music;
}
inline TessaroExtensionsManager& notchTestExtensions()
{
    static QTemporaryDir directory;
    static auto* defaults = new Platform::DefaultsStore(directory.filePath("extensions.conf"));
    static auto* extensions = new TessaroExtensionsManager(*defaults, HalvanaTest::installedMainScheduler());
    return *extensions;
}
inline TessaroNotchScrollHandler& notchTestScrollHandler()
{
    static auto* handler = new TessaroNotchScrollHandler(HalvanaTest::installedMainScheduler());
    return *handler;
}

// The test program's animation clock, as the application's start-up makes
// one: the models below, the process's scroll handler and (where a test
// installs it) the QML engine run on it. Kept, as the application keeps its own.
inline TessaroAnimationClock& notchTestAnimationClock()
{
    static auto* clock = [] {
        auto* made = new TessaroAnimationClock;
        auto& scroll = notchTestScrollHandler();
        for (TessaroAnimatedReal* value : {scroll.animatedScrollSqueezeAmount(), scroll.animatedSqueezeDownEffect(),
                                           scroll.animatedScrollUpHeightReduction()})
            value->setClock(*made);
        return made;
    }();
    return *clock;
}

inline std::unique_ptr<TessaroNotchModel> makeNotchModelOverTestRuntime()
{
    static TessaroNotchPluginServicesRuntime runtime(notchTestRuntime());
    return std::make_unique<TessaroNotchModel>(TessaroNotchModel::Services{
        notchTestMusic(), notchTestExtensions(), runtime, notchTestScrollHandler(), Platform::DefaultsStore::standard(),
        notchTestAnimationClock(), Platform::Scheduler::main()});
}
