/*
 * Works out the sizes, radii and outlines of the simulated panels from an activity's configuration
 * and the current main screen. panelSize() is the base: geometry() builds on it, and the compact
 * strip, the sneak peek and the extra capsule build on geometry(). Nothing is cached here, so each
 * call measures the screen again and results can change when the main screen does.
 */
#include "HalvanaKit/Simulators/HalvanaLiveActivitySimulatorGeometry.h"

#include "HalvanaKit/LiveActivity/ScreenMeasurements.h"

#include <algorithm>
#include <cmath>

namespace HalvanaLiveActivitySimulatorGeometry {

namespace {

// Added to the default width on a main screen without a notch.
constexpr double nonNotchExtraWidth = 12;
constexpr double pillWidthFactor = 0.6;
constexpr double pillHeightFactor = 0.8;
constexpr double pillNotchFactor = 0.48;
constexpr double preserveVisualMinimumInset = 14;
constexpr double notchTopRadius = 10;
constexpr double smoothness = 0.9;
constexpr double cornerCap = 48;
constexpr double sneakPeekExtraBottomRadius = 10;

// Multiplies the notch reference length on a notched screen. The normal size leaves the switch and
// shares the final return, so any value gets a factor.
double widthFactor(LiveActivitySize size)
{
    switch (size) {
    case LiveActivitySize::small:
        return 1.29;
    case LiveActivitySize::large:
        return 1.576;
    case LiveActivitySize::normal:
        break;
    }
    return 1.33;
}

double roundedAtLeastOne(double v) { return std::max(1.0, std::round(v)); }

// A pill has the given radius at the top too, while the notch shape keeps its fixed top radius.
HalvanaNotchShape outline(bool pill, double radius, double bottomRadius)
{
    return HalvanaNotchShape(pill ? radius : notchTopRadius, bottomRadius, smoothness, pill, cornerCap);
}

} // namespace

// A custom size wins over everything measured. Otherwise the width depends on the screen, and the
// height is the menu bar's, or the default one when there is no main screen. The pill is then cut
// from whichever base was found, custom ones included: 300 by 40 becomes 180 by 32.
Halvana::Size panelSize(const HalvanaLiveActivityConfiguration& c, HalvanaLiveActivitySimulatorShape shape)
{
    Halvana::Size base;
    if (c.customPanelSize()) {
        base = *c.customPanelSize();
    } else {
        const Halvana::Size d = c.size().defaultTotalSize();
        const auto main = ScreenMeasurements::mainScreen();
        if (!main) {
            base = d;
        } else {
            const double menuBar = ScreenMeasurements::liveActivityMenuBarHeight(*main);
            if (!ScreenMeasurements::hasNotch(*main)) {
                base = {std::max(1.0, d.width + nonNotchExtraWidth), std::max(1.0, menuBar)};
            } else if (const auto r = ScreenMeasurements::notchReferenceLength(*main)) {
                // The scaled width may not fall below the minimum that this size needs around the
                // physical notch. With a reference length of 200 the normal size asks for 266, and
                // a larger minimum replaces it.
                const double n = std::max(1.0, LiveActivityGeometry::currentPhysicalNotchWidth());
                const double width = std::max(std::round(widthFactor(c.size()) * *r),
                                              LiveActivityGeometry::minimumTotalWidth(c.size(), n));
                base = {std::max(1.0, width), std::max(1.0, menuBar)};
            } else {
                base = {std::max(1.0, d.width), std::max(1.0, menuBar)};
            }
        }
    }
    if (shape == HalvanaLiveActivitySimulatorShape::notch)
        return base;
    return {roundedAtLeastOne(pillWidthFactor * base.width), roundedAtLeastOne(pillHeightFactor * base.height)};
}

// Both must hold: a pill never enforces the minimum, and neither does a notch shape drawn on a
// screen of another kind.
bool enforcesMinimumSideSlots(HalvanaLiveActivitySimulatorShape shape)
{
    return shape == HalvanaLiveActivitySimulatorShape::notch && LiveActivityScreenKind::current().isNotch();
}

LiveActivityGeometry geometry(const HalvanaLiveActivityConfiguration& c, HalvanaLiveActivitySimulatorShape shape)
{
    const Halvana::Size p = panelSize(c, shape);
    const bool enforces = enforcesMinimumSideSlots(shape);
    const LiveActivityScreenKind kind = LiveActivityScreenKind::current();
    // A pill has no physical notch to measure, so it sets aside 48% of its own width: 180 gives
    // 86.
    const double notch = shape == HalvanaLiveActivitySimulatorShape::pill ? roundedAtLeastOne(pillNotchFactor * p.width)
                                                                          : LiveActivityGeometry::currentPhysicalNotchWidth();
    // The fit follows the kind of the current screen rather than the drawn shape, so a pill on a
    // notched screen is also fitted proportionally.
    const LiveActivitySlotVisualFit fit = kind.isNotch() || enforces
                                              ? LiveActivitySlotVisualFit::proportional()
                                              : LiveActivitySlotVisualFit::preserveVisual(preserveVisualMinimumInset);
    return LiveActivityGeometry(c.size(), p.width, p.height, notch, enforces, LiveActivitySlotInsets::standard, fit, kind);
}

// A pill takes half its height, held between 1 and 48, and ignores a custom radius: 32 gives 16
// and 120 gives 48. For the notch the order is the custom radius, then an eighth of the reference
// length (200 gives 25), then the configuration's own radius. The height matters to the pill
// alone.
double panelRadius(const HalvanaLiveActivityConfiguration& c, HalvanaLiveActivitySimulatorShape shape,
                   std::optional<double> height)
{
    if (shape == HalvanaLiveActivitySimulatorShape::pill) {
        const double h = height ? *height : panelSize(c, shape).height;
        return std::min(cornerCap, std::max(1.0, 0.5 * h));
    }
    if (c.customPanelRadius())
        return *c.customPanelRadius();
    if (const auto main = ScreenMeasurements::mainScreen(); main && ScreenMeasurements::hasNotch(*main)) {
        if (const auto r = ScreenMeasurements::notchReferenceLength(*main))
            return std::round(0.125 * *r);
    }
    return c.panelRadius();
}

Compact compact(const HalvanaLiveActivityConfiguration& c, HalvanaLiveActivitySimulatorShape shape)
{
    const bool pill = shape == HalvanaLiveActivitySimulatorShape::pill;
    LiveActivityGeometry g = geometry(c, shape);
    const double r = panelRadius(c, shape, g.height());
    // Read before the return statement moves g away.
    const Halvana::Size logical{g.totalWidth(), g.height()};
    return {std::move(g), r, outline(pill, r, r), pill ? 0.94 : 1.0, logical};
}

// Takes 77% of the width but leaves at least 24 free, which decides below about 104. A width of
// 300 gives 231, 100 gives 76, and 20 gives the floor of 1.
double separatorWidth(double panelWidth) { return std::max(1.0, std::min(panelWidth - 24, 0.77 * panelWidth)); }

SneakPeek sneakPeek(const HalvanaLiveActivityConfiguration& c, HalvanaLiveActivitySimulatorShape shape)
{
    const bool pill = shape == HalvanaLiveActivitySimulatorShape::pill;
    LiveActivityGeometry g = geometry(c, shape);
    const double wc = g.totalWidth(), hc = g.height();
    // The pill grows to one and a half times its compact width to hold the band; the notch panel
    // keeps its width.
    const double w = pill ? roundedAtLeastOne(1.5 * wc) : wc;
    // Based on the compact height, so the band below does not make a pill rounder.
    const double r = panelRadius(c, shape, hc);
    // Needs g, so it is built before g is moved into the result.
    SneakPeekGeometry band(w, sneakPeekBandHeight, g, std::nullopt, std::nullopt, c.leftSymbolExtraLeadingPadding(),
                           c.rightAccessoryExtraTrailingPadding());
    return {std::move(g),
            std::move(band),
            w,
            pill ? 0.94 : 1.0,
            pill ? 0.9 : 1.0,
            separatorWidth(w),
            outline(pill, r, r + sneakPeekExtraBottomRadius),
            {w, hc + sneakPeekBandHeight + separatorHeight}};
}

// The height is 80% of the strip's but at least 18. The width is the larger of 1.65 times that
// height and 15% of the strip's width: a strip of 300 by 40 gives 52.8 by 32, and one of 400 by 40
// gives 60 by 32.
Halvana::Size extraSize(const LiveActivityGeometry& g)
{
    const double h = std::max(18.0, std::round(0.8 * g.height()));
    return {std::max(1.65 * h, std::round(0.15 * g.totalWidth())), h};
}

Halvana::Size extra(const HalvanaLiveActivityConfiguration& c)
{
    return extraSize(geometry(c, HalvanaLiveActivitySimulatorShape::notch));
}

} // namespace HalvanaLiveActivitySimulatorGeometry
