#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

// One animation as the notch describes it: a damped spring (from response and
// damping fraction, from mass/stiffness/damping, or from duration and bounce),
// a timing curve over a fixed duration, or none (the value jumps).
class TessaroAnimation {
    Q_GADGET
    QML_VALUE_TYPE(tessaroAnimation)
    Q_PROPERTY(Kind kind READ kind CONSTANT)
    Q_PROPERTY(double mass READ mass CONSTANT)
    Q_PROPERTY(double stiffness READ stiffness CONSTANT)
    Q_PROPERTY(double damping READ damping CONSTANT)
    Q_PROPERTY(double initialVelocity READ initialVelocity CONSTANT)
    Q_PROPERTY(double blendDuration READ blendDuration CONSTANT)
    Q_PROPERTY(double duration READ duration CONSTANT)

public:
    enum class Kind { None, Spring, TimingCurve };
    Q_ENUM(Kind)

    TessaroAnimation() = default;

    // stiffness (2π / response)², damping 4π·ζ / response, mass 1.
    static TessaroAnimation spring(double response, double dampingFraction, double blendDuration = 0);
    static TessaroAnimation interactiveSpring(double response, double dampingFraction, double blendDuration);
    static TessaroAnimation interpolatingSpring(double mass, double stiffness, double damping, double initialVelocity);
    // Mass 1, stiffness (2π / duration)², damping 2·√stiffness·f with f from the bounce.
    static TessaroAnimation interpolatingSpringDuration(double duration, double bounce, double initialVelocity);
    static TessaroAnimation timingCurve(double c1x, double c1y, double c2x, double c2y, double duration);
    static TessaroAnimation easeOut(double duration);

    Kind kind() const { return m_kind; }
    double mass() const { return m_mass; }
    double stiffness() const { return m_stiffness; }
    double damping() const { return m_damping; }
    // Relative to the distance to travel: 1.0 starts at one distance per second.
    double initialVelocity() const { return m_initialVelocity; }
    double blendDuration() const { return m_blendDuration; }
    double duration() const { return m_duration; }
    double controlPoint1X() const { return m_c1x; }
    double controlPoint1Y() const { return m_c1y; }
    double controlPoint2X() const { return m_c2x; }
    double controlPoint2Y() const { return m_c2y; }

    // A spring that cannot move (infinite stiffness or damping, no mass) or a
    // curve of no duration: the value is set at once.
    bool isImmediate() const;

    bool operator==(const TessaroAnimation&) const = default;

private:
    Kind m_kind = Kind::None;
    double m_mass = 1;
    double m_stiffness = 0;
    double m_damping = 0;
    double m_initialVelocity = 0;
    double m_blendDuration = 0;
    double m_duration = 0;
    double m_c1x = 0, m_c1y = 0, m_c2x = 1, m_c2y = 1;
};

// Closed-form motion of a damped spring m·x'' + c·x' + k·x = 0, where x is the
// displacement from the target.
struct TessaroSpringState {
    double displacement = 0;
    double velocity = 0;
};
TessaroSpringState tessaroSpringEvaluate(double mass, double stiffness, double damping,
                                         double displacement0, double velocity0, double t);

// Progress (0...1) of a cubic Bézier timing curve from (0,0) to (1,1) at time
// fraction `x`, and its slope dy/dx there.
double tessaroTimingCurveValue(double c1x, double c1y, double c2x, double c2y, double x, double* slope = nullptr);

// The animation of the innermost running transaction. Property assignments of
// the notch go through this: an animated value told to change while a
// transaction with an animation runs moves there with that animation, and
// jumps when there is none. Main thread only.
class TessaroTransaction {
public:
    static std::optional<TessaroAnimation> current();

    template <class F>
    static void withAnimation(const TessaroAnimation& animation, F&& body)
    {
        Scope scope(animation);
        body();
    }
    // Assignments inside jump, whatever an outer transaction says.
    template <class F>
    static void withoutAnimation(F&& body)
    {
        Scope scope(std::nullopt);
        body();
    }

private:
    struct Scope {
        explicit Scope(std::optional<TessaroAnimation> animation);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };
};

Q_DECLARE_METATYPE(TessaroAnimation)
