/*
 * Feeds hand-made scroll events to the notch's scroll handler and checks the squeeze, stretch and
 * shrink it builds up and the opens and closes it asks for. Deltas add up until one axis dominates
 * and is locked; vertical movement then grows an amount until a threshold triggers an action on
 * the target, and the end of the gesture settles the amounts back to 0. The fixture replaces the
 * target with a counter, and time moves only through a manual scheduler for pauses and a manual
 * clock for springs. The last two tests check the scale formula and the conversion from Qt wheel
 * events without the fixture.
 */
#include "Halvana_Tessaro/Notch/TessaroNotchScrollHandler.h"

#include "Platform/Dispatch/ManualScheduler.h"

#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

using E = TessaroScrollEvent;

// Counts the handler's requests but never changes its own state. A notch that was told to open
// still reports idle, so a count of one proves that the handler itself holds back repeats within a
// gesture.
struct FakeNotch : TessaroNotchGestureTarget {
    TessaroNotchContentState state = TessaroNotchContentState::idle;
    int opens = 0;
    int closes = 0;
    bool lastSuppress = false;

    TessaroNotchContentState gestureContentState() const override { return state; }
    void openFromGesture() override { ++opens; }
    void close(bool suppress) override
    {
        ++closes;
        lastSuppress = suppress;
    }
};

// Positive dy means a downward swipe, negative an upward one. The momentum phase keeps its
// default, so the event counts as fingers on the pad.
E trackpad(unsigned phase, double dy, double dx = 0)
{
    E e;
    e.phase = phase;
    e.deltaY = dy;
    e.deltaX = dx;
    return e;
}

// A phase-less event with pixel deltas (a touchpad as X11 reports it): its
// line deltas are doubled, as they come.
E wheel(double dy, double dx = 0)
{
    // Both phases stay at their defaults: with no end event to come, the handler has to end such a
    // gesture by a timeout.
    E e;
    e.deltaY = dy;
    e.deltaX = dx;
    e.hasPreciseScrollingDeltas = true;
    return e;
}

// Only the momentum phase is set, which marks the event as coasting after the fingers have left
// the pad.
E momentum(unsigned phase, double dy)
{
    E e;
    e.momentumPhase = phase;
    e.deltaY = dy;
    return e;
}

// Member order matters: the handler is built on the scheduler and its animated values use the
// clock, so it is declared after both and destroyed before them.
class ScrollHandler : public ::testing::Test {
protected:
    Platform::ManualScheduler scheduler;
    Platform::ScopedMainScheduler scope{scheduler};
    FakeNotch notch;
    int haptics = 0;
    TessaroAnimationClock clock;
    TessaroNotchScrollHandler handler{scheduler};

    void SetUp() override
    {
        // With a manual clock the drawn values stay where they are until a test moves them, while
        // the handler's plain amounts report their new target at once.
        clock.setManual(true);
        for (TessaroAnimatedReal* value : {handler.animatedScrollSqueezeAmount(), handler.animatedSqueezeDownEffect(),
                                           handler.animatedScrollUpHeightReduction()})
            value->setClock(clock);
        handler.hapticPerformer = [this] { ++haptics; };
    }
    // The result tells whether the handler took the event or ignored it as too small.
    bool send(const E& e) { return handler.handleScrollEvent(e, notch); }
};

} // namespace

