// The whole application beside a bare Qt Quick program answering the same
// frames. Usage:
//   halvana-app-load app|bare user [samples=150]
//   halvana-app-load app|bare latency [samples=300]
//   halvana-app-load app|bare plain [samples=150] [rounds=5]
//   halvana-app-load app|bare stress [seconds=30] [clients=200]   ("load" too)
//   halvana-app-load app|bare idle [seconds=20] [WxH]
//   halvana-app-load app shot DIR
// user: the user's case, one installed plug-in at its permitted rate (10 a
// second) with every update visible: its activity's numeric text, then plain
// text, then a lake (opened by a click) patched at that rate; reports per
// kind the time from the write to the first changed screen, frames drawn per
// update and main-thread CPU per update, and the numeric update again after
// 2 s pauses (the first update after idling). latency: the numeric creates alone.
// plain: the plain-text update alone, `rounds` times over in one process (its
// main-thread CPU per update round by round, for the spread).
// shot: pictures of the compact with plain text on the right, then on the
// left (two texts and a long one each), as PNGs in DIR, the band at the top
// centre as drawn and 3x enlarged, for comparing looks between builds.
// The watched area is found on the screen: where the updates change pixels.
// stress (not the user's case): clients that stand for many installed
// plug-ins, each with its own rate budget, send a create at 10 a second;
// reports lost replies, reply latency, main-thread lag, main-thread CPU per
// update and resident memory. idle: nothing showing (bare: one Qt Quick
// window of WxH, by default the size of the application's panel); reports
// wake-ups (context switches of all threads), CPU and resident memory.
#include "AppHarness.h"
#include "ScreenWatcher.h"

#include "Halvana_Tessaro/NotchSurface/TessaroNotchPanel.h"

#include <QApplication>
#include <QImage>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ctime>
#include <pthread.h>
#include <filesystem>
#include <map>
#include <fstream>
#include <memory>
#include <optional>

using namespace AppBenchmark;

