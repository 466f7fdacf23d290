// Main-thread cost of one update of the compact slot's numeric text in a shown
// window, by the length of the text: every character changing (the worst
// case) and only the last one (a ticking counter). A roll should cost in
// proportion to the cells it touches. The write-to-frame cases send updates
// as a plug-in may (10 a second) or after a pause, and time each from the
// write to the frame that shows it, with the main thread's CPU per update
// including every frame of the rolls (drawn on the main thread offscreen; on
// the render thread under a display with QT_QPA_PLATFORM=xcb). The TextSlot
// cases run the whole compact text slot (its placement measures the text's
// fit) rather than the accessory alone.
#include "HalvanaKit/SlotViews/HalvanaSlotGeometry.h"
#include "Platform/Text/QtTextMeasurer.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(HalvanaPlatformPlugin)

namespace {

QQmlEngine* sharedEngine = nullptr;

// Two texts of `length` characters that differ in every character.
QString digits(int length, int phase)
{
    QString text;
    for (int i = 0; i < length; ++i)
        text.append(QChar(u'0' + (i + phase) % 10));
    return text;
}

struct Stage {
    std::unique_ptr<QObject> root;
    QQuickItem* text = nullptr;
};

// A compact geometry wide enough for 240 cells in a side slot.
HalvanaSlotGeometry wideGeometry()
{
    return HalvanaSlotGeometry(LiveActivityGeometry(LiveActivitySize::small, 4000, 32, 170.0, false,
                                                    LiveActivitySlotInsets::standard,
                                                    LiveActivitySlotVisualFit::proportional(),
                                                    LiveActivityScreenKind::notch()));
}

Stage load(const QByteArray& qml)
{
    QQmlComponent component(sharedEngine);
    component.setData(qml, QUrl(QStringLiteral("memory:/bench.qml")));
    while (component.isLoading())
        QCoreApplication::processEvents();
    Stage stage;
    stage.root.reset(component.create());
    if (!stage.root) {
        qFatal("bench.qml: %s", qPrintable(component.errorString()));
    }
    stage.text = stage.root->findChild<QQuickItem*>(QStringLiteral("text"));
    if (stage.text->property("geometry").canConvert<HalvanaSlotGeometry>())
        stage.text->setProperty("geometry", QVariant::fromValue(wideGeometry()));
    QCoreApplication::processEvents();
    return stage;
}

// The compact slot's text with a numeric transition, wide enough for 240 cells.
const QByteArray compactSlot = R"(
    import QtQuick
    import HalvanaKit.SlotViews
    Window {
        width: 4000; height: 40; visible: true
        LiveActivityCompactTextAccessory {
            objectName: "text"; width: 3990; height: 30; fontSize: 12; numericTransition: true
        }
    })";

// The whole slot: its placement and the accessory in it.
const QByteArray compactTextSlot = R"(
    import QtQuick
    import HalvanaKit.SlotViews
    Window {
        width: 4000; height: 40; visible: true
        LiveActivityCompactTextSlot {
            objectName: "text"; fontSize: 12; numericTransition: true
        }
    })";

// The compact's own width: 240 digits do not fit the cells and show as
// plain, shrunk and elided text (23 characters of them).
const QByteArray narrowSlot = R"(
    import QtQuick
    import HalvanaKit.SlotViews
    Window {
        width: 240; height: 40; visible: true
        LiveActivityCompactTextAccessory {
            objectName: "text"; width: 200; height: 30; fontSize: 12; numericTransition: true
        }
    })";

// The bare window for it: one Text at the size the fit ends on, eliding.
const QByteArray bareText = R"(
    import QtQuick
    import HalvanaPlatform
    Window {
        width: 240; height: 40; visible: true
        Text {
            objectName: "text"; width: 200; height: 30; maximumLineCount: 1; elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter; color: "white"; font: SystemFont.font(8, SystemFont.Semibold)
        }
    })";

