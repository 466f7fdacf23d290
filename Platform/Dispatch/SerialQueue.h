#pragma once

#include "Platform/Dispatch/Scheduler.h"

#include <QObject>
#include <QThread>

#include <string>

namespace Platform {

// A labelled serial queue: one thread with its own event loop. Work submitted
// from any thread runs there one item at a time, in submission order.
// Needs a live QCoreApplication: its thread runs no work before the
// application object exists or after it is gone.
class SerialQueue {
public:
    explicit SerialQueue(std::string label);
    // Stops the thread after the work already submitted has run.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return m_label; }

    void async(std::function<void()> work);
    TaskHandle asyncAfter(Duration delay, std::function<void()> work);
    // Runs `work` on the queue and waits for it; runs it inline when called on the queue.
    void sync(const std::function<void()>& work);
    bool isCurrent() const { return QThread::currentThread() == m_thread; }

    // An object living on the queue's thread, for Qt objects (socket
    // notifiers, timers) that must belong to it.
    QObject* context() const { return m_context; }

private:
    std::string m_label;
    QThread* m_thread;
    QObject* m_context;
};

} // namespace Platform
