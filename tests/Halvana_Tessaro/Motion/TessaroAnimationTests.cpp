/*
 * Checks spring and ease-out motion, transactions, clocks and a delayed blur fade without waiting
 * on real time. The closed-form spring solution is compared with a numerical integration, and
 * other tests then use that closed form as the expected path of animated values. A moving value is
 * registered with its clock and leaves it when it rests, so tests drive it either by stepping the
 * value or by advancing a manual clock. The fade needs two time sources: a manual scheduler runs
 * its delays, and the clock runs the motions those delays start. The last test lets Qt's animation
 * timer drive the clock through a stepped driver.
 */
#include "Halvana_Tessaro/Motion/TessaroAnimatedValue.h"
#include "Halvana_Tessaro/Motion/TessaroNotchAnimations.h"

#include "Platform/Dispatch/ManualScheduler.h"

#include <QAnimationDriver>
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>

namespace {

struct NamedAnimation {
    std::string name;
    TessaroAnimation animation;
};

// Labels each spring for the failure messages. The last three entries widen the range: a low
// damping fraction of 0.4, a fraction above 1 (bounce -0.5 gives 2), and a mass other than 1, so
// the division by mass is exercised too.
std::vector<NamedAnimation> springsUnderTest()
{
    using A = TessaroNotchAnimations;
    return {
        {"lakeOpen", A::lakeOpenAnimation()},
        {"liveActivityResize", A::liveActivityResizeAnimation()},
        {"compactResize", A::compactResizeAnimation()},
        {"sneakPeekResize", A::sneakPeekResizeAnimation()},
        {"openAccent", A::openAccentAnimation()},
        {"hoverScaleReset", A::hoverScaleResetAnimation()},
        {"sneakPeekCloseResize", A::sneakPeekCloseResizeAnimation()},
        {"sneakPeekOpen", A::sneakPeekOpenAnimation()},
        {"sneakPeekClose", A::sneakPeekCloseAnimation()},
        {"bouncy", TessaroAnimation::spring(0.4, 0.4)},
        {"overdamped", TessaroAnimation::interpolatingSpringDuration(0.3, -0.5, 0)},
        {"heavy", TessaroAnimation::interpolatingSpring(2.5, 300, 20, 0)},
    };
}

// Independent reference: fourth-order Runge-Kutta on m·x'' = -k·x - c·x'.
TessaroSpringState integrate(const TessaroAnimation& a, double x0, double v0, double t)
{
    // The step count is fixed, so the step length follows t: for t = 0.7, h is 35 microseconds.
    // That keeps the reference's own error far below the tolerances it is compared with.
    const int steps = 20000;
    const double h = t / steps;
    double x = x0, v = v0;
    // Displacement is measured from the target, so rest is at 0 and both forces act against the
    // sign of their term. At x = -100 and v = 0 the acceleration is positive, towards the target.
    auto acc = [&](double px, double pv) { return (-a.stiffness() * px - a.damping() * pv) / a.mass(); };
    for (int i = 0; i < steps; ++i) {
        const double k1x = v, k1v = acc(x, v);
        // The second and third stages probe the middle of the step with the slopes of the stage
        // before; the fourth probes its end. Position and velocity advance together, since each
        // one's slope depends on the other.
        const double k2x = v + 0.5 * h * k1v, k2v = acc(x + 0.5 * h * k1x, v + 0.5 * h * k1v);
        const double k3x = v + 0.5 * h * k2v, k3v = acc(x + 0.5 * h * k2x, v + 0.5 * h * k2v);
        const double k4x = v + h * k3v, k4v = acc(x + h * k3x, v + h * k3v);
        // The weights 1, 2, 2 and 1 add up to 6, hence the division. All slopes were taken above,
        // so updating x first does not disturb v.
        x += h / 6 * (k1x + 2 * k2x + 2 * k3x + k4x);
        v += h / 6 * (k1v + 2 * k2v + 2 * k3v + k4v);
    }
    return {x, v};
}

// Gives each test its own clock in manual mode, so that time moves by the test's own calls. Values
// declared inside a test are destroyed before the fixture, so the clock outlives them.
class ManualClock : public ::testing::Test {
protected:
    TessaroAnimationClock clock;
    void SetUp() override { clock.setManual(true); }
};

} // namespace

