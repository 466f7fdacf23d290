#include "Halvana_Tessaro/Notch/TessaroMusicLiveActivityGrace.h"

#include "Platform/Dispatch/Scheduler.h"

void TessaroMusicLiveActivityGrace::update(bool eligible, bool enabled, bool musicIsSource)
{
    if (!eligible && enabled && (musicIsSource || m_isActive))
        start(enabled);
    else
        end();
}

void TessaroMusicLiveActivityGrace::start(bool enabled)
{
    if (!enabled) {
        end();
        return;
    }
    m_isActive = true;
    if (m_end.isActive())
        return;
    m_end.start(Platform::seconds(duration), [this]() {
        // The end goes through one more main-thread task, held in the same
        // field: a grace cancelled in between cancels it too, so a stale end
        // can never close a grace that was started again.
        m_end.start(Platform::Duration::zero(), [this]() {
            m_isActive = false;
            m_didEnd();
        });
    });
}

void TessaroMusicLiveActivityGrace::end()
{
    m_end.cancel();
    m_isActive = false;
}
