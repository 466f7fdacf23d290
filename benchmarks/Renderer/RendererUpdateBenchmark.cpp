// What one plug-in update costs the renderer with many activities alive:
// finding the shown activity's record, a burst of updates read once, an
// update of an activity that is not shown, and a component that did not
// change. Run: halvana-renderer-benchmark (QT_QPA_PLATFORM=offscreen).
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginViewModels.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QUuid>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

namespace {

using Records = HalvanaJSONPluginRendererServices::Records;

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

struct Fixture {
    explicit Fixture(int count)
    {
        for (int i = 0; i < count; ++i) {
            auto r = makeRecord(i);
            keys.push_back(r.key);
            records[r.key] = std::move(r);
        }
        services.setRecords(&records);
        shown = records.at(keys.back());
        activity.setIdentifier(QString::fromStdString(shown.identifier()));
        compact.setActivity(&activity);
    }
    void touch(const HalvanaJSONPluginActivityKey& key, int n)
    {
        records[key].surfaces.compactLiveActivity->leftSlot->text = "Build " + std::to_string(n);
        services.recordsDidChange();
    }
    Records records;
    std::vector<HalvanaJSONPluginActivityKey> keys;
    HalvanaJSONPluginActivityRecord shown;
    HalvanaJSONPluginRendererServices services;
    HalvanaJSONPluginActivity activity{&services};
    HalvanaJSONPluginCompactModel compact;
};

// The lookup as it was: every record's identity text made and compared.
std::optional<HalvanaJSONPluginActivityRecord> lookupByIdentityText(const Records& records, const std::string& wanted)
{
    for (const auto& [key, record] : records)
        if (record.identifier() == wanted)
            return record;
    return std::nullopt;
}

void BM_FindShownRecord_IdentityTextOfEach(benchmark::State& state)
{
    Fixture f(static_cast<int>(state.range(0)));
    const std::string wanted = f.shown.identifier();
    for (auto _ : state)
        benchmark::DoNotOptimize(lookupByIdentityText(f.records, wanted));
}
BENCHMARK(BM_FindShownRecord_IdentityTextOfEach)->Arg(200);

void BM_FindShownRecord_Services(benchmark::State& state)
{
    Fixture f(static_cast<int>(state.range(0)));
    const std::string wanted = f.shown.identifier();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.services.record(wanted));
}
BENCHMARK(BM_FindShownRecord_Services)->Arg(200);

// Ten updates of the shown activity, each read as it comes.
void BM_TenUpdates_ReadOneByOne(benchmark::State& state)
{
    Fixture f(200);
    int n = 0;
    for (auto _ : state)
        for (int i = 0; i < 10; ++i) {
            f.touch(f.shown.key, ++n);
            QCoreApplication::sendPostedEvents();
        }
}
BENCHMARK(BM_TenUpdates_ReadOneByOne);

// The same ten updates arriving together: read once.
void BM_TenUpdates_ReadAsABurst(benchmark::State& state)
{
    Fixture f(200);
    int n = 0;
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i)
            f.touch(f.shown.key, ++n);
        QCoreApplication::sendPostedEvents();
    }
}
BENCHMARK(BM_TenUpdates_ReadAsABurst);

// An update of one of the 199 activities that are not on screen.
void BM_UpdateOfAnActivityNotShown(benchmark::State& state)
{
    Fixture f(200);
    int n = 0;
    for (auto _ : state) {
        f.touch(f.keys.front(), ++n);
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
