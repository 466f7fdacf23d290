/*
 * Runs closures one by one on a private thread by queueing them to a context object that lives
 * there. Delayed work takes two hops: async reaches the thread, then a single-shot timer starts on
 * it.
 */
#include "Platform/Dispatch/SerialQueue.h"

#include <QTimer>

#include <condition_variable>
#include <mutex>

namespace Platform {

SerialQueue::SerialQueue(std::string label) : m_label(std::move(label)), m_thread(new QThread), m_context(new QObject)
{
    m_thread->setObjectName(QString::fromStdString(m_label));
    m_context->moveToThread(m_thread);
    m_thread->start();
}

SerialQueue::~SerialQueue()
{
    // Queued work runs before the quit request, which is queued behind it.
    QMetaObject::invokeMethod(m_context, [this] { m_thread->quit(); }, Qt::QueuedConnection);
    m_thread->wait();
    delete m_context;
    delete m_thread;
}

void SerialQueue::async(std::function<void()> work)
{
    QMetaObject::invokeMethod(m_context, std::move(work), Qt::QueuedConnection);
}

TaskHandle SerialQueue::asyncAfter(Duration delay, std::function<void()> work)
{
    auto state = std::make_shared<detail::TaskState>();
    // Rounded up to whole milliseconds, so 1.2 ms becomes 2 ms rather than 1; a negative delay
    // becomes zero.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(delay < Duration::zero() ? Duration::zero() : delay);
    QObject* context = m_context;
    async([state, ms, context, work = std::move(work)]() mutable {
        QTimer::singleShot(ms, Qt::PreciseTimer, context, [state, work = std::move(work)] {
            if (state->cancelled.load())
                return;
            state->finished.store(true);
            work();
        });
    });
    return TaskHandle(state);
}

void SerialQueue::sync(const std::function<void()>& work)
{
    // Queueing and waiting on the queue's own thread would deadlock, since it could never reach
    // the queued item.
    if (isCurrent()) {
        work();
        return;
    }
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    async([&] {
        work();
        std::lock_guard lock(mutex);
        finished = true;
        // Notifying under the lock keeps the waiter from returning and destroying the condition
        // variable on its stack before notify_one is done.
        done.notify_one();
    });
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return finished; });
}

} // namespace Platform