TEST_F(ScrollHandler, SlowDownwardSwipeAppliesTheWholeSumThenOpensOnce)
{
    send(trackpad(E::PhaseBegan, 0.4));
    send(trackpad(E::PhaseChanged, 0.4));
    // The sum is 0.8, still short of a lock, so nothing shows yet. The deltas are kept, though:
    // the next event applies all 1.2 × 1.5 = 1.8 and not just its own 0.6.
    EXPECT_EQ(handler.scrollSqueezeAmount(), 0);
    send(trackpad(E::PhaseChanged, 0.4)); // the sum 1.2 locks the axis
    EXPECT_EQ(handler.lockedScrollAxis(), TessaroNotchScrollHandler::ScrollAxis::vertical);
    EXPECT_NEAR(handler.scrollSqueezeAmount(), 1.8, 1e-9);

    for (int i = 0; i < 3; ++i)
        send(trackpad(E::PhaseChanged, 4)); // +6 each: 7.8, 13.8, 19.8
    EXPECT_EQ(notch.opens, 0);
    send(trackpad(E::PhaseChanged, 1)); // 21.3 reaches the threshold
    EXPECT_EQ(notch.opens, 1);
    EXPECT_EQ(haptics, 1);
    EXPECT_EQ(handler.scrollSqueezeAmount(), 0);
    EXPECT_EQ(handler.animatedScrollSqueezeAmount()->animation(), TessaroAnimation::spring(0.25, 1.0));

    // The same gesture goes on: it builds the squeeze again (capped) but acts no more.
    for (int i = 0; i < 30; ++i)
        send(trackpad(E::PhaseChanged, 10));
    // Uncapped, thirty steps of 15 would add 450, many times the opening threshold, yet the action
    // stays spent until the next gesture and the squeeze stops at 120.
    EXPECT_EQ(notch.opens, 1);
    EXPECT_EQ(haptics, 1);
    EXPECT_EQ(handler.scrollSqueezeAmount(), 120);

    send(trackpad(E::PhaseEnded, 0));
    EXPECT_EQ(handler.scrollSqueezeAmount(), 0);
    EXPECT_EQ(handler.animatedScrollSqueezeAmount()->animation(), TessaroAnimation::spring(0.18, 1.0));

    // A new gesture re-arms the action.
    send(trackpad(E::PhaseBegan, 30));
    // The began phase alone re-arms the action, and its single large delta both locks the axis and
    // passes the threshold.
    EXPECT_EQ(notch.opens, 2);
}

TEST_F(ScrollHandler, SqueezeReleasedBeforeTheThresholdBouncesBack)
{
    send(trackpad(E::PhaseBegan, 5));
    EXPECT_EQ(handler.scrollSqueezeAmount(), 7.5);
    send(trackpad(E::PhaseEnded, 0));
    EXPECT_EQ(notch.opens, 0);
    EXPECT_EQ(handler.scrollSqueezeAmount(), 0);
    EXPECT_EQ(handler.animatedScrollSqueezeAmount()->animation(), TessaroAnimation::spring(0.4, 0.4));
}

TEST_F(ScrollHandler, HorizontalSwipeResetsEffectsAndNeverActs)
{
    send(trackpad(E::PhaseBegan, 3)); // squeeze 4.5, vertical lock
    send(trackpad(E::PhaseEnded, 0)); // settles with the bounce
    send(trackpad(E::PhaseBegan, 0.3, 0.6));
    // The first event's 0.6 is too small to lock. Now x sums to 1.2 and y to 0.5, and 1.2 exceeds
    // both 1 and 0.625, so horizontal wins.
    send(trackpad(E::PhaseChanged, 0.2, 0.6)); // |x| 1.2 > 1 and > 1.25 × 0.5
    EXPECT_EQ(handler.lockedScrollAxis(), TessaroNotchScrollHandler::ScrollAxis::horizontal);
    // The effects are already 0: resetting them again leaves the bounce running.
    EXPECT_TRUE(handler.animatedScrollSqueezeAmount()->isAnimating());
    EXPECT_EQ(handler.animatedScrollSqueezeAmount()->animation(), TessaroAnimation::spring(0.4, 0.4));
    // The lock holds until the gesture ends, so even 300 units of downward movement cannot open
    // the notch.
    for (int i = 0; i < 10; ++i)
        send(trackpad(E::PhaseChanged, 30)); // turns vertical: ignored
    EXPECT_EQ(handler.scrollSqueezeAmount(), 0);
    EXPECT_EQ(notch.opens, 0);
    EXPECT_EQ(notch.closes, 0);
}

// Both sums reach 2, which is past the minimum of 1, but neither exceeds 1.25 × 2 = 2.5. The axis
// stays open and no effect is applied.
TEST_F(ScrollHandler, NeitherAxisDominatingKeepsAccumulating)
{
    send(trackpad(E::PhaseBegan, 1.0, 1.0));
    send(trackpad(E::PhaseChanged, 1.0, 1.0));
    EXPECT_EQ(handler.lockedScrollAxis(), TessaroNotchScrollHandler::ScrollAxis::none);
    EXPECT_EQ(handler.scrollSqueezeAmount(), 0);
}

