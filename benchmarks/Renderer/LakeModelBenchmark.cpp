// The lake's C++ side for the largest lake a plug-in may send (160
// components): building every node when the lake is first shown, and
// bringing the nodes up to date after a patch of one text.
#include "Halvana_Tessaro/Renderer/Lake/HalvanaJSONPluginLakeViewModels.h"
#include "tests/Halvana_Tessaro/Renderer/LakeFixtures.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// A scroll list of 39 rows (status, title, timer) and a progress bar, a
// capsule button and a header title: 160 components.
HalvanaJSONPluginLakeSurface bigLake(const std::string& firstTitle)
{
    HalvanaJSONPluginLakeSurface lake;
    lake.title = json{{"type", "text"}, {"text", "Builds"}}.get<HalvanaJSONPluginComponent>();
    json rows = json::array();
    for (int i = 0; i < 39; ++i)
        rows.push_back({{"type", "hstack"},
                        {"children",
                         {{{"type", "status"}, {"status", "success"}},
                          {{"type", "text"}, {"id", "t" + std::to_string(i)}, {"text", i == 0 ? firstTitle : "Row"}},
                          {{"type", "timer"}, {"startDate", "2020-01-01T00:00:00Z"}, {"endDate", "2030-01-01T00:00:00Z"}}}}});
    lake.content.push_back(json{{"type", "progress"}, {"value", 0.4}, {"draggable", true}, {"actionID", "seek"}}
                               .get<HalvanaJSONPluginComponent>());
    lake.content.push_back(json{{"type", "button"}, {"shape", "roundedRect"}, {"title", "Run"}, {"actionID", "run"}}
                               .get<HalvanaJSONPluginComponent>());
    lake.content.push_back(json{{"type", "scroll"}, {"children", rows}}.get<HalvanaJSONPluginComponent>());
    return lake;
}

// The lake tests' manager with one installed lake plug-in, its lake shown.
struct Runtime : LakeFixtures::Runtime {
    Runtime() { present(); }
};

void BM_LakeFirstShown(benchmark::State& state)
{
    Runtime runtime;
    runtime.manager->handleLake(bigLake("First"), runtime.client);
    for (auto _ : state) {
        HalvanaJSONPluginLakeModel model;
        model.setManager(runtime.manager);
        model.componentComplete();
        benchmark::DoNotOptimize(model.contentNodes().size());
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LakeFirstShown)->Unit(benchmark::kMicrosecond);

void BM_LakePatchedText(benchmark::State& state)
{
    Runtime runtime;
    runtime.manager->handleLake(bigLake("First"), runtime.client);
    HalvanaJSONPluginLakeModel model;
    model.setManager(runtime.manager);
    model.componentComplete();
    int n = 0;
    for (auto _ : state) {
        const auto patch = json{{"type", "text"}, {"id", "t0"}, {"text", "Patch " + std::to_string(++n)}}
                               .get<HalvanaJSONPluginComponent>();
        runtime.manager->handleLakePatch(std::vector<HalvanaJSONPluginComponent>{patch}, runtime.client);
        benchmark::DoNotOptimize(model.contentNodes().size());
    }
}
BENCHMARK(BM_LakePatchedText)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
