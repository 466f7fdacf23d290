// What the catalogue of named animations guarantees, whatever its numbers:
// every animation QML reads by name and every one C++ makes by name is a
// spring or a curve with positive parameters that comes to rest, and the
// springs the design calls critically damped do not overshoot. The numbers
// themselves are written once, in the catalogue.
#include "Halvana_Tessaro/Motion/TessaroNotchAnimations.h"
#include "Halvana_Tessaro/Motion/TessaroViewAnimations.h"

#include <QMetaProperty>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

struct Named {
    std::string name;
    TessaroAnimation animation;
};

// Every animation a singleton hands QML, read as QML reads it.
void addQmlProperties(const QObject& catalogue, std::vector<Named>& out)
{
    // Reading through the meta-object means a new animation property is tested without being
    // listed here. propertyOffset() skips inherited properties such as objectName, and the type
    // check passes over properties that are not animations.
    const QMetaObject* meta = catalogue.metaObject();
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (property.metaType() == QMetaType::fromType<TessaroAnimation>())
            out.push_back({property.name(), property.read(&catalogue).value<TessaroAnimation>()});
    }
}

// Collects the animations of both classes by value, so the result stays valid after the two local
// objects are gone. The names in cppOnly are kept by hand: static functions are not visible to the
// property loop, so a new one is covered only once it is added there.
std::vector<Named> catalogue()
{
    using N = TessaroNotchAnimations;
    using V = TessaroViewAnimations;
    std::vector<Named> all;
    const N notch;
    const V views;
    addQmlProperties(notch, all);
    addQmlProperties(views, all);
    // The ones only C++ makes.
    const Named cppOnly[] = {
        {"closeStateAnimation", N::closeStateAnimation()},
        {"shadowFadeAnimation", N::shadowFadeAnimation()},
        {"defaultHoverScaleResetAnimation", N::defaultHoverScaleResetAnimation()},
        {"hoverFeedbackShadowAnimation", N::hoverFeedbackShadowAnimation()},
        {"hoverFeedbackScaleAnimation", N::hoverFeedbackScaleAnimation()},
        {"contentReleaseAnimation", N::contentReleaseAnimation()},
        {"notchPressAnimation", N::notchPressAnimation()},
        {"sneakPeekInsertionAnimation", N::sneakPeekInsertionAnimation()},
        {"extraIdentityAnimation", N::extraIdentityAnimation()},
        {"extraStateChangeAnimation", N::extraStateChangeAnimation()},
        {"extraFeedbackAnimation", N::extraFeedbackAnimation()},
        {"scrollAxisLockAnimation", N::scrollAxisLockAnimation()},
        {"scrollUpReleaseAnimation", N::scrollUpReleaseAnimation()},
        {"swipeDownSqueezeReleaseAnimation", N::swipeDownSqueezeReleaseAnimation()},
        {"squeezeReleaseAnimation", N::squeezeReleaseAnimation()},
        {"squeezeBounceAnimation", N::squeezeBounceAnimation()},
        {"squeezeDownReleaseAnimation", N::squeezeDownReleaseAnimation()},
        {"pluginButtonPress", V::pluginButtonPress()},
        {"pluginButtonHaloFade", V::pluginButtonHaloFade()},
        {"onboardingEntrance", V::onboardingEntrance()},
        {"onboardingDoneHover", V::onboardingDoneHover()},
    };
    all.insert(all.end(), std::begin(cppOnly), std::end(cppOnly));
    return all;
}

// Returns a reference into the caller's vector, so that vector has to outlive the result; callers
// keep it in a local and do not pass catalogue() directly.
const Named& find(const std::vector<Named>& all, const std::string& name)
{
    for (const Named& n : all)
        if (n.name == name)
            return n;
    // Marks the test as failed but does not stop it, so a valid reference is still needed; the
    // static entry below provides one.
    ADD_FAILURE() << "no animation named " << name;
    static const Named none;
    return none;
}

