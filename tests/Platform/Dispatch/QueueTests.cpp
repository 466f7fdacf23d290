/*
 * Runs the Qt main scheduler, the serial queue and the read source against real threads, an event
 * loop and a pipe. Tests wait in three ways: spinUntil turns the main loop, Latch blocks until
 * another thread signals, and queue.sync returns after earlier work on that queue. Plain variables
 * are shared without locks by touching them on one thread or queue only and copying results out
 * through sync. A QCoreApplication must exist before the tests run, because the event loop and the
 * main-thread checks depend on it.
 */
#include "Platform/Dispatch/QtMainScheduler.h"
#include "Platform/Dispatch/ReadSource.h"
#include "Platform/Dispatch/SerialQueue.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace Platform;

namespace {

// Runs the main event loop until `done` holds; the limit only keeps a broken
// build from hanging, it measures nothing.
template <typename Predicate>
bool spinUntil(Predicate done)
{
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(10000);
    // Each pass sleeps until an event arrives. The limit timer is itself such an event, so the
    // loop wakes and ends even if no work ever comes.
    while (!done() && limit.isActive())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    // Asked again so that a condition met in the very last pass still counts. The predicate is
    // called many times and should have no side effects.
    return done();
}

// Waits on another thread's progress without running the main loop.
class Latch {
public:
    void signal()
    {
        std::lock_guard lock(m_mutex);
        ++m_count;
        m_changed.notify_all();
    }
    bool waitFor(int count)
    {
        std::unique_lock lock(m_mutex);
        // The count only grows, so a signal sent before the wait is not lost. The predicate also
        // absorbs spurious wakeups; the result is false if the count is not reached within 10
        // seconds.
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_count >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_count = 0;
};

TEST(QtMainScheduler, WorkPostedFromAnotherThreadRunsOnTheMainThreadInOrder)
{
    QtMainScheduler scheduler;
    QThread* mainThread = QCoreApplication::instance()->thread();
    std::vector<int> order;
    std::atomic<int> offMain{0};
    std::thread poster([&] {
        for (int i = 0; i < 20; ++i)
            scheduler.post([&, i] {
                if (QThread::currentThread() != mainThread)
                    ++offMain;
                order.push_back(i);
            });
    });
    // The main loop has not run yet, so all 20 items are queued from the other thread before the
    // first one executes.
    poster.join();
    ASSERT_TRUE(spinUntil([&] { return order.size() == 20; }));
    EXPECT_EQ(offMain.load(), 0);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(order[i], i);
}

TEST(QtMainScheduler, CancelledWorkDoesNotRun)
{
    QtMainScheduler scheduler;
    bool cancelledRan = false;
    bool markerRan = false;
    TaskHandle handle = scheduler.post([&] { cancelledRan = true; });
    // Posted after the cancelled work, so once the marker has run, the cancelled item's turn has
    // passed and its absence means something.
    scheduler.post([&] { markerRan = true; });
    handle.cancel();
    ASSERT_TRUE(spinUntil([&] { return markerRan; }));
    EXPECT_FALSE(cancelledRan);
    EXPECT_FALSE(handle.isFinished());
}

TEST(SerialQueue, RunsWorkOneAtATimeInSubmissionOrderOffTheMainThread)
{
    SerialQueue queue("test.serial");
    std::vector<int> order;
    std::atomic<bool> onQueueThread{true};
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    for (int i = 0; i < 100; ++i)
        queue.async([&, i] {
            // The counter is raised on entry and lowered on exit, so a value above 1 means two
            // items were inside at once.
            if (++running > 1)
                overlapped = true;
            if (!queue.isCurrent() || QThread::currentThread() == QCoreApplication::instance()->thread())
                onQueueThread = false;
            order.push_back(i);
            --running;
        });
    // sync waits for everything submitted before it.
    std::size_t seen = 0;
    queue.sync([&] { seen = order.size(); });
    EXPECT_EQ(seen, 100u);
    EXPECT_FALSE(overlapped);
    EXPECT_TRUE(onQueueThread);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_EQ(queue.label(), "test.serial");
    EXPECT_FALSE(queue.isCurrent());
}

TEST(SerialQueue, SyncFromTheQueueItselfRunsInline)
{
    SerialQueue queue("test.reentrant");
    bool inner = false;
    // The outer work occupies the queue, so an inner sync that queued its work and waited would
    // never return; it has to run in place.
    queue.sync([&] { queue.sync([&] { inner = true; }); });
    EXPECT_TRUE(inner);
}

TEST(SerialQueue, SyncFromManyThreadsEachWaitsForItsOwnWork)
{
    SerialQueue queue("test.many");
    int counter = 0; // touched only on the queue
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                // Lives on this thread's stack and is written by the queue, so sync may not return
                // before its own closure has finished.
                bool done = false;
                queue.sync([&] {
                    ++counter;
                    done = true;
                });
                if (!done)
                    ++wrong;
            }
        });
    for (auto& t : threads)
        t.join();
    int total = 0;
    queue.sync([&] { total = counter; });
    // 4 threads times 50 rounds gives 200; a lost or overlapping increment could make it smaller.
    EXPECT_EQ(total, 200);
    EXPECT_EQ(wrong.load(), 0);
}

