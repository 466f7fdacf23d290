#pragma once

#include "Platform/Dispatch/Scheduler.h"

namespace Platform {

// The real main scheduler: Qt timers on the thread of the QCoreApplication.
class QtMainScheduler final : public Scheduler {
public:
    MonotonicClock::time_point now() const override { return MonotonicClock::now(); }
    WallClock::time_point wallNow() const override { return WallClock::now(); }
    TaskHandle schedule(Duration delay, std::function<void()> work) override;
};

} // namespace Platform
