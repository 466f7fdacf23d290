#pragma once

// Clamping helpers of the geometry (internal to the framework).

#include <cmath>

namespace Halvana::GeometryMath {

// max(lo, x) that also maps NaN to lo (std::max keeps a NaN first argument).
inline double atLeast(double x, double lo) { return x >= lo ? x : lo; }

// An input length: non-finite or below lo counts as lo.
inline double clampedLength(double x, double lo) { return std::isfinite(x) && x >= lo ? x : lo; }

// An input offset that is added unclamped: non-finite counts as 0.
inline double finiteOrZero(double x) { return std::isfinite(x) ? x : 0; }

} // namespace Halvana::GeometryMath
