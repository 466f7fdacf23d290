/*
 * Limits repeats by keeping one window per distinct text, in a map shared with the tasks that
 * close windows. log() either writes a line or counts it; the first one counted schedules
 * windowEnded(), which removes the window and reports the total. Both write after releasing the
 * mutex, so a slow sink does not hold up other threads here.
 */
#include "Halvana_Tessaro/Log/TessaroRepeatedLines.h"

TessaroRepeatedLines::TessaroRepeatedLines(Platform::Scheduler& scheduler, TessaroLogTarget target)
    : m_scheduler(scheduler), m_target(target)
{
}

TessaroRepeatedLines::~TessaroRepeatedLines()
{
    std::lock_guard lock(m_shared->mutex);
    for (auto& [line, window] : m_shared->windows)
        window.end.cancel();
}

std::string TessaroRepeatedLines::leftOutLine(const std::string& line, long leftOut)
{
    return line + " (" + std::to_string(leftOut) + " more like it were left out)";
}

void TessaroRepeatedLines::log(const std::string& line)
{
    const auto now = m_scheduler.now();
    const auto length = Platform::seconds(windowSeconds);
    {
        std::lock_guard lock(m_shared->mutex);
        auto& windows = m_shared->windows;
        // The full walk is made only above 256 texts. Windows with a count stay for their task, so
        // the map can remain larger.
        if (windows.size() > 256) {
            // Windows that left nothing out have no task to end them.
            for (auto it = windows.begin(); it != windows.end();)
                it = now - it->second.start >= length && it->second.leftOut == 0 ? windows.erase(it) : std::next(it);
        }
        auto [it, inserted] = windows.try_emplace(line, Window{now, 0, 0, {}});
        Window& window = it->second;
        if (!inserted && now - window.start >= length && window.leftOut == 0)
            window = Window{now, 0, 0, {}};
        if (window.written >= perWindow) {
            // Only the first line left out schedules the task. With equal lines at 0, 1, 2, 3 and
            // 4 s, three are written, the fourth schedules a task 7 s ahead, and the fifth makes
            // the count 2.
            if (window.leftOut++ == 0) {
                std::weak_ptr<Shared> shared = m_shared;
                const auto start = window.start;
                window.end = m_scheduler.schedule(window.start + length - now, [shared, target = m_target, line, start] {
                    if (auto alive = shared.lock())
                        windowEnded(*alive, target, line, start);
                });
            }
            return;
        }
        ++window.written;
    }
    tessaroLog(m_target, line);
}

void TessaroRepeatedLines::windowEnded(Shared& shared, TessaroLogTarget target, const std::string& line,
                                       Platform::MonotonicClock::time_point start)
{
    long leftOut = 0;
    {
        std::lock_guard lock(shared.mutex);
        auto it = shared.windows.find(line);
        // The start time identifies the window, so a task cannot close a later one for the same
        // text.
        if (it == shared.windows.end() || it->second.start != start)
            return;
        leftOut = it->second.leftOut;
        shared.windows.erase(it);
    }
    if (leftOut > 0)
        tessaroLog(target, leftOutLine(line, leftOut));
}
