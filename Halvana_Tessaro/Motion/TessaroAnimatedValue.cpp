/*
 * Moves numbers over time, one channel per component, and signals their changes to QML. Starting a
 * motion retargets the channels and registers the value with its clock. The clock hands each
 * frame's seconds to the registered values, which step their channels, publish the result and
 * leave the list once at rest. Its timer runs only while the list has entries and manual mode is
 * off.
 */
#include "Halvana_Tessaro/Motion/TessaroAnimatedValue.h"

#include <QAbstractAnimation>
#include <QLoggingCategory>
#include <QQmlEngine>

#include <algorithm>
#include <utility>
#include <cmath>

namespace {

constexpr const char* kClockProperty = "_tessaroAnimationClock";

} // namespace

void TessaroMotionChannel::set(double value)
{
    m_value = value;
    m_target = value;
    m_velocity = 0;
    m_moving = false;
    m_elapsed = 0;
}

void TessaroMotionChannel::retarget(double target, const TessaroAnimation& animation)
{
    // An infinite or NaN target leaves no finite distance to travel, so it is set at once, like an
    // immediate animation.
    if (animation.isImmediate() || !std::isfinite(target)) {
        set(target);
        return;
    }
    m_target = target;
    m_animation = animation;
    m_elapsed = 0;
    if (animation.kind() == TessaroAnimation::Kind::Spring) {
        // Measured from the target: going from 2 to 10 starts at -8. From rest, an initial
        // velocity of 0.5 then means 0.5 * 8 = 4 units a second.
        m_startDisplacement = m_value - target;
        // A value in flight keeps its velocity, so the motion stays smooth; one
        // at rest starts with the spring's own share of the distance to go.
        m_startVelocity = m_moving ? m_velocity : animation.initialVelocity() * (target - m_value);
    } else {
        m_from = m_value;
        // A timing curve brings its own slope, so the speed of the motion it replaces is dropped.
        m_velocity = 0;
    }
    // A spring sent to the very value it is passing through still moves, because its velocity
    // carries it on; a curve with no distance to go does not.
    m_moving = m_value != target || m_velocity != 0;
}

bool TessaroMotionChannel::step(double dt)
{
    if (!m_moving)
        return false;
    // A zero, negative or NaN step changes nothing but still reports the motion as unfinished.
    if (!(dt > 0))
        return true;
    m_elapsed += dt;
    if (m_animation.kind() == TessaroAnimation::Kind::Spring) {
        // Evaluated from the total time since the retarget, not from the last frame, so uneven
        // frames add up no error.
        const TessaroSpringState s = tessaroSpringEvaluate(m_animation.mass(), m_animation.stiffness(),
                                                           m_animation.damping(), m_startDisplacement,
                                                           m_startVelocity, m_elapsed);
        // Both limits must hold: a spring swinging through its target is close to it but still
        // fast. The jump to the target then removes the remainder.
        if (!std::isfinite(s.displacement) || !std::isfinite(s.velocity)
            || (std::abs(s.displacement) < m_restDisplacement && std::abs(s.velocity) < m_restSpeed)) {
            set(m_target);
            return false;
        }
        m_value = m_target + s.displacement;
        m_velocity = s.velocity;
        return true;
    }
    const double x = m_elapsed / m_animation.duration();
    if (x >= 1) {
        set(m_target);
        return false;
    }
    double slope = 0;
    const double y = tessaroTimingCurveValue(m_animation.controlPoint1X(), m_animation.controlPoint1Y(),
                                             m_animation.controlPoint2X(), m_animation.controlPoint2Y(), x, &slope);
    m_value = m_from + (m_target - m_from) * y;
    // The slope is per fraction of the duration. From 0 to 100 in 0.5 s, a slope of 1 gives 200
    // units a second.
    m_velocity = (m_target - m_from) * slope / m_animation.duration();
    return true;
}

TessaroAnimatedValueBase::TessaroAnimatedValueBase(std::size_t components, TessaroAnimationClock* clock, QObject* parent)
    : QObject(parent), m_channels(components), m_clock(clock)
{
}

