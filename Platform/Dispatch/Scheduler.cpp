/*
 * Keeps one process-wide pointer to the main scheduler, which scopes swap and restore, and fills
 * it with a Qt one when it is found null.
 */
#include "Platform/Dispatch/Scheduler.h"

#include "Platform/Dispatch/QtMainScheduler.h"

#include <mutex>

namespace Platform {
namespace {
std::atomic<Scheduler*> installed{nullptr};
std::once_flag realOnce;
Scheduler* realScheduler = nullptr;
} // namespace

Scheduler& Scheduler::main()
{
    if (Scheduler* s = installed.load(std::memory_order_acquire))
        return *s;
    std::call_once(realOnce, [] { realScheduler = new QtMainScheduler(); });
    Scheduler* expected = nullptr;
    // Succeeds only while the pointer is still null, so a scheduler installed by another thread in
    // the meantime wins.
    installed.compare_exchange_strong(expected, realScheduler);
    return *installed.load(std::memory_order_acquire);
}

void Scheduler::setMain(Scheduler* scheduler) { installed.store(scheduler, std::memory_order_release); }

ScopedMainScheduler::ScopedMainScheduler(Scheduler& scheduler) : m_previous(installed.load())
{
    Scheduler::setMain(&scheduler);
}

ScopedMainScheduler::~ScopedMainScheduler() { Scheduler::setMain(m_previous); }

} // namespace Platform
