// The named animations carry the numbers their uses are written with: each
// row gives the parameters as written there, turned into mass, stiffness and
// damping here, so a mistyped number in the catalogue shows by its name.
#include "Halvana_Tessaro/Motion/TessaroNotchAnimations.h"
#include "Halvana_Tessaro/Motion/TessaroViewAnimations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

struct Expected {
    TessaroAnimation::Kind kind = TessaroAnimation::Kind::Spring;
    double stiffness = 0;
    double damping = 0;
    double initialVelocity = 0;
    double blendDuration = 0;
    double duration = 0;
};

constexpr double pi = std::numbers::pi;

// Response and damping fraction.
Expected spring(double response, double dampingFraction, double blendDuration = 0)
{
    return {TessaroAnimation::Kind::Spring, std::pow(2 * pi / response, 2), 4 * pi * dampingFraction / response, 0,
            blendDuration};
}

// Duration, bounce (0 or more) and initial velocity.
Expected durationSpring(double duration, double bounce, double initialVelocity)
{
    const double stiffness = std::pow(2 * pi / duration, 2);
    return {TessaroAnimation::Kind::Spring, stiffness, 2 * std::sqrt(stiffness) * (1 - bounce), initialVelocity};
}

Expected massSpring(double stiffness, double damping)
{
    return {TessaroAnimation::Kind::Spring, stiffness, damping};
}

Expected easeOut(double duration)
{
    return {TessaroAnimation::Kind::TimingCurve, 0, 0, 0, 0, duration};
}

struct Row {
    const char* name;
    TessaroAnimation animation;
    Expected expected;
};

using N = TessaroNotchAnimations;
using V = TessaroViewAnimations;

TEST(AnimationCatalogue, NamedAnimationsCarryTheirNumbers)
{
    const Row rows[] = {
        {"lakeOpenAnimation", N::lakeOpenAnimation(), durationSpring(0.34, 0.22, 1.0)},
        {"liveActivityResizeAnimation", N::liveActivityResizeAnimation(), spring(0.3, 0.96)},
        {"compactResizeAnimation", N::compactResizeAnimation(), spring(0.25, 1.0)},
        {"sneakPeekResizeAnimation", N::sneakPeekResizeAnimation(), spring(0.25, 0.9)},
        {"openAccentAnimation", N::openAccentAnimation(), durationSpring(0.22, 0.17, 1.0)},
        {"hoverScaleResetAnimation", N::hoverScaleResetAnimation(), durationSpring(0.36, 0.12, 0.55)},
        {"sneakPeekCloseResizeAnimation", N::sneakPeekCloseResizeAnimation(), durationSpring(0.38, 0.12, 0.55)},
        {"sneakPeekOpenAnimation", N::sneakPeekOpenAnimation(), durationSpring(0.24, 0.16, 0.95)},
        {"sneakPeekCloseAnimation", N::sneakPeekCloseAnimation(), spring(0.42, 1.0)},
        {"closeStateAnimation", N::closeStateAnimation(), easeOut(0.15)},
        {"shadowFadeAnimation", N::shadowFadeAnimation(), spring(0.25, 1.0)},
        {"defaultHoverScaleResetAnimation", N::defaultHoverScaleResetAnimation(),
         massSpring(438.6490844928604, 31.41592653589793)},
        {"hoverFeedbackShadowAnimation", N::hoverFeedbackShadowAnimation(), spring(0.4, 1.0)},
        {"hoverFeedbackScaleAnimation", N::hoverFeedbackScaleAnimation(), spring(0.4, 0.9)},
        {"contentReleaseAnimation", N::contentReleaseAnimation(), easeOut(0.12)},
        {"notchPressAnimation", N::notchPressAnimation(), durationSpring(0.18, 0.22, 0)},
        {"sneakPeekInsertionAnimation", N::sneakPeekInsertionAnimation(), spring(0.35, 1.0)},
        {"extraIdentityAnimation", N::extraIdentityAnimation(), spring(0.3, 0.8)},
        {"extraStateChangeAnimation", N::extraStateChangeAnimation(), easeOut(0.16)},
        {"extraFeedbackAnimation", N::extraFeedbackAnimation(), spring(0.2, 1.0)},
        {"scrollAxisLockAnimation", N::scrollAxisLockAnimation(), spring(0.45, 0.78, 0.25)},
        {"scrollUpReleaseAnimation", N::scrollUpReleaseAnimation(), spring(0.1, 1.0)},
        {"swipeDownSqueezeReleaseAnimation", N::swipeDownSqueezeReleaseAnimation(), spring(0.25, 1.0)},
        {"squeezeReleaseAnimation", N::squeezeReleaseAnimation(), spring(0.18, 1.0)},
        {"squeezeBounceAnimation", N::squeezeBounceAnimation(), spring(0.4, 0.4)},
        {"squeezeDownReleaseAnimation", N::squeezeDownReleaseAnimation(), spring(0.4, 0.7, 0.25)},
        {"pluginButtonPress", V::pluginButtonPress(), massSpring(210, 14)},
        {"pluginButtonHaloFade", V::pluginButtonHaloFade(), easeOut(0.18)},
        {"onboardingEntrance", V::onboardingEntrance(), spring(0.72, 0.62)},
        {"onboardingDoneHover", V::onboardingDoneHover(), easeOut(0.16)},
    };
    for (const Row& row : rows) {
        const TessaroAnimation& a = row.animation;
        const Expected& e = row.expected;
        EXPECT_EQ(a.kind(), e.kind) << row.name;
        if (e.kind == TessaroAnimation::Kind::TimingCurve) {
            EXPECT_DOUBLE_EQ(a.duration(), e.duration) << row.name;
            continue;
        }
        EXPECT_DOUBLE_EQ(a.mass(), 1) << row.name;
        EXPECT_NEAR(a.stiffness(), e.stiffness, 1e-9 * e.stiffness) << row.name;
        EXPECT_NEAR(a.damping(), e.damping, 1e-9 * e.damping) << row.name;
        EXPECT_DOUBLE_EQ(a.initialVelocity(), e.initialVelocity) << row.name;
        EXPECT_DOUBLE_EQ(a.blendDuration(), e.blendDuration) << row.name;
    }
}

} // namespace
