#include "Platform/Dispatch/QtMainScheduler.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <cmath>

namespace Platform {

TaskHandle QtMainScheduler::schedule(Duration delay, std::function<void()> work)
{
    auto state = std::make_shared<detail::TaskState>();
    TaskHandle handle(state);
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return handle; // no event loop: nothing can ever run it

    // Qt timers count whole milliseconds; round up so a task never runs early.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(delay < Duration::zero() ? Duration::zero() : delay);
    auto run = [state, work = std::move(work)]() {
        if (state->cancelled.load())
            return;
        state->finished.store(true);
        work();
    };
    // Work without delay is one queued call, from any thread, in posting order
    // (a zero-length single-shot timer is a queued call too, so the order with
    // main-thread posts is the same).
    if (ms.count() == 0) {
        QMetaObject::invokeMethod(app, std::move(run), Qt::QueuedConnection);
        return handle;
    }
    auto arm = [ms, run = std::move(run), app]() mutable {
        QTimer::singleShot(ms, Qt::PreciseTimer, app, std::move(run));
    };
    if (QThread::currentThread() == app->thread())
        arm();
    else
        QMetaObject::invokeMethod(app, std::move(arm), Qt::QueuedConnection);
    return handle;
}

} // namespace Platform
