#pragma once

#include "Halvana_Tessaro/Log/TessaroLogSink.h"
#include "Platform/Dispatch/Scheduler.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

// Lines a flood can repeat: the same text is written at most `perWindow`
// times a window of `windowSeconds`; when a window in which lines were left
// out ends, one more line says how many ("... (N more like it were left
// out)"). Windows run on `scheduler`'s clock, and the count is written by a
// task on it. Any thread may log; the owner outlives no task it left.
class TessaroRepeatedLines {
public:
    static constexpr int perWindow = 3;
    static constexpr int windowSeconds = 10;

    explicit TessaroRepeatedLines(Platform::Scheduler& scheduler,
                                  TessaroLogTarget target = TessaroLogTarget::consoleAndFile);
    ~TessaroRepeatedLines();
    TessaroRepeatedLines(const TessaroRepeatedLines&) = delete;
    TessaroRepeatedLines& operator=(const TessaroRepeatedLines&) = delete;

    void log(const std::string& line);

    // "line (N more like it were left out)".
    static std::string leftOutLine(const std::string& line, long leftOut);

private:
    struct Window {
        Platform::MonotonicClock::time_point start;
        int written = 0;
        long leftOut = 0;
        Platform::TaskHandle end;
    };
    struct Shared {
        std::mutex mutex;
        std::map<std::string, Window> windows;
    };
    static void windowEnded(Shared& shared, TessaroLogTarget target, const std::string& line,
                            Platform::MonotonicClock::time_point start);

    Platform::Scheduler& m_scheduler;
    const TessaroLogTarget m_target;
    // Held by the tasks that end windows, so a task outliving its owner finds nothing.
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
};
