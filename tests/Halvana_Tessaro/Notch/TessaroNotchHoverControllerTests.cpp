/*
 * Runs the hover controller on a scheduler whose clock moves only when a test advances it, so
 * delays of milliseconds can be checked to the millisecond. The fixture's callbacks append a word
 * to one shared list, or answer from two flags the test sets. A test therefore sets the pointer
 * state, starts a timer, advances the clock and compares the list, which shows both what fired and
 * in what order.
 */
#include "Halvana_Tessaro/Notch/TessaroNotchHoverController.h"

#include "Platform/Dispatch/ManualScheduler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct HoverFixture : ::testing::Test {
    Platform::ManualScheduler scheduler;
    Platform::ScopedMainScheduler scope{scheduler};
    std::vector<std::string> events;
    bool hovering = true;
    std::optional<bool> inside = true;
    // Declared last because its callbacks use the members above: it is built after them and
    // destroyed before them.
    TessaroNotchHoverController hover{{[this] { events.push_back("open"); }, [this] { events.push_back("close"); },
                                       [this] { return hovering; }, [this] { return inside; },
                                       [this] { events.push_back("left"); }},
                                      scheduler};
};

} // namespace

// The design's hover numbers, said once; every other test reads them from the controller.
TEST(HoverDelays, OpenAndCloseWaitEightyMillisecondsAndTheCheckRunsEveryFifty)
{
    EXPECT_EQ(TessaroNotchHoverController::openDelay, 0.08);
    EXPECT_EQ(TessaroNotchHoverController::closeDelay, 0.08);
    EXPECT_EQ(TessaroNotchHoverController::containmentInterval, 0.05);
}

TEST_F(HoverFixture, OpenAndCloseFireAfterTheirDelaysAndANewOneReplacesTheOld)
{
    constexpr double open = TessaroNotchHoverController::openDelay, tick = 0.001;
    hover.scheduleOpen();
    scheduler.advanceSeconds(open / 2);
    hover.scheduleOpen(); // restarts the delay
    // This ends 119 ms after the first call, past that call's own 80 ms. An empty list therefore
    // proves the first open was dropped, not merely late; the second is due at 120 ms.
    scheduler.advanceSeconds(open - tick);
    EXPECT_TRUE(events.empty());
    scheduler.advanceSeconds(tick);
    EXPECT_EQ(events, (std::vector<std::string>{"open"}));
    EXPECT_FALSE(hover.hasPendingOpen());

    hover.scheduleClose();
    EXPECT_TRUE(hover.hasPendingClose());
    scheduler.advanceSeconds(TessaroNotchHoverController::closeDelay);
    EXPECT_EQ(events, (std::vector<std::string>{"open", "close"}));
    EXPECT_FALSE(hover.hasPendingClose());
}

TEST_F(HoverFixture, CancelStopsOpenCloseAndTheContainmentCheck)
{
    hover.scheduleOpen();
    hover.scheduleClose();
    hover.startContainmentCheck();
    hover.cancel();
    // Outside from here on, so a check that survived the cancel would report "left" within the
    // second that follows.
    inside = false;
    scheduler.advanceSeconds(1);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(hover.isCheckingContainment());
}

TEST_F(HoverFixture, ContainmentCheckRunsEachIntervalUntilThePointerIsOutside)
{
    constexpr double interval = TessaroNotchHoverController::containmentInterval, tick = 0.001;
    struct Case {
        const char* name;
        std::optional<bool> pointer;
        bool hovering;
        std::vector<std::string> afterFourChecks;
        bool stillChecking;
    } cases[] = {
        {"inside: keeps checking", true, true, {}, true},
        {"unknown pointer: keeps checking", std::nullopt, true, {}, true},
        {"outside: reports once and stops", false, true, {"left"}, false},
        {"no longer hovering: stops silently", false, false, {}, false},
    };
    for (const auto& c : cases) {
        events.clear();
        inside = true;
        hovering = true;
        hover.startContainmentCheck();
        // Stops at 49 ms, before the first check, so each case sets its pointer state in time for
        // all four. The 151 ms below then end at 200 ms, exactly the fourth check.
        scheduler.advanceSeconds(interval - tick);
        inside = c.pointer;
        hovering = c.hovering;
        EXPECT_TRUE(events.empty()) << c.name;
        scheduler.advanceSeconds(3 * interval + tick);
        EXPECT_EQ(events, c.afterFourChecks) << c.name;
        EXPECT_EQ(hover.isCheckingContainment(), c.stillChecking) << c.name;
        // Two cases leave the check running; without this it would carry over into the next case.
        hover.cancel();
    }
}