// Over a lake the downward movement goes into a separate stretch amount with its own cap of 40 and
// its own release spring, so the opening squeeze stays at 0. Ending the gesture brings the stretch
// back to 0 before the next state is tried.
TEST_F(ScrollHandler, DownwardSwipeOverALakeOnlyStretches)
{
    for (auto state : {TessaroNotchContentState::lake, TessaroNotchContentState::pluginLake}) {
        notch.state = state;
        send(trackpad(E::PhaseBegan, 10));
        for (int i = 0; i < 10; ++i)
            send(trackpad(E::PhaseChanged, 10));
        EXPECT_EQ(handler.squeezeDownEffect(), 40);
        EXPECT_EQ(handler.scrollSqueezeAmount(), 0);
        EXPECT_EQ(notch.opens, 0);
        send(trackpad(E::PhaseEnded, 0));
        EXPECT_EQ(handler.squeezeDownEffect(), 0);
        EXPECT_EQ(handler.animatedSqueezeDownEffect()->animation(), TessaroAnimation::interactiveSpring(0.4, 0.7, 0.25));
    }
}

// With nothing open there is nothing to shrink or close, so the upward movement just takes back
// the earlier 7.5 squeeze. It does so with the stiff spring, not with the bounce of an early
// release.
TEST_F(ScrollHandler, UpwardSwipeOnTheIdleNotchOnlyClearsTheSqueeze)
{
    send(trackpad(E::PhaseBegan, 5));
    ASSERT_GT(handler.scrollSqueezeAmount(), 0);
    for (int i = 0; i < 5; ++i)
        send(trackpad(E::PhaseChanged, -15));
    EXPECT_EQ(handler.scrollSqueezeAmount(), 0);
    EXPECT_EQ(handler.animatedScrollSqueezeAmount()->animation(), TessaroAnimation::spring(0.18, 1.0));
    EXPECT_EQ(handler.scrollUpHeightReduction(), 0);
    EXPECT_EQ(notch.closes, 0);
}

TEST_F(ScrollHandler, UpwardSwipeClosesOpenContentOnceAndCapsTheShrink)
{
    // The first steps bracket the closing threshold: 12 × 1.5 = 18 does not close, 14 × 1.5 = 21
    // does.
    struct Case {
        TessaroNotchContentState state;
        double firstStep;
        double shrinkAfterFirst;
        int closesAfterFirst;
    } cases[] = {
        {TessaroNotchContentState::sneakPeek, -100, 30, 1}, // one step adds at most 20 × 1.5
        {TessaroNotchContentState::lake, -12, 18, 0},
        {TessaroNotchContentState::pluginLake, -14, 21, 1},
    };
    for (const auto& c : cases) {
        // A fresh target clears the counters between cases, while the handler stays the same
        // throughout.
        FakeNotch fresh;
        notch = fresh;
        notch.state = c.state;
        send(trackpad(E::PhaseBegan, c.firstStep));
        EXPECT_NEAR(handler.scrollUpHeightReduction(), c.shrinkAfterFirst, 1e-9);
        EXPECT_EQ(notch.closes, c.closesAfterFirst);
        for (int i = 0; i < 5; ++i)
            send(trackpad(E::PhaseChanged, -20));
        // Five more steps of 30 would pass 150, so the shrink rests at its cap of 50. No time has
        // passed since the close, so its delayed release has not run yet.
        EXPECT_EQ(handler.scrollUpHeightReduction(), 50);
        EXPECT_EQ(notch.closes, 1);
        EXPECT_TRUE(notch.lastSuppress);
        send(trackpad(E::PhaseEnded, 0));
        // Lets the delayed work of the swipe-up close run out, so that it cannot touch the next
        // case.
        scheduler.advanceSeconds(1);
    }
}

