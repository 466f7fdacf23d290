// What one plug-in update costs the renderer, on the path the program takes:
// the notch surface hands the shown view its record. An update of the shown
// record, ten of them in one turn, the same record handed again (another
// activity's update), and a component that did not change.
// Run: halvana-renderer-benchmark (QT_QPA_PLATFORM=offscreen).
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginViewModels.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QUuid>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

namespace {

HalvanaJSONPluginActivityRecord makeRecord(int i)
{
    HalvanaJSONPluginActivityRecord r;
    r.key.clientID = QUuid::createUuid();
    r.key.clientIdentityID = "plugin.com.example.load" + std::to_string(i % 20);
    r.key.activityIdentifier = "activity-" + std::to_string(i);
    r.client.id = r.key.clientID;
    r.surfaces = nlohmann::json::parse(R"({"compactLiveActivity": {"leftSlot": {"type": "text", "text": "Build 1"},
                                           "rightSlot": {"type": "progress", "value": 0.5}}})")
                     .get<HalvanaJSONPluginSurfaces>();
    return r;
}

// The shown activity with its compact model, as the notch surface keeps them.
struct Fixture {
    Fixture()
    {
        activity.setRecord(shown);
        compact.setServices(&services);
        compact.setActivity(&activity);
    }
    void update(int n)
    {
        shown.surfaces.compactLiveActivity->leftSlot->text = "Build " + std::to_string(n);
        activity.setRecord(shown);
    }
    HalvanaJSONPluginActivityRecord shown = makeRecord(0);
    HalvanaJSONPluginRendererServices services;
    HalvanaJSONPluginActivity activity;
    HalvanaJSONPluginCompactModel compact;
};

void BM_ShownRecordUpdated(benchmark::State& state)
{
    Fixture f;
    int n = 0;
    for (auto _ : state) {
        f.update(++n);
        QCoreApplication::sendPostedEvents();
    }
}
BENCHMARK(BM_ShownRecordUpdated);

// Ten updates of the shown activity handed over in one turn.
void BM_TenUpdates(benchmark::State& state)
{
    Fixture f;
    int n = 0;
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i)
            f.update(++n);
        QCoreApplication::sendPostedEvents();
    }
}
BENCHMARK(BM_TenUpdates);

// Another activity changed: the shown one is handed its record again, unchanged.
void BM_UpdateOfAnActivityNotShown(benchmark::State& state)
{
    Fixture f;
    for (auto _ : state) {
        f.activity.setRecord(f.shown);
        QCoreApplication::sendPostedEvents();
    }
}
BENCHMARK(BM_UpdateOfAnActivityNotShown);

// A shown record that changed elsewhere (its sneak peek): the compact slots stay as they are.
void BM_ComponentUnchanged(benchmark::State& state)
{
    HalvanaJSONPluginRendererServices services;
    HalvanaJSONPluginComponentModel model(&services);
    auto r = makeRecord(0);
    HalvanaJSONPluginComponentModel::Placement placement;
    for (auto _ : state)
        model.update(r, r.surfaces.compactLiveActivity->leftSlot, placement);
}
BENCHMARK(BM_ComponentUnchanged);

// A component whose text changed: its groups worked out again, only the text announced.
void BM_ComponentTextChanged(benchmark::State& state)
{
    HalvanaJSONPluginRendererServices services;
    HalvanaJSONPluginComponentModel model(&services);
    auto r = makeRecord(0);
    HalvanaJSONPluginComponentModel::Placement placement;
    int n = 0;
    for (auto _ : state) {
        r.surfaces.compactLiveActivity->leftSlot->text = "Build " + std::to_string(++n);
        model.update(r, r.surfaces.compactLiveActivity->leftSlot, placement);
    }
}
BENCHMARK(BM_ComponentTextChanged);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
