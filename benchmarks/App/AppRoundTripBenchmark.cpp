// The create round trip through the whole application: to its reply, to the
// notch model showing the new record, and to the first screen change,
// beside a bare Unix-socket echo of the same bytes.
#include "AppHarness.h"
#include "ScreenWatcher.h"

#include "Halvana_Tessaro/Notch/TessaroNotchModel.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>

using namespace AppBenchmark;

namespace {

// Times a create from a client socket to its reply, to the notch model and to the X screen, with a
// plain echo as the baseline. The main thread runs the application's event loop while a second
// thread runs the benchmarks and talks to it over sockets. This pointer is set before that thread
// starts. Each create sent to the application takes a fresh number from the request counter, and
// the model's signal handler stores the number it finds in the shown title, which a benchmark
// polls.
RealApplication* application = nullptr;
// Starts below every request number: the counter is incremented before use, so the first number is
// 1.
std::atomic<long> shownTitle{-1};
std::atomic<long> requests{0};

// A create titled with its number, so the notch side can tell which one it shows.
std::string titledCreate(const std::string& activity, long n, const std::string& text)
{
    std::string message = createMessage(activity, text, n);
    const std::string from = R"("title":"Build")";
    // The message must hold the title spelled exactly like this, since replace throws
    // std::out_of_range when find misses. Framing comes after the replacement because the new
    // title can change the length.
    message.replace(message.find(from), from.size(), "\"title\":\"" + std::to_string(n) + "\"");
    return frame(message);
}

void BM_BareUnixSocketEcho(benchmark::State& state)
{
    QTemporaryDir directory(QStringLiteral("/tmp/hvbench-XXXXXX"));
    const std::string path = directory.path().toStdString() + "/e.sock";
    std::optional<BareEcho> echo(std::in_place, path);
    const int fd = connectTo(path);
    const std::string message = titledCreate("a1", 0, "42%");
    std::string reply;
    std::vector<double> micros = timedRoundTrips(state, fd, message, reply);
    ::close(fd);
    echo.reset();
    reportPercentiles(state, micros);
}

// Plug-ins used in turn, so that none runs out of rate tokens (each has
// its own budget).
struct Connections {
    std::vector<int> fds;
    std::size_t next = 0;
    explicit Connections(int count)
    {
        for (int i = 1; i <= count; ++i)
            fds.push_back(application->connectAsPlugin(i));
    }
    // The descriptors are owned here, so a copy of this struct would close them a second time.
    ~Connections()
    {
        for (int fd : fds)
            ::close(fd);
    }
    // Round robin: with 200 descriptors, 3000 creates use each one 15 times. The count must be at
    // least 1, or the modulo divides by zero.
    int take() { return fds[next++ % fds.size()]; }
};

void BM_CreateToReply(benchmark::State& state)
{
    Connections connections(200);
    std::string reply;
    std::vector<double> micros;
    long failures = 0;
    for (auto _ : state) {
        const int fd = connections.take();
        const long n = ++requests;
        // Naming the activity after the descriptor keeps one activity per connection. The message
        // is built before the clock starts, so its cost stays out of the percentiles.
        const std::string message = titledCreate("reply-" + std::to_string(fd), n, std::to_string(n % 100) + "%");
        const auto start = Clock::now();
        writeAll(fd, message);
        readFrame(fd, reply);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        failures += reply.find("\"ok\":true") == std::string::npos;
    }
    if (failures)
        state.SkipWithError(("replies not ok: " + std::to_string(failures)).c_str());
    reportPercentiles(state, micros);
}

void BM_CreateToNotchSource(benchmark::State& state)
{
    Connections connections(200);
    std::string reply;
    std::vector<double> micros;
    for (auto _ : state) {
        const int fd = connections.take();
        const long n = ++requests;
        const std::string message = titledCreate("notch-" + std::to_string(fd), n, std::to_string(n % 100) + "%");
        const auto start = Clock::now();
        writeAll(fd, message);
        // Numbers only grow, so a shown title of n or more means this create, or a later one, has
        // reached the model.
        while (shownTitle.load() < n)
            std::this_thread::yield();
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        // The reply is read after the time is taken, which leaves the stream at a frame boundary
        // for the connection's next turn.
        readFrame(fd, reply);
    }
    reportPercentiles(state, micros);
}

void BM_UpdateToScreen(benchmark::State& state)
{
    ScreenWatcher watcher;
    const int fd = connectTo(application->socketPath());
    // Replies are read and dropped here so that they do not pile up in the socket while the
    // benchmark watches the screen.
    std::thread drain([fd] {
        char buffer[65536];
        while (::read(fd, buffer, sizeof buffer) > 0) {
        }
    });
    writeAll(fd, titledCreate("screen", ++requests, "50%"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // Where the text shows on the screen as a user sees it.
    QRect band;
    // The band is read on the GUI thread while this one waits. Called from the GUI thread itself,
    // a blocking queued call would deadlock.
    QMetaObject::invokeMethod(qApp, [&band] { band = application->band(); }, Qt::BlockingQueuedConnection);
    const QRect area = locateChange(
        watcher, band, [fd](int k) { writeAll(fd, titledCreate("screen", ++requests, k ? "11%" : "88%")); },
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(900)); });
    if (area.isEmpty()) {
        ::shutdown(fd, SHUT_RDWR);
        // The shutdown makes the blocked read return, so the join can finish. The close waits
        // until then, so the descriptor's number cannot be reused under the reading thread.
        drain.join();
        ::close(fd);
        state.SkipWithError("the update changes nothing on screen");
        return;
    }
    std::vector<double> micros;
    long unchanged = 0;
    long i = 0;
    for (auto _ : state) {
        const std::uint64_t before = watcher.sample(area);
        const auto start = Clock::now();
        // The last look of locateChange is k = 4, which shows 88%, so the first timed update (i =
        // 1) sends 11% and each later one differs from its predecessor.
        writeAll(fd, titledCreate("screen", ++requests, ++i % 2 ? "11%" : "88%"));
        bool changed = false;
        while (!changed && Clock::now() - start < std::chrono::milliseconds(500))
            changed = watcher.sample(area) != before;
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        // A miss still reports its elapsed time of about 500 ms here, but it is counted apart and
        // left out of the percentiles.
        state.SetIterationTime(elapsed);
        if (changed)
            micros.push_back(elapsed * 1e6);
        else
            ++unchanged;
        // One activity at its permitted rate (10 a second), off the 60 Hz grid.
        std::this_thread::sleep_until(start + std::chrono::milliseconds(110 + i % 7));
    }
    ::shutdown(fd, SHUT_RDWR);
    drain.join();
    ::close(fd);
    state.counters["unchanged"] = double(unchanged);
    reportPercentiles(state, micros);
}

} // namespace

