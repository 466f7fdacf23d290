/*
 * Describes motions as springs or timing curves and computes where they stand at a given time. The
 * factories reduce response, bounce or control points to the numbers the two evaluators take, and
 * isImmediate() tells callers which of them give no motion to evaluate. The evaluators keep no
 * state between calls. Transaction scopes form a stack whose top entry is the current animation.
 */
#include "Halvana_Tessaro/Motion/TessaroAnimation.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double kTwoPi = 2.0 * M_PI;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

std::vector<std::optional<TessaroAnimation>>& transactionStack()
{
    static std::vector<std::optional<TessaroAnimation>> stack;
    return stack;
}

} // namespace

TessaroAnimation TessaroAnimation::spring(double response, double dampingFraction, double blendDuration)
{
    TessaroAnimation a;
    a.m_kind = Kind::Spring;
    a.m_mass = 1;
    if (response > 0) {
        // With mass 1, stiffness is the square of the angular frequency. A response of 0.5 and a
        // fraction of 1 give a stiffness of about 157.9 and a damping of about 25.13, which is
        // critical damping.
        a.m_stiffness = std::pow(kTwoPi / response, 2);
        a.m_damping = 4.0 * M_PI * dampingFraction / response;
    } else {
        // Infinite values make isImmediate() true, so a response of zero or less jumps.
        a.m_stiffness = kInfinity;
        a.m_damping = kInfinity;
    }
    a.m_blendDuration = blendDuration;
    return a;
}

TessaroAnimation TessaroAnimation::interactiveSpring(double response, double dampingFraction, double blendDuration)
{
    return spring(response, dampingFraction, blendDuration);
}

TessaroAnimation TessaroAnimation::interpolatingSpring(double mass, double stiffness, double damping, double initialVelocity)
{
    TessaroAnimation a;
    a.m_kind = Kind::Spring;
    a.m_mass = mass;
    a.m_stiffness = stiffness;
    a.m_damping = damping;
    a.m_initialVelocity = initialVelocity;
    return a;
}

TessaroAnimation TessaroAnimation::interpolatingSpringDuration(double duration, double bounce, double initialVelocity)
{
    const double stiffness = duration > 0 ? std::pow(kTwoPi / duration, 2) : kInfinity;
    double f;
    // Bounce becomes a damping fraction: 0.25 gives 0.75 and overshoots, 0 gives 1, and -0.5 gives
    // 2, which creeps in. At -1 or below the damping is infinite and the spring is immediate.
    if (bounce >= 0)
        f = 1.0 - std::min(1.0, bounce);
    else if (bounce > -1)
        f = 1.0 / (1.0 + bounce);
    else
        f = kInfinity;
    double damping = 2.0 * std::sqrt(stiffness) * f;
    if (std::isnan(damping)) // infinite stiffness times a zero fraction
        damping = kInfinity;
    return interpolatingSpring(1.0, stiffness, damping, initialVelocity);
}

TessaroAnimation TessaroAnimation::timingCurve(double c1x, double c1y, double c2x, double c2y, double duration)
{
    TessaroAnimation a;
    a.m_kind = Kind::TimingCurve;
    a.m_c1x = c1x;
    a.m_c1y = c1y;
    a.m_c2x = c2x;
    a.m_c2y = c2y;
    a.m_duration = duration;
    return a;
}

TessaroAnimation TessaroAnimation::easeOut(double duration)
{
    return timingCurve(0.0, 0.0, 0.58, 1.0, duration);
}

bool TessaroAnimation::isImmediate() const
{
    switch (m_kind) {
    case Kind::None:
        return true;
    case Kind::TimingCurve:
        // Written as a negation so that NaN counts as immediate too.
        return !(m_duration > 0) || !std::isfinite(m_duration);
    case Kind::Spring:
        return !std::isfinite(m_stiffness) || !std::isfinite(m_damping) || !std::isfinite(m_mass)
            || !(m_mass > 0) || !(m_stiffness > 0) || m_damping < 0;
    }
    return true;
}

