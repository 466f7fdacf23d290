// The manager's side of an update with many activities on screen: one update
// of one record, then the reads the notch makes of the ordered records for
// one change (the extra capsule's visibility, kind, identity, plug-in and the
// input region). No socket: commands go to the manager directly.
#include "BenchmarkRuntime.h"

#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginValidator.h"
#include "Platform/Dispatch/ManualScheduler.h"

#include <benchmark/benchmark.h>

using namespace PluginHostBenchmark;

namespace {

constexpr int readsPerChange = 5;

void BM_UpdateThenReadOrderedRecords(benchmark::State& state)
{
    Platform::ManualScheduler scheduler;
    Platform::ScopedMainScheduler scoped(scheduler);
    Runtime runtime;
    HalvanaJSONPluginClientContext client;
    client.id = QUuid::createUuid();
    client.identity.installedPluginIdentifier = "com.example.bench";
    client.identity.installedPluginDisplayName = "Bench";
    client.identity.isCodeSignatureTrusted = true;
    client.identity.processIdentifier = getpid();
    runtime.manager->clientDidConnect(client);
    const int records = static_cast<int>(state.range(0));
    for (int i = 0; i < records; ++i)
        runtime.manager->handleCommand(HalvanaJSONPluginValidator::decodeCommand(createMessage("a" + std::to_string(i))).value(),
                                       client);
    const auto update = HalvanaJSONPluginValidator::decodeCommand(createMessage("a0")).value();
    std::size_t seen = 0;
    for (auto _ : state) {
        runtime.manager->handleCommand(update, client);
        for (int read = 0; read < readsPerChange; ++read) {
            const auto& ordered = runtime.manager->orderedActivityRecords();
            seen += ordered.size();
            benchmark::DoNotOptimize(ordered.front().identifier());
        }
        scheduler.runReady();
    }
    if (seen != static_cast<std::size_t>(records) * readsPerChange * state.iterations())
        state.SkipWithError("records went missing");
    state.counters["records"] = records;
}

} // namespace

BENCHMARK(BM_UpdateThenReadOrderedRecords)->Arg(1)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);
