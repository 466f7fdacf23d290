#pragma once

#include "Halvana_Tessaro/Motion/TessaroAnimation.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

class QQmlEngine;
class TessaroAnimationClock;

// One animated number: where it is, how fast it moves and where it goes.
class TessaroMotionChannel {
public:
    double value() const { return m_value; }
    double velocity() const { return m_velocity; }
    double target() const { return m_target; }
    bool isMoving() const { return m_moving; }

    // Jumps to `value` and stops.
    void set(double value);
    // Moves towards `target`, starting from where it is now with the velocity
    // it has now.
    void retarget(double target, const TessaroAnimation& animation);
    // Advances by `dt` seconds; false once at rest on the target.
    bool step(double dt);
    // A spring rests once within `displacement` of its target and slower than
    // `speed` a second.
    void setRestPrecision(double displacement, double speed)
    {
        m_restDisplacement = displacement;
        m_restSpeed = speed;
    }

private:
    double m_restDisplacement = 1e-3;
    double m_restSpeed = 1e-2;
    double m_value = 0;
    double m_velocity = 0;
    double m_target = 0;
    bool m_moving = false;
    TessaroAnimation m_animation;
    double m_elapsed = 0;
    double m_startDisplacement = 0; // spring: start - target
    double m_startVelocity = 0;
    double m_from = 0; // timing curve
};

// Base of the animated values that QML binds to. Values in flight are
// advanced together by their TessaroAnimationClock: the one their owner hands
// them or, for values QML makes, the one installed on their QML engine.
class TessaroAnimatedValueBase : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool isAnimating READ isAnimating NOTIFY isAnimatingChanged)
    Q_PROPERTY(TessaroAnimation animation READ animation NOTIFY animationChanged)

public:
    ~TessaroAnimatedValueBase() override;

    bool isAnimating() const { return m_animating; }
    // The animation of the last change (none after an immediate set).
    TessaroAnimation animation() const { return m_animation; }

    // Advances the motion by `dt` seconds.
    Q_INVOKABLE void step(double dt);

    // The clock that moves this value from now on (a motion in flight moves over).
    void setClock(TessaroAnimationClock& clock);
    // For a value in pixels: its motion's last hundredths of a pixel change
    // nothing on screen, and would each cost a frame.
    void setRestPrecision(double displacement, double speed);
    // None until handed one or, for a value QML made, until it first moves.
    TessaroAnimationClock* clock() const { return m_clock; }

signals:
    void isAnimatingChanged();
    void animationChanged();

protected:
    TessaroAnimatedValueBase(std::size_t components, TessaroAnimationClock* clock, QObject* parent);
    void setComponents(const std::vector<double>& values);
    void animateComponents(const std::vector<double>& targets, const TessaroAnimation& animation);
    // Animates when the current transaction has an animation, else jumps; the
    // target it already has changes nothing.
    void assignComponents(const std::vector<double>& targets);
    double component(std::size_t i) const { return m_channels[i].value(); }
    double componentVelocity(std::size_t i) const { return m_channels[i].velocity(); }
    double componentTarget(std::size_t i) const { return m_channels[i].target(); }
    virtual void publishValue() = 0;
    virtual void publishTarget() = 0;

private:
    void setAnimating(bool animating);
    void setAnimation(const TessaroAnimation& animation);
    TessaroAnimationClock* resolveClock();

    std::vector<TessaroMotionChannel> m_channels;
    QPointer<TessaroAnimationClock> m_clock;
    bool m_animating = false;
    TessaroAnimation m_animation;
};

class TessaroAnimatedReal : public TessaroAnimatedValueBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(qreal velocity READ velocity NOTIFY valueChanged)
    Q_PROPERTY(qreal target READ target NOTIFY targetChanged)

public:
    explicit TessaroAnimatedReal(QObject* parent = nullptr) : TessaroAnimatedValueBase(1, nullptr, parent) {}
    TessaroAnimatedReal(qreal initial, QObject* parent) : TessaroAnimatedValueBase(1, nullptr, parent) { setValue(initial); }
    TessaroAnimatedReal(TessaroAnimationClock& clock, qreal initial, QObject* parent)
        : TessaroAnimatedValueBase(1, &clock, parent)
    {
        setValue(initial);
    }

    qreal value() const { return component(0); }
    qreal velocity() const { return componentVelocity(0); }
    qreal target() const { return componentTarget(0); }
    void setValue(qreal value) { setComponents({value}); }
    Q_INVOKABLE void animateTo(qreal value, const TessaroAnimation& animation) { animateComponents({value}, animation); }
    void assign(qreal value) { assignComponents({value}); }

