/*
 * Turns wheel and trackpad scrolling into the notch's open and close gestures and the stretch that
 * goes with them. Each event is normalised, its deltas are summed until one axis wins, and
 * vertical travel then builds up effects that open or close the model on reaching a threshold.
 * Every effect is kept twice, as a target value the gesture logic reads and as an animated value
 * for drawing. Axis lock and trigger flags last for one gesture, so each gesture has to end in
 * clearAxisState and settleEffects, whether by an end phase, the wheel timer or resetGesture.
 */
#include "Halvana_Tessaro/Notch/TessaroNotchScrollHandler.h"

#include "Halvana_Tessaro/Motion/TessaroEngineService.h"
#include "Halvana_Tessaro/Motion/TessaroNotchAnimations.h"
#include "Platform/Dispatch/QtMainScheduler.h"

#include <QQmlEngine>
#include <QPointer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using Anim = TessaroNotchAnimations;

TessaroScrollEvent TessaroScrollEvent::fromWheelEvent(const QWheelEvent& event)
{
    TessaroScrollEvent e;
    switch (event.phase()) {
    // Both phases keep their defaults, and handleScrollEvent takes an event with neither phase set
    // for a mouse wheel.
    case Qt::NoScrollPhase:
        break;
    case Qt::ScrollBegin:
        e.phase = PhaseBegan;
        break;
    case Qt::ScrollUpdate:
        e.phase = PhaseChanged;
        break;
    case Qt::ScrollEnd:
        e.phase = PhaseEnded;
        break;
    case Qt::ScrollMomentum:
        // Momentum goes in its own field, so that handleScrollEvent can keep it from moving the
        // notch.
        e.momentumPhase = PhaseChanged;
        break;
    }
    // The handler reads a positive vertical delta as a downward swipe, which is
    // what natural scrolling reports for a wheel or fingers moving down. Qt
    // gives traditional deltas unless the platform flags the event as
    // inverted (natural scrolling on): turn those round, so that moving down
    // opens the notch whichever way the user set scrolling.
    const double sign = event.inverted() ? 1.0 : -1.0;
    // Qt reports 120 units for one standard wheel notch, so a notch becomes 1.0. An angle delta of
    // -120 without inversion gives -1 * -120 / 120 = 1.0, a downward swipe.
    e.deltaX = sign * event.angleDelta().x() / 120.0;
    e.deltaY = sign * event.angleDelta().y() / 120.0;
    // isNull is true only when both pixel components are 0; the scrolling deltas then fall back to
    // notches.
    e.hasPreciseScrollingDeltas = !event.pixelDelta().isNull();
    if (e.hasPreciseScrollingDeltas) {
        e.scrollingDeltaX = sign * event.pixelDelta().x();
        e.scrollingDeltaY = sign * event.pixelDelta().y();
    } else {
        e.scrollingDeltaX = e.deltaX;
        e.scrollingDeltaY = e.deltaY;
    }
    e.isDirectionInvertedFromDevice = event.inverted();
    return e;
}

// QML passes both engines to a singleton's create function; the handler is looked up by the QML
// engine alone.
TessaroNotchScrollHandler* TessaroNotchScrollHandler::create(QQmlEngine* engine, QJSEngine*)
{
    return TessaroEngineService<TessaroNotchScrollHandler>::create(engine);
}

TessaroNotchScrollHandler* TessaroNotchScrollHandler::of(QQmlEngine* engine)
{
    return TessaroEngineService<TessaroNotchScrollHandler>::of(engine);
}

void TessaroNotchScrollHandler::install(QQmlEngine& engine, TessaroNotchScrollHandler& handler)
{
    TessaroEngineService<TessaroNotchScrollHandler>::install(engine, handler);
}

// m_scheduler is a reference to the scheduler owned here, so m_ownScheduler has to be declared
// before it in the class: members are initialised in declaration order.
TessaroNotchScrollHandler::TessaroNotchScrollHandler(QObject* parent)
    : QObject(parent), m_ownScheduler(std::make_unique<Platform::QtMainScheduler>()), m_scheduler(*m_ownScheduler),
      m_animatedSqueeze(0, this), m_animatedSqueezeDown(0, this), m_animatedScrollUp(0, this)
{
}

