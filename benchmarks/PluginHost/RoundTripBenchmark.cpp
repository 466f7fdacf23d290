// Round trip of a create command through the real socket (write to response
// read), beside a bare Unix-socket echo of the same bytes in the same run.
#include "BenchmarkRuntime.h"


#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace PluginHostBenchmark;
using Clock = std::chrono::steady_clock;

namespace {

// Times round trips over a bare echo and over the plug-in socket, then compares their medians.
// Each vector holds a run's whole list of times, and its middle element is read as the median, so
// the list must be in order when stored. The echo benchmark leaves its list here for the create
// benchmark, which has to run second.
std::vector<double> echoP50;
std::vector<double> createP50;

void BM_BareUnixSocketEcho(benchmark::State& state)
{
    QTemporaryDir directory("/tmp/hvbench-XXXXXX");
    const std::string path = directory.path().toStdString() + "/e.sock";
    std::optional<BareEcho> echo(std::in_place, path);
    int fd = connectTo(path);
    const std::string message = frame(createMessage("a1"));
    std::string reply;
    std::vector<double> micros = timedRoundTrips(state, fd, message, reply);
    ::close(fd);
    echo.reset();
    reportPercentiles(state, micros);
    echoP50 = micros;
}

void BM_CreateRoundTrip(benchmark::State& state)
{
    FastClockScheduler scheduler;
    Platform::ScopedMainScheduler scoped(scheduler);
    Runtime runtime;
    while (!runtime.broker->isListening())
        std::this_thread::yield();
    int fd = connectTo(runtime.socketPath);
    const std::string message = frame(createMessage("a1"));
    std::string reply;
    std::vector<double> micros = timedRoundTrips(state, fd, message, reply);
    if (reply.find("\"ok\":true") == std::string::npos)
        state.SkipWithError(("unexpected reply: " + reply).c_str());
    ::close(fd);
    reportPercentiles(state, micros);
    createP50 = micros;
    // When a filter leaves out the echo, its list is empty and the comparison is skipped. An echo
    // of 20 us and a create of 65 give 45 added and a ratio of 3.25.
    if (!echoP50.empty() && !createP50.empty()) {
        const double echo = echoP50[echoP50.size() / 2];
        const double create = createP50[createP50.size() / 2];
        state.counters["echo_p50_us"] = echo;
        state.counters["added_p50_us"] = create - echo;
        state.counters["ratio_p50"] = create / echo;
    }
}

} // namespace

// Benchmarks run in the order they are registered, which puts the echo first.
BENCHMARK(BM_BareUnixSocketEcho)->Iterations(20000);
BENCHMARK(BM_CreateRoundTrip)->Iterations(20000);

int main(int argc, char** argv)
{
    // The event loop of the application's main thread runs beside the benchmark loop.
    std::atomic<QCoreApplication*> app{nullptr};
    // Qt takes the thread that creates the application as its main thread, so it is created here
    // and not in main.
    std::thread loop([&] {
        int appArgc = 1;
        char name[] = "halvana-plugin-host-benchmark";
        char* appArgv[] = {name, nullptr};
        QCoreApplication application(appArgc, appArgv);
        app = &application;
        application.exec();
    });
    while (!app.load())
        std::this_thread::yield();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // quit is queued so that it runs on the loop's thread; the join then waits for exec to return.
    QMetaObject::invokeMethod(app.load(), [&] { app.load()->quit(); }, Qt::QueuedConnection);
    loop.join();
    return 0;
}
