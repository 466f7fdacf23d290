/*
 * Builds the closed outline of the notch panel, as a flared notch or as a pill. `path` first gets
 * clamped sizes from `notchMetrics` or `pillMetrics`, then traces the notch with `cornerCurve` or
 * hands the pill to `halvanaContinuousRoundedRect`, which draws its corners with `roundedCorner`.
 * `bodyRect` uses the same metrics, so it agrees with the drawn outline. Smoothness shapes the
 * notch alone, and the corner cap limits the pill alone.
 */
#include "HalvanaKit/Shape/HalvanaNotchShape.h"

#include <algorithm>
#include <cmath>

namespace {

double clampRadius(double value, double upper)
{
    // Positive infinity passes this test and ends up at the upper limit.
    if (!std::isfinite(value) && !(value > 0)) // NaN and -inf give no radius
        return 0;
    // std::clamp needs a low bound no greater than the high one, so a negative limit is raised to
    // 0 first.
    upper = std::max(0.0, upper);
    return std::clamp(value, 0.0, upper);
}

// Cubic from the current point `a` to `b`, eased towards the sharp corner `c`.
void cornerCurve(HalvanaPath& path, HalvanaPathPoint a, HalvanaPathPoint b, HalvanaPathPoint c, double s)
{
    const double distance = std::hypot(c.x - a.x, c.y - a.y);
    if (distance > 0) {
        // At s = 0 the handles sit on the end points and the curve is a straight chord; at s = 1
        // both meet at `c`. From (0, 0) to (10, 10) around (10, 0), s = 0.5 puts them at (5, 0)
        // and (10, 5).
        path.cubicTo({a.x + s * (c.x - a.x), a.y + s * (c.y - a.y)}, {b.x + s * (c.x - b.x), b.y + s * (c.y - b.y)}, b);
    } else {
        path.lineTo(b);
    }
}

// Coefficients of the three-curve continuous corner, in units of the radius,
// measured from the sharp corner along (a) and across (b) the first side.
constexpr double kExtent = 1.52866483;
constexpr double kC1 = 1.08849323;
constexpr double kC2 = 0.86840689;
constexpr double kMidA = 0.63149399;
constexpr double kMidB = 0.07491100;
constexpr double kInnerA = 0.37282392;
constexpr double kInnerB = 0.16905883;
constexpr double kCircle = 0.5522847498;

// One corner about the sharp corner `c`, entered along direction `in` (unit
// vector pointing towards c) and left along `out` (unit vector away from c).
void roundedCorner(HalvanaPath& path, HalvanaPathPoint c, HalvanaPathPoint in, HalvanaPathPoint out, double r,
                   double halfSideIn, double halfSideOut)
{
    auto at = [&](double along, double across) {
        // `along` back from the corner on the incoming side, `across` into the outgoing side.
        return HalvanaPathPoint{c.x - in.x * along + out.x * across, c.y - in.y * along + out.y * across};
    };
    if (r <= 0) {
        path.lineTo(c);
        return;
    }
    // The continuous form reaches about 1.53 radii along each side, and staying within half a side
    // keeps neighbouring corners apart. A radius of 20 needs 30.57: half sides of 31 allow it,
    // while one of 30 selects the circular form.
    if (kExtent * r <= halfSideIn && kExtent * r <= halfSideOut) {
        path.lineTo(at(kExtent * r, 0));
        path.cubicTo(at(kC1 * r, 0), at(kC2 * r, 0), at(kMidA * r, kMidB * r));
        // Swapping the inner and middle coefficients mirrors the corner about its diagonal; they
        // must be changed as pairs.
        path.cubicTo(at(kInnerA * r, kInnerB * r), at(kInnerB * r, kInnerA * r), at(kMidB * r, kMidA * r));
        path.cubicTo(at(0, kC2 * r), at(0, kC1 * r), at(0, kExtent * r));
    } else {
        path.lineTo(at(r, 0));
        path.cubicTo(at(r * (1 - kCircle), 0), at(0, r * (1 - kCircle)), at(0, r));
    }
}

} // namespace

HalvanaPath halvanaContinuousRoundedRect(const HalvanaPathRect& rect, double topRadius, double bottomRadius)
{
    HalvanaPath path;
    const double x0 = rect.minX(), y0 = rect.minY(), x1 = rect.maxX(), y1 = rect.maxY();
    const double halfW = rect.width / 2, halfH = rect.height / 2;
    const double top = std::max(0.0, std::min({topRadius, halfW, halfH}));
    const double bottom = std::max(0.0, std::min({bottomRadius, halfW, halfH}));
    // Clockwise in y-down space, starting on the top edge.
    path.moveTo({x0 + rect.width / 2, y0});
    // Each corner first draws a line to its own start, which supplies the edge before it. The half
    // sides are passed as incoming, then outgoing, so they swap from corner to corner.
    roundedCorner(path, {x1, y0}, {1, 0}, {0, 1}, top, halfW, halfH);
    roundedCorner(path, {x1, y1}, {0, 1}, {-1, 0}, bottom, halfH, halfW);
    roundedCorner(path, {x0, y1}, {-1, 0}, {0, -1}, bottom, halfW, halfH);
    roundedCorner(path, {x0, y0}, {0, -1}, {1, 0}, top, halfH, halfW);
    path.close();
    return path;
}

