#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace Platform {

using Duration = std::chrono::nanoseconds;
using MonotonicClock = std::chrono::steady_clock;
using WallClock = std::chrono::system_clock;

// Seconds as the timers of the system are written (0.12, 3.0, ...).
constexpr Duration seconds(double s)
{
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(s));
}

namespace detail {
struct TaskState {
    std::atomic<bool> cancelled{false};
    std::atomic<bool> finished{false};
};
} // namespace detail

// Refers to one scheduled piece of work. Copies refer to the same work;
// cancelling any of them keeps the work from running if it has not started.
class TaskHandle {
public:
    TaskHandle() = default;
    explicit TaskHandle(std::shared_ptr<detail::TaskState> state) : m_state(std::move(state)) {}

    void cancel() const
    {
        if (m_state)
            m_state->cancelled.store(true);
    }
    bool isCancelled() const { return m_state && m_state->cancelled.load(); }
    bool isFinished() const { return m_state && m_state->finished.load(); }
    // Scheduled, not cancelled and not yet run.
    bool isPending() const { return m_state && !isCancelled() && !isFinished(); }
    bool isValid() const { return m_state != nullptr; }
    bool operator==(const TaskHandle& other) const { return m_state == other.m_state; }

private:
    std::shared_ptr<detail::TaskState> m_state;
};

// Delayed work on the main thread, and the clocks it runs on. Every timer of
// the notch and the plug-in host goes through the main scheduler, so tests can
// install a ManualScheduler and run them on virtual time.
class Scheduler {
public:
    virtual ~Scheduler() = default;

    virtual MonotonicClock::time_point now() const = 0;
    virtual WallClock::time_point wallNow() const = 0;

    // Runs `work` on the main thread after `delay` (zero: at the next turn of
    // the loop, after work posted before it). Callable from any thread.
    virtual TaskHandle schedule(Duration delay, std::function<void()> work) = 0;

    TaskHandle post(std::function<void()> work) { return schedule(Duration::zero(), std::move(work)); }

    // The installed main scheduler. A QtMainScheduler is created on first use
    // unless one was installed before.
    static Scheduler& main();
    static void setMain(Scheduler* scheduler);
};

// The main queue: work posted from any thread runs on the main thread in order.
namespace MainQueue {
inline TaskHandle async(std::function<void()> work) { return Scheduler::main().post(std::move(work)); }
inline TaskHandle asyncAfter(Duration delay, std::function<void()> work)
{
    return Scheduler::main().schedule(delay, std::move(work));
}
} // namespace MainQueue

// Installs a scheduler as the main one for a scope.
class ScopedMainScheduler {
public:
    explicit ScopedMainScheduler(Scheduler& scheduler);
    ~ScopedMainScheduler();
    ScopedMainScheduler(const ScopedMainScheduler&) = delete;
    ScopedMainScheduler& operator=(const ScopedMainScheduler&) = delete;

private:
    Scheduler* m_previous;
};

} // namespace Platform
