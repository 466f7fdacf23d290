/*
 * Keeps only the latest slider value and passes it to the commit callback from flush(), which
 * release, the keyboard pause and the destructor all reach.
 */
#include "Halvana_Tessaro/Settings/Window/TessaroSliderCommit.h"

void TessaroSliderCommit::move(double value)
{
    m_pause.cancel();
    m_pending = value;
}

void TessaroSliderCommit::release() { flush(); }

void TessaroSliderCommit::step(double value)
{
    m_pending = value;
    m_pause.start(Platform::seconds(keyboardPauseSeconds), [this] { flush(); });
}

void TessaroSliderCommit::flush()
{
    m_pause.cancel();
    if (!m_pending)
        return;
    const double value = *m_pending;
    // Emptied before the callback, so another flush cannot commit the same value twice.
    m_pending.reset();
    if (m_commit)
        m_commit(value);
}
