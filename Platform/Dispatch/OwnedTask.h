#pragma once

#include "Platform/Dispatch/Scheduler.h"

namespace Platform {

// One main-thread task stored in a field of its owner: starting a new one
// cancels the one stored before, and a task that runs clears the field only
// if the field still holds that very task (a stale task never clears a newer
// one). Destroying the owner cancels the pending task. Main thread only.
class OwnedTask {
public:
    // Runs its tasks on `scheduler`, which outlives it.
    explicit OwnedTask(Scheduler& scheduler) : m_scheduler(&scheduler) {}
    // On the main scheduler installed when a task starts: for owners not yet
    // handed one.
    OwnedTask() = default;
    ~OwnedTask() { cancel(); }
    OwnedTask(const OwnedTask&) = delete;
    OwnedTask& operator=(const OwnedTask&) = delete;

    TaskHandle start(Duration delay, std::function<void()> work);
    void cancel();
    bool isActive() const { return m_handle.isPending(); }
    const TaskHandle& handle() const { return m_handle; }

private:
    Scheduler* m_scheduler = nullptr;
    TaskHandle m_handle;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace Platform
