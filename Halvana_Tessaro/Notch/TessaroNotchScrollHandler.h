#pragma once

#include "Halvana_Tessaro/Motion/TessaroAnimatedValue.h"
#include "Halvana_Tessaro/Notch/TessaroNotchContentState.h"

#include "Platform/Dispatch/OwnedTask.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class QWheelEvent;
class QQmlEngine;
class QJSEngine;

// One scroll-wheel event as the handler reads it.
struct TessaroScrollEvent {
    // Gesture phases; an event may carry several.
    enum Phase : unsigned {
        PhaseNone = 0,
        PhaseBegan = 1u << 0,
        PhaseStationary = 1u << 1,
        PhaseChanged = 1u << 2,
        PhaseEnded = 1u << 3,
        PhaseCancelled = 1u << 4,
        PhaseMayBegin = 1u << 5,
    };

    unsigned phase = PhaseNone;
    unsigned momentumPhase = PhaseNone;
    // Line deltas; positive deltaY is a downward swipe. The platform's
    // natural-scrolling setting is already applied to them.
    double deltaX = 0;
    double deltaY = 0;
    // Pixel deltas of precise devices (not used for gestures).
    double scrollingDeltaX = 0;
    double scrollingDeltaY = 0;
    bool hasPreciseScrollingDeltas = false;
    bool isDirectionInvertedFromDevice = false;

    bool operator==(const TessaroScrollEvent&) const = default;

    // One wheel notch (120 eighths of a degree) is one line. Qt's scroll
    // phases map to gesture phases; momentum events carry a momentum phase.
    // Events without a phase (wheels, and X11 touchpads) are wheel events.
    static TessaroScrollEvent fromWheelEvent(const QWheelEvent& event);
};

// What a swipe acts on: the notch model.
class TessaroNotchGestureTarget {
public:
    virtual ~TessaroNotchGestureTarget() = default;
    virtual TessaroNotchContentState gestureContentState() const = 0;
    virtual void openFromGesture() = 0;
    virtual void close(bool suppressHoverOpenUntilPointerExit) = 0;
};

// Trackpad swipes and wheel turns over the notch: a downward swipe opens, an
// upward swipe closes, and while a gesture runs it publishes the squeeze,
// lake-stretch and upward-shrink amounts the surface draws. Main thread only.
class TessaroNotchScrollHandler : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double scrollSqueezeAmount READ scrollSqueezeAmount NOTIFY scrollSqueezeAmountChanged)
    Q_PROPERTY(double squeezeDownEffect READ squeezeDownEffect NOTIFY squeezeDownEffectChanged)
    Q_PROPERTY(double scrollUpHeightReduction READ scrollUpHeightReduction NOTIFY scrollUpHeightReductionChanged)
    Q_PROPERTY(bool isClosingBySwipeUp READ isClosingBySwipeUp NOTIFY isClosingBySwipeUpChanged)
    // The same three amounts as the surface draws them, moving with their springs.
    Q_PROPERTY(TessaroAnimatedReal* animatedScrollSqueezeAmount READ animatedScrollSqueezeAmount CONSTANT)
    Q_PROPERTY(TessaroAnimatedReal* animatedSqueezeDownEffect READ animatedSqueezeDownEffect CONSTANT)
    Q_PROPERTY(TessaroAnimatedReal* animatedScrollUpHeightReduction READ animatedScrollUpHeightReduction CONSTANT)

