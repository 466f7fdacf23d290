/*
 * Ties a scheduled closure to the life of its owner, and clears the stored handle before the work
 * runs, so the work may start a successor.
 */
#include "Platform/Dispatch/OwnedTask.h"

namespace Platform {

TaskHandle OwnedTask::start(Duration delay, std::function<void()> work)
{
    cancel();
    // The handle exists only after schedule returns, so the closure reads it through this shared
    // slot.
    auto slot = std::make_shared<TaskHandle>();
    std::weak_ptr<bool> alive = m_alive;
    Scheduler& scheduler = m_scheduler ? *m_scheduler : Scheduler::main();
    TaskHandle handle = scheduler.schedule(delay, [this, alive, slot, work = std::move(work)]() {
        if (alive.expired())
            return;
        if (m_handle == *slot)
            m_handle = TaskHandle();
        work();
    });
    *slot = handle;
    m_handle = handle;
    return handle;
}

void OwnedTask::cancel()
{
    m_handle.cancel();
    m_handle = TaskHandle();
}

} // namespace Platform
