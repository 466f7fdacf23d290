// A burst of plug-ins connecting: what the manager does on the main thread to
// record them as known clients, until the stored map is written. No socket:
// the connects go to the manager directly.
#include "BenchmarkRuntime.h"

#include "Platform/Dispatch/ManualScheduler.h"

#include <benchmark/benchmark.h>

using namespace PluginHostBenchmark;

namespace {

// Admits every plug-in, so that each connect is a new stable ID.
struct EveryPlugin final : HalvanaJSONPluginInstalledPluginSource {
    std::vector<HalvanaJSONPluginInstalledPluginInfo> installedPluginInfos() const override { return {}; }
    std::optional<std::string> clientRejectionReason(const HalvanaJSONPluginClientIdentity&) const override
    {
        return std::nullopt;
    }
};

void BM_ConnectBurstOfPlugins(benchmark::State& state)
{
    const int plugins = static_cast<int>(state.range(0));
    std::size_t stored = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Platform::ManualScheduler scheduler;
        Platform::ScopedMainScheduler scoped(scheduler);
        auto runtime = std::make_unique<Runtime>();
        EveryPlugin everyone;
        runtime->plugins->attachInstalledPlugins(&everyone);
        std::vector<HalvanaJSONPluginClientContext> clients(static_cast<std::size_t>(plugins));
        for (int i = 0; i < plugins; ++i) {
            auto& client = clients[static_cast<std::size_t>(i)];
            client.id = QUuid::createUuid();
            client.identity.installedPluginIdentifier = "com.example.bench." + std::to_string(i);
            client.identity.installedPluginDisplayName = "Bench " + std::to_string(i);
            client.identity.isCodeSignatureTrusted = true;
            client.identity.processIdentifier = 1000 + i;
        }
        state.ResumeTiming();
        for (const auto& client : clients)
            runtime->manager->clientDidConnect(client);
        scheduler.runReady();
        state.PauseTiming();
        stored = runtime->plugins->settings().knownClients().size();
        runtime->plugins->attachInstalledPlugins(nullptr);
        runtime.reset();
        state.ResumeTiming();
    }
    if (stored != static_cast<std::size_t>(plugins))
        state.SkipWithError("known clients went missing");
    state.counters["plugins"] = plugins;
}

} // namespace

BENCHMARK(BM_ConnectBurstOfPlugins)->Arg(50)->Arg(200)->Arg(800)->Iterations(3)->Unit(benchmark::kMillisecond);