TEST(SerialQueue, DestructionRunsTheWorkAlreadySubmitted)
{
    // Declared outside the block so that it outlives the queue, whose destructor still runs work
    // that increments it.
    std::atomic<int> ran{0};
    {
        SerialQueue queue("test.drain");
        for (int i = 0; i < 50; ++i)
            queue.async([&] { ++ran; });
    }
    EXPECT_EQ(ran.load(), 50);
}

class PipeReadSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With O_NONBLOCK a read on an empty pipe returns -1 instead of blocking the queue's
        // thread.
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    }
    void TearDown() override
    {
        // Closes the write end only. The read end belongs to each test, which closes it in the
        // cancel handler or directly; a test that closes the write end itself sets the entry to -1
        // to avoid a second close.
        if (fds[1] >= 0)
            ::close(fds[1]);
    }
    int fds[2] = {-1, -1};
};

TEST_F(PipeReadSourceTest, ReportsDataOnItsQueueAndRunsTheCancelHandlerOnce)
{
    SerialQueue queue("test.reader");
    std::unique_ptr<ReadSource> source;
    std::string received; // queue only
    std::atomic<int> cancels{0};
    std::atomic<bool> offQueue{false};
    Latch readable;
    const int readEnd = fds[0];
    // The source is created, cancelled and destroyed on its own queue, so none of these steps can
    // overlap its read handler.
    queue.sync([&] {
        source = std::make_unique<ReadSource>(
            readEnd,
            [&] {
                if (!queue.isCurrent())
                    offQueue = true;
                char buffer[64];
                const ssize_t n = ::read(readEnd, buffer, sizeof buffer);
                if (n > 0)
                    received.append(buffer, static_cast<std::size_t>(n));
                readable.signal();
            },
            [&, readEnd] {
                ++cancels;
                ::close(readEnd);
            });
    });

    ASSERT_EQ(::write(fds[1], "hello", 5), 5);
    ASSERT_TRUE(readable.waitFor(1));
    std::string seen;
    // The string belongs to the queue, so it is copied there rather than read from this thread.
    queue.sync([&] { seen = received; });
    EXPECT_EQ(seen, "hello");
    EXPECT_FALSE(offQueue);

    queue.sync([&] {
        source->cancel();
        source->cancel();
        EXPECT_TRUE(source->isCancelled());
        source.reset();
    });
    EXPECT_EQ(cancels.load(), 1) << "cancel, cancel again and destroy: one cancel handler";
}

TEST_F(PipeReadSourceTest, EndOfStreamIsReadableAndTheHandlerMayCancelAndDestroyTheSource)
{
    SerialQueue queue("test.eof");
    std::unique_ptr<ReadSource> source;
    std::atomic<int> cancels{0};
    Latch ended;
    const int readEnd = fds[0];
    queue.sync([&] {
        source = std::make_unique<ReadSource>(
            readEnd,
            [&] {
                char buffer[16];
                // With the pipe empty and the write end closed, read returns 0. Resetting here
                // destroys the source from inside its own handler, so nothing after it may touch
                // the source.
                if (::read(readEnd, buffer, sizeof buffer) == 0)
                    source.reset(); // cancels: the handler closes the descriptor
            },
            [&, readEnd] {
                ++cancels;
                ::close(readEnd);
                ended.signal();
            });
    });
    ::close(fds[1]);
    fds[1] = -1;
    ASSERT_TRUE(ended.waitFor(1));
    // The latch opens while the read handler may still be returning. This empty sync waits for it,
    // so the locals it uses stay alive and the count is final.
    queue.sync([] {});
    EXPECT_EQ(cancels.load(), 1);
}

TEST_F(PipeReadSourceTest, WithoutACancelHandlerCancellingIsHarmless)
{
    SerialQueue queue("test.nohandler");
    queue.sync([&] {
        // No cancel handler is passed, so nothing closes the descriptor on cancel; the test does
        // so after the source is gone.
        ReadSource source(fds[0], [] {});
        source.cancel();
        EXPECT_TRUE(source.isCancelled());
        EXPECT_EQ(source.fd(), fds[0]);
    });
    ::close(fds[0]);
}

} // namespace