// Whether the cells draw (not the plain text), for the counters.
bool cellsDraw(const Stage& stage)
{
    auto* cells = stage.root->findChild<QQuickItem*>(QStringLiteral("digitCells"));
    return cells && cells->isVisible();
}

void allChange(benchmark::State& state, const QByteArray& qml)
{
    const int length = int(state.range(0));
    auto stage = load(qml);
    int phase = 0;
    stage.text->setProperty("text", digits(length, phase));
    QCoreApplication::processEvents();
    for (auto _ : state) {
        stage.text->setProperty("text", digits(length, ++phase));
        QCoreApplication::processEvents();
    }
    state.counters["characters"] = length;
    state.counters["cells_draw"] = cellsDraw(stage);
}
void BM_CompactSlotNumericText(benchmark::State& state) { allChange(state, compactSlot); }
BENCHMARK(BM_CompactSlotNumericText)->Arg(10)->Arg(60)->Arg(120)->Arg(240)->Unit(benchmark::kMicrosecond);
void BM_CompactTextSlotNumericText(benchmark::State& state) { allChange(state, compactTextSlot); }
BENCHMARK(BM_CompactTextSlotNumericText)->Arg(10)->Arg(60)->Arg(120)->Arg(240)->Unit(benchmark::kMicrosecond);

// The whole slot with plain text on the right, as a plug-in's status reads
// ("11 done", "88 done"): its placement measures the text, the text fits.
const QByteArray compactPlainTextSlot = R"(
    import QtQuick
    import HalvanaKit.SlotViews
    Window {
        width: 400; height: 40; visible: true
        LiveActivityCompactTextSlot {
            objectName: "text"; fontSize: 12; side: LiveActivitySlotSides.Right
        }
    })";

// width: the compact's total width (400 fits the text; at 240 it is shrunk to fit, as in the panel).
void BM_CompactTextSlotPlainText(benchmark::State& state)
{
    auto stage = load(compactPlainTextSlot);
    stage.text->setProperty("geometry", QVariant::fromValue(HalvanaSlotGeometry(LiveActivityGeometry(
        LiveActivitySize::small, double(state.range(0)), 32, 170.0, false, LiveActivitySlotInsets::standard,
        LiveActivitySlotVisualFit::proportional(), LiveActivityScreenKind::notch()))));
    int phase = 0;
    for (auto _ : state) {
        stage.text->setProperty("text", QString::fromLatin1(++phase % 2 ? "11 done" : "88 done"));
        QCoreApplication::processEvents();
    }
    auto* plain = stage.root->findChild<QQuickItem*>(QStringLiteral("plainText"));
    state.counters["text_width"] = plain ? plain->width() : 0;
    state.counters["natural_width"] = plain ? plain->implicitWidth() : 0;
}
BENCHMARK(BM_CompactTextSlotPlainText)->ArgName("width")->Arg(400)->Arg(300)->Arg(240)->Arg(200)->Unit(benchmark::kMicrosecond);

// A ticking counter: only the last character changes, however long the text.
void lastDigit(benchmark::State& state, const QByteArray& qml)
{
    const int length = int(state.range(0));
    auto stage = load(qml);
    const QString head = digits(length - 1, 0);
    int phase = 0;
    stage.text->setProperty("text", head + QChar(u'0'));
    QCoreApplication::processEvents();
    for (auto _ : state) {
        stage.text->setProperty("text", head + QChar(u'0' + (++phase % 10)));
        QCoreApplication::processEvents();
    }
    state.counters["characters"] = length;
    state.counters["cells_draw"] = cellsDraw(stage);
}
void BM_CompactSlotNumericTextLastDigit(benchmark::State& state) { lastDigit(state, compactSlot); }
BENCHMARK(BM_CompactSlotNumericTextLastDigit)->Arg(10)->Arg(60)->Arg(120)->Arg(240)->Unit(benchmark::kMicrosecond);
void BM_CompactTextSlotNumericTextLastDigit(benchmark::State& state) { lastDigit(state, compactTextSlot); }
BENCHMARK(BM_CompactTextSlotNumericTextLastDigit)->Arg(10)->Arg(60)->Arg(120)->Arg(240)->Unit(benchmark::kMicrosecond);

double threadCpuMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Runs the event loop, asleep while nothing happens, for `duration` or, given
// a window, until it shows a frame.
void runFor(std::chrono::milliseconds duration, QQuickWindow* window = nullptr)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    QMetaObject::Connection stop;
    if (window)
        stop = QObject::connect(window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(stop);
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5))];
}

// Every character changes, `pause` milliseconds after the last update.
void writeToFrame(benchmark::State& state, const QByteArray& qml)
{
    const int length = int(state.range(0));
    const auto pause = std::chrono::milliseconds(state.range(1));
    auto stage = load(qml);
    auto* window = qobject_cast<QQuickWindow*>(stage.root.get());
    int phase = 0;
    stage.text->setProperty("text", digits(length, phase));
    runFor(std::chrono::milliseconds(500));
    std::vector<double> millis;
    double cpu = 0;
    int frames = 0;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&frames] { ++frames; });
    for (auto _ : state) {
        const double cpuBefore = threadCpuMilliseconds();
        runFor(pause);
        const auto sent = std::chrono::steady_clock::now();
        stage.text->setProperty("text", digits(length, ++phase));
        runFor(std::chrono::milliseconds(1000), window);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
        cpu += threadCpuMilliseconds() - cpuBefore;
        state.SetIterationTime(seconds);
        millis.push_back(seconds * 1e3);
    }
    state.counters["characters"] = length;
    state.counters["p50_ms"] = percentile(millis, 0.5);
    state.counters["p99_ms"] = percentile(millis, 0.99);
    state.counters["cpu_per_update_ms"] = cpu / double(std::max<std::size_t>(1, millis.size()));
    // Every frame the window drew, the rolls' included, per update.
    state.counters["frames_per_update"] = double(frames) / double(std::max<std::size_t>(1, millis.size()));
    state.counters["cells_draw"] = cellsDraw(stage);
}
void BM_CompactSlotNumericTextWriteToFrame(benchmark::State& state) { writeToFrame(state, compactSlot); }
void BM_CompactTextSlotNumericTextWriteToFrame(benchmark::State& state) { writeToFrame(state, compactTextSlot); }
BENCHMARK(BM_CompactSlotNumericTextWriteToFrame)
    ->Args({10, 110})->Args({60, 110})->Args({120, 110})->Args({240, 110})->Iterations(60)
    ->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompactTextSlotNumericTextWriteToFrame)
    ->Args({10, 110})->Args({60, 110})->Args({120, 110})->Args({240, 110})->Iterations(60)
    ->UseManualTime()->Unit(benchmark::kMillisecond);
// At the compact's width (the cells do not fit), and its bare window.
void BM_NarrowSlotNumericTextWriteToFrame(benchmark::State& state) { writeToFrame(state, narrowSlot); }
void BM_BareTextWriteToFrame(benchmark::State& state) { writeToFrame(state, bareText); }
BENCHMARK(BM_NarrowSlotNumericTextWriteToFrame)
    ->Args({240, 110})->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareTextWriteToFrame)
    ->Args({240, 110})->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);
// The first update after two idle seconds.
BENCHMARK(BM_CompactSlotNumericTextWriteToFrame)
    ->Args({10, 2000})->Args({240, 2000})->Iterations(8)
    ->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompactTextSlotNumericTextWriteToFrame)
    ->Args({10, 2000})->Args({240, 2000})->Iterations(8)
    ->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Offscreen draws on the main thread; QT_QPA_PLATFORM=xcb under a display
    // draws on the render thread, so the main thread's time is its own.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    Platform::installQtTextMeasurer();
    QQmlEngine engine;
    // QML_IMPORT_PATH, when set, names another build's modules to compare with.
    if (qEnvironmentVariableIsEmpty("QML_IMPORT_PATH"))
        engine.addImportPath(QStringLiteral(HALVANA_QML_BUILD_DIR));
    sharedEngine = &engine;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
