// Load run: 200 connections of the plug-in, each at 10 frames a second, for
// 30 s by default (the rate limit, one budget for the plug-in, runs on a fast
// clock here so that it refuses nothing). Reports lost replies, errors, memory after
// warm-up and the main thread's queue delay. Usage: halvana-plugin-host-load [seconds] [clients]
#include "BenchmarkRuntime.h"

#include "Platform/Dispatch/Scheduler.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <poll.h>
#include <thread>
#include <vector>

using namespace PluginHostBenchmark;
using Clock = std::chrono::steady_clock;

namespace {

// Worker threads send frames on a fixed schedule and count the replies, while the main thread runs
// the event loop and a probe thread measures its delay. Each Client belongs to one worker's group
// and is touched by that worker alone while it runs, so its fields need no lock; main reads the
// counts after the join. Two timers end the run: the first stops the sending, the second the
// threads and the event loop.
struct Client {
    int fd = -1;
    std::string id;
    std::string inbox;
    Clock::time_point nextSend;
    long sent = 0;
    long okReplies = 0;
    long errors = 0;
};

// Empties the socket first, then takes whole frames off the front of the inbox. The socket must be
// non-blocking: the read after the last byte then returns -1 instead of stalling the worker's
// other clients.
void drain(Client& client)
{
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(client.fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        client.inbox.append(buffer, static_cast<std::size_t>(n));
    }
    for (;;) {
        if (client.inbox.size() < 4)
            return;
        const auto* p = reinterpret_cast<const unsigned char*>(client.inbox.data());
        // Four bytes, most significant first: 00 00 01 02 is a payload of 258 bytes, so the frame
        // is counted once 262 bytes are in. A shorter inbox waits for the next drain.
        const std::size_t length = (std::size_t(p[0]) << 24) | (std::size_t(p[1]) << 16) | (std::size_t(p[2]) << 8) | p[3];
        if (client.inbox.size() < 4 + length)
            return;
        const std::string_view payload(client.inbox.data() + 4, length);
        if (payload.find("\"ok\":true") != std::string_view::npos)
            ++client.okReplies;
        else
            ++client.errors;
        // payload points into the inbox, so the erase comes after the last look at it.
        client.inbox.erase(0, 4 + length);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 30.0;
    const int clientCount = argc > 2 ? std::atoi(argv[2]) : 200;
    const int threads = 4;

    FastClockScheduler scheduler;
    Platform::ScopedMainScheduler scoped(scheduler);
    Runtime runtime;
    app.processEvents();
    while (!runtime.broker->isListening())
        std::this_thread::yield();

    std::vector<std::vector<Client>> groups(threads);
    for (int i = 0; i < clientCount; ++i) {
        Client client;
        client.fd = connectTo(runtime.socketPath);
        if (client.fd < 0) {
            std::fprintf(stderr, "connect failed\n");
            return 1;
        }
        ::fcntl(client.fd, F_SETFL, ::fcntl(client.fd, F_GETFL) | O_NONBLOCK);
        client.id = "c" + std::to_string(i);
        // Spread the clients over the first 100 ms.
        client.nextSend = Clock::now() + std::chrono::microseconds(100000 * i / clientCount) + std::chrono::seconds(1);
        // Round-robin, so neighbours in the stagger go to different threads. Client 50 of 200
        // lands in group 2 and is first due about 1.025 s after it connects.
        groups[i % threads].push_back(std::move(client));
    }

    std::atomic<bool> sending{true};
    std::atomic<bool> running{true};
    std::vector<std::thread> workers;
    // The threads keep references into groups, so nothing may be added to it from here on.
    for (auto& group : groups) {
        workers.emplace_back([&group, &sending, &running] {
            std::vector<pollfd> fds(group.size());
            while (running.load()) {
                const auto now = Clock::now();
                auto wake = now + std::chrono::milliseconds(10);
                for (auto& client : group) {
                    if (sending.load() && now >= client.nextSend) {
                        writeAll(client.fd, frame(createMessage(client.id)));
                        ++client.sent;
                        // Counted from the due time, not from now: a frame due at 100 ms and sent
                        // at 107 makes the next one due at 200, so lateness doesn't lower the
                        // rate.
                        client.nextSend += std::chrono::milliseconds(100);
                    }
                    wake = std::min(wake, client.nextSend);
                }
                for (std::size_t i = 0; i < group.size(); ++i)
                    fds[i] = {group[i].fd, POLLIN, 0};
                // poll takes a negative timeout as no limit, hence the floor of 0 for a wake time
                // already past.
                const int timeout = static_cast<int>(std::max<long>(
                    0, std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now()).count()));
                ::poll(fds.data(), fds.size(), timeout);
                for (std::size_t i = 0; i < group.size(); ++i)
                    if (fds[i].revents & POLLIN)
                        drain(group[i]);
            }
        });
    }

    // Queue delay of the main thread: a probe posted every 10 ms.
    std::mutex delaysMutex;
    std::vector<double> delays;
    std::thread probe([&] {
        while (running.load()) {
            const auto posted = Clock::now();
            Platform::MainQueue::async([posted, &delaysMutex, &delays] {
                std::lock_guard lock(delaysMutex);
                delays.push_back(std::chrono::duration<double, std::milli>(Clock::now() - posted).count());
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });

    std::vector<long> memory;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { memory.push_back(residentKilobytes()); });
    sampler.start(1000);
    // The extra second matches the delay before the first sends, and the two seconds after it
    // leave time for replies still under way. With 30 s, sending stops at 31 and the workers at
    // 33.
    QTimer::singleShot(static_cast<int>((seconds + 1) * 1000), [&] { sending = false; });
    QTimer::singleShot(static_cast<int>((seconds + 3) * 1000), [&] {
        running = false;
        app.quit();
    });
    app.exec();
    for (auto& worker : workers)
        worker.join();
    probe.join();

    long sent = 0, ok = 0, errors = 0;
    for (auto& group : groups)
        for (auto& client : group) {
            sent += client.sent;
            ok += client.okReplies;
            errors += client.errors;
            ::close(client.fd);
        }
    std::sort(delays.begin(), delays.end());
    // Needs the delays sorted: of 3000, p50 reads index 1500. The min keeps the index inside the
    // vector.
    auto percentile = [&](double p) { return delays.empty() ? 0.0 : delays[std::min(delays.size() - 1, std::size_t(delays.size() * p))]; };
    // The first five samples, one a second, count as warm-up; with no more than those, both
    // figures print as 0.
    const std::size_t warm = std::min<std::size_t>(memory.size(), 5);
    long afterWarmMin = 0, afterWarmMax = 0;
    if (memory.size() > warm) {
        afterWarmMin = *std::min_element(memory.begin() + warm, memory.end());
        afterWarmMax = *std::max_element(memory.begin() + warm, memory.end());
    }
    std::printf("clients=%d seconds=%.0f sent=%ld ok=%ld lost=%ld errors=%ld\n", clientCount, seconds, sent, ok,
                sent - ok - errors, errors);
    std::printf("main queue delay ms: p50=%.3f p99=%.3f max=%.3f (probes=%zu)\n", percentile(0.5), percentile(0.99),
                delays.empty() ? 0.0 : delays.back(), delays.size());
    std::printf("resident KiB after warm-up: min=%ld max=%ld (samples=%zu)\n", afterWarmMin, afterWarmMax, memory.size());
    // Error replies fail the run as lost ones do: 60000 sent and 59990 ok exits with 2 even if the
    // other ten were answered.
    return (sent - ok) == 0 ? 0 : 2;
}
