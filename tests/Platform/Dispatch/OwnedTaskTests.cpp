/*
 * Checks a field that holds at most one scheduled task: starting another, cancelling or destroying
 * the field drops the pending one. The fixture installs a hand-driven scheduler as the main one,
 * which a default-constructed OwnedTask picks up, so advancing that clock decides when work runs.
 */
#include "Platform/Dispatch/ManualScheduler.h"
#include "Platform/Dispatch/OwnedTask.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Platform;

namespace {

class OwnedTaskTest : public ::testing::Test {
protected:
    ManualScheduler scheduler;
    // Must stay below the scheduler: members are built in order and destroyed in reverse, so the
    // installation ends before the scheduler goes away.
    ScopedMainScheduler scope{scheduler};
};

TEST_F(OwnedTaskTest, StartingAnotherTaskCancelsTheOneBefore)
{
    OwnedTask task;
    std::vector<int> ran;
    const TaskHandle first = task.start(seconds(0.08), [&] { ran.push_back(1); });
    // Due at the same instant as the first, so without the cancellation both would run and the
    // record would be 1, 2.
    const TaskHandle second = task.start(seconds(0.08), [&] { ran.push_back(2); });
    EXPECT_TRUE(first.isCancelled());
    EXPECT_TRUE(task.isActive());
    EXPECT_EQ(task.handle(), second);
    scheduler.advanceSeconds(1);
    EXPECT_EQ(ran, (std::vector<int>{2}));
    EXPECT_FALSE(task.isActive()) << "the field is cleared once its task ran";
}

TEST_F(OwnedTaskTest, ATaskThatStartsItsSuccessorLeavesTheSuccessorInTheField)
{
    OwnedTask task;
    int rounds = 0;
    // Named so that the closure can pass itself to start again. Runs fall at 0.12, 0.47 and 0.82
    // s; the third raises rounds to 3 and starts nothing, which leaves the field empty.
    std::function<void()> retry = [&] {
        if (++rounds < 3)
            task.start(seconds(0.35), retry);
    };
    task.start(seconds(0.12), retry);
    scheduler.advanceSeconds(0.12);
    EXPECT_EQ(rounds, 1);
    EXPECT_TRUE(task.isActive()) << "the stale task must not clear the newer one";
    scheduler.advanceSeconds(0.35);
    EXPECT_EQ(rounds, 2);
    EXPECT_TRUE(task.isActive());
    scheduler.advanceSeconds(0.35);
    EXPECT_EQ(rounds, 3);
    EXPECT_FALSE(task.isActive());
}

TEST_F(OwnedTaskTest, CancelAndDestructionKeepTheWorkFromRunning)
{
    bool ran = false;
    OwnedTask cancelled;
    cancelled.start(seconds(1), [&] { ran = true; });
    cancelled.cancel();
    EXPECT_FALSE(cancelled.isActive());

    auto owner = std::make_unique<OwnedTask>();
    owner->start(seconds(1), [&] { ran = true; });
    owner.reset();
    scheduler.advanceSeconds(2);
    EXPECT_FALSE(ran);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(OwnedTaskTest, ATaskGivenASchedulerRunsOnThatOne)
{
    ManualScheduler own;
    OwnedTask task(own);
    bool ran = false;
    task.start(seconds(0.5), [&] { ran = true; });
    scheduler.advanceSeconds(1);
    EXPECT_FALSE(ran) << "the installed main scheduler never sees it";
    EXPECT_TRUE(task.isActive());
    own.advanceSeconds(1);
    EXPECT_TRUE(ran);
    EXPECT_FALSE(task.isActive());
}

TEST_F(OwnedTaskTest, ATaskMayDestroyItsOwner)
{
    auto owner = std::make_unique<OwnedTask>();
    bool ran = false;
    owner->start(seconds(0.1), [&] {
        // Destroys the field while its work is running. The next line still uses the closure's
        // captures, so the closure has to outlive the field.
        owner.reset();
        ran = true;
    });
    scheduler.advanceSeconds(1);
    EXPECT_TRUE(ran);
}

} // namespace