TEST(TessaroSpring, ClosedFormMatchesIntegratedMotion)
{
    for (const auto& [name, a] : springsUnderTest()) {
        for (double t : {0.01, 0.05, 0.13, 0.3, 0.7}) {
            // The start is relative to the target: -100 is 100 short of it, moving towards it at
            // 40 a second. A start velocity other than 0 brings the velocity terms of the solution
            // into play as well.
            const auto closed = tessaroSpringEvaluate(a.mass(), a.stiffness(), a.damping(), -100, 40, t);
            const auto reference = integrate(a, -100, 40, t);
            EXPECT_NEAR(closed.displacement, reference.displacement, 1e-6) << name << " t=" << t;
            EXPECT_NEAR(closed.velocity, reference.velocity, 1e-5) << name << " t=" << t;
        }
    }
}

TEST(TessaroSpring, CriticallyDampedCaseMatchesIntegratedMotion)
{
    // Damping fraction exactly 1 takes its own branch of the solution.
    const TessaroAnimation a = TessaroAnimation::spring(0.25, 1.0);
    // The solutions for lighter and heavier damping both divide by a frequency that becomes 0 at
    // this fraction, which is why the case needs its own branch and its own test.
    for (double t : {0.02, 0.1, 0.4}) {
        const auto closed = tessaroSpringEvaluate(a.mass(), a.stiffness(), a.damping(), 30, -5, t);
        const auto reference = integrate(a, 30, -5, t);
        EXPECT_NEAR(closed.displacement, reference.displacement, 1e-6);
        EXPECT_NEAR(closed.velocity, reference.velocity, 1e-5);
    }
}

TEST(TessaroSpring, ParametersFollowTheirFormulas)
{
    const double twoPi = 2 * M_PI;
    const auto s = TessaroAnimation::spring(0.42, 0.9);
    // 2π / 0.42 is about 14.96, so the stiffness is about 223.8 and the damping 2 · 0.9 · 14.96,
    // about 26.93.
    EXPECT_DOUBLE_EQ(s.stiffness(), std::pow(twoPi / 0.42, 2));
    EXPECT_DOUBLE_EQ(s.damping(), 4 * M_PI * 0.9 / 0.42);
    EXPECT_DOUBLE_EQ(s.mass(), 1);

    // Pairs a bounce with the damping fraction expected from it. From 0 upwards that is 1 -
    // bounce, held at 0 once bounce passes 1; below 0 it is 1 / (1 + bounce). So 0.22 gives 0.78,
    // 1.5 gives 0 and -0.5 gives 2.
    struct Case {
        double bounce;
        double fraction;
    } cases[] = {{0.22, 0.78}, {0, 1}, {1.5, 0}, {-0.5, 2}};
    for (const auto& c : cases) {
        const auto d = TessaroAnimation::interpolatingSpringDuration(0.34, c.bounce, 1.0);
        const double k = std::pow(twoPi / 0.34, 2);
        EXPECT_DOUBLE_EQ(d.stiffness(), k) << c.bounce;
        // For a mass of 1 the critical damping is 2 · sqrt(k), and the fraction scales it: with
        // bounce 0.22, about 36.96 · 0.78 = 28.83.
        EXPECT_NEAR(d.damping(), 2 * std::sqrt(k) * c.fraction, 1e-12) << c.bounce;
        EXPECT_DOUBLE_EQ(d.initialVelocity(), 1.0);
    }
    // The default hover-scale reset is this duration spring in other words.
    const auto reset = TessaroAnimation::interpolatingSpringDuration(0.3, 0.25, 0);
    // The stiffness is (2π / 0.3)². Bounce 0.25 leaves a fraction of 0.75, so the damping is 2 ·
    // 20.944 · 0.75, about 31.416.
    EXPECT_NEAR(reset.stiffness(), 438.6490844928604, 1e-9);
    EXPECT_NEAR(reset.damping(), 31.41592653589793, 1e-9);
}

