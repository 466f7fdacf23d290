/*
 * Drives a ManualScheduler by hand: the tests queue closures that record into local variables,
 * move the clock with advanceSeconds and compare the record. No test sleeps or starts a thread, so
 * exact times and orders can be asserted. The closures capture those locals by reference, so work
 * is run or cancelled before its test returns.
 */
#include "Platform/Dispatch/ManualScheduler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Platform;

namespace {

TEST(ManualScheduler, RunsWorkByDueTimeAndSameTimeWorkInSchedulingOrder)
{
    ManualScheduler s;
    std::vector<std::string> ran;
    s.schedule(seconds(0.35), [&] { ran.push_back("0.35"); });
    s.schedule(seconds(0.12), [&] { ran.push_back("0.12 first"); });
    s.schedule(seconds(0.9), [&] { ran.push_back("0.9"); });
    s.schedule(seconds(0.12), [&] { ran.push_back("0.12 second"); });
    s.post([&] { ran.push_back("posted"); });
    // A negative delay counts as due at once. This runs at time 0, after the posted work only
    // because it was submitted later.
    s.schedule(seconds(-1), [&] { ran.push_back("negative delay"); });

    s.advanceSeconds(0.12);
    EXPECT_EQ(ran, (std::vector<std::string>{"posted", "negative delay", "0.12 first", "0.12 second"}));
    // From 0.12 s this stops 1 ns short of 0.35 s, and the next step closes the gap, so work is
    // due exactly at its time and not just after it.
    s.advanceSeconds(0.23 - 1e-9);
    EXPECT_EQ(ran.size(), 4u) << "nothing runs before it is due";
    s.advanceSeconds(1e-9);
    EXPECT_EQ(ran.back(), "0.35");
    s.advanceSeconds(10);
    EXPECT_EQ(ran.back(), "0.9");
    EXPECT_EQ(s.pendingCount(), 0u);
}

TEST(ManualScheduler, ClockReadsTheDueTimeWhileWorkRunsAndTheTargetAfterwards)
{
    ManualScheduler s;
    const auto start = s.now();
    const auto wallStart = s.wallNow();
    Duration seenAt{};
    // Even a single 3 s jump has to show the work its own due time, so the clock must stop at 0.08
    // s on the way to the target.
    s.schedule(seconds(0.08), [&] { seenAt = s.now() - start; });
    s.advanceSeconds(3);
    EXPECT_EQ(seenAt, seconds(0.08));
    EXPECT_EQ(s.now() - start, seconds(3));
    EXPECT_EQ(s.wallNow() - wallStart, std::chrono::duration_cast<WallClock::duration>(seconds(3)));
}

TEST(ManualScheduler, WorkScheduledWhileAdvancingRunsInTheSameCallWhenDue)
{
    ManualScheduler s;
    std::vector<int> ran;
    s.schedule(seconds(1), [&] {
        ran.push_back(1);
        s.schedule(seconds(0.5), [&] { ran.push_back(2); });  // due at 1.5
        s.schedule(seconds(5), [&] { ran.push_back(3); });    // due at 6
        s.post([&] { ran.push_back(4); });                    // due at 1, after the running one
    });
    s.advanceSeconds(2);
    EXPECT_EQ(ran, (std::vector<int>{1, 4, 2}));
    ASSERT_TRUE(s.nextDelay());
    // The clock stands at 2 s and the remaining work is due at 6 s, which leaves 4 s.
    EXPECT_EQ(*s.nextDelay(), seconds(4));
}

TEST(ManualScheduler, CancelledWorkNeverRunsAndIsNotPending)
{
    ManualScheduler s;
    // The tasks add 1 and 10, so the total tells which of them ran.
    int ran = 0;
    TaskHandle first = s.schedule(seconds(1), [&] { ran += 1; });
    TaskHandle copy = first;
    TaskHandle second = s.schedule(seconds(2), [&] { ran += 10; });
    EXPECT_EQ(s.pendingCount(), 2u);
    // Copies of a handle share one task, so cancelling through this one shows in the other.
    copy.cancel();
    EXPECT_TRUE(first.isCancelled());
    EXPECT_FALSE(first.isPending());
    EXPECT_EQ(s.pendingCount(), 1u);
    EXPECT_EQ(*s.nextDelay(), seconds(2)) << "a cancelled task does not count as next";
    s.advanceSeconds(5);
    EXPECT_EQ(ran, 10);
    EXPECT_TRUE(second.isFinished());
    EXPECT_FALSE(s.nextDelay());
}

TEST(ManualScheduler, WorkCanCancelWorkDueAtTheSameInstant)
{
    ManualScheduler s;
    bool laterRan = false;
    // Declared first because the cancelling closure captures it by reference; it is filled in
    // before the clock moves.
    TaskHandle later;
    s.schedule(seconds(1), [&] { later.cancel(); });
    later = s.schedule(seconds(1), [&] { laterRan = true; });
    s.advanceSeconds(1);
    EXPECT_FALSE(laterRan);
}

TEST(ManualScheduler, InstalledAsMainForAScope)
{
    ManualScheduler s;
    Scheduler* before = &Scheduler::main();
    {
        ScopedMainScheduler scope(s);
        EXPECT_EQ(&Scheduler::main(), &s);
        bool ran = false;
        // Goes to the installed main scheduler, so advancing s is what runs it.
        MainQueue::asyncAfter(seconds(0.5), [&] { ran = true; });
        s.advanceSeconds(0.5);
        EXPECT_TRUE(ran);
    }
    EXPECT_EQ(&Scheduler::main(), before);
}

} // namespace
