// The throttle of lines a flood repeats: at most three of a text a window,
// and the count of those left out when the window ends, not with a next line
// that may never come.
#include "Halvana_Tessaro/Log/TessaroRepeatedLines.h"
#include "Platform/Dispatch/ManualScheduler.h"
#include "tests/support/LogRecording.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

const std::string x = "[HalvanaJSONPlugin] rejected client without peer pid";
const std::string y = "[HalvanaJSONPlugin] rejected client with non-matching uid";

// Builds the expected summary line: more(x, 7) is x followed by " (7 more like it were left out)".
std::string more(const std::string& line, int n)
{
    return line + " (" + std::to_string(n) + " more like it were left out)";
}

} // namespace

TEST(RepeatedLines, TheCountOfLinesLeftOutIsWrittenWhenTheirWindowEnds)
{
    using Lines = std::vector<std::string>;
    // run drives a fresh throttle and its clock; expected is everything that must have been logged
    // by the time it returns, in order.
    struct Case {
        const char* name;
        std::function<void(TessaroRepeatedLines&, Platform::ManualScheduler&)> run;
        Lines expected;
    };
    const auto times = [](TessaroRepeatedLines& lines, const std::string& line, int n) {
        for (int i = 0; i < n; ++i)
            lines.log(line);
    };
    const Case cases[] = {
        {"a flood of ten: three, then the count when the window ends",
         [&](auto& lines, auto& scheduler) {
             // Three of the ten are written and 10 - 3 = 7 are counted. The clock then stops at
             // 9.9 s and at 10.1 s, either side of the window's end at 10 s.
             times(lines, x, 10);
             scheduler.advanceSeconds(9.9);
             scheduler.advanceSeconds(0.2);
         },
         {x, x, x, more(x, 7)}},
        {"nothing left out: no count, no task left",
         [&](auto& lines, auto& scheduler) {
             times(lines, x, 3);
             // The task that writes the count exists only once a line has been left out; three
             // lines stay within the limit.
             EXPECT_EQ(scheduler.pendingCount(), 0u);
             scheduler.advanceSeconds(30);
         },
         {x, x, x}},
        {"after its window the text is written again",
         [&](auto& lines, auto& scheduler) {
             times(lines, x, 5);
             // Exactly 10 s is enough to end the window: the count of 5 - 3 = 2 comes out first,
             // and the next x opens a new window and is written in full.
             scheduler.advanceSeconds(10);
             lines.log(x);
         },
         {x, x, x, more(x, 2), x}},
        {"a window counts from its first line",
         [&](auto& lines, auto& scheduler) {
             for (int i = 0; i < 4; ++i) {
                 // Lines come at 0, 2, 4 and 6 s, and a fifth at 9.9 s. The last two are left out
                 // and counted at 10 s. If each line restarted the window, no count would be due
                 // by 10.1 s.
                 lines.log(x);
                 scheduler.advanceSeconds(2);
             }
             scheduler.advanceSeconds(1.9); // 9.9 s after the first
             lines.log(x);
             scheduler.advanceSeconds(0.2);
         },
         {x, x, x, more(x, 2)}},
        {"each text has a window of its own",
         [&](auto& lines, auto& scheduler) {
             times(lines, x, 4);
             scheduler.advanceSeconds(5);
             // y starts at 5 s, so its window ends at 15 s while that of x ends at 10 s. The two
             // counts therefore appear in separate steps, x first.
             times(lines, y, 5);
             scheduler.advanceSeconds(5);
             scheduler.advanceSeconds(5);
         },
         {x, x, x, y, y, y, more(x, 1), more(y, 2)}},
    };
    for (const auto& c : cases) {
        // Declared first so that the recording is in place before the throttle exists and until
        // after it is destroyed. The scheduler likewise outlives the throttle that was given it.
        LogRecording logs;
        Platform::ManualScheduler scheduler;
        TessaroRepeatedLines lines(scheduler);
        c.run(lines, scheduler);
        EXPECT_EQ(logs.lines(), c.expected) << c.name;
    }
}

TEST(RepeatedLines, AThrottleThatIsGoneWritesNoCount)
{
    LogRecording logs;
    Platform::ManualScheduler scheduler;
    {
        // Two of the five lines are left out, so a count is pending when the throttle is
        // destroyed. Advancing past the window afterwards must neither write it nor reach into the
        // destroyed object.
        TessaroRepeatedLines lines(scheduler);
        for (int i = 0; i < 5; ++i)
            lines.log(x);
    }
    scheduler.advanceSeconds(20);
    EXPECT_EQ(logs.lines(), (std::vector<std::string>{x, x, x}));
}