HalvanaNotchShape::NotchMetrics HalvanaNotchShape::notchMetrics(const HalvanaPathRect& rect) const
{
    const double w = rect.width, h = rect.height;
    NotchMetrics m;
    // The ear comes first because the bottom radius gets what it leaves. For 200 x 32 with radii
    // 20 and 40, the ear is min(50, 16) = 16 and the bottom radius min(16, 84) = 16, so together
    // they just fill the height.
    m.ear = clampRadius(topCornerRadius, std::min(w / 4, h / 2));
    m.bottomRadius = clampRadius(bottomCornerRadius, std::min(h - m.ear, w / 2 - m.ear));
    return m;
}

HalvanaPathRect HalvanaNotchShape::bodyRect(const HalvanaPathRect& rect) const
{
    if (isPill)
        return pillMetrics(rect).rect;
    const double ear = notchMetrics(rect).ear;
    return {rect.x + ear, rect.y, std::max(1.0, rect.width - 2 * ear), std::max(1.0, rect.height)};
}

HalvanaNotchShape::PillMetrics HalvanaNotchShape::pillMetrics(const HalvanaPathRect& rect) const
{
    const double w = std::isnan(rect.width) ? 1 : std::max(1.0, rect.width);
    const double h = std::isnan(rect.height) ? 1 : std::max(1.0, rect.height);
    double inset = 0;
    // A pill no wider than it is high gets no inset, and the (w - h) / 2 term stops the inset from
    // making it narrower than its height. For 200 x 32 the candidates are 15, 84, 14.4 and 72, so
    // 14.4 is taken and 171.2 of width remains.
    if (std::isfinite(w) && std::isfinite(h) && w > h)
        inset = std::min({std::max(8.0, 0.075 * w), (w - h) / 2, 0.45 * h, 72.0});
    PillMetrics m;
    m.inset = inset;
    m.rect = {rect.x + inset, rect.y, std::max(1.0, w - 2 * inset), h};
    const double largest = std::max(0.0, std::min(h, m.rect.width) / 2);
    const double cap = std::isfinite(cornerCap) ? std::max(0.0, cornerCap) : 48.0;
    auto radius = [&](double wanted) {
        // Unlike `clampRadius`, an infinite radius gives 0 here, not the largest one.
        return (std::isfinite(wanted) && wanted > 0) ? std::min({cap, largest, wanted}) : 0.0;
    };
    m.topRadius = radius(topCornerRadius);
    m.bottomRadius = radius(bottomCornerRadius);
    return m;
}

HalvanaPath HalvanaNotchShape::path(const HalvanaPathRect& rect) const
{
    if (isPill) {
        const PillMetrics m = pillMetrics(rect);
        return halvanaContinuousRoundedRect(m.rect, m.topRadius, m.bottomRadius);
    }
    const double x0 = rect.minX(), y0 = rect.minY(), x1 = rect.maxX(), y1 = rect.maxY();
    const NotchMetrics m = notchMetrics(rect);
    const double t = m.ear, b = m.bottomRadius, s = smoothness;
    HalvanaPath path;
    path.moveTo({x0, y0});
    // Each start point must equal the path's current point, since `cornerCurve` uses it just to
    // place a handle. For 200 x 32 with an ear of 10 and a bottom radius of 12, the left side runs
    // at x = 10 from y = 10 to 20, and the bottom from x = 22 to 178.
    cornerCurve(path, {x0, y0}, {x0 + t, y0 + t}, {x0 + t, y0}, s);
    path.lineTo({x0 + t, y1 - b});
    cornerCurve(path, {x0 + t, y1 - b}, {x0 + t + b, y1}, {x0 + t, y1}, s);
    path.lineTo({x1 - t - b, y1});
    cornerCurve(path, {x1 - t - b, y1}, {x1 - t, y1 - b}, {x1 - t, y1}, s);
    path.lineTo({x1 - t, y0 + t});
    cornerCurve(path, {x1 - t, y0 + t}, {x1, y0}, {x1 - t, y0}, s);
    // Closing draws the full-width top edge from the right ear's tip back to the start.
    path.close();
    return path;
}
