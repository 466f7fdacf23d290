/*
 * Runs delayed work on a clock that moves only when advance() is called. Scheduled tasks wait in a
 * queue ordered by due time, and advance() runs them on the calling thread. Both clocks derive
 * from the same elapsed time, so they move together. The mutex guards the queue and that time, but
 * is not held while work runs.
 */
#include "Platform/Dispatch/ManualScheduler.h"

namespace Platform {

ManualScheduler::ManualScheduler(WallClock::time_point wallStart) : m_wallStart(wallStart) {}

MonotonicClock::time_point ManualScheduler::now() const
{
    std::lock_guard lock(m_mutex);
    return MonotonicClock::time_point(std::chrono::duration_cast<MonotonicClock::duration>(m_elapsed));
}

WallClock::time_point ManualScheduler::wallNow() const
{
    std::lock_guard lock(m_mutex);
    return m_wallStart + std::chrono::duration_cast<WallClock::duration>(m_elapsed);
}

TaskHandle ManualScheduler::schedule(Duration delay, std::function<void()> work)
{
    auto state = std::make_shared<detail::TaskState>();
    std::lock_guard lock(m_mutex);
    // A negative delay counts as zero, so nothing falls due before the present.
    const Duration due = m_elapsed + (delay < Duration::zero() ? Duration::zero() : delay);
    // The sequence number makes tasks with equal due times run in the order they were scheduled.
    m_queue.emplace(std::make_pair(due, m_sequence++), Entry{state, std::move(work)});
    return TaskHandle(state);
}

void ManualScheduler::advance(Duration delta)
{
    Duration target;
    {
        std::lock_guard lock(m_mutex);
        target = m_elapsed + delta;
    }
    // The queue is looked at afresh each round, so work scheduled by a task can run in the same
    // call: in advance(10) from 0, a task due at 3 that schedules another with delay 4 sees it run
    // at 7.
    for (;;) {
        Entry entry;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_queue.begin();
            if (it == m_queue.end() || it->first.first > target)
                break;
            if (it->first.first > m_elapsed)
                m_elapsed = it->first.first;
            entry = std::move(it->second);
            m_queue.erase(it);
        }
        if (entry.state->cancelled.load())
            continue;
        entry.state->finished.store(true);
        // Called without the lock, since work may call back into the scheduler and the mutex is
        // not recursive.
        entry.work();
    }
    std::lock_guard lock(m_mutex);
    // A nested advance() may already have moved the clock past target; it must not go back.
    if (target > m_elapsed)
        m_elapsed = target;
}

std::size_t ManualScheduler::pendingCount() const
{
    std::lock_guard lock(m_mutex);
    std::size_t n = 0;
    for (const auto& [key, entry] : m_queue)
        if (!entry.state->cancelled.load())
            ++n;
    return n;
}

std::optional<Duration> ManualScheduler::nextDelay() const
{
    std::lock_guard lock(m_mutex);
    // Queue order makes the first task not cancelled the next one due.
    for (const auto& [key, entry] : m_queue)
        if (!entry.state->cancelled.load())
            return key.first - m_elapsed;
    return std::nullopt;
}

} // namespace Platform