TessaroSpringState tessaroSpringEvaluate(double mass, double stiffness, double damping,
                                         double x0, double v0, double t)
{
    const double omega0 = std::sqrt(stiffness / mass);
    const double zeta = damping / (2.0 * std::sqrt(stiffness * mass));
    TessaroSpringState s;
    // Critical damping needs its own formula: the other two branches would divide by a frequency
    // or a root difference that is zero here, or nearly so within the tolerance.
    if (std::abs(zeta - 1.0) < 1e-9) {
        const double b = v0 + omega0 * x0;
        const double e = std::exp(-omega0 * t);
        s.displacement = e * (x0 + b * t);
        s.velocity = e * (b - omega0 * (x0 + b * t));
    } else if (zeta < 1.0) {
        const double alpha = zeta * omega0;
        const double omegaD = omega0 * std::sqrt(1.0 - zeta * zeta);
        // Chosen so that the velocity at t = 0 comes out as v0.
        const double b = (v0 + alpha * x0) / omegaD;
        const double e = std::exp(-alpha * t);
        const double c = std::cos(omegaD * t);
        const double sn = std::sin(omegaD * t);
        s.displacement = e * (x0 * c + b * sn);
        s.velocity = -alpha * s.displacement + e * (-x0 * omegaD * sn + b * omegaD * c);
    } else {
        const double alpha = zeta * omega0;
        const double root = omega0 * std::sqrt(zeta * zeta - 1.0);
        const double r1 = -alpha + root;
        const double r2 = -alpha - root;
        // Solves a + b = x0 and a * r1 + b * r2 = v0, the state at t = 0.
        const double a = (v0 - r2 * x0) / (r1 - r2);
        const double b = x0 - a;
        const double e1 = std::exp(r1 * t);
        const double e2 = std::exp(r2 * t);
        s.displacement = a * e1 + b * e2;
        s.velocity = a * r1 * e1 + b * r2 * e2;
    }
    return s;
}

// Here x is the fraction of time, not the curve's parameter. The code first finds the u whose
// bx(u) is x, then returns by(u). For easeOut, u = 0.5 lies at x = 0.3425 and gives 0.5: half the
// way in about a third of the time.
double tessaroTimingCurveValue(double c1x, double c1y, double c2x, double c2y, double x, double* slope)
{
    if (x <= 0) {
        if (slope)
            *slope = 0;
        return 0;
    }
    if (x >= 1) {
        if (slope)
            *slope = 0;
        return 1;
    }
    auto bx = [&](double u) { return 3 * (1 - u) * (1 - u) * u * c1x + 3 * (1 - u) * u * u * c2x + u * u * u; };
    auto by = [&](double u) { return 3 * (1 - u) * (1 - u) * u * c1y + 3 * (1 - u) * u * u * c2y + u * u * u; };
    auto dbx = [&](double u) { return 3 * (1 - u) * (1 - u) * c1x + 6 * (1 - u) * u * (c2x - c1x) + 3 * u * u * (1 - c2x); };
    auto dby = [&](double u) { return 3 * (1 - u) * (1 - u) * c1y + 6 * (1 - u) * u * (c2y - c1y) + 3 * u * u * (1 - c2y); };
    // Newton first, bisection where the slope is too flat.
    double u = x;
    for (int i = 0; i < 8; ++i) {
        const double err = bx(u) - x;
        const double d = dbx(u);
        if (std::abs(err) < 1e-9)
            break;
        if (std::abs(d) < 1e-6) {
            // Marks Newton's method as failed, which sends the search to bisection below.
            u = -1;
            break;
        }
        u -= err / d;
        if (u < 0 || u > 1) {
            u = -1;
            break;
        }
    }
    if (u < 0 || std::abs(bx(u) - x) > 1e-7) {
        double lo = 0, hi = 1;
        u = x;
        // Halving relies on bx rising with u, as it does when both control x values lie within
        // 0...1.
        for (int i = 0; i < 60; ++i) {
            u = 0.5 * (lo + hi);
            if (bx(u) < x)
                lo = u;
            else
                hi = u;
        }
    }
    if (slope) {
        // The slope dy/dx is the ratio of the two derivatives by u; where the curve stands upright
        // it is reported as 0.
        const double d = dbx(u);
        *slope = std::abs(d) > 1e-12 ? dby(u) / d : 0;
    }
    return by(u);
}

std::optional<TessaroAnimation> TessaroTransaction::current()
{
    auto& stack = transactionStack();
    if (stack.empty())
        return std::nullopt;
    // The innermost scope wins even when it holds no animation, so an empty scope makes
    // assignments inside an animated one jump.
    return stack.back();
}

TessaroTransaction::Scope::Scope(std::optional<TessaroAnimation> animation)
{
    transactionStack().push_back(std::move(animation));
}

TessaroTransaction::Scope::~Scope()
{
    // Removes the top entry whichever scope pushed it, so scopes must end in the reverse order of
    // their creation.
    transactionStack().pop_back();
}