BENCHMARK(BM_BareUnixSocketEcho)->Iterations(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CreateToReply)->Iterations(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CreateToNotchSource)->Iterations(1000)->Unit(benchmark::kMicrosecond);
// Manual time keeps the pause between updates out of the result.
BENCHMARK(BM_UpdateToScreen)->Iterations(150)->UseManualTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    // Qt sees only the program name, and the benchmark flags stay for benchmark::Initialize.
    // QApplication keeps a reference to this variable, so it must outlive app.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    Desktop desktop;
    QCoreApplication::processEvents();
    RealApplication real;
    application = &real;
    TessaroNotchModel& model = real.delegate().model();
    QObject::connect(&model, &TessaroNotchModel::liveActivitySourceChanged, &model, [&model] {
        const auto& source = model.liveActivitySource();
        if (source && source->pluginRecord && source->pluginRecord->title)
            shownTitle = std::atol(source->pluginRecord->title->c_str());
    });
    while (!real.isListening())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    benchmark::Initialize(&argc, argv);
    // The benchmarks run beside the application's event loop.
    std::thread runner([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        // Queued, so that quit runs on the main thread inside exec. The join below then comes
        // before the objects the benchmarks use are destroyed.
        QMetaObject::invokeMethod(&app, [&] { app.quit(); }, Qt::QueuedConnection);
    });
    app.exec();
    runner.join();
    return 0;
}