TEST_F(ScrollHandler, SwipeUpCloseKeepsTheShrinkBrieflyAndFlagsTheClose)
{
    notch.state = TessaroNotchContentState::lake;
    send(trackpad(E::PhaseBegan, -20)); // shrink 30 -> close
    ASSERT_EQ(notch.closes, 1);
    EXPECT_EQ(haptics, 1);
    EXPECT_TRUE(handler.isClosingBySwipeUp());
    EXPECT_EQ(handler.scrollUpHeightReduction(), 30);
    // The two waits probe either side of 0.16 s: the shrink is held until then and released with a
    // quick spring.
    scheduler.advanceSeconds(0.159);
    EXPECT_EQ(handler.scrollUpHeightReduction(), 30);
    scheduler.advanceSeconds(0.001);
    EXPECT_EQ(handler.scrollUpHeightReduction(), 0);
    EXPECT_EQ(handler.animatedScrollUpHeightReduction()->animation(), TessaroAnimation::spring(0.1, 1.0));
    // Counted from the close, this is 0.16 + 0.089 = 0.249 s; the flag drops at 0.25 s, later than
    // the shrink.
    scheduler.advanceSeconds(0.089);
    EXPECT_TRUE(handler.isClosingBySwipeUp());
    scheduler.advanceSeconds(0.001);
    EXPECT_FALSE(handler.isClosingBySwipeUp());
}

TEST_F(ScrollHandler, SecondSwipeUpCloseRestartsTheClosingFlag)
{
    notch.state = TessaroNotchContentState::lake;
    send(trackpad(E::PhaseBegan, -20));
    scheduler.advanceSeconds(0.2);
    send(trackpad(E::PhaseBegan, -20)); // a new gesture, a new close
    ASSERT_EQ(notch.closes, 2);
    // The first close would have cleared the flag at 0.25 s. The second came at 0.2 s and moves
    // that to 0.45 s, which the next wait reaches exactly.
    scheduler.advanceSeconds(0.1); // 0.3 s after the first
    EXPECT_TRUE(handler.isClosingBySwipeUp());
    scheduler.advanceSeconds(0.15);
    EXPECT_FALSE(handler.isClosingBySwipeUp());
}

TEST_F(ScrollHandler, WheelEventsAreDoubledAndEndAfterAQuietPause)
{
    EXPECT_FALSE(send(wheel(0.5, -0.5))); // not above the wheel threshold
    EXPECT_EQ(handler.lockedScrollAxis(), TessaroNotchScrollHandler::ScrollAxis::none);

    // A squeeze of exactly 3 also shows that the ignored event left nothing behind in the sum.
    EXPECT_TRUE(send(wheel(1))); // routed as 2: locks vertical, squeeze 3
    EXPECT_EQ(handler.scrollSqueezeAmount(), 3);
    scheduler.advanceSeconds(0.1);
    send(wheel(2)); // squeeze 3 + 6
    EXPECT_EQ(handler.scrollSqueezeAmount(), 9);
    // By now 0.249 s have passed since the first event but only 0.149 s since the second: each
    // event restarts the 0.15 s pause that ends the gesture.
    scheduler.advanceSeconds(0.149);
    EXPECT_EQ(handler.scrollSqueezeAmount(), 9);
    scheduler.advanceSeconds(0.001);
    EXPECT_EQ(handler.scrollSqueezeAmount(), 0); // settled
    EXPECT_EQ(handler.lockedScrollAxis(), TessaroNotchScrollHandler::ScrollAxis::none);
    EXPECT_EQ(notch.opens, 0);
}

// The second event falls into the same gesture and cannot open again. The pause of 0.15 s ends
// that gesture, so the third one can.
TEST_F(ScrollHandler, WheelActionsReArmAfterTheGestureEnds)
{
    send(wheel(7)); // 14 × 1.5 = 21: opens
    send(wheel(7));
    EXPECT_EQ(notch.opens, 1);
    scheduler.advanceSeconds(0.15);
    send(wheel(7));
    EXPECT_EQ(notch.opens, 2);
}

