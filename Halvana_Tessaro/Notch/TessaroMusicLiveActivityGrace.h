#pragma once

#include "Platform/Dispatch/OwnedTask.h"

#include <functional>

// The 3.0 s during which music stays a live-activity candidate after it
// stopped playing while it was the current source.
class TessaroMusicLiveActivityGrace {
public:
    static constexpr double duration = 3.0;

    // `didEnd` runs on `scheduler` (the main thread's, which outlives it) when a grace runs out.
    TessaroMusicLiveActivityGrace(Platform::Scheduler& scheduler, std::function<void()> didEnd)
        : m_didEnd(std::move(didEnd)), m_end(scheduler)
    {
    }

    // After a change of music or of its setting: an eligible or switched-off
    // music ends the grace; music that stopped keeps (or starts) one only
    // while it is the source or a grace already runs.
    void update(bool eligible, bool enabled, bool musicIsSource);
    // Starts a grace, or keeps the end of one that runs.
    void start(bool enabled);
    void end();

    bool isActive() const { return m_isActive; }
    bool hasPendingEnd() const { return m_end.isActive(); }

private:
    std::function<void()> m_didEnd;
    Platform::OwnedTask m_end;
    bool m_isActive = false;
};
