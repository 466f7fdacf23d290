/*
 * Runs the timers of a hover as three owned tasks and reports through the hooks; the containment
 * check is a single delayed pass that starts the next one for as long as the hover lasts.
 */
#include "Halvana_Tessaro/Notch/TessaroNotchHoverController.h"

#include "Platform/Dispatch/Scheduler.h"

TessaroNotchHoverController::TessaroNotchHoverController(Hooks hooks, Platform::Scheduler& scheduler)
    : m_hooks(std::move(hooks)), m_open(scheduler), m_close(scheduler), m_containment(scheduler)
{
}

void TessaroNotchHoverController::cancel()
{
    m_open.cancel();
    m_close.cancel();
    m_containment.cancel();
}

void TessaroNotchHoverController::scheduleOpen()
{
    m_open.start(Platform::seconds(openDelay), [this] { m_hooks.openDidFire(); });
}

void TessaroNotchHoverController::scheduleClose()
{
    m_close.start(Platform::seconds(closeDelay), [this] {
        // Cleared before the hook runs, so a close that the hook schedules is not cancelled here.
        m_close.cancel();
        m_hooks.closeDidFire();
    });
}

void TessaroNotchHoverController::startContainmentCheck()
{
    m_containment.start(Platform::seconds(containmentInterval), [this] { containmentPass(); });
}

void TessaroNotchHoverController::containmentPass()
{
    if (!m_hooks.isHovering())
        return;
    // An unknown position is none, not false, and keeps the check going.
    if (m_hooks.pointerInside() == std::optional<bool>(false)) {
        m_hooks.pointerLeft();
        return;
    }
    startContainmentCheck();
}