// Wheel notches as Qt delivers them (120 eighths of a degree, no pixel
// delta; negative angles turn the wheel down): two open the idle notch or
// close an open lake, one does neither; a touchpad's pixel-delta events and
// notches spread over two gestures stay short of it.
TEST_F(ScrollHandler, TwoWheelNotchesOpenOrCloseAndOneDoesNeither)
{
    // The angle is in eighths of a degree, the pixel delta is 0 for a real wheel, and the pause in
    // seconds follows the event.
    struct Step {
        int angle;
        int pixels;
        double pauseAfter;
    };
    struct Case {
        const char* name;
        TessaroNotchContentState state;
        std::vector<Step> steps;
        int opens;
        int closes;
    };
    using S = TessaroNotchContentState;
    // In the touchpad case each event is one line, doubled to 2 and worth a squeeze of 3, so two
    // give 6 and stay far from opening. In the case a gesture apart, the 0.2 s pause outlasts the
    // 0.15 s timeout, so the first notch has settled before the second arrives.
    const Case cases[] = {
        {"one notch down", S::idle, {{-120, 0, 0}}, 0, 0},
        {"two notches down", S::idle, {{-120, 0, 0.05}, {-120, 0, 0}}, 1, 0},
        {"five notches down open once", S::idle, {{-120, 0, 0.05}, {-120, 0, 0.05}, {-120, 0, 0.05}, {-120, 0, 0.05}, {-120, 0, 0}}, 1, 0},
        {"one notch up over a lake", S::lake, {{120, 0, 0}}, 0, 0},
        {"two notches up over a lake", S::lake, {{120, 0, 0.05}, {120, 0, 0}}, 0, 1},
        {"two notches up over a plug-in lake", S::pluginLake, {{120, 0, 0.05}, {120, 0, 0}}, 0, 1},
        {"two notches down over a lake only stretch it", S::lake, {{-120, 0, 0.05}, {-120, 0, 0}}, 0, 0},
        {"two notches a gesture apart", S::idle, {{-120, 0, 0.2}, {-120, 0, 0}}, 0, 0},
        {"touchpad pixels as they come", S::idle, {{-120, -12, 0.05}, {-120, -12, 0}}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Most cases stop right after their last event, with the gesture still running. Without
        // this reset, the leftover squeeze and lock would count towards the next case.
        handler.resetGesture();
        notch = FakeNotch{};
        notch.state = c.state;
        for (const Step& step : c.steps) {
            QWheelEvent qt(QPointF(5, 5), QPointF(5, 5), QPoint(0, step.pixels), QPoint(0, step.angle), Qt::NoButton,
                           Qt::NoModifier, Qt::NoScrollPhase, false);
            EXPECT_TRUE(send(E::fromWheelEvent(qt)));
            scheduler.advanceSeconds(step.pauseAfter);
        }
        EXPECT_EQ(notch.opens, c.opens);
        EXPECT_EQ(notch.closes, c.closes);
    }
}

// A delta of 0.1 is refused and 0.11 is taken. End events carry no movement but must pass all the
// same, or the gesture would never settle.
TEST_F(ScrollHandler, TrackpadEventsBelowTheirThresholdAreIgnoredUnlessTheyEnd)
{
    EXPECT_FALSE(send(trackpad(E::PhaseChanged, 0.1, -0.1)));
    EXPECT_TRUE(send(trackpad(E::PhaseChanged, 0.11)));
    EXPECT_TRUE(send(trackpad(E::PhaseEnded, 0)));
    EXPECT_TRUE(send(momentum(E::PhaseEnded, 0)));
}

TEST_F(ScrollHandler, MomentumMovesNothingAndItsEndSettles)
{
    send(trackpad(E::PhaseBegan, 5));
    ASSERT_EQ(handler.scrollSqueezeAmount(), 7.5);
    // Ten steps of 20 would be plenty to open the notch if coasting counted. The events are
    // accepted but leave the amount and the target alone.
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(send(momentum(E::PhaseChanged, 20)));
    EXPECT_EQ(handler.scrollSqueezeAmount(), 7.5);
    EXPECT_EQ(notch.opens, 0);
    send(momentum(E::PhaseEnded, 0));
    EXPECT_EQ(handler.scrollSqueezeAmount(), 0);
    EXPECT_EQ(handler.lockedScrollAxis(), TessaroNotchScrollHandler::ScrollAxis::none);
}

// The 0.5 delta is large enough to be noticed, yet the cancelled phase neither adds to the squeeze
// nor settles it, and the axis stays locked.
TEST_F(ScrollHandler, CancelledPhaseEndsNothing)
{
    send(trackpad(E::PhaseBegan, 5));
    send(trackpad(E::PhaseCancelled, 0.5));
    EXPECT_EQ(handler.scrollSqueezeAmount(), 7.5);
    EXPECT_EQ(handler.lockedScrollAxis(), TessaroNotchScrollHandler::ScrollAxis::vertical);
}

TEST_F(ScrollHandler, ResetGestureSettlesAndStopsThePendingWheelEnd)
{
    send(wheel(3)); // squeeze 9
    handler.resetGesture();
    EXPECT_EQ(handler.scrollSqueezeAmount(), 0);
    EXPECT_EQ(handler.lockedScrollAxis(), TessaroNotchScrollHandler::ScrollAxis::none);
    // The wheel event had scheduled its own end. The reset has to cancel that too, or it would
    // fire later into a new gesture.
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(ScrollHandler, AnimatedAmountsFollowTheirSprings)
{
    send(trackpad(E::PhaseBegan, 10)); // 15, set without animation
    EXPECT_EQ(handler.animatedScrollSqueezeAmount()->value(), 15);
    send(trackpad(E::PhaseEnded, 0));
    EXPECT_EQ(handler.animatedScrollSqueezeAmount()->value(), 15);
    // The scale follows the drawn value, still 15 of 30 and so 1.5, although the target is already
    // 0.
    EXPECT_EQ(handler.animatedVerticalScale(30), 1.5);
    clock.settle();
    EXPECT_EQ(handler.animatedScrollSqueezeAmount()->value(), 0);
    EXPECT_EQ(handler.animatedVerticalScale(30), 1);
}

TEST(TessaroNotchVerticalScale, Formula)
{
    struct Case {
        double height, squeeze, down, up, expected;
    } cases[] = {
        {32, 0, 0, 0, 1},
        {32, 16, 0, 0, 1.5},
        {40, 0, 0, 50, 0.54},              // clamped first factor
        {32, 40, 30, 0, 1 + 44.0 / 32},    // combined growth capped at 44
        {0.5, 0.5, 0, 0, 1.5},             // heights up to 1 count as 1
        {100, 10, 0, 20, (1 - 0.29) * 1.1},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(TessaroNotchScrollHandler::verticalScaleFor(c.height, c.squeeze, c.down, c.up), c.expected, 1e-12)
            << c.height << " " << c.squeeze << " " << c.down << " " << c.up;
}

TEST(TessaroScrollEventFromWheel, PhasesAndLineDeltas)
{
    // Momentum is the one Qt phase that leaves the gesture phase empty and fills the momentum
    // phase instead.
    struct Case {
        Qt::ScrollPhase qtPhase;
        unsigned phase;
        unsigned momentumPhase;
    } cases[] = {
        {Qt::NoScrollPhase, E::PhaseNone, E::PhaseNone},
        {Qt::ScrollBegin, E::PhaseBegan, E::PhaseNone},
        {Qt::ScrollUpdate, E::PhaseChanged, E::PhaseNone},
        {Qt::ScrollEnd, E::PhaseEnded, E::PhaseNone},
        {Qt::ScrollMomentum, E::PhaseNone, E::PhaseChanged},
    };
    for (const auto& c : cases) {
        // An angle of 120 is one line, so 240 gives 2 and -60 gives -0.5. The inverted flag is set
        // here, which keeps Qt's sign; without it, as in the event after the loop, the sign is
        // flipped.
        QWheelEvent qt(QPointF(5, 5), QPointF(5, 5), QPoint(0, 0), QPoint(-60, 240), Qt::NoButton, Qt::NoModifier,
                       c.qtPhase, true);
        const E e = E::fromWheelEvent(qt);
        EXPECT_EQ(e.phase, c.phase);
        EXPECT_EQ(e.momentumPhase, c.momentumPhase);
        EXPECT_EQ(e.deltaY, 2);
        EXPECT_EQ(e.deltaX, -0.5);
        EXPECT_FALSE(e.hasPreciseScrollingDeltas);
        EXPECT_TRUE(e.isDirectionInvertedFromDevice);
    }
    // Traditional scrolling: a wheel turned down gives a negative Qt delta,
    // which becomes the handler's positive (downward) delta.
    QWheelEvent precise(QPointF(), QPointF(), QPoint(3, -7), QPoint(12, -28), Qt::NoButton, Qt::NoModifier,
                        Qt::ScrollUpdate, false);
    const E e = E::fromWheelEvent(precise);
    EXPECT_TRUE(e.hasPreciseScrollingDeltas);
    EXPECT_EQ(e.scrollingDeltaY, 7);
    EXPECT_EQ(e.deltaY, 28 / 120.0);
    EXPECT_FALSE(e.isDirectionInvertedFromDevice);
}