TEST_F(ManualClock, EveryAnimationReachesItsTargetAndStops)
{
    for (const auto& [name, a] : springsUnderTest()) {
        TessaroAnimatedReal value(clock, 10, nullptr);
        value.animateTo(250, a);
        EXPECT_TRUE(value.isAnimating()) << name;
        double t = 0;
        // Bounded at 20 simulated seconds, so a spring that never rests fails the checks below
        // instead of hanging the test.
        while (value.isAnimating() && t < 20) {
            value.step(1.0 / 120);
            t += 1.0 / 120;
        }
        EXPECT_FALSE(value.isAnimating()) << name;
        // Equality is exact on purpose. A spring only approaches its target, so coming to rest has
        // to put the value on the target and set its velocity to 0.
        EXPECT_EQ(value.value(), 250) << name;
        EXPECT_EQ(value.velocity(), 0) << name;
    }
}

// A length resting within a fiftieth of a pixel moves as before and stops
// frames sooner, with a last step no one sees.
TEST_F(ManualClock, ALengthRestsWithinItsPrecisionOnTheSamePath)
{
    for (const auto& [name, a] : springsUnderTest()) {
        // Both values get the same spring and the same steps and differ only in their rest
        // precision, so any difference comes from when each one stops.
        TessaroAnimatedReal fine(clock, 10, nullptr);
        TessaroAnimatedReal length(clock, 10, nullptr);
        length.setRestPrecision(0.02, 0.2);
        fine.animateTo(410, a);
        length.animateTo(410, a);
        int frames = 0, lengthFrames = 0;
        while (fine.isAnimating() && frames < 1200) {
            fine.step(1.0 / 60);
            length.step(1.0 / 60);
            ++frames;
            // isAnimating is read after the step, so the frame in which length comes to rest is
            // not counted. If it rests in frame 30, lengthFrames stays at 29, and the other branch
            // runs its check in frame 30 alone. There fine shows where length would have been
            // without its final jump.
            if (length.isAnimating()) {
                ++lengthFrames;
                EXPECT_EQ(length.value(), fine.value()) << name << " frame " << frames;
            } else if (lengthFrames + 1 == frames) {
                EXPECT_LE(std::abs(fine.value() - 410), 0.02) << name << ": the last step shows";
            }
        }
        EXPECT_EQ(length.value(), 410) << name;
        EXPECT_EQ(length.velocity(), 0) << name;
        EXPECT_LT(lengthFrames, frames) << name;
    }
}

TEST_F(ManualClock, ValueFollowsTheClosedFormFrameByFrame)
{
    const TessaroAnimation a = TessaroNotchAnimations::sneakPeekResizeAnimation();
    TessaroAnimatedReal value(clock, 0, nullptr);
    value.animateTo(100, a);
    for (int frame = 1; frame <= 12; ++frame) {
        clock.advance(1.0 / 60);
        // Evaluated from the start of the motion for every frame, so an error that builds up from
        // frame to frame would show. The literal 1 and 0 assume a spring of unit mass without
        // initial velocity; a different one would need its own values here.
        const auto expected = tessaroSpringEvaluate(1, a.stiffness(), a.damping(), -100, 0, frame / 60.0);
        EXPECT_NEAR(value.value(), 100 + expected.displacement, 1e-9) << frame;
    }
}

TEST_F(ManualClock, InterpolatingSpringStartsWithItsShareOfTheDistance)
{
    TessaroAnimatedReal value(clock, 0, nullptr);
    value.animateTo(200, TessaroNotchAnimations::lakeOpenAnimation()); // initial velocity 1.0
    // Initial velocity is counted in distances a second: 1.0 over a distance of 200 gives 200
    // units a second. The step is tiny so that the spring has hardly changed that speed when it is
    // read.
    value.step(1e-7);
    EXPECT_NEAR(value.velocity(), 200, 0.1);
}

