// Main-thread work of one plug-in update with 200 activities, without
// sockets and without QML: the manager alone, then the manager with the notch
// model and the surface state reading what the QML surface reads after each
// change. The notch's share is the difference.
#include "Halvana_Tessaro/Notch/TessaroNotchModel.h"
#include "Halvana_Tessaro/NotchSurface/TessaroNotchSurfaceState.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginHostInterfaces.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLog.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginManager.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLaunchedPluginRegistry.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginRuntime.h"
#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginValidator.h"
#include "Platform/Defaults/DefaultsStore.h"
#include "tests/Halvana_Tessaro/Notch/ProcessNotchModel.h"
#include "Platform/Dispatch/ManualScheduler.h"
#include "Platform/Paths/Paths.h"
#include "benchmarks/support/BenchInstalledPlugin.h"
#if __has_include("Halvana_Tessaro/Notch/TessaroNotchPluginRuntime.h")
#include "Halvana_Tessaro/Extensions/TessaroExtensionsManager.h"
#include "Halvana_Tessaro/Music/TessaroMusicModel.h"
#include "Halvana_Tessaro/Notch/TessaroNotchPluginRuntime.h"
#include "tests/support/LogRecording.h"
// Feeds the same ready-made commands to the plug-in manager, first alone and then with the notch
// model and surface state attached, and runs the tasks each command queues on a hand-driven
// scheduler, all on one thread. Both benchmarks share one World, whose command position carries on
// from one to the other. The manager-only benchmark has to run first, because once the notch is
// attached it stays attached. This macro is defined only where the runtime header exists, and it
// selects how the model is constructed.
#define NOTCH_TAKES_SERVICES 1
#endif

#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <iostream>
#include <memory>


namespace {

constexpr int activities = 200;

// Member order matters: the defaults file lies in the directory, and the scope refers to the
// scheduler. Destruction runs in reverse, so the surface goes before the model, and the model
// before the clock and runtime it was given.
struct World {
    QTemporaryDir dir{QStringLiteral("/tmp/hvnotch-XXXXXX")};
    Platform::DefaultsStore defaults{dir.filePath(QStringLiteral("d.conf"))};
    Platform::ManualScheduler scheduler;
    Platform::ScopedMainScheduler scope{scheduler};
    BenchmarkSupport::BenchInstalledPlugin installed;
    HalvanaJSONPluginClientContext client;
    std::vector<HalvanaJSONPluginCommand> commands;
#ifdef NOTCH_TAKES_SERVICES
    std::unique_ptr<TessaroNotchPluginServicesRuntime> runtime;
    TessaroAnimationClock clock;
#endif
    std::unique_ptr<TessaroNotchModel> model;
    std::unique_ptr<TessaroNotchSurfaceState> surface;
    // Never reset, so the constructor's 200 updates and all later runs form one sequence through
    // the commands.
    std::size_t next = 0;

