// Frame times of the notch's hover animation (hover in, settle, hover out,
// settle) rendered with OpenGL, one frame per 1/60 s step of the notch's
// animation clock, and the resident memory a hundred hovers leave behind.
//   "surface": the notch surface as the application draws it;
//   "boundShadowRadius": the same notch body with its shadow drawn the way it
//   was, a DropShadow layer whose radius follows the model's shadow spring
//   (five hovers: each of its frames rebuilds the blur);
//   "bareWindow": the same window and hover drawing only a small square: the
//   floor of the software renderer on this machine, to set the surface's
//   long frames against (the renderer's threads clear and composite the
//   whole window every frame, whatever it holds).
// Besides the wall time of each frame, the processor time all the
// program's threads (the renderer's included) spend on it: a long frame with
// little processor time waited (for the platform's update timer, or for a
// processor on a loaded machine) rather than worked.
// Run under a display: xvfb-run -a -s "-screen 0 1920x1080x24 +extension GLX"
#include "Halvana_Tessaro/Extensions/TessaroExtensionsManager.h"
#include "Halvana_Tessaro/Music/TessaroMusicModel.h"
#include "Halvana_Tessaro/Motion/TessaroAnimatedValue.h"
#include "Halvana_Tessaro/Notch/TessaroNotchModel.h"
#include "Halvana_Tessaro/Notch/TessaroNotchPluginRuntime.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLaunchedPluginRegistry.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginRuntime.h"
#include "Halvana_Tessaro/Notch/TessaroNotchScrollHandler.h"
#include "Halvana_Tessaro/NotchSurface/TessaroNotchPanel.h"
#include "Halvana_Tessaro/NotchSurface/TessaroNotchSurfaceState.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLake.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginManager.h"
#include "Platform/Defaults/DefaultsStore.h"
#include "tests/Halvana_Tessaro/Notch/ProcessNotchModel.h"
#include "Platform/Dispatch/ManualScheduler.h"
#include "tests/support/SurfaceQmlModules.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <malloc.h>
#include <time.h>
#include <unistd.h>
#include <vector>


namespace {

const char* kSurface = "import Tessaro.NotchSurface\nTessaroNotchSurface {}\n";

const char* kBoundShadowRadius = R"(
import QtQuick
import Qt5Compat.GraphicalEffects
import Tessaro.NotchSurface
Item {
    id: root
    required property TessaroNotchSurfaceState surface
    width: 988; height: 524
    Item {
        x: (root.width - width) / 2
        y: root.surface.outline.topPadding
        width: root.surface.outline.viewWidth
        height: root.surface.outline.viewHeight
        transform: Scale { origin.x: root.surface.outline.viewWidth / 2; xScale: root.surface.outline.scaleX; yScale: root.surface.outline.scaleY }
        layer.enabled: root.surface.shadow.radius > 0.5
        layer.effect: DropShadow {
            radius: root.surface.shadow.radius
            samples: 25
            color: Qt.rgba(0, 0, 0, root.surface.shadow.opacity)
            transparentBorder: true
        }
        TessaroNotchGlassView { anchors.fill: parent; topCornerRadius: root.surface.outline.topCornerRadius; bottomCornerRadius: root.surface.outline.bottomCornerRadius }
    }
}
)";

const char* kBareWindow = R"(
import QtQuick
import Tessaro.NotchSurface
Item {
    id: root
    required property TessaroNotchSurfaceState surface
    width: 988; height: 524
    Rectangle { x: 480 * root.surface.notchScaleX; width: 10; height: 10; color: "black" }
}
)";

double processMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Bytes the allocator has handed out and not had back, in kB: growth here is
// memory held, where resident memory also counts pages merely touched.
long heapKilobytes()
{
    const struct mallinfo2 info = mallinfo2();
    return long((info.uordblks + info.hblkhd) / 1024);
}

long residentKilobytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct Scene {
    QTemporaryDir dir;
    Platform::DefaultsStore defaults{dir.filePath(QStringLiteral("d.conf"))};
    Platform::ManualScheduler scheduler;
    Platform::ScopedMainScheduler scoped{scheduler};
    TessaroAnimationClock clock;
    std::unique_ptr<TessaroNotchModel> model;
    std::unique_ptr<TessaroNotchSurfaceState> state;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> root;

    bool open(QQmlEngine& engine, const char* document)
    {
        Platform::DefaultsStore::setStandardForTesting(&defaults);
        clock.setManual(true);
        TessaroAnimationClock::install(engine, clock);
        auto& scroll = notchTestScrollHandler();
        for (TessaroAnimatedReal* value : {scroll.animatedScrollSqueezeAmount(), scroll.animatedSqueezeDownEffect(),
                                           scroll.animatedScrollUpHeightReduction()})
            value->setClock(clock);
        auto& plugins = notchTestRuntime();
        static TessaroNotchPluginServicesRuntime notchPlugins(plugins);
        model = std::make_unique<TessaroNotchModel>(TessaroNotchModel::Services{
            notchTestMusic(), notchTestExtensions(), notchPlugins,
            notchTestScrollHandler(), Platform::DefaultsStore::standard(), clock, scheduler});
        scheduler.runReady();
        state = std::make_unique<TessaroNotchSurfaceState>(TessaroNotchSurfaceState::Services{
            *model, notchTestScrollHandler(), plugins.manager(), notchTestExtensions(),
            notchTestMusic(), plugins.lakes(), plugins.notch()});
        QQmlComponent component(&engine);
        component.setData(document, QUrl(QStringLiteral("memory:/bench.qml")));
        if (!QTest::qWaitFor([&] { return !component.isLoading(); }, 5000))
            qFatal("the benchmark's document is still loading after 5 s");
        QObject* object = component.createWithInitialProperties({{QStringLiteral("surface"), QVariant::fromValue(state.get())}});
        root.reset(qobject_cast<QQuickItem*>(object));
        if (!root) {
            std::cerr << component.errorString().toStdString() << std::endl;
            return false;
        }
        window = std::make_unique<QQuickWindow>();
        window->setColor(Qt::transparent);
        window->resize(988, 524);
        root->setParentItem(window->contentItem());
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }
    ~Scene()
    {
        root.reset();
        window.reset();
        state.reset();
        model.reset();
        Platform::DefaultsStore::setStandardForTesting(nullptr);
    }
    // Renders one frame; its time from the request to the swap, in ms.
    std::vector<double> processTimes; // the processor time of each frame, in ms
    double frame()
    {
        QSignalSpy swapped(window.get(), &QQuickWindow::frameSwapped);
        const double processStart = processMilliseconds();
        const auto start = std::chrono::steady_clock::now();
        window->update();
        swapped.wait(5000);
        processTimes.push_back(processMilliseconds() - processStart);
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    void hoverIn()
    {
        model->cursorInsideVisualNotch = [] { return true; };
        model->handleHover(true);
        scheduler.runReady();
    }
    void hoverOut()
    {
        model->cursorInsideVisualNotch = [] { return false; };
        model->handleHover(false);
        scheduler.advanceSeconds(1.0); // the hover ends after its delay
        scheduler.runReady();
    }
    // Steps the animation clock frame by frame until it rests. Frames come
    // at 60 Hz give or take 10 %, as a real display's do, so that no two
    // hovers pass through the same animated values.
    std::mt19937 jitter{42};
    void animate(std::vector<double>& times)
    {
        std::uniform_real_distribution<double> step(0.9 / 60, 1.1 / 60);
        for (int i = 0; i < 90; ++i) {
            clock.advance(step(jitter));
            times.push_back(frame());
            if (clock.activeCount() == 0)
                break;
        }
    }
};

QQmlEngine& engine()
{
    static QQmlEngine* e = [] {
        auto* instance = new QQmlEngine;
        instance->addImportPath(QStringLiteral(HALVANA_QML_BUILD_DIR));
        return instance;
    }();
    return *e;
}

void hover(benchmark::State& state, const char* document, int warmUpHovers)
{
    Scene scene;
    if (!scene.open(engine(), document)) {
        state.SkipWithError("the scene did not load");
        return;
    }
    scene.frame();
    std::vector<double> times;
    // Warm-up hovers first, so that shaders, caches and the allocator's
    // first pools are not counted as growth.
    scene.hoverIn();
    if (scene.clock.activeCount() == 0) {
        state.SkipWithError("the hover animates nothing");
        return;
    }
    scene.animate(times);
    scene.hoverOut();
    scene.animate(times);
    for (int i = 0; i < warmUpHovers; ++i) {
        scene.hoverIn();
        scene.animate(times);
        scene.hoverOut();
        scene.animate(times);
    }
    times.clear();
    scene.processTimes.clear();
    const long before = residentKilobytes();
    const long heapBefore = heapKilobytes();
    for (auto _ : state) {
        scene.hoverIn();
        scene.animate(times);
        scene.hoverOut();
        scene.animate(times);
    }
    const long after = residentKilobytes();
    const long heapAfter = heapKilobytes();
    // Long frames that worked little: they waited.
    long waited = 0;
    for (std::size_t i = 0; i < times.size() && i < scene.processTimes.size(); ++i)
        waited += times[i] > 20 && scene.processTimes[i] < 5 ? 1 : 0;
    std::vector<double> cpu = scene.processTimes;
    std::sort(cpu.begin(), cpu.end());
    std::sort(times.begin(), times.end());
    state.counters["frames"] = double(times.size());
    state.counters["p50_ms"] = times[times.size() / 2];
    state.counters["p99_ms"] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
    state.counters["max_ms"] = times.back();
    state.counters["over_20ms"] = double(std::count_if(times.begin(), times.end(), [](double t) { return t > 20; }));
    state.counters["over_20ms_waiting"] = double(waited);
    if (!cpu.empty()) {
        state.counters["cpu_p50_ms"] = cpu[cpu.size() / 2];
        state.counters["cpu_p99_ms"] = cpu[std::min(cpu.size() - 1, cpu.size() * 99 / 100)];
        state.counters["cpu_max_ms"] = cpu.back();
        // Frames whose processor time (all threads) passed 20 ms: work, not waiting.
        state.counters["cpu_over_20ms"] = double(std::count_if(cpu.begin(), cpu.end(), [](double t) { return t > 20; }));
    }
    state.counters["rss_growth_MB"] = double(after - before) / 1024.0;
    state.counters["rss_per_hover_MB"] = double(after - before) / 1024.0 / double(state.iterations());
    state.counters["heap_growth_MB"] = double(heapAfter - heapBefore) / 1024.0;
}

void BM_HoverSurface(benchmark::State& state) { hover(state, kSurface, 30); }
void BM_HoverBoundShadowRadius(benchmark::State& state) { hover(state, kBoundShadowRadius, 1); }
void BM_HoverBareWindow(benchmark::State& state) { hover(state, kBareWindow, 30); }

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "rhi");
    qputenv("QSG_RHI_BACKEND", "opengl");
    // Every run starts with cold shader caches, as a fresh start does.
    qputenv("MESA_SHADER_CACHE_DISABLE", "true");
    qputenv("QT_DISABLE_SHADER_DISK_CACHE", "1");
    // The rasterizer threads the application keeps (LP_NUM_THREADS=N overrides).
    TessaroNotchPanel::prepareSoftwareRendering();
    QGuiApplication app(argc, argv);
    // HALVANA_HOVERS=N measures N hovers instead of a hundred (a quick look).
    const int hovers = qEnvironmentVariableIsSet("HALVANA_HOVERS") ? qEnvironmentVariableIntValue("HALVANA_HOVERS") : 100;
    benchmark::RegisterBenchmark("BM_HoverSurface", BM_HoverSurface)->Iterations(hovers)->Unit(benchmark::kMillisecond);
    // Each of its frames recompiles the blur: a few hovers tell.
    benchmark::RegisterBenchmark("BM_HoverBoundShadowRadius", BM_HoverBoundShadowRadius)
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_HoverBareWindow", BM_HoverBareWindow)->Iterations(hovers)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