TEST_F(ManualClock, RetargetMidFlightKeepsPositionAndVelocity)
{
    struct Case {
        TessaroAnimation first;
        TessaroAnimation second;
    } cases[] = {
        {TessaroNotchAnimations::compactResizeAnimation(), TessaroNotchAnimations::sneakPeekResizeAnimation()},
        {TessaroNotchAnimations::lakeOpenAnimation(), TessaroNotchAnimations::sneakPeekCloseAnimation()},
        {TessaroNotchAnimations::sneakPeekOpenAnimation(), TessaroNotchAnimations::hoverScaleResetAnimation()},
    };
    for (const auto& c : cases) {
        TessaroAnimatedReal value(clock, 0, nullptr);
        value.animateTo(100, c.first);
        for (int i = 0; i < 5; ++i)
            value.step(1.0 / 60);
        const double position = value.value();
        const double velocity = value.velocity();
        // A value almost at rest would pass the comparisons below without proving anything, so the
        // test ends here if the speed is too low.
        ASSERT_GT(std::abs(velocity), 1);

        // Read before any step, position and velocity must be the very same numbers: a new target
        // replaces the goal and the spring, not the state of the motion.
        value.animateTo(-40, c.second);
        EXPECT_EQ(value.value(), position);
        EXPECT_EQ(value.velocity(), velocity);
        // A tiny step later the motion has neither jumped nor changed speed abruptly.
        value.step(1e-6);
        // Over a microsecond the path is nearly a straight line, so position plus velocity times
        // time predicts it. The velocity gets some room because the new spring is already pulling.
        EXPECT_NEAR(value.value(), position + velocity * 1e-6, 1e-4);
        EXPECT_NEAR(value.velocity(), velocity, std::abs(velocity) * 0.01 + 1);
    }
}

TEST_F(ManualClock, ImmediateAnimationsJumpAndNeverProduceNaN)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Parameters that give no usable spring. A response or duration of 0 would divide by zero in
    // (2π / response)², and a bounce of -1 makes 1 / (1 + bounce) infinite. They must be
    // recognised as immediate before such numbers reach a value.
    struct Case {
        std::string name;
        TessaroAnimation animation;
    } cases[] = {
        {"response 0", TessaroAnimation::spring(0, 0.8)},
        {"negative response", TessaroAnimation::spring(-1, 1)},
        {"duration 0", TessaroAnimation::interpolatingSpringDuration(0, 0.2, 1)},
        {"bounce -1", TessaroAnimation::interpolatingSpringDuration(0.3, -1, 0)},
        {"infinite stiffness", TessaroAnimation::interpolatingSpring(1, inf, 10, 0)},
        {"ease-out of 0 s", TessaroAnimation::easeOut(0)},
        {"none", TessaroAnimation()},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(c.animation.isImmediate()) << c.name;
        TessaroAnimatedReal value(clock, 3, nullptr);
        value.animateTo(7, c.animation);
        EXPECT_FALSE(value.isAnimating()) << c.name;
        EXPECT_EQ(value.value(), 7) << c.name;
        // A step on a value that has already landed must leave it where it is.
        value.step(0.1);
        EXPECT_EQ(value.value(), 7) << c.name;
        EXPECT_FALSE(std::isnan(value.velocity())) << c.name;
    }
}

TEST_F(ManualClock, EaseOutRunsAheadOfLinearAndEndsOnTime)
{
    TessaroAnimatedReal value(clock, 0, nullptr);
    value.animateTo(1, TessaroAnimation::easeOut(0.15));
    // Halfway through, linear motion would stand at 0.5 and an ease-out is past it. The second
    // step ends exactly on 0.15, since doubling a floating-point number does not round.
    value.step(0.075);
    EXPECT_GT(value.value(), 0.5);
    EXPECT_LT(value.value(), 1);
    value.step(0.075);
    EXPECT_EQ(value.value(), 1);
    EXPECT_FALSE(value.isAnimating());
}

TEST_F(ManualClock, SizeAndPointMoveEachComponent)
{
    TessaroAnimatedSize size(clock);
    // Places the size at its start without a motion, so the checks below measure growth from 170
    // by 32.
    size.setValue({170, 32});
    size.animateTo({410, 192}, TessaroNotchAnimations::lakeOpenAnimation());
    TessaroAnimatedPoint point(clock);
    point.animateTo({-5, 8}, TessaroNotchAnimations::compactResizeAnimation());
    // A single advance moves both the size and the point, since they share this clock.
    clock.advance(0.05);
    EXPECT_GT(size.value().width(), 170);
    EXPECT_GT(size.value().height(), 32);
    EXPECT_LT(point.value().x(), 0);
    EXPECT_GT(point.value().y(), 0);
    clock.settle();
    EXPECT_EQ(size.value(), QSizeF(410, 192));
    EXPECT_EQ(point.value(), QPointF(-5, 8));
    EXPECT_EQ(clock.activeCount(), 0u);
}