    World()
    {
        static LogObservation silence; // the runs' lines go nowhere
        // Set before attachNotch, which passes the standard store to the model.
        Platform::DefaultsStore::setStandardForTesting(&defaults);
        Platform::Paths::setApplicationSupportForTesting(std::filesystem::path(dir.path().toStdString()));
        notchTestRuntime().attachInstalledPlugins(&installed);
        client.id = QUuid::createUuid();
        client.identity.installedPluginIdentifier = "com.example.bench";
        client.identity.installedPluginDisplayName = "Bench";
        client.identity.isCodeSignatureTrusted = true;
        client.identity.processIdentifier = 4242;
        notchTestRuntime().manager().clientDidConnect(client);
        // Two rounds give each activity two different texts: activity 7 gets 7% and then 57%,
        // activity 60 gets 10% and then 60%. Cycling through the 400 commands therefore changes
        // the text on every update of an activity.
        for (int round = 0; round < 2; ++round)
            for (int i = 0; i < activities; ++i) {
                const std::string json = R"({"schemaVersion":1,"requestID":"r","type":"create","activityID":"a)"
                    + std::to_string(i) + R"(","title":"Build","priority":"normal","size":"normal","surfaces":{"compactLiveActivity":{"leftSlot":{"type":"image","source":"sfSymbol","systemImage":"hammer.fill","tint":"orange"},"rightSlot":{"type":"text","text":")"
                    + std::to_string(round * 50 + i % 50) + R"(%","style":"numeric"}},"sneakPeek":{"center":{"type":"text","text":"Compiling sources"}}}})";
                // Decoding happens once, up front, so the timed loops do not include JSON work.
                commands.push_back(HalvanaJSONPluginValidator::decodeCommand(json).value());
            }
        // Plays the first round, so all 200 activities have been sent before timing starts and the
        // first timed command is a0 with 50%.
        for (int i = 0; i < activities; ++i)
            update();
    }

    void attachNotch()
    {
#ifdef NOTCH_TAKES_SERVICES
        runtime = std::make_unique<TessaroNotchPluginServicesRuntime>(notchTestRuntime());
        model = std::make_unique<TessaroNotchModel>(TessaroNotchModel::Services{
            notchTestMusic(), notchTestExtensions(), *runtime, notchTestScrollHandler(),
            Platform::DefaultsStore::standard(), clock, scheduler});
#else
        model = std::make_unique<TessaroNotchModel>();
#endif
        auto& plugins = notchTestRuntime();
        // The surface takes a reference to the model, so the model has to be built first.
        surface = std::make_unique<TessaroNotchSurfaceState>(TessaroNotchSurfaceState::Services{
            *model, notchTestScrollHandler(), plugins.manager(), notchTestExtensions(),
            notchTestMusic(), plugins.lakes(), plugins.notch()});
        // What the QML surface reads again after a change of what it shows.
        const auto reread = [s = surface.get()] {
            // DoNotOptimize keeps the compiler from dropping reads whose results nobody uses.
            benchmark::DoNotOptimize(s->extra()->visible());
            benchmark::DoNotOptimize(s->extra()->kind());
            benchmark::DoNotOptimize(s->extra()->identity());
            benchmark::DoNotOptimize(s->extra()->pluginIdentifier());
            benchmark::DoNotOptimize(s->content()->idleIdentity());
            benchmark::DoNotOptimize(s->content()->sourceKind());
            benchmark::DoNotOptimize(s->content()->sourcePluginIdentifier());
            benchmark::DoNotOptimize(s->content()->contentIdentity());
        };
        // The surface is the context object of both connections, so they end with it and the raw
        // pointer in the lambda is not used afterwards.
        QObject::connect(surface->content(), &TessaroNotchSurfaceContent::changed, surface.get(), reread);
        QObject::connect(surface->extra(), &TessaroNotchSurfaceExtra::changed, surface.get(), reread);
        // Runs what the construction queued, so that it is not charged to the first timed update.
        scheduler.runReady();
    }

    // One update of the next activity, and the main-thread tasks it leads to.
    void update()
    {
        notchTestRuntime().manager().handleCommand(commands[next++ % commands.size()], client);
        // Without this the queued tasks would pile up unmeasured, as nothing else drives the
        // scheduler.
        scheduler.runReady();
    }
};

World* world = nullptr;

void BM_ManagerOnly(benchmark::State& state)
{
    for (auto _ : state)
        world->update();
}

void BM_ManagerNotchModelAndSurface(benchmark::State& state)
{
    // The library may call this function several times while it settles on an iteration count, so
    // the notch is attached only on the first call.
    if (!world->model)
        world->attachNotch();
    for (auto _ : state)
        world->update();
}

} // namespace

BENCHMARK(BM_ManagerOnly)->Unit(benchmark::kMicrosecond)->MinTime(2);
BENCHMARK(BM_ManagerNotchModelAndSurface)->Unit(benchmark::kMicrosecond)->MinTime(2);

int main(int argc, char** argv)
{
    // Must be set before QGuiApplication is constructed, which picks the platform plug-in.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The source's log line goes to the console on every change.
    std::freopen("/dev/null", "w", stdout);
    World w;
    world = &w;
    benchmark::Initialize(&argc, argv);
    benchmark::ConsoleReporter reporter;
    // Standard output now leads to /dev/null, so the results go to standard error.
    reporter.SetOutputStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Ends the process without running destructors or exit handlers, so the World and the static
    // objects are not torn down.
    std::_Exit(0);
}