namespace {

struct Client {
    int fd = -1;
    std::string id;
    std::string inbox;
    std::string outbox;
    Clock::time_point nextSend;
    std::deque<Clock::time_point> pending;
    long sent = 0;
    long ok = 0;
    long errors = 0;
    std::string firstError;
};

int runLoad(QApplication& app, Program& program, double seconds, int clientCount)
{
    const int threads = 4;
    std::vector<std::vector<Client>> groups(threads);
    std::vector<Client> clients;
    for (int i = 0; i < clientCount; ++i) {
        Client client;
        client.fd = program.connectAsPlugin(i);
        if (client.fd < 0) {
            std::fprintf(stderr, "connect failed\n");
            return 1;
        }
        ::fcntl(client.fd, F_SETFL, ::fcntl(client.fd, F_GETFL) | O_NONBLOCK);
        client.id = "c" + std::to_string(i);
        clients.push_back(std::move(client));
    }
    // The connections are accepted and settled before the first send.
    spinUntil([] { return false; }, std::chrono::milliseconds(500));
    const auto start = Clock::now() + std::chrono::seconds(1);
    for (int i = 0; i < clientCount; ++i) {
        clients[std::size_t(i)].nextSend = start + std::chrono::microseconds(100000 * i / clientCount);
        groups[std::size_t(i % threads)].push_back(std::move(clients[std::size_t(i)]));
    }

    std::atomic<bool> sending{true};
    std::atomic<bool> running{true};
    std::vector<std::vector<double>> replyMillis(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            auto& group = groups[std::size_t(t)];
            auto& samples = replyMillis[std::size_t(t)];
            std::vector<pollfd> fds(group.size());
            while (running.load()) {
                const auto now = Clock::now();
                auto wake = now + std::chrono::milliseconds(10);
                for (auto& c : group) {
                    if (sending.load() && now >= c.nextSend) {
                        c.outbox += frame(createMessage(c.id, std::to_string(c.sent % 100) + "%", c.sent));
                        c.pending.push_back(Clock::now());
                        ++c.sent;
                        c.nextSend += std::chrono::milliseconds(100);
                    }
                    // A plug-in whose socket is full waits for it; it never
                    // stops reading its replies meanwhile.
                    while (!c.outbox.empty()) {
                        const ssize_t n = ::send(c.fd, c.outbox.data(), c.outbox.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                        if (n <= 0)
                            break;
                        c.outbox.erase(0, std::size_t(n));
                    }
                    wake = std::min(wake, c.nextSend);
                }
                for (std::size_t i = 0; i < group.size(); ++i)
                    fds[i] = {group[i].fd, short(POLLIN | (group[i].outbox.empty() ? 0 : POLLOUT)), 0};
                const int timeout = int(std::max<long>(
                    0, std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now()).count()));
                ::poll(fds.data(), fds.size(), timeout);
                for (std::size_t i = 0; i < group.size(); ++i) {
                    if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                        continue;
                    Client& c = group[i];
                    char buffer[65536];
                    for (ssize_t n; (n = ::read(c.fd, buffer, sizeof buffer)) > 0;)
                        c.inbox.append(buffer, std::size_t(n));
                    const auto at = Clock::now();
                    takeFrames(c.inbox, [&](std::string_view payload) {
                        if (payload.find("\"ok\":true") != std::string_view::npos)
                            ++c.ok;
                        else if (++c.errors == 1 && c.firstError.empty())
                            c.firstError = std::string(payload.substr(0, 300));
                        if (!c.pending.empty()) {
                            samples.push_back(std::chrono::duration<double, std::milli>(at - c.pending.front()).count());
                            c.pending.pop_front();
                        }
                    });
                }
            }
        });
    }

    // Main-thread lag: a probe posted every 10 ms.
    std::mutex lagMutex;
    std::vector<double> lags;
    std::vector<std::vector<double>> lagsBySecond(std::size_t(seconds) + 3);
    std::thread probe([&] {
        while (running.load()) {
            const auto posted = Clock::now();
            QMetaObject::invokeMethod(
                &app,
                [posted, start, &lagMutex, &lags, &lagsBySecond] {
                    std::lock_guard lock(lagMutex);
                    const double lag = std::chrono::duration<double, std::milli>(Clock::now() - posted).count();
                    lags.push_back(lag);
                    const auto second = std::chrono::duration_cast<std::chrono::seconds>(posted - start).count();
                    if (second >= 0 && std::size_t(second) < lagsBySecond.size())
                        lagsBySecond[std::size_t(second)].push_back(lag);
                },
                Qt::QueuedConnection);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });

    // The run is timed off the main thread: a main thread that falls behind
    // must not stretch the run it is measured by.
    clockid_t mainClock{};
    pthread_getcpuclockid(pthread_self(), &mainClock);
    auto mainCpuMilliseconds = [mainClock] {
        timespec t{};
        clock_gettime(mainClock, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    };
    std::vector<long> memory; // one sample a second from the start of sending
    double cpuAtStart = 0, cpuAtEnd = 0;
    auto report = [&] {
        long sent = 0, ok = 0, errors = 0;
        std::string firstError;
        std::vector<double> replies;
        for (auto& group : groups)
            for (auto& c : group) {
                sent += c.sent;
                ok += c.ok;
                errors += c.errors;
                if (firstError.empty())
                    firstError = c.firstError;
                ::close(c.fd);
            }
        for (auto& s : replyMillis)
            replies.insert(replies.end(), s.begin(), s.end());
        const auto rssAt = [&](std::size_t second) { return memory.size() >= second ? memory[second - 1] : 0L; };
        std::printf("stress case (not the user's): ");
        std::printf("clients=%d seconds=%.0f sent=%ld ok=%ld errors=%ld lost=%ld\n", clientCount, seconds, sent, ok, errors,
                    sent - ok - errors);
        if (!firstError.empty())
            std::printf("first error: %s\n", firstError.c_str());
        std::printf("reply ms: p50=%.3f p99=%.3f max=%.3f\n", percentile(replies, 0.5), percentile(replies, 0.99),
                    percentile(replies, 1.0));
        std::printf("main-thread lag ms: p50=%.3f p99=%.3f max=%.3f (probes=%zu)\n", percentile(lags, 0.5),
                    percentile(lags, 0.99), percentile(lags, 1.0), lags.size());
        std::printf("main-thread lag p99 ms by second:");
        for (const auto& second : lagsBySecond)
            std::printf(" %.0f", percentile(second, 0.99));
        std::printf("\n");
        std::printf("main-thread CPU per answered update: %.4f ms (%.0f ms over %ld)\n",
                    ok ? (cpuAtEnd - cpuAtStart) / double(ok) : 0.0, cpuAtEnd - cpuAtStart, ok);
        std::printf("resident MiB: at 10 s=%.1f at %zu s=%.1f growth=%.1f\n", double(rssAt(10)) / 1024, memory.size(),
                    double(memory.empty() ? 0 : memory.back()) / 1024,
                    double((memory.empty() ? 0 : memory.back()) - rssAt(10)) / 1024);
        std::fflush(stdout);
        // The application's objects may still hold a backlog; the figures are out.
        std::_Exit(sent - ok - errors == 0 ? 0 : 2);
    };
    std::thread control([&] {
        std::this_thread::sleep_until(start);
        cpuAtStart = mainCpuMilliseconds();
        for (int second = 1; second <= int(seconds); ++second) {
            std::this_thread::sleep_until(start + std::chrono::seconds(second));
            memory.push_back(residentKilobytes());
        }
        sending = false;
        // Replies still owed after 2 s count as lost.
        std::this_thread::sleep_until(start + std::chrono::milliseconds(long(seconds * 1000) + 2000));
        cpuAtEnd = mainCpuMilliseconds();
        running = false;
        for (auto& w : workers)
            w.join();
        probe.join();
        report();
    });
    app.exec();
    control.join();
    return 0;
}

// The plug-in's messages of the user's case: its activity's strip as numeric
// or plain text, and a lake of one text.
std::string stripMessage(const char* type, const std::string& text, bool numeric, long request)
{
    return R"({"schemaVersion":1,"requestID":"u)" + std::to_string(request) + R"(","type":")" + type
        + R"(","activityID":"user","title":"Build","priority":"normal","size":"normal","surfaces":{"compactLiveActivity":{"leftSlot":{"type":"image","source":"sfSymbol","systemImage":"hammer.fill","tint":"orange"},"rightSlot":{"type":"text","text":")"
        + text + (numeric ? R"(","style":"numeric"}}}})" : R"("}}}})");
}