TEST(AnimationCatalogue, EveryNamedAnimationIsASpringOrACurveWithPositiveParameters)
{
    const std::vector<Named> all = catalogue();
    // Both singletons' QML properties and the C++-only names, each once.
    EXPECT_GE(all.size(), 60u);
    std::set<std::string> names;
    for (const Named& n : all) {
        EXPECT_FALSE(n.name.empty());
        // insert() reports false for a name already present. This also catches an animation that
        // is listed in cppOnly and exposed to QML under the same name.
        EXPECT_TRUE(names.insert(n.name).second) << n.name << " is named twice";
        const TessaroAnimation& a = n.animation;
        EXPECT_FALSE(a.isImmediate()) << n.name;
        switch (a.kind()) {
        case TessaroAnimation::Kind::Spring:
            EXPECT_GT(a.mass(), 0) << n.name;
            EXPECT_GT(a.stiffness(), 0) << n.name;
            EXPECT_GT(a.damping(), 0) << n.name;
            // A spring may start with a push in either direction or with none, so the velocity
            // only has to be a finite number.
            EXPECT_TRUE(std::isfinite(a.initialVelocity())) << n.name;
            // Zero is allowed here, unlike mass, stiffness and damping: a spring need not blend.
            EXPECT_GE(a.blendDuration(), 0) << n.name;
            break;
        case TessaroAnimation::Kind::TimingCurve:
            EXPECT_GT(a.duration(), 0) << n.name;
            break;
        case TessaroAnimation::Kind::None:
            ADD_FAILURE() << n.name << " is no animation";
            break;
        }
    }
}

TEST(AnimationCatalogue, EverySpringComesToRestWithinThreeSeconds)
{
    // The loop keeps the temporary vector alive until it ends, so the references into it stay
    // valid.
    for (const Named& n : catalogue()) {
        const TessaroAnimation& a = n.animation;
        // A timing curve ends with its own duration; only a spring's parameters decide whether and
        // when it settles.
        if (a.kind() != TessaroAnimation::Kind::Spring)
            continue;
        // One distance to travel, starting with the spring's own push.
        const TessaroSpringState s =
            tessaroSpringEvaluate(a.mass(), a.stiffness(), a.damping(), 1, -a.initialVelocity(), 3.0);
        // Displacement is the distance still to go, starting at 1. That is why the initial
        // velocity goes in negated above: a push towards the target shortens the distance. After 3
        // s less than a thousandth of it may remain.
        EXPECT_LT(std::abs(s.displacement), 1e-3) << n.name;
        // Needed as well, since a spring that still swings passes through zero displacement at
        // speed.
        EXPECT_LT(std::abs(s.velocity), 1e-2) << n.name;
    }
}

TEST(AnimationCatalogue, SpringsTheDesignCallsCriticallyDampedAreCriticallyDamped)
{
    // The design gives these a damping fraction of 1: they arrive without overshoot.
    const char* const critical[] = {
        "compactResizeAnimation", "sneakPeekCloseAnimation", "shadowFadeAnimation",
        "hoverFeedbackShadowAnimation", "sneakPeekInsertionAnimation", "extraFeedbackAnimation",
        "scrollUpReleaseAnimation", "swipeDownSqueezeReleaseAnimation", "squeezeReleaseAnimation",
        "musicButtonHover", "musicCoverPlayState", "musicCoverBlurIn", "musicCoverBlurOut",
        "musicTrackBlurReplace", "lakeTextChange", "lakeBottomSectionTransition", "lakeProgressRing",
        "lakeScrollFade", "settingsSwitch",
    };
    const std::vector<Named> all = catalogue();
    for (const char* name : critical) {
        const TessaroAnimation& a = find(all, name).animation;
        // Fatal, because the formula below has a meaning only for a spring's mass and stiffness.
        ASSERT_EQ(a.kind(), TessaroAnimation::Kind::Spring) << name;
        // A spring is critically damped at 2 * sqrt(stiffness * mass): mass 1 and stiffness 100
        // give 20. The tolerance below is relative to this value, so soft and stiff springs are
        // held to the same precision.
        const double criticalDamping = 2 * std::sqrt(a.stiffness() * a.mass());
        EXPECT_NEAR(a.damping(), criticalDamping, 1e-9 * criticalDamping) << name;
    }
}

TEST(AnimationCatalogue, SpringsWithBounceOvershootAndTheRestDoNot)
{
    // A spring with less than critical damping is one the design gave a bounce.
    const char* const bouncy[] = {"lakeOpenAnimation", "squeezeBounceAnimation", "musicTogglePress"};
    const std::vector<Named> all = catalogue();
    for (const char* name : bouncy) {
        const TessaroAnimation& a = find(all, name).animation;
        // Strictly below the critical value, so the spring swings past its target. With mass 1 and
        // stiffness 100, a damping of 14 would be 0.7 of critical and pass.
        EXPECT_LT(a.damping(), 2 * std::sqrt(a.stiffness() * a.mass())) << name;
    }
    for (const Named& n : all) {
        const TessaroAnimation& a = n.animation;
        if (a.kind() != TessaroAnimation::Kind::Spring)
            continue;
        // Applies to springs of both sorts as an upper bound. The factor just above 1 allows for
        // rounding, as a critically damped spring may land a hair over the computed value.
        EXPECT_LE(a.damping(), 2 * std::sqrt(a.stiffness() * a.mass()) * (1 + 1e-9))
            << n.name << " is overdamped: the design uses none";
    }
}

} // namespace