// The clock lists plain pointers, so a value has to leave the list before it goes.
TessaroAnimatedValueBase::~TessaroAnimatedValueBase()
{
    if (m_clock)
        m_clock->remove(this);
}

void TessaroAnimatedValueBase::setClock(TessaroAnimationClock& clock)
{
    if (m_clock == &clock)
        return;
    // Leaves the old clock first; registered with both, a motion would be stepped twice a frame.
    if (m_clock)
        m_clock->remove(this);
    m_clock = &clock;
    if (m_animating)
        clock.add(this);
}

void TessaroAnimatedValueBase::setRestPrecision(double displacement, double speed)
{
    for (auto& channel : m_channels)
        channel.setRestPrecision(displacement, speed);
}

TessaroAnimationClock* TessaroAnimatedValueBase::resolveClock()
{
    if (!m_clock)
        m_clock = TessaroAnimationClock::of(this);
    return m_clock;
}

void TessaroAnimatedValueBase::setComponents(const std::vector<double>& values)
{
    bool valueChanged = false;
    bool targetChanged = false;
    for (std::size_t i = 0; i < m_channels.size(); ++i) {
        // Compared before set() overwrites them, and separately: setting 10 while at 4 on the way
        // to 10 changes the value but not the target. All components are in place before the first
        // signal, so no handler reads a half-updated size or point.
        valueChanged = valueChanged || m_channels[i].value() != values[i];
        targetChanged = targetChanged || m_channels[i].target() != values[i];
        m_channels[i].set(values[i]);
    }
    setAnimation(TessaroAnimation());
    setAnimating(false);
    if (targetChanged)
        publishTarget();
    if (valueChanged)
        publishValue();
}

void TessaroAnimatedValueBase::animateComponents(const std::vector<double>& targets, const TessaroAnimation& animation)
{
    if (animation.isImmediate()) {
        setComponents(targets);
        return;
    }
    if (!resolveClock()) {
        // Nothing would move it: it goes to its target at once.
        static bool warned = false;
        if (!std::exchange(warned, true))
            qWarning("An animated value has no clock (none handed to it, none on its QML engine); it jumps");
        setComponents(targets);
        return;
    }
    bool targetChanged = false;
    bool moving = false;
    for (std::size_t i = 0; i < m_channels.size(); ++i) {
        targetChanged = targetChanged || m_channels[i].target() != targets[i];
        m_channels[i].retarget(targets[i], animation);
        // If no component has anywhere to go, the value does not register with the clock.
        moving = moving || m_channels[i].isMoving();
    }
    setAnimation(animation);
    setAnimating(moving);
    if (targetChanged)
        publishTarget();
}

void TessaroAnimatedValueBase::assignComponents(const std::vector<double>& targets)
{
    // Assigning the value it already has or is heading to is no change: a
    // motion in flight goes on with its own animation, as the views expect.
    bool unchanged = true;
    for (std::size_t i = 0; i < m_channels.size(); ++i)
        unchanged = unchanged && m_channels[i].target() == targets[i];
    if (unchanged)
        return;
    if (const auto animation = TessaroTransaction::current())
        animateComponents(targets, *animation);
    else
        setComponents(targets);
}

void TessaroAnimatedValueBase::step(double dt)
{
    if (!m_animating)
        return;
    bool moving = false;
    // The step stands left of the ||, so each channel advances even after another has reported
    // that it is moving.
    for (auto& channel : m_channels)
        moving = channel.step(dt) || moving;
    publishValue();
    setAnimating(moving);
}

void TessaroAnimatedValueBase::setAnimating(bool animating)
{
    // Runs before the early return: if the old clock was destroyed in mid-motion, the flag is
    // still true, yet the value must register with the new one.
    if (m_clock) {
        if (animating)
            m_clock->add(this);
        else
            m_clock->remove(this);
    }
    if (m_animating == animating)
        return;
    m_animating = animating;
    emit isAnimatingChanged();
}

void TessaroAnimatedValueBase::setAnimation(const TessaroAnimation& animation)
{
    if (m_animation == animation)
        return;
    m_animation = animation;
    emit animationChanged();
}

