/*
 * Turns the welcome view's events into animation targets of 0 or 1. The entrance waits on a
 * scheduled task, while hover changes animate at once.
 */
#include "Halvana_Tessaro/Onboarding/TessaroOnboardingView.h"

#include "Halvana_Tessaro/Motion/TessaroViewAnimations.h"

TessaroOnboardingView::TessaroOnboardingView(bool translucent, std::function<void()> onDone, Platform::Scheduler& scheduler,
                                             QObject* parent)
    : QObject(parent), m_translucent(translucent), m_onDone(std::move(onDone)), m_entrance(scheduler)
{
}

void TessaroOnboardingView::appeared()
{
    m_entrance.start(Platform::seconds(entranceDelay),
                     [this] { m_presentation.animateTo(1, TessaroViewAnimations::onboardingEntrance()); });
}

void TessaroOnboardingView::setDoneHovered(bool hovered)
{
    m_doneHover.animateTo(hovered ? 1 : 0, TessaroViewAnimations::onboardingDoneHover());
}

void TessaroOnboardingView::done()
{
    // The callback may be empty, and calling an empty std::function would throw.
    if (m_onDone)
        m_onDone();
}
