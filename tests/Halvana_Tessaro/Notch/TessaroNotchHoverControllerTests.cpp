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
    TessaroNotchHoverController hover{{[this] { events.push_back("open"); }, [this] { events.push_back("close"); },
                                       [this] { return hovering; }, [this] { return inside; },
                                       [this] { events.push_back("left"); }},
                                      scheduler};
};

} // namespace

TEST_F(HoverFixture, OpenAndCloseFireAfterTheirDelaysAndANewOneReplacesTheOld)
{
    hover.scheduleOpen();
    scheduler.advanceSeconds(0.05);
    hover.scheduleOpen(); // restarts the 80 ms
    scheduler.advanceSeconds(0.079);
    EXPECT_TRUE(events.empty());
    scheduler.advanceSeconds(0.001);
    EXPECT_EQ(events, (std::vector<std::string>{"open"}));
    EXPECT_FALSE(hover.hasPendingOpen());

    hover.scheduleClose();
    EXPECT_TRUE(hover.hasPendingClose());
    scheduler.advanceSeconds(0.08);
    EXPECT_EQ(events, (std::vector<std::string>{"open", "close"}));
    EXPECT_FALSE(hover.hasPendingClose());
}

TEST_F(HoverFixture, CancelStopsOpenCloseAndTheContainmentCheck)
{
    hover.scheduleOpen();
    hover.scheduleClose();
    hover.startContainmentCheck();
    hover.cancel();
    inside = false;
    scheduler.advanceSeconds(1);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(hover.isCheckingContainment());
}

TEST_F(HoverFixture, ContainmentCheckRunsEvery50msUntilThePointerIsOutside)
{
    struct Case {
        const char* name;
        std::optional<bool> pointer;
        bool hovering;
        std::vector<std::string> after200ms;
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
        scheduler.advanceSeconds(0.049);
        inside = c.pointer;
        hovering = c.hovering;
        EXPECT_TRUE(events.empty()) << c.name;
        scheduler.advanceSeconds(0.151);
        EXPECT_EQ(events, c.after200ms) << c.name;
        EXPECT_EQ(hover.isCheckingContainment(), c.stillChecking) << c.name;
        hover.cancel();
    }
}