TEST_F(ManualClock, AssignmentFollowsTheInnermostTransaction)
{
    TessaroAnimatedReal value(clock, 0, nullptr);
    value.assign(5);
    EXPECT_EQ(value.value(), 5);
    EXPECT_FALSE(value.isAnimating());

    TessaroTransaction::withAnimation(TessaroNotchAnimations::compactResizeAnimation(), [&] { value.assign(10); });
    EXPECT_TRUE(value.isAnimating());
    EXPECT_EQ(value.target(), 10);
    // The value keeps the transaction's animation after the block has ended, because the motion
    // goes on beyond it.
    EXPECT_EQ(value.animation(), TessaroNotchAnimations::compactResizeAnimation());

    // The value is still on its way to 10 here. The inner block overrides the outer spring, so the
    // assignment ends that motion and lands on 20 directly.
    TessaroTransaction::withAnimation(TessaroNotchAnimations::lakeOpenAnimation(), [&] {
        TessaroTransaction::withoutAnimation([&] { value.assign(20); });
    });
    EXPECT_FALSE(value.isAnimating());
    EXPECT_EQ(value.value(), 20);
    // Each block has to restore what was current before it; a leftover animation would make later
    // plain assignments move instead of jump.
    EXPECT_FALSE(TessaroTransaction::current().has_value());
}

TEST_F(ManualClock, AssigningTheCurrentTargetLeavesAMotionInFlightAlone)
{
    // Re-assigning a property its own value is no change: the motion that runs
    // neither snaps to the end nor takes on the new transaction's animation.
    const TessaroAnimation closing = TessaroNotchAnimations::sneakPeekCloseResizeAnimation();
    struct Case {
        std::string name;
        // Empty stands for a plain assignment outside a transaction, which would jump if the
        // target were a new one.
        std::optional<TessaroAnimation> transaction;
    } cases[] = {
        {"without animation", std::nullopt},
        {"with another animation", TessaroNotchAnimations::liveActivityResizeAnimation()},
    };
    for (const auto& c : cases) {
        TessaroAnimatedReal value(clock, 0, nullptr);
        TessaroTransaction::withAnimation(closing, [&] { value.assign(100); });
        value.step(0.05);
        const double position = value.value();
        if (c.transaction)
            TessaroTransaction::withAnimation(*c.transaction, [&] { value.assign(100); });
        else
            value.assign(100);
        EXPECT_TRUE(value.isAnimating()) << c.name;
        EXPECT_EQ(value.value(), position) << c.name;
        EXPECT_EQ(value.animation(), closing) << c.name;
        value.step(0.05);
        // Both steps together make 0.1 s on the original path, which began 100 short with the
        // closing spring's own initial velocity. A motion restarted by the second assignment would
        // be somewhere else by now.
        const auto expected = tessaroSpringEvaluate(closing.mass(), closing.stiffness(), closing.damping(), -100,
                                                    closing.initialVelocity() * 100, 0.1);
        EXPECT_NEAR(value.value(), 100 + expected.displacement, 1e-9) << c.name;
    }
}

TEST_F(ManualClock, DestroyedValueLeavesTheClock)
{
    {
        // The inner scope destroys the value in mid-motion while the clock lives on.
        TessaroAnimatedReal value(clock, 0, nullptr);
        value.animateTo(1, TessaroNotchAnimations::compactResizeAnimation());
        EXPECT_EQ(clock.activeCount(), 1u);
    }
    EXPECT_EQ(clock.activeCount(), 0u);
    clock.advance(0.1); // must not touch the dead value
}

