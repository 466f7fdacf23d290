// One activity message through the manager's intake: a new key refused at the
// cap (a flood), an update of an existing key with the map full, and the
// payload text parse alone for scale.

#include "Halvana_Tessaro/Extensions/TessaroExtensionsManager.h"
#include "Platform/Defaults/DefaultsStore.h"
#include "Platform/Dispatch/ManualScheduler.h"
#include "tests/support/MainSchedulerStandIn.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Fills an extensions manager with 8 bundles of 16 activities, 128 distinct keys from b0/a0 to
// b7/a15, by the same text intake that the benchmarks time. Two benchmarks each build their own
// instance before their loop and then send one message over and over: one with a key outside the
// filled set, one with a key inside it. The third parses a payload with no manager at all, which
// shows how much of the intake is parsing.
struct Full {
    Platform::ManualScheduler clock;
    Platform::ScopedMainScheduler scoped{clock};
    QTemporaryDir directory;
    Platform::DefaultsStore defaults{directory.filePath("defaults.conf")};
    // Declared last because it takes the defaults store and asks for the installed main scheduler,
    // which the scope above must have set by then.
    TessaroExtensionsManager manager{defaults, HalvanaTest::installedMainScheduler(), services()};
    static TessaroExtensionsManager::Services services()
    {
        TessaroExtensionsManager::Services s;
        // An empty function, so lines logged by the manager cost no output.
        s.log = [](const std::string&) {};
        return s;
    }
    Full()
    {
        for (int b = 0; b < 8; ++b) {
            for (int i = 0; i < 16; ++i)
                manager.handleActivityPayloadText(QStringLiteral(R"({"command":"setActive","extensionBundleIdentifier":"b%1","activityIdentifier":"a%2","encodedState":"eyJ0aW1lIjoiMTI6MzAifQ=="})").arg(b).arg(i));
        }
    }
};

void floodRefusedAtCap(benchmark::State& state)
{
    Full full;
    const QString text = QStringLiteral(R"({"command":"setActive","extensionBundleIdentifier":"flood","activityIdentifier":"x"})");
    for (auto _ : state)
        full.manager.handleActivityPayloadText(text);
    // Shows whether the cap held: 128 if the whole fill was accepted and the extra key was not.
    state.counters["records"] = double(full.manager.activeActivityRecords().size());
}
BENCHMARK(floodRefusedAtCap);

void updateWithFullMap(benchmark::State& state)
{
    Full full;
    // Bundle b3 and activity a7 belong to the fill, so this finds an existing record. The state
    // differs from the filled one, but only the first iteration brings a new value.
    const QString text = QStringLiteral(R"({"command":"updateState","extensionBundleIdentifier":"b3","activityIdentifier":"a7","encodedState":"eyJ0aW1lIjoiMTI6MzEifQ=="})");
    for (auto _ : state)
        full.manager.handleActivityPayloadText(text);
}
BENCHMARK(updateWithFullMap);

void parseOnly(benchmark::State& state)
{
    const std::string text = R"({"command":"updateState","extensionBundleIdentifier":"b3","activityIdentifier":"a7","encodedState":"eyJ0aW1lIjoiMTI6MzEifQ=="})";
    for (auto _ : state)
        benchmark::DoNotOptimize(HalvanaActivityCenter::payloadFromText(text));
}
BENCHMARK(parseOnly);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