std::string lakeMessage(const std::string& text, long request)
{
    return R"({"schemaVersion":1,"requestID":"l)" + std::to_string(request)
        + R"(","type":"lake","lake":{"content":[{"type":"text","id":"t1","text":")" + text + R"("}]}})";
}

std::string lakePatchMessage(const std::string& text, long request)
{
    return R"({"schemaVersion":1,"requestID":"p)" + std::to_string(request)
        + R"(","type":"lakePatch","components":[{"type":"text","id":"t1","text":")" + text + R"("}]})";
}

void pointer(int x, int y, bool click = false)
{
    const std::string command = "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + (click ? " click 1" : "");
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "xdotool failed\n");
}

double threadCpuMilliseconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// One kind of update at the plug-in's permitted rate (10 a second, off the
// 60 Hz grid): every update changes what `area` shows. Reports the time from
// the write to the first changed screen, the frames the program drew per
// update and the main thread's CPU per update.
struct Phase {
    const char* name;
    std::function<std::string(int i)> message; // update i (odd and even show different looks)
    int pauseMs = 0; // the program idles this long before each update (0: the permitted rate)
};

void runPhase(Program& program, int fd, ScreenWatcher& watcher, const QRect& area, const Phase& phase, int samples)
{
    std::atomic<long> frames{0};
    QQuickWindow* window = program.window();
    QMetaObject::Connection counting;
    if (window)
        counting = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&frames] { ++frames; }, Qt::DirectConnection);
    clockid_t mainClock{};
    pthread_getcpuclockid(pthread_self(), &mainClock);
    std::vector<double> millis;
    std::vector<double> framesPerUpdate;
    int missed = 0;
    std::atomic<bool> done{false};
    // The event loop wakes only for the program's own work: the measuring
    // thread ends it (no polling timer on the main thread beside the program's).
    QEventLoop loop;
    const double cpuBefore = threadCpuMilliseconds(mainClock);
    std::thread measure([&] {
        long framesAtSend = frames.load();
        for (int i = 1; i <= samples; ++i) {
            const std::uint64_t before = watcher.sample(area);
            const auto sent = Clock::now();
            writeAll(fd, frame(phase.message(i)));
            if (const auto took = timeUntilChange(watcher, area, before, sent, std::chrono::milliseconds(500)))
                millis.push_back(std::chrono::duration<double, std::milli>(*took).count());
            else
                ++missed;
            // Off the 60 Hz grid, and the screen settles before the next one.
            std::this_thread::sleep_until(sent + std::chrono::milliseconds(phase.pauseMs > 0 ? phase.pauseMs : 110 + (i % 7)));
            const long framesNow = frames.load();
            if (i > 1) // the first one's count holds the frames before it
                framesPerUpdate.push_back(double(framesNow - framesAtSend));
            framesAtSend = framesNow;
        }
        done = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    if (!done)
        loop.exec();
    measure.join();
    const double cpu = threadCpuMilliseconds(mainClock) - cpuBefore;
    QObject::disconnect(counting);
    double meanFrames = 0;
    for (double f : framesPerUpdate)
        meanFrames += f / double(std::max<std::size_t>(1, framesPerUpdate.size()));
    std::printf("%s: update to first changed frame ms: p50=%.2f p90=%.2f p99=%.2f max=%.2f (samples=%zu, no change=%d); "
                "frames per update: p50=%.0f mean=%.2f max=%.0f; main-thread CPU per update: %.3f ms; area %dx%d+%d+%d\n",
                phase.name, percentile(millis, 0.5), percentile(millis, 0.9), percentile(millis, 0.99),
                percentile(millis, 1.0), millis.size(), missed, percentile(framesPerUpdate, 0.5), meanFrames,
                percentile(framesPerUpdate, 1.0), cpu / samples, area.width(), area.height(), area.x(), area.y());
    std::fflush(stdout);
}

// Finds where `show` changes the screen, inside the program's window.
QRect locate(Program& program, ScreenWatcher& watcher, const std::function<void(int)>& show)
{
    return locateChange(watcher, program.band(), show,
                        [] { spinUntil([] { return false; }, std::chrono::milliseconds(900)); });
}

int runLatency(Program& program, int samples, bool usersCase, int plainRounds = 0)
{
    ScreenWatcher watcher;
    const int fd = connectTo(program.socketPath());
    if (fd < 0) {
        std::fprintf(stderr, "connect failed\n");
        return 1;
    }
    // Refusals are printed: a refused update shows nothing.
    std::thread drain([fd] {
        char buffer[65536];
        std::string inbox;
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
            inbox.append(buffer, std::size_t(n));
            takeFrames(inbox, [](std::string_view payload) {
                if (payload.find("\"ok\":false") != std::string_view::npos)
                    std::fprintf(stderr, "refused: %.*s\n", int(std::min<std::size_t>(payload.size(), 300)), payload.data());
            });
        }
    });
    // The pointer off the notch: a hover would grow it.
    pointer(100, 900);
    long request = 0;
    const auto text = [](int i) { return std::string(i % 2 ? "11%" : "88%"); };
    const auto show = [&](const std::string& message) { writeAll(fd, frame(message)); };
    // Let the activity settle on screen first.
    show(createMessage("latency", "50%", ++request));
    spinUntil([] { return false; }, std::chrono::milliseconds(1500));
    int result = 0;
    auto measure = [&](const Phase& phase, int count = 0) {
        const QRect area = locate(program, watcher, [&](int k) { show(phase.message(k)); });
        if (area.isEmpty()) {
            std::printf("%s: no change on screen\n", phase.name);
            result = 2;
            return QRect();
        }
        runPhase(program, fd, watcher, area, phase, count > 0 ? count : samples);
        return area;
    };
    if (plainRounds > 0) {
        // The plain update alone, round after round in one process: its spread.
        show(R"({"schemaVersion":1,"requestID":"d","type":"dismiss","activityID":"latency"})");
        show(stripMessage("create", "50 done", false, ++request));
        spinUntil([] { return false; }, std::chrono::milliseconds(1500));
        for (int round = 0; round < plainRounds; ++round)
            measure({"plain update", [&](int i) { return stripMessage("update", text(i) + " done", false, ++request); }});
    } else if (!usersCase) {
        measure({"numeric create (one activity)", [&](int i) { return createMessage("latency", text(i), ++request); }});
    } else {
        // One installed plug-in as its author writes it: an activity created
        // once, then updated; every update visible.
        show(R"({"schemaVersion":1,"requestID":"d","type":"dismiss","activityID":"latency"})");
        show(stripMessage("create", "50%", true, ++request));
        spinUntil([] { return false; }, std::chrono::milliseconds(1500));
        const QRect strip =
            measure({"numeric update", [&](int i) { return stripMessage("update", text(i), true, ++request); }});
        // The first update after the program has idled: what it builds then shows here.
        measure({"numeric update after a 2 s pause", [&](int i) { return stripMessage("update", text(i), true, ++request); }, 2000},
                std::max(4, samples / 10));
        measure({"plain update", [&](int i) { return stripMessage("update", text(i) + " done", false, ++request); }});
        // The lake, opened as a user opens it: a click on the activity.
        show(lakeMessage("50%", ++request));
        spinUntil([] { return false; }, std::chrono::milliseconds(500));
        if (!strip.isEmpty() && dynamic_cast<RealApplication*>(&program)) {
            pointer(strip.center().x(), strip.center().y(), true);
            spinUntil([] { return false; }, std::chrono::milliseconds(3000));
        }
        measure({"lake patch (one text)", [&](int i) { return lakePatchMessage(text(i), ++request); }});
    }
    ::shutdown(fd, SHUT_RDWR);
    drain.join();
    ::close(fd);
    return result;
}