// Each value moves on the clock it was handed, and only on that one.
TEST(TessaroAnimationClockWiring, ValuesMoveOnTheirOwnClockOnly)
{
    const TessaroAnimation spring = TessaroNotchAnimations::compactResizeAnimation();
    TessaroAnimationClock a;
    TessaroAnimationClock b;
    a.setManual(true);
    b.setManual(true);
    TessaroAnimatedReal onA(a, 0, nullptr);
    onA.animateTo(100, spring);
    b.advance(0.1);
    EXPECT_EQ(onA.value(), 0);
    EXPECT_EQ(b.activeCount(), 0u);

    // Handed over in flight: it goes on from where it is, on the other clock.
    a.advance(0.05);
    const double midway = onA.value();
    // The registration moves along with the value. If it stayed on both clocks, time passing on
    // either would move the value.
    onA.setClock(b);
    EXPECT_EQ(a.activeCount(), 0u);
    EXPECT_EQ(b.activeCount(), 1u);
    EXPECT_EQ(onA.value(), midway);
    b.settle();
    EXPECT_EQ(onA.value(), 100);
    EXPECT_FALSE(onA.isAnimating());
}

// A value with no clock cannot move: it takes its target at once, and a
// clock gone before its values leaves them safe to assign and destroy.
TEST(TessaroAnimationClockWiring, WithoutAClockAValueJumpsToItsTarget)
{
    const TessaroAnimation spring = TessaroNotchAnimations::compactResizeAnimation();
    TessaroAnimatedReal unclocked(0, nullptr);
    unclocked.animateTo(50, spring);
    EXPECT_EQ(unclocked.value(), 50);
    EXPECT_FALSE(unclocked.isAnimating());

    // Held by pointer so that it can be destroyed before the value; as a plain local it would
    // outlive orphan.
    auto clock = std::make_unique<TessaroAnimationClock>();
    clock->setManual(true);
    TessaroAnimatedReal orphan(*clock, 0, nullptr);
    orphan.animateTo(10, spring);
    // The motion must be running when the clock goes, or the test would miss the case of a value
    // still registered with it.
    ASSERT_TRUE(orphan.isAnimating());
    clock.reset();
    orphan.animateTo(20, spring);
    EXPECT_EQ(orphan.value(), 20);
    EXPECT_EQ(orphan.clock(), nullptr);
}

// The delayed blur fade on virtual time.
class BlurFade : public ManualClock {
protected:
    // Member order matters: scope is built from scheduler, and destruction runs in reverse, so
    // fade goes first, then scope, then scheduler, and the inherited clock last.
    Platform::ManualScheduler scheduler;
    Platform::ScopedMainScheduler scope{scheduler};
    TessaroDelayedBlurFade fade;

    void SetUp() override
    {
        // This override replaces the base version, so it has to be called by hand to put the clock
        // into manual mode.
        ManualClock::SetUp();
        // The fade's four values need the test's clock before anything moves; a value without a
        // clock would jump straight to its target.
        for (TessaroAnimatedReal* value : {fade.blur(), fade.opacity(), fade.offset(), fade.scaleFactor()})
            value->setClock(clock);
        // The delays are chosen so that the stages can be told apart: the entrance comes at 0.2 s,
        // the exit at 0.1 s, and the opacity leaves 0.05 s after that.
        TessaroFadePreset timing;
        timing.delay = 0.2;
        timing.exitDelay = 0.1;
        timing.duration = 0.28;
        timing.blurRadius = 18;
        timing.scale = 0.7;
        timing.exitScale = 0.9;
        timing.verticalOffset = 6;
        timing.opacityHideDelay = 0.05;
        timing.blurHideDuration = 0.2;
        timing.hideDuration = 0.25;
        timing.opacityHideDuration = 0.15;
        fade.setTiming(timing);
    }
};