signals:
    void valueChanged();
    void targetChanged();

protected:
    void publishValue() override { emit valueChanged(); }
    void publishTarget() override { emit targetChanged(); }
};

class TessaroAnimatedSize : public TessaroAnimatedValueBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QSizeF value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(QSizeF target READ target NOTIFY targetChanged)

public:
    explicit TessaroAnimatedSize(QObject* parent = nullptr) : TessaroAnimatedValueBase(2, nullptr, parent) {}
    explicit TessaroAnimatedSize(TessaroAnimationClock& clock, QObject* parent = nullptr)
        : TessaroAnimatedValueBase(2, &clock, parent)
    {
    }

    QSizeF value() const { return {component(0), component(1)}; }
    QSizeF target() const { return {componentTarget(0), componentTarget(1)}; }
    void setValue(const QSizeF& value) { setComponents({value.width(), value.height()}); }
    Q_INVOKABLE void animateTo(const QSizeF& value, const TessaroAnimation& animation)
    {
        animateComponents({value.width(), value.height()}, animation);
    }
    void assign(const QSizeF& value) { assignComponents({value.width(), value.height()}); }

signals:
    void valueChanged();
    void targetChanged();

protected:
    void publishValue() override { emit valueChanged(); }
    void publishTarget() override { emit targetChanged(); }
};

class TessaroAnimatedPoint : public TessaroAnimatedValueBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QPointF value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(QPointF target READ target NOTIFY targetChanged)

public:
    explicit TessaroAnimatedPoint(QObject* parent = nullptr) : TessaroAnimatedValueBase(2, nullptr, parent) {}
    explicit TessaroAnimatedPoint(TessaroAnimationClock& clock, QObject* parent = nullptr)
        : TessaroAnimatedValueBase(2, &clock, parent)
    {
    }

    QPointF value() const { return {component(0), component(1)}; }
    QPointF target() const { return {componentTarget(0), componentTarget(1)}; }
    void setValue(const QPointF& value) { setComponents({value.x(), value.y()}); }
    Q_INVOKABLE void animateTo(const QPointF& value, const TessaroAnimation& animation)
    {
        animateComponents({value.x(), value.y()}, animation);
    }
    void assign(const QPointF& value) { assignComponents({value.x(), value.y()}); }

signals:
    void valueChanged();
    void targetChanged();

protected:
    void publishValue() override { emit valueChanged(); }
    void publishTarget() override { emit targetChanged(); }
};

// Advances every animated value in flight, frame by frame. Runs on Qt's
// animation timer (the one QML animations use); tests and screenshots switch
// it to manual and advance it themselves. The application's start-up makes
// one and hands it out; tests make their own. Main thread only.
class TessaroAnimationClock : public QObject {
    Q_OBJECT

public:
    explicit TessaroAnimationClock(QObject* parent = nullptr);
    ~TessaroAnimationClock() override;

    // The values QML makes on `engine`, and those their QML objects own, run
    // on `clock` (which outlives what the engine made).
    static void install(QQmlEngine& engine, TessaroAnimationClock& clock);
    static TessaroAnimationClock* installedOn(const QQmlEngine& engine);
    // The clock of the QML engine that made `object` or its nearest ancestor so made.
    static TessaroAnimationClock* of(const QObject* object);

    // Manual: nothing moves until advance() is called.
    void setManual(bool manual);
    bool isManual() const { return m_manual; }
    void advance(double seconds);
    // Advances in frames of `frame` seconds until nothing moves or `limit` has passed.
    void settle(double frame = 1.0 / 60.0, double limit = 10.0);
    std::size_t activeCount() const { return m_active.size(); }
    // True while a frame steps its values: what reads several of them can
    // wait for `advanced` and read them once.
    bool isAdvancing() const { return m_advancing; }

signals:
    void advanced();

private:
    friend class TessaroAnimatedValueBase;
    class Driver;
    void add(TessaroAnimatedValueBase* value);
    void remove(TessaroAnimatedValueBase* value);
    void updateDriver();

    std::vector<TessaroAnimatedValueBase*> m_active;
    bool m_manual = false;
    bool m_advancing = false;
    Driver* m_driver = nullptr;
};