std::string plainSlotsMessage(const char* type, const std::string& text, bool textOnLeft, long request)
{
    const std::string textSlot = R"({"type":"text","text":")" + text + R"("})";
    const std::string symbol = R"({"type":"image","source":"sfSymbol","systemImage":"hammer.fill","tint":"orange"})";
    return R"({"schemaVersion":1,"requestID":"s)" + std::to_string(request) + R"(","type":")" + type
        + R"(","activityID":"shot","title":"Build","priority":"normal","size":"normal","surfaces":{"compactLiveActivity":{"leftSlot":)"
        + (textOnLeft ? textSlot : symbol) + R"(,"rightSlot":)" + (textOnLeft ? symbol : textSlot) + "}}}";
}

int runShots(Program& program, const QString& folder)
{
    ScreenWatcher watcher;
    const int fd = connectTo(program.socketPath());
    if (fd < 0) {
        std::fprintf(stderr, "connect failed\n");
        return 1;
    }
    std::thread drain([fd] {
        char buffer[65536];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        }
    });
    pointer(100, 900);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect band(screen.center().x() - 200, 0, 400, 48);
    long request = 0;
    auto shoot = [&](const QString& name) {
        spinUntil([] { return false; }, std::chrono::milliseconds(1200));
        const std::vector<std::uint8_t> data = watcher.pixels(band);
        QImage image(data.data(), band.width(), band.height(), band.width() * 4, QImage::Format_RGB32);
        image.copy().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
        image.scaled(band.size() * 3, Qt::IgnoreAspectRatio, Qt::FastTransformation)
            .save(folder + QStringLiteral("/x3-") + name + QStringLiteral(".png"));
    };
    for (const bool left : {false, true}) {
        const QString side = left ? QStringLiteral("left") : QStringLiteral("right");
        writeAll(fd, frame(plainSlotsMessage("create", "11 done", left, ++request)));
        shoot(side + QStringLiteral("-11"));
        writeAll(fd, frame(plainSlotsMessage("update", "88 done", left, ++request)));
        shoot(side + QStringLiteral("-88"));
        writeAll(fd, frame(plainSlotsMessage("update", "Building target 42 of 97", left, ++request)));
        shoot(side + QStringLiteral("-long"));
        writeAll(fd, frame(R"({"schemaVersion":1,"requestID":"x)" + std::to_string(++request)
                           + R"(","type":"dismiss","activityID":"shot"})"));
        spinUntil([] { return false; }, std::chrono::milliseconds(1500));
    }
    ::shutdown(fd, SHUT_RDWR);
    drain.join();
    ::close(fd);
    return 0;
}