// Ticks with Qt's unified animation timer while values are in flight.
class TessaroAnimationClock::Driver final : public QAbstractAnimation {
public:
    explicit Driver(TessaroAnimationClock& clock) : m_clock(clock) {}
    // A duration of -1 is undefined to Qt, so the timer ticks until it is stopped.
    int duration() const override { return -1; }

protected:
    void updateCurrentTime(int currentTime) override
    {
        // Qt passes milliseconds since the start; times of 16 and then 33 advance the clock by
        // 0.017 s.
        const int delta = currentTime - m_last;
        m_last = currentTime;
        if (delta > 0)
            m_clock.advance(delta / 1000.0);
    }
    void updateState(State newState, State oldState) override
    {
        // Time counts from 0 again after a stop, so the last time seen must too.
        if (newState == Running && oldState == Stopped)
            m_last = 0;
    }

private:
    TessaroAnimationClock& m_clock;
    int m_last = 0;
};

TessaroAnimationClock::TessaroAnimationClock(QObject* parent) : QObject(parent) {}

TessaroAnimationClock::~TessaroAnimationClock()
{
    // The driver has no parent and refers to this clock, so it must not outlive it.
    delete m_driver;
}

void TessaroAnimationClock::install(QQmlEngine& engine, TessaroAnimationClock& clock)
{
    engine.setProperty(kClockProperty, QVariant::fromValue(QPointer<QObject>(&clock)));
}

TessaroAnimationClock* TessaroAnimationClock::installedOn(const QQmlEngine& engine)
{
    return qobject_cast<TessaroAnimationClock*>(engine.property(kClockProperty).value<QPointer<QObject>>().data());
}

TessaroAnimationClock* TessaroAnimationClock::of(const QObject* object)
{
    // The first object with an engine decides, even when that engine has no clock installed; the
    // result is then null.
    for (const QObject* o = object; o; o = o->parent()) {
        if (const QQmlEngine* engine = qmlEngine(o))
            return installedOn(*engine);
    }
    return nullptr;
}

void TessaroAnimationClock::setManual(bool manual)
{
    m_manual = manual;
    updateDriver();
}

void TessaroAnimationClock::advance(double seconds)
{
    // Stepping may finish values (they leave the list) or start others.
    const std::vector<TessaroAnimatedValueBase*> running = m_active;
    // If a handler calls advance() during a frame, only the outermost call clears the flag and
    // emits the signal.
    const bool outer = !std::exchange(m_advancing, true);
    for (TessaroAnimatedValueBase* value : running) {
        // An earlier value's handlers may have stopped or destroyed this one, so its address is
        // looked up in the live list before it is used. Values added during the frame wait for the
        // next.
        if (std::find(m_active.begin(), m_active.end(), value) != m_active.end())
            value->step(seconds);
    }
    if (outer) {
        m_advancing = false;
        emit advanced();
    }
}

void TessaroAnimationClock::settle(double frame, double limit)
{
    // The defaults allow about 600 frames; `frame` must be positive for the limit to be reached.
    for (double t = 0; t < limit && !m_active.empty(); t += frame)
        advance(frame);
}

void TessaroAnimationClock::add(TessaroAnimatedValueBase* value)
{
    if (std::find(m_active.begin(), m_active.end(), value) == m_active.end())
        m_active.push_back(value);
    updateDriver();
}

void TessaroAnimationClock::remove(TessaroAnimatedValueBase* value)
{
    m_active.erase(std::remove(m_active.begin(), m_active.end(), value), m_active.end());
    updateDriver();
}

void TessaroAnimationClock::updateDriver()
{
    // Called after each change of the list or the mode, so an idle or manual clock costs no ticks.
    const bool wanted = !m_manual && !m_active.empty();
    if (wanted) {
        if (!m_driver)
            m_driver = new Driver(*this);
        if (m_driver->state() != QAbstractAnimation::Running)
            m_driver->start();
    } else if (m_driver && m_driver->state() == QAbstractAnimation::Running) {
        m_driver->stop();
    }
}
