#include "Halvana_Tessaro/Onboarding/TessaroOnboardingView.h"

TessaroOnboardingView::TessaroOnboardingView(bool translucent, std::function<void()> onDone, Platform::Scheduler& scheduler,
                                             QObject* parent)
    : QObject(parent), m_translucent(translucent), m_onDone(std::move(onDone)), m_entrance(scheduler)
{
}

void TessaroOnboardingView::appeared()
{
    m_entrance.start(Platform::seconds(entranceDelay),
                     [this] { m_presentation.animateTo(1, TessaroAnimation::spring(0.72, 0.62)); });
}

void TessaroOnboardingView::setDoneHovered(bool hovered)
{
    m_doneHover.animateTo(hovered ? 1 : 0, TessaroAnimation::easeOut(0.16));
}

void TessaroOnboardingView::done()
{
    if (m_onDone)
        m_onDone();
}
