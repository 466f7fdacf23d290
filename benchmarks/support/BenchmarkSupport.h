#pragma once

// What the socket benchmarks share: the client framing (the test plug-ins'
// own), a bare Unix-socket echo to compare against, latency percentiles and
// the process's resident size.

#include "tests/support/TestPluginFraming.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace BenchmarkSupport {

using TestPluginFraming::connectTo;
using TestPluginFraming::frame;
using TestPluginFraming::readFrame;
using TestPluginFraming::writeAll;

// A server on `path` that sends every frame of its one client straight back.
class BareEcho {
public:
    explicit BareEcho(const std::string& path) : m_listener(::socket(AF_UNIX, SOCK_STREAM, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.data(), std::min(path.size(), sizeof address.sun_path - 1));
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 16);
        m_server = std::thread([listener = m_listener] {
            const int fd = ::accept(listener, nullptr, nullptr);
            std::string payload;
            while (readFrame(fd, payload))
                if (!writeAll(fd, frame(payload)))
                    break;
            ::close(fd);
        });
    }
    // After the client has closed its end.
    ~BareEcho()
    {
        m_server.join();
        ::close(m_listener);
    }
    BareEcho(const BareEcho&) = delete;
    BareEcho& operator=(const BareEcho&) = delete;

private:
    int m_listener;
    std::thread m_server;
};

// The value below which the share `p` (0...1) of the samples lies.
inline double percentile(std::vector<double> samples, double p)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, std::size_t(double(samples.size()) * p))];
}

// Sends `message` and reads one reply per iteration on the blocking socket
// `fd`; gives each round trip's time in microseconds, `reply` the last reply.
template <class State>
std::vector<double> timedRoundTrips(State& state, int fd, const std::string& message, std::string& reply)
{
    using Clock = std::chrono::steady_clock;
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = Clock::now();
        writeAll(fd, message);
        readFrame(fd, reply);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    return micros;
}

// The median and 99th percentile of `micros` as the benchmark's counters.
template <class State>
void reportPercentiles(State& state, std::vector<double>& micros)
{
    if (micros.empty())
        return;
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

inline long residentKilobytes()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

} // namespace BenchmarkSupport