// Uses the caller's scheduler, which must outlive the handler; m_ownScheduler stays null.
TessaroNotchScrollHandler::TessaroNotchScrollHandler(Platform::Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_scheduler(scheduler), m_animatedSqueeze(0, this), m_animatedSqueezeDown(0, this),
      m_animatedScrollUp(0, this)
{
}

TessaroNotchScrollHandler::~TessaroNotchScrollHandler() = default;

// Returns false only for an event too small to matter, which changes nothing; every other event
// returns true, even when it moves nothing.
bool TessaroNotchScrollHandler::handleScrollEvent(const TessaroScrollEvent& event, TessaroNotchGestureTarget& model)
{
    const bool isWheel = event.phase == TessaroScrollEvent::PhaseNone && event.momentumPhase == TessaroScrollEvent::PhaseNone;
    const double threshold = isWheel ? mouseWheelThreshold : trackpadDeltaThreshold;
    const bool ends = ((event.phase | event.momentumPhase) & TessaroScrollEvent::PhaseEnded) != 0;
    // The comparison is strict, so a delta equal to the threshold is dropped. An ending event
    // passes even with zero deltas, because it must still clear the lock and settle the effects.
    if (!(std::abs(event.deltaY) > threshold) && !(std::abs(event.deltaX) > threshold) && !ends)
        return false;

    if (isWheel) {
        // Pixel deltas (a touchpad without phases) are kept as they come;
        // a wheel's notches are a trackpad's points apart.
        const double factor = mouseWheelSensitivity * (event.hasPreciseScrollingDeltas ? 1.0 : mouseWheelNotchLines);
        routeScrollDelta(event.deltaY * factor, event.deltaX * factor, model);
        QPointer<TessaroNotchScrollHandler> self(this);
        // A wheel sends no end phase, so this timer ends its gesture. The handler may be destroyed
        // before the timer fires or before the posted step runs, hence the check of the guarded
        // pointer in both.
        m_mouseWheelResetTimer.start(Platform::seconds(mouseWheelResetDelay), [self]() {
            if (!self)
                return;
            self->m_scheduler.post([self]() {
                if (!self)
                    return;
                self->clearAxisState();
                self->settleEffects();
            });
        });
        return true;
    }

    if (event.momentumPhase != TessaroScrollEvent::PhaseNone) {
        // Momentum after the fingers lift moves nothing.
        if (event.momentumPhase & TessaroScrollEvent::PhaseEnded) {
            clearAxisState();
            settleEffects();
        }
        return true;
    }

    // The phases are bit masks tested in gesture order: an event with both Began and Ended starts
    // clean, applies its delta, then settles.
    if (event.phase & TessaroScrollEvent::PhaseBegan)
        clearAxisState();
    if (event.phase & (TessaroScrollEvent::PhaseBegan | TessaroScrollEvent::PhaseChanged))
        routeScrollDelta(event.deltaY, event.deltaX, model);
    if (event.phase & TessaroScrollEvent::PhaseEnded) {
        clearAxisState();
        settleEffects();
    }
    return true;
}

void TessaroNotchScrollHandler::resetGesture()
{
    // Cancelled first, so that a wheel gesture's pending reset can't clear the state of a later
    // one.
    m_mouseWheelResetTimer.cancel();
    clearAxisState();
    settleEffects();
}

// Holds deltas back until one axis clearly leads, then sends vertical travel on and swallows
// horizontal travel until clearAxisState releases the lock.
void TessaroNotchScrollHandler::routeScrollDelta(double y, double x, TessaroNotchGestureTarget& model)
{
    switch (m_lockedScrollAxis) {
    case ScrollAxis::none: {
        // The sums are signed, so going back and forth cancels out: 3 followed by -3 leaves 0 and
        // locks nothing. While neither axis leads by the required ratio, both sums keep growing.
        m_pendingAxisDeltaY += y;
        m_pendingAxisDeltaX += x;
        const double sumY = std::abs(m_pendingAxisDeltaY);
        const double sumX = std::abs(m_pendingAxisDeltaX);
        if (sumX > axisLockThreshold && sumX > axisLockDominanceRatio * sumY) {
            m_lockedScrollAxis = ScrollAxis::horizontal;
            m_pendingAxisDeltaX = 0;
            m_pendingAxisDeltaY = 0;
            // A sideways gesture must not leave the notch stretched or shrunk, so all three
            // effects return to 0.
            TessaroTransaction::withAnimation(Anim::scrollAxisLockAnimation(), [&] {
                setScrollSqueezeAmount(0);
                setScrollUpHeightReduction(0);
                setSqueezeDownEffect(0);
            });
        } else if (sumY > axisLockThreshold && sumY > axisLockDominanceRatio * sumX) {
            // Copied before the sums are cleared, so the travel spent on reaching the lock still
            // counts towards opening or closing.
            const double accumulated = m_pendingAxisDeltaY;
            m_lockedScrollAxis = ScrollAxis::vertical;
            m_pendingAxisDeltaX = 0;
            m_pendingAxisDeltaY = 0;
            handleVerticalScroll(accumulated, model);
        }
        break;
    }
    case ScrollAxis::vertical:
        if (std::abs(y) > axisRouteThreshold)
            handleVerticalScroll(y, model);
        break;
    case ScrollAxis::horizontal:
        break;
    }
}

// Applies one vertical step: positive stretches and may open the notch, negative shrinks and may
// close it. Either direction first releases the opposite effect.
void TessaroNotchScrollHandler::handleVerticalScroll(double d, TessaroNotchGestureTarget& model)
{
    if (d > 0) {
        if (m_scrollUpHeightReduction != 0)
            TessaroTransaction::withAnimation(Anim::scrollUpReleaseAnimation(), [&] { setScrollUpHeightReduction(0); });
        const TessaroNotchContentState state = model.gestureContentState();
        // An open lake has nothing further to open, so a downward swipe only stretches it, up to
        // the maximum.
        if (state == TessaroNotchContentState::lake || state == TessaroNotchContentState::pluginLake) {
            setSqueezeDownEffect(std::min(maxSqueezeDownEffect, m_squeezeDownEffect + scrollSensitivity * d));
            return;
        }
        setScrollSqueezeAmount(std::min(maxSqueezeAmount, m_scrollSqueezeAmount + scrollSensitivity * d));
        // The flag allows one opening per gesture. Later downward deltas can build the squeeze up
        // again, but won't open the notch until clearAxisState resets the flag.
        if (m_scrollSqueezeAmount >= squeezeThreshold && !m_hasTriggeredSwipeDown) {
            m_hasTriggeredSwipeDown = true;
            TessaroTransaction::withAnimation(Anim::swipeDownSqueezeReleaseAnimation(), [&] { setScrollSqueezeAmount(0); });
            playHaptic();
            model.openFromGesture();
        }
    } else if (d < -axisRouteThreshold) {
        if (m_scrollSqueezeAmount != 0)
            TessaroTransaction::withAnimation(Anim::squeezeReleaseAnimation(), [&] { setScrollSqueezeAmount(0); });
        // An idle notch has nothing to close, so upward travel leaves it unshrunk.
        if (model.gestureContentState() != TessaroNotchContentState::idle) {
            // Two limits apply: one on how much a single event can add, so a fast flick can't jump
            // the whole way, and one on the total.
            setScrollUpHeightReduction(std::min(maxScrollUpHeightReduction,
                                                m_scrollUpHeightReduction
                                                    + scrollSensitivity * std::min(std::abs(d), maxScrollUpEffect)));
            if (m_scrollUpHeightReduction >= squeezeThreshold && !m_hasTriggeredSwipeUp) {
                m_hasTriggeredSwipeUp = true;
                closeBySwipeUp(model);
            }
        }
    }
}

void TessaroNotchScrollHandler::closeBySwipeUp(TessaroNotchGestureTarget& model)
{
    // Set before the close, so that whatever the model does while closing already sees the flag.
    markClosingBySwipeUp();
    TessaroTransaction::withoutAnimation([&] { setScrollSqueezeAmount(0); });
    playHaptic();
    model.close(true);
    // The shrink stays visible while the notch closes.
    QPointer<TessaroNotchScrollHandler> self(this);
    m_scheduler.schedule(Platform::seconds(swipeUpShrinkReleaseDelay), [self]() {
        // The gesture's end may have settled the shrink to 0 by now, leaving nothing to release.
        if (!self || self->m_scrollUpHeightReduction == 0)
            return;
        TessaroTransaction::withAnimation(Anim::scrollUpReleaseAnimation(), [&] { self->setScrollUpHeightReduction(0); });
    });
}

void TessaroNotchScrollHandler::markClosingBySwipeUp()
{
    setIsClosingBySwipeUp(true);
    m_swipeUpOpacityWorkItem.start(Platform::seconds(swipeUpClosingDuration), [this]() { setIsClosingBySwipeUp(false); });
}

// Animates each effect still in place back to 0 and skips those already there. It leaves the axis
// lock and trigger flags to clearAxisState.
void TessaroNotchScrollHandler::settleEffects()
{
    if (m_scrollSqueezeAmount > 0 && m_scrollSqueezeAmount < squeezeThreshold) {
        // A squeeze that did not trigger bounces back.
        TessaroTransaction::withAnimation(Anim::squeezeBounceAnimation(), [&] { setScrollSqueezeAmount(0); });
    } else if (m_scrollSqueezeAmount != 0) {
        TessaroTransaction::withAnimation(Anim::squeezeReleaseAnimation(), [&] { setScrollSqueezeAmount(0); });
    }
    if (m_scrollUpHeightReduction != 0)
        TessaroTransaction::withAnimation(Anim::scrollUpReleaseAnimation(), [&] { setScrollUpHeightReduction(0); });
    if (m_squeezeDownEffect != 0)
        TessaroTransaction::withAnimation(Anim::squeezeDownReleaseAnimation(), [&] { setSqueezeDownEffect(0); });
}

void TessaroNotchScrollHandler::clearAxisState()
{
    m_lockedScrollAxis = ScrollAxis::none;
    m_pendingAxisDeltaY = 0;
    m_pendingAxisDeltaX = 0;
    m_hasTriggeredSwipeDown = false;
    m_hasTriggeredSwipeUp = false;
}

void TessaroNotchScrollHandler::playHaptic()
{
    if (hapticPerformer)
        hapticPerformer();
}

// Height factor for squeeze `s`, downward stretch `d` and upward shrink `u`. At height 200, `s` =
// 20 alone gives 1 + 20 / 200 = 1.1, and `u` = 40 alone gives 1 - 1.45 * 40 / 200 = 0.71.
// Shrinking stops at 0.54, and the stretch counts 44 at most, so 60 gives 1.22.
double TessaroNotchScrollHandler::verticalScaleFor(double height, double s, double d, double u)
{
    // Heights of 1 or less, zero included, count as 1 to keep the divisions finite.
    const double h = height > 1 ? height : 1;
    return std::max(1.0 - 1.45 * u / h, 0.54) * (1.0 + std::min(s + d, 44.0) / h);
}

double TessaroNotchScrollHandler::verticalScale(double height) const
{
    return verticalScaleFor(height, m_scrollSqueezeAmount, m_squeezeDownEffect, m_scrollUpHeightReduction);
}

// Same formula as verticalScale, but on the values as they move; verticalScale already gives the
// end result while an animation runs.
double TessaroNotchScrollHandler::animatedVerticalScale(double height) const
{
    return verticalScaleFor(height, m_animatedSqueeze.value(), m_animatedSqueezeDown.value(), m_animatedScrollUp.value());
}

void TessaroNotchScrollHandler::setScrollSqueezeAmount(double value)
{
    // Assigned before the equality check, so the animated value receives every assignment, even
    // one repeating the current target. The signal follows only a real change of the target. The
    // next two setters keep the same order.
    m_animatedSqueeze.assign(value);
    if (m_scrollSqueezeAmount == value)
        return;
    m_scrollSqueezeAmount = value;
    emit scrollSqueezeAmountChanged();
}

void TessaroNotchScrollHandler::setSqueezeDownEffect(double value)
{
    m_animatedSqueezeDown.assign(value);
    if (m_squeezeDownEffect == value)
        return;
    m_squeezeDownEffect = value;
    emit squeezeDownEffectChanged();
}

void TessaroNotchScrollHandler::setScrollUpHeightReduction(double value)
{
    m_animatedScrollUp.assign(value);
    if (m_scrollUpHeightReduction == value)
        return;
    m_scrollUpHeightReduction = value;
    emit scrollUpHeightReductionChanged();
}

void TessaroNotchScrollHandler::setIsClosingBySwipeUp(bool value)
{
    if (m_isClosingBySwipeUp == value)
        return;
    m_isClosingBySwipeUp = value;
    emit isClosingBySwipeUpChanged();
}