public:
    enum class ScrollAxis { none, vertical, horizontal };

    static constexpr double axisLockThreshold = 1.0;
    static constexpr double axisRouteThreshold = 0.2;
    static constexpr double axisLockDominanceRatio = 1.25;
    static constexpr double mouseWheelThreshold = 0.5;
    static constexpr double mouseWheelSensitivity = 2.0;
    // A wheel notch (120 eighths of a degree, no pixel delta) moves as far as
    // this many lines of a swipe: two notches reach `squeezeThreshold` (one
    // notch squeezes 5 x 2 x 1.5 = 15, two 30), as one short swipe does.
    static constexpr double mouseWheelNotchLines = 5.0;
    static constexpr double scrollSensitivity = 1.5;
    static constexpr double squeezeThreshold = 20;
    static constexpr double maxSqueezeAmount = 120;
    static constexpr double maxSqueezeDownEffect = 40;
    static constexpr double maxScrollUpEffect = 20;
    static constexpr double trackpadDeltaThreshold = 0.1;
    static constexpr double maxScrollUpHeightReduction = 50;
    static constexpr double mouseWheelResetDelay = 0.15;
    static constexpr double swipeUpClosingDuration = 0.25;
    static constexpr double swipeUpShrinkReleaseDelay = 0.16;

    // QML sees the handler installed on its engine (by the start-up), else
    // one of the engine's own.
    static TessaroNotchScrollHandler* create(QQmlEngine* engine, QJSEngine*);
    static TessaroNotchScrollHandler* of(QQmlEngine* engine);
    // Call it before the first view loads; the handler outlives the engine.
    static void install(QQmlEngine& engine, TessaroNotchScrollHandler& handler);
    // No default constructor: QML must take the engine's handler from create().
    // This one is an engine's own, on a main-thread scheduler of its own.
    explicit TessaroNotchScrollHandler(QObject* parent);
    // Its delays run on `scheduler`, which outlives it.
    explicit TessaroNotchScrollHandler(Platform::Scheduler& scheduler, QObject* parent = nullptr);
    ~TessaroNotchScrollHandler() override;

    double scrollSqueezeAmount() const { return m_scrollSqueezeAmount; }
    double squeezeDownEffect() const { return m_squeezeDownEffect; }
    double scrollUpHeightReduction() const { return m_scrollUpHeightReduction; }
    bool isClosingBySwipeUp() const { return m_isClosingBySwipeUp; }
    TessaroAnimatedReal* animatedScrollSqueezeAmount() { return &m_animatedSqueeze; }
    TessaroAnimatedReal* animatedSqueezeDownEffect() { return &m_animatedSqueezeDown; }
    TessaroAnimatedReal* animatedScrollUpHeightReduction() { return &m_animatedScrollUp; }
    ScrollAxis lockedScrollAxis() const { return m_lockedScrollAxis; }

    // Consumes one scroll-wheel event over the notch; false when it was too
    // small to matter (nothing changed).
    bool handleScrollEvent(const TessaroScrollEvent& event, TessaroNotchGestureTarget& model);
    // Ends any gesture at once.
    Q_INVOKABLE void resetGesture();

    // Factor for the notch's vertical scale (anchored at the top) at `height`.
    Q_INVOKABLE double verticalScale(double height) const;
    // The same factor from the amounts as they are drawn right now.
    Q_INVOKABLE double animatedVerticalScale(double height) const;
    static double verticalScaleFor(double height, double squeeze, double squeezeDown, double scrollUp);

    // Plays the haptic of a swipe action. Linux has no haptic engine, so it
    // does nothing unless the application or a test sets it.
    std::function<void()> hapticPerformer;

signals:
    void scrollSqueezeAmountChanged();
    void squeezeDownEffectChanged();
    void scrollUpHeightReductionChanged();
    void isClosingBySwipeUpChanged();

private:
    void routeScrollDelta(double y, double x, TessaroNotchGestureTarget& model);
    void handleVerticalScroll(double d, TessaroNotchGestureTarget& model);
    void closeBySwipeUp(TessaroNotchGestureTarget& model);
    void markClosingBySwipeUp();
    void settleEffects();
    void clearAxisState();
    void playHaptic();
    void setScrollSqueezeAmount(double value);
    void setSqueezeDownEffect(double value);
    void setScrollUpHeightReduction(double value);
    void setIsClosingBySwipeUp(bool value);

    double m_scrollSqueezeAmount = 0;
    double m_squeezeDownEffect = 0;
    double m_scrollUpHeightReduction = 0;
    bool m_isClosingBySwipeUp = false;

    ScrollAxis m_lockedScrollAxis = ScrollAxis::none;
    double m_pendingAxisDeltaY = 0;
    double m_pendingAxisDeltaX = 0;
    bool m_hasTriggeredSwipeDown = false;
    bool m_hasTriggeredSwipeUp = false;
    std::unique_ptr<Platform::Scheduler> m_ownScheduler;
    Platform::Scheduler& m_scheduler;
    Platform::OwnedTask m_mouseWheelResetTimer{m_scheduler};
    Platform::OwnedTask m_swipeUpOpacityWorkItem{m_scheduler};

    TessaroAnimatedReal m_animatedSqueeze;
    TessaroAnimatedReal m_animatedSqueezeDown;
    TessaroAnimatedReal m_animatedScrollUp;
};
