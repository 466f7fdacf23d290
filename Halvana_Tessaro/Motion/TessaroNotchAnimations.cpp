/*
 * Builds the shared springs as function-local statics handed out by const reference, and runs the
 * delayed fade as a small state machine on one task. Changes of activity, reset ID or presence
 * lead to restartTask(), which cancels the pending wait before it picks enter() or leave(). Both
 * paths end in setShown() and setOpacityShown(), whose flags decide whether the animated values
 * get new targets. A cancelled step leaves those flags as they stood, so the next run continues
 * from them.
 */
#include "Halvana_Tessaro/Motion/TessaroNotchAnimations.h"

#include <algorithm>

const TessaroAnimation& TessaroNotchAnimations::lakeOpenAnimation()
{
    // Stiffness is (2π / 0.34)², about 341.5. The last argument is relative to the travel, so a
    // change of 200 units sets off at 200 units per second.
    static const TessaroAnimation a = TessaroAnimation::interpolatingSpringDuration(0.34, 0.22, 1.0);
    return a;
}

const TessaroAnimation& TessaroNotchAnimations::liveActivityResizeAnimation()
{
    static const TessaroAnimation a = TessaroAnimation::spring(0.3, 0.96);
    return a;
}

const TessaroAnimation& TessaroNotchAnimations::compactResizeAnimation()
{
    // Stiffness is about 631.7 and damping about 50.3; damping² equals 4 · stiffness, so from rest
    // the size settles without overshoot.
    static const TessaroAnimation a = TessaroAnimation::spring(0.25, 1.0);
    return a;
}

const TessaroAnimation& TessaroNotchAnimations::sneakPeekResizeAnimation()
{
    // The stiffness of compactResizeAnimation, but 0.9 lowers the damping to about 45.2 and lets
    // the size pass its target by roughly 0.15%.
    static const TessaroAnimation a = TessaroAnimation::spring(0.25, 0.9);
    return a;
}

const TessaroAnimation& TessaroNotchAnimations::openAccentAnimation()
{
    static const TessaroAnimation a = TessaroAnimation::interpolatingSpringDuration(0.22, 0.17, 1.0);
    return a;
}

const TessaroAnimation& TessaroNotchAnimations::hoverScaleResetAnimation()
{
    static const TessaroAnimation a = TessaroAnimation::interpolatingSpringDuration(0.36, 0.12, 0.55);
    return a;
}

const TessaroAnimation& TessaroNotchAnimations::sneakPeekCloseResizeAnimation()
{
    static const TessaroAnimation a = TessaroAnimation::interpolatingSpringDuration(0.38, 0.12, 0.55);
    return a;
}

const TessaroAnimation& TessaroNotchAnimations::sneakPeekOpenAnimation()
{
    static const TessaroAnimation a = TessaroAnimation::interpolatingSpringDuration(0.24, 0.16, 0.95);
    return a;
}

const TessaroAnimation& TessaroNotchAnimations::sneakPeekCloseAnimation()
{
    static const TessaroAnimation a = TessaroAnimation::spring(0.42, 1.0);
    return a;
}

TessaroDelayedBlurFade::TessaroDelayedBlurFade(QObject* parent)
    : QObject(parent), m_blur(0, this), m_opacity(0, this), m_offset(0, this), m_scaleFactor(1, this)
{
}

// The task is not restarted: a wait already running keeps its length, while the steps after it
// read the new timing.
void TessaroDelayedBlurFade::setTiming(const TessaroFadePreset& timing)
{
    if (m_timing == timing)
        return;
    m_timing = timing;
    emit parametersChanged();
}

void TessaroDelayedBlurFade::setIsActive(bool active)
{
    if (m_isActive == active)
        return;
    m_isActive = active;
    emit isActiveChanged();
    // The scale of hidden content depends on the direction; it is not tied to
    // an animation of its own.
    if (!m_shown)
        m_scaleFactor.setValue(m_isActive ? m_timing.scale : m_timing.exitScale);
    // Deactivated during the entrance wait, the content is still hidden: the cancel drops the
    // entrance, and leave() finds both flags false and animates nothing.
    restartTask();
}

