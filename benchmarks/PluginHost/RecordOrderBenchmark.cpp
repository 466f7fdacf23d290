// The ranking side of an update with many activities on screen: one update
// of one record, then what the notch works out of the records for that
// change (the source and the extra capsule), both in one pass over the
// records in the records' order. No socket: commands go to the manager directly.
#include "BenchmarkRuntime.h"

#include "Halvana_Tessaro/Notch/TessaroExtraLiveActivity.h"
#include "Halvana_Tessaro/Notch/TessaroLiveActivitySourceSelection.h"
#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginValidator.h"
#include "Platform/Dispatch/ManualScheduler.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace PluginHostBenchmark;

namespace {

void BM_UpdateThenPickTheSourceAndTheCapsule(benchmark::State& state)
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
    std::vector<TessaroPluginActivityEntry> entries;
    std::size_t seen = 0;
    for (auto _ : state) {
        runtime.manager->handleCommand(update, client);
        // As the notch reads them: borrowed, in no order.
        entries.clear();
        for (const auto& [key, record] : runtime.manager->activeActivityRecords())
            entries.push_back({&record, nullptr});
        TessaroLiveActivityCandidates candidates;
        candidates.plugins = entries;
        const auto source = TessaroLiveActivitySourceSelection::winner(candidates);
        const auto extra = TessaroExtraLiveActivity::choose(entries, {}, source, false);
        benchmark::DoNotOptimize(extra);
        seen += entries.size();
        scheduler.runReady();
    }
    if (seen != static_cast<std::size_t>(records) * state.iterations())
        state.SkipWithError("records went missing");
    state.counters["records"] = records;
}

} // namespace

BENCHMARK(BM_UpdateThenPickTheSourceAndTheCapsule)->Arg(1)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);
