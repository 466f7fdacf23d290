// Starts the application beside a fake player of ours on the session bus and
// measures the application's own CPU time and wake-ups over a window:
// paused with nothing shown (nothing should tick) and playing with the
// compact activity shown (the 30 Hz waveform and the 1 s position tick).
//   xvfb-run -a dbus-run-session -- halvana-music-cpu-benchmark
#include "Platform/MediaPlayers/FakeMprisPlayer.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

struct Usage {
    double cpuSeconds = 0;
    long switches = 0; // voluntary context switches: one per wake-up from a wait
};

Usage usageOf(qint64 pid)
{
    Usage u;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = std::stol(field);
        if (i == 15)
            stime = std::stol(field);
    }
    u.cpuSeconds = double(utime + stime) / double(sysconf(_SC_CLK_TCK));
    // Summed over the threads: the render and bus threads wake too.
    QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        std::ifstream status(tasks.filePath(task + QStringLiteral("/status")).toStdString());
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                u.switches += std::stol(line.substr(24));
    }
    return u;
}

void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void measure(benchmark::State& state, const QString& status)
{
    QTemporaryDir home;
    Platform::FakeMprisPlayer player(QStringLiteral("org.mpris.MediaPlayer2.benchplayer"));
    player.status = status;
    player.title = QStringLiteral("Benchmark Song");
    if (!player.isRegistered()) {
        state.SkipWithError("no session bus");
        return;
    }
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.setStandardOutputFile(QProcess::nullDevice());
    app.start(QStringLiteral(HALVANA_APP_PATH), {});
    if (!app.waitForStarted()) {
        state.SkipWithError("the application did not start");
        return;
    }
    wait(6000); // start-up, the first reading, and the 3 s grace of a paused track
    const double window = 10.0;
    for (auto _ : state) {
        const Usage before = usageOf(app.processId());
        wait(int(window * 1000));
        const Usage after = usageOf(app.processId());
        state.SetIterationTime(window);
        state.counters["cpu_percent"] = 100.0 * (after.cpuSeconds - before.cpuSeconds) / window;
        state.counters["wakeups_per_s"] = double(after.switches - before.switches) / window;
    }
    app.terminate();
    app.waitForFinished(5000);
}

void BM_PausedNothingShown(benchmark::State& state) { measure(state, QStringLiteral("Paused")); }
void BM_PlayingCompactShown(benchmark::State& state) { measure(state, QStringLiteral("Playing")); }

BENCHMARK(BM_PausedNothingShown)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_PlayingCompactShown)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
