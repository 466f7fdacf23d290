#pragma once

#include "Platform/Dispatch/Scheduler.h"

#include <cstdint>
#include <optional>
#include <map>
#include <mutex>
#include <utility>

namespace Platform {

// Virtual time for tests: nothing runs until the test advances the clock.
// Work due at the same instant runs in the order it was scheduled; work
// scheduled while advancing runs in the same call when it falls due.
class ManualScheduler final : public Scheduler {
public:
    explicit ManualScheduler(WallClock::time_point wallStart = WallClock::time_point(std::chrono::seconds(1'700'000'000)));

    MonotonicClock::time_point now() const override;
    WallClock::time_point wallNow() const override;
    TaskHandle schedule(Duration delay, std::function<void()> work) override;

    // Moves virtual time forward by `delta`, running everything that falls due.
    void advance(Duration delta);
    void advanceSeconds(double s) { advance(seconds(s)); }
    // Runs what is due now (posted work included) without moving time.
    void runReady() { advance(Duration::zero()); }
    // Number of scheduled, not cancelled tasks.
    std::size_t pendingCount() const;
    // Time until the next pending task, if any.
    std::optional<Duration> nextDelay() const;

private:
    struct Entry {
        std::shared_ptr<detail::TaskState> state;
        std::function<void()> work;
    };
    mutable std::mutex m_mutex;
    Duration m_elapsed{0};
    WallClock::time_point m_wallStart;
    std::uint64_t m_sequence = 0;
    std::map<std::pair<Duration, std::uint64_t>, Entry> m_queue;
};

} // namespace Platform