TEST_F(BlurFade, EntersAfterItsDelayFromTheHiddenState)
{
    fade.setIsActive(true);
    fade.appear();
    EXPECT_FALSE(fade.shown());
    EXPECT_EQ(fade.blur()->value(), 18);
    EXPECT_EQ(fade.scaleFactor()->value(), 0.7);
    EXPECT_EQ(fade.opacity()->value(), 0);
    // One millisecond short of the 0.2 s delay nothing has started, and the next millisecond
    // completes it. The clock has not moved yet, so the animations are read just as they begin.
    scheduler.advanceSeconds(0.199);
    EXPECT_FALSE(fade.shown());
    scheduler.advanceSeconds(0.001);
    EXPECT_TRUE(fade.shown());
    EXPECT_TRUE(fade.opacityShown());
    EXPECT_EQ(fade.blur()->animation(), TessaroAnimation::spring(0.38, 0.85));
    EXPECT_EQ(fade.scaleFactor()->animation(), TessaroAnimation::interpolatingSpringDuration(0.28, 0.3, 1.0));
    // The springs run on the clock and not on the scheduler, so this is what brings them to their
    // ends.
    clock.settle();
    EXPECT_EQ(fade.blur()->value(), 0);
    EXPECT_EQ(fade.scaleFactor()->value(), 1);
    EXPECT_EQ(fade.opacity()->value(), 1);
}

TEST_F(BlurFade, ZeroDelayStillWaitsAFrame)
{
    TessaroFadePreset timing = fade.timing();
    timing.delay = 0;
    fade.setTiming(timing);
    fade.setIsActive(true);
    fade.appear();
    EXPECT_FALSE(fade.shown());
    // The shortest wait is 1/90 s, about 11.1 ms. This stops at about 10.6 ms, and the next
    // advance reaches about 11.6 ms.
    scheduler.advanceSeconds(1.0 / 90 - 0.0005);
    EXPECT_FALSE(fade.shown());
    scheduler.advanceSeconds(0.001);
    EXPECT_TRUE(fade.shown());
}

TEST_F(BlurFade, ExitLeavesInStagesWithTheOpacityLast)
{
    fade.setIsActive(true);
    fade.appear();
    // 0.3 s covers the entrance delay of 0.2 s, and settling finishes the springs, so the exit
    // starts from a fully shown state.
    scheduler.advanceSeconds(0.3);
    clock.settle();

    fade.setIsActive(false);
    // Hit testing ends with the deactivation itself, while shown holds until the exit delay of 0.1
    // s has passed.
    EXPECT_FALSE(fade.isHitTestable());
    EXPECT_EQ(fade.anchor(), QPointF(0.5, 0.5));
    scheduler.advanceSeconds(0.099);
    EXPECT_TRUE(fade.shown());
    scheduler.advanceSeconds(0.001);
    EXPECT_FALSE(fade.shown());
    EXPECT_TRUE(fade.opacityShown());
    EXPECT_EQ(fade.scaleFactor()->target(), 0.9); // leaves towards the exit scale
    EXPECT_EQ(fade.blur()->animation(), TessaroAnimation::spring(0.2, 1.0));
    // The opacity's delay counts from the moment shown went false, so it drops 0.1 + 0.05 = 0.15 s
    // after the deactivation.
    scheduler.advanceSeconds(0.049);
    EXPECT_TRUE(fade.opacityShown());
    scheduler.advanceSeconds(0.001);
    EXPECT_FALSE(fade.opacityShown());
    EXPECT_EQ(fade.opacity()->animation(), TessaroAnimation::spring(0.15, 1.0));
}

TEST_F(BlurFade, ResetIDRestartsTheEntrance)
{
    fade.setIsActive(true);
    fade.setResetID("idle.plugin.a");
    fade.appear();
    scheduler.advanceSeconds(0.3);
    clock.settle();
    ASSERT_TRUE(fade.shown());

    // A new ID on an active fade puts its values back to the hidden state at once, without a
    // motion, and then waits out the entrance delay again.
    fade.setResetID("idle.plugin.b");
    EXPECT_FALSE(fade.shown());
    EXPECT_EQ(fade.opacity()->value(), 0);
    EXPECT_EQ(fade.blur()->value(), 18);
    scheduler.advanceSeconds(0.2);
    EXPECT_TRUE(fade.shown());
}