// Context switches of every thread of this process.
// By thread name.
std::map<std::string, long> contextSwitchesByThread()
{
    std::map<std::string, long> byName;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream status(task.path() / "status");
        std::string name;
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("Name:", 0) == 0)
                name = line.substr(6);
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                byName[name] += std::atol(line.substr(line.find(':') + 1).c_str());
        }
    }
    return byName;
}

double processCpuMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Runs the event loop for `duration`, sleeping while nothing happens.
void waitIdle(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

int runIdle(double seconds)
{
    // Settle: start-up work, first frames, the allocator's first pools.
    waitIdle(std::chrono::seconds(3));
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->isVisible())
            std::printf("visible window %dx%d %s (%s)\n", window->width(), window->height(), window->metaObject()->className(), qPrintable(window->title()));
    const auto switchesBefore = contextSwitchesByThread();
    const double cpuBefore = processCpuMilliseconds();
    const long rssBefore = residentKilobytes();
    waitIdle(std::chrono::milliseconds(long(seconds * 1000)));
    long switches = 0;
    std::string wakers;
    for (const auto& [name, count] : contextSwitchesByThread()) {
        const auto before = switchesBefore.find(name);
        const long woke = count - (before == switchesBefore.end() ? 0 : before->second);
        switches += woke;
        if (woke > 0)
            wakers += " " + name + "=" + std::to_string(woke);
    }
    const double cpu = processCpuMilliseconds() - cpuBefore;
    std::printf("idle %.0f s: wake-ups=%ld (%.2f/s) cpu=%.1f ms resident MiB=%.1f (growth %.1f)\n", seconds, switches,
                double(switches) / seconds, cpu, double(residentKilobytes()) / 1024,
                double(residentKilobytes() - rssBefore) / 1024);
    std::printf("woken threads:%s\n", wakers.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s app|bare user [samples] | latency [samples] | plain [samples] [rounds] | shot DIR | stress [seconds] [clients] | idle [seconds]\n", argv[0]);
        return 64;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    // The application's rasterizer threads under software GL (LP_NUM_THREADS=N overrides).
    if (std::string(argv[1]) == "app")
        TessaroNotchPanel::prepareSoftwareRendering();
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const std::string which = argv[1], mode = argv[2];
    std::unique_ptr<Program> program;
    if (which == "bare" && mode == "idle") {
        // The window alone, without the socket thread.
        int width = 988, height = 524;
        if (argc > 4)
            std::sscanf(argv[4], "%dx%d", &width, &height);
        const auto view = showBareWindow(QSize(width, height));
        return runIdle(argc > 3 ? std::atof(argv[3]) : 20.0);
    }
    std::optional<Desktop> desktop;
    if (mode == "user" || mode == "latency" || mode == "plain" || mode == "shot") {
        desktop.emplace();
        spinUntil([] { return false; }, std::chrono::milliseconds(300));
    }
    if (which == "bare") {
        program = std::make_unique<BareApplication>();
    } else {
        auto real = std::make_unique<RealApplication>();
        spinUntil([&] { return real->isListening(); }, std::chrono::seconds(5));
        program = std::move(real);
    }
    // The first frames and the broker's start.
    spinUntil([] { return false; }, std::chrono::milliseconds(800));
    if (mode == "idle")
        return runIdle(argc > 3 ? std::atof(argv[3]) : 20.0);
    if (mode == "latency" || mode == "user")
        return runLatency(*program, argc > 3 ? std::atoi(argv[3]) : (mode == "user" ? 150 : 300), mode == "user");
    if (mode == "shot")
        return runShots(*program, QString::fromLocal8Bit(argc > 3 ? argv[3] : "."));
    if (mode == "plain")
        return runLatency(*program, argc > 3 ? std::atoi(argv[3]) : 150, true, argc > 4 ? std::max(1, std::atoi(argv[4])) : 5);
    if (mode != "stress" && mode != "load") {
        std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
        return 64;
    }
    return runLoad(app, *program, argc > 3 ? std::atof(argv[3]) : 30.0, argc > 4 ? std::atoi(argv[4]) : 200);
}
