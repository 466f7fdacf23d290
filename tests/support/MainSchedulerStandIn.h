#pragma once

#include "Platform/Dispatch/Scheduler.h"

namespace HalvanaTest {

// For services a test program makes once and keeps (as the application keeps
// its own) while each test swaps the main scheduler for a virtual one: every
// call goes to the scheduler installed at that moment.
class InstalledMainScheduler final : public Platform::Scheduler {
public:
    Platform::MonotonicClock::time_point now() const override { return Platform::Scheduler::main().now(); }
    Platform::WallClock::time_point wallNow() const override { return Platform::Scheduler::main().wallNow(); }
    Platform::TaskHandle schedule(Platform::Duration delay, std::function<void()> work) override
    {
        return Platform::Scheduler::main().schedule(delay, std::move(work));
    }
};

inline Platform::Scheduler& installedMainScheduler()
{
    static auto* scheduler = new InstalledMainScheduler;
    return *scheduler;
}

} // namespace HalvanaTest