TEST_F(BlurFade, QuickOffAndOnCancelsTheExitBeforeAnythingMoves)
{
    fade.setIsActive(true);
    fade.appear();
    scheduler.advanceSeconds(0.3);
    fade.setIsActive(false);
    scheduler.advanceSeconds(0.05); // less than the exit delay
    // Turning the fade on again restarts the entrance from hidden, so shown is false until another
    // 0.2 s have passed. The old exit had only 0.05 s left and would otherwise come due during
    // that wait.
    fade.setIsActive(true);
    EXPECT_FALSE(fade.shown());
    scheduler.advanceSeconds(0.2);
    EXPECT_TRUE(fade.shown());
    scheduler.advanceSeconds(1);
    EXPECT_TRUE(fade.shown()); // the cancelled exit never ran
    EXPECT_TRUE(fade.opacityShown());
}

TEST_F(BlurFade, InactiveFromTheStartStaysInvisible)
{
    fade.appear();
    // Far longer than the entrance delay, so an entrance wrongly scheduled by appear() would have
    // run by now.
    scheduler.advanceSeconds(2);
    EXPECT_FALSE(fade.shown());
    EXPECT_FALSE(fade.opacityShown());
    EXPECT_EQ(fade.opacity()->value(), 0);
    EXPECT_FALSE(fade.isHitTestable());
}

TEST_F(BlurFade, DisappearingEndsThePendingEntrance)
{
    fade.setIsActive(true);
    fade.appear();
    fade.disappear();
    scheduler.advanceSeconds(1);
    EXPECT_FALSE(fade.shown());
    // An empty queue shows that the entrance was removed, not merely ignored when it came due.
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

// Qt's animation timer drives the clock; a stepped animation driver makes its
// frames deterministic.
namespace {
class SteppedAnimationDriver : public QAnimationDriver {
public:
    // Time since the driver started, as Qt's own driver counts it.
    qint64 elapsed() const override { return m_time - m_startTime; }
    void frame(int ms)
    {
        // Time has to move before advance(), because Qt reads elapsed() while it advances; in the
        // other order each frame would see the time of the one before.
        m_time += ms;
        advance();
    }

protected:
    void start() override
    {
        // Taken before the base class starts, so elapsed() counts from 0 at each start although
        // m_time carries on across stops.
        m_startTime = m_time;
        QAnimationDriver::start();
    }

private:
    qint64 m_time = 0;
    qint64 m_startTime = 0;
};

// One driver for the process: Qt's animation timer keeps its own idea of the
// last tick, which a second driver's clock would contradict.
SteppedAnimationDriver& steppedDriver()
{
    // Created and installed on the first call and kept until the process ends; later calls return
    // the same driver without installing it again.
    static auto* driver = [] {
        auto* d = new SteppedAnimationDriver;
        d->install();
        return d;
    }();
    return *driver;
}
} // namespace

TEST(TessaroAnimationClockDriver, QtAnimationTimerMovesValuesFrameByFrame)
{
    SteppedAnimationDriver& driver = steppedDriver();
    // Not put into manual mode, so Qt's timer has to move it. The value lives in an inner block
    // and is gone before the clock.
    TessaroAnimationClock clock;
    {
        TessaroAnimatedReal value(clock, 0, nullptr);
        value.animateTo(100, TessaroNotchAnimations::compactResizeAnimation());
        // The timer starts its animations and the driver a few turns of the loop later.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        ASSERT_TRUE(driver.isRunning());
        driver.frame(16);
        driver.frame(16);
        // Two frames of 16 ms make the 0.032 s used here. Time arrives through Qt's timer in whole
        // milliseconds, and the tolerance is wider than in the manual tests.
        const auto expected = tessaroSpringEvaluate(1, TessaroNotchAnimations::compactResizeAnimation().stiffness(),
                                                    TessaroNotchAnimations::compactResizeAnimation().damping(), -100, 0, 0.032);
        EXPECT_NEAR(value.value(), 100 + expected.displacement, 0.5);
        // At most 200 frames, or 3.2 s of driver time, so a motion that never ends fails the
        // checks below instead of looping forever.
        for (int i = 0; i < 200 && value.isAnimating(); ++i)
            driver.frame(16);
        EXPECT_EQ(value.value(), 100);
        EXPECT_EQ(clock.activeCount(), 0u);
    }
}
