// A hosted scene that animates: the sample extension's extra scene (its
// pulsing dot) drawn by its own process, shown by a host view in a window.
// Reports the time from the extension's render to the host's swap of that
// frame (p50, p99), the frames per second, and the host's CPU share while
// it runs. Run under an X display (scripts/test's Xvfb).

#include "Halvana_Tessaro/ExtensionHosting/TessaroExtensionHostView.h"
#include "Halvana_Tessaro/ExtensionHosting/TessaroExtensionSceneHost.h"
#include "Platform/Defaults/DefaultsStore.h"
#include "tests/support/MainSchedulerStandIn.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <sys/resource.h>

namespace {

double cpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + 1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// The application's own event loop, not QTest::qWait: that sleeps 10 ms
// between rounds of events and so delays every socket read and queued call.
void runEventLoop(int milliseconds, std::function<bool()> done = {})
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    QTimer poll;
    if (done) {
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done())
                loop.quit();
        });
        poll.start(50);
    }
    loop.exec();
}

void HostedSceneWhileItAnimates(benchmark::State& state)
{
    TessaroExtensionsManager::Services services;
    services.log = [](const std::string&) {};
    services.postPayload = [](const std::string&) {};
    QTemporaryDir directory;
    Platform::DefaultsStore defaults(directory.filePath("defaults.conf"));
    TessaroExtensionsManager manager(defaults, HalvanaTest::installedMainScheduler(), std::move(services));
    TessaroInstalledExtension sample;
    sample.bundleIdentifier = "com.halvana.samples.clock";
    sample.localizedName = "HalvanaClock";
    sample.identityHash = 1;
    sample.bundlePath = HALVANA_SAMPLE_EXTENSION_BUNDLE;
    manager.setExtensions({sample});
    TessaroExtensionSceneHost host(manager, TessaroExtensionSceneHost::processLauncher(TessaroExtensionSceneHost::LaunchOptions{}), Platform::Scheduler::main(),
                                   [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });

    std::vector<double> latencies;
    TessaroExtensionHostView::setFrameShownObserver([&](std::int64_t ns) { latencies.push_back(double(ns) / 1e6); });
    QQuickWindow window;
    window.resize(120, 60);
    window.show();
    auto* view = new TessaroExtensionHostView(window.contentItem());
    view->setSize(QSizeF(64, 28));
    view->setScene(TessaroHostedExtensionScene::extraLiveActivity);
    view->setBundleIdentifier(QString::fromStdString(sample.bundleIdentifier));
    view->setHost(&host);
    view->startHosting();
    // Start-up (process, first frames) is not measured.
    runEventLoop(10000, [&] { return latencies.size() > 10; });

    for (auto _ : state) {
        latencies.clear();
        const double cpuBefore = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        runEventLoop(3000);
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        const double cpu = cpuSeconds() - cpuBefore;
        std::sort(latencies.begin(), latencies.end());
        auto at = [&](double q) { return latencies.empty() ? 0.0 : latencies[std::min(latencies.size() - 1, std::size_t(q * latencies.size()))]; };
        state.counters["p50_ms"] = at(0.5);
        state.counters["p99_ms"] = at(0.99);
        state.counters["fps"] = double(latencies.size()) / seconds;
        state.counters["host_cpu_pct"] = 100.0 * cpu / seconds;
    }
    TessaroExtensionHostView::setFrameShownObserver({});
    delete view;
    host.stopAll();
}
BENCHMARK(HostedSceneWhileItAnimates)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