void TessaroDelayedBlurFade::setResetID(const QString& id)
{
    if (m_resetID == id)
        return;
    m_resetID = id;
    emit resetIDChanged();
    restartTask();
}

void TessaroDelayedBlurFade::appear()
{
    m_appeared = true;
    restartTask();
}

void TessaroDelayedBlurFade::disappear()
{
    // The flags stay as they are. If an exit stops between its two stages, m_opacityShown is still
    // true, and the next appear() lets leave() finish the fade.
    m_appeared = false;
    m_task.cancel();
}

void TessaroDelayedBlurFade::restartTask()
{
    m_task.cancel();
    if (!m_appeared)
        return;
    if (m_isActive)
        enter();
    else
        leave();
}

void TessaroDelayedBlurFade::enter()
{
    // Every entrance starts from hidden, without animation.
    const bool shownWas = m_shown;
    const bool opacityWas = m_opacityShown;
    m_shown = false;
    m_opacityShown = false;
    m_blur.setValue(m_timing.blurRadius);
    m_offset.setValue(m_timing.verticalOffset);
    m_scaleFactor.setValue(m_timing.scale);
    m_opacity.setValue(0);
    if (shownWas)
        emit shownChanged();
    if (opacityWas)
        emit opacityShownChanged();
    // compact() has a delay of 0 and so waits 1/90 s, about 11 ms; lake() keeps its 40 ms.
    m_task.start(Platform::seconds(std::max(m_timing.delay, minimumEntranceDelay)), [this]() {
        setShown(true);
        setOpacityShown(true);
    });
}

void TessaroDelayedBlurFade::leave()
{
    afterWait(m_timing.exitDelay, &TessaroDelayedBlurFade::hideTransform);
}

void TessaroDelayedBlurFade::afterWait(double seconds, void (TessaroDelayedBlurFade::*next)())
{
    // Written as a negation so that NaN, like zero or a negative wait, runs the step within this
    // call.
    if (!(seconds > 0)) {
        (this->*next)();
        return;
    }
    m_task.start(Platform::seconds(seconds), [this, next]() { (this->*next)(); });
}

void TessaroDelayedBlurFade::hideTransform()
{
    setShown(false);
    // After a positive exitDelay this runs inside m_task's own callback and starts the second wait
    // on the same task.
    afterWait(m_timing.opacityHideDelay, &TessaroDelayedBlurFade::hideOpacity);
}

void TessaroDelayedBlurFade::hideOpacity()
{
    setOpacityShown(false);
}

void TessaroDelayedBlurFade::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    emit shownChanged();
    if (shown) {
        m_blur.animateTo(0, TessaroAnimation::spring(m_timing.duration + 0.1, 0.85));
        const TessaroAnimation settle = TessaroAnimation::interpolatingSpringDuration(m_timing.duration, 0.3, 1.0);
        m_offset.animateTo(0, settle);
        m_scaleFactor.animateTo(1, settle);
    } else {
        m_blur.animateTo(m_timing.blurRadius, TessaroAnimation::spring(m_timing.blurHideDuration, 1.0));
        const TessaroAnimation hide = TessaroAnimation::spring(m_timing.hideDuration, 1.0);
        m_offset.animateTo(m_timing.verticalOffset, hide);
        // A leave gets here with m_isActive false, so lake() shrinks to its exitScale of 0.8, not
        // to the 0.7 it entered from.
        m_scaleFactor.animateTo(m_isActive ? m_timing.scale : m_timing.exitScale, hide);
    }
}

void TessaroDelayedBlurFade::setOpacityShown(bool shown)
{
    if (m_opacityShown == shown)
        return;
    m_opacityShown = shown;
    emit opacityShownChanged();
    // opacityHideDuration is the response in both directions, 0.08 for lake().
    m_opacity.animateTo(shown ? 1 : 0, TessaroAnimation::spring(m_timing.opacityHideDuration, 1.0));
}
