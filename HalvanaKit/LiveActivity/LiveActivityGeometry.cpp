/*
 * Works out the compact panel's widths from the main screen's measurements. Size defaults come
 * first: a notched screen scales them from its reference length, others use fixed widths. The
 * public constructors all end in the core one, which settles total width, notch width, minimum gap
 * and side slots in that order, since each step needs the one before. The stored fields are a
 * snapshot, but the static helpers measure the main screen again at each call, so the same
 * arguments can give another result after the main screen changes.
 */
#include "HalvanaKit/LiveActivity/LiveActivityGeometry.h"

#include "HalvanaKit/LiveActivity/GeometryMath.h"
#include "HalvanaKit/LiveActivity/ScreenMeasurements.h"

#include <algorithm>
#include <cmath>

using namespace Halvana::GeometryMath;
using Halvana::Size;

namespace {

constexpr double fallbackNormalCenterGapExtra = 10;
constexpr double fallbackPanelRadius = 20;
constexpr double nonNotchExtraWidth = 12;
constexpr double highResolutionExtraWidth = 40;

// An unlisted value gets the normal width too, since normal just leaves the switch.
double fallbackTotalWidth(LiveActivitySize size)
{
    switch (size) {
    case LiveActivitySize::small: return 230;
    case LiveActivitySize::large: return 320;
    case LiveActivitySize::normal: break;
    }
    return 240;
}

// The notch that reference wings are scaled against, as minimum total widths use it.
double wing(double notch) { return notch / LiveActivityGeometry::referenceNotchWidth * LiveActivitySize::referenceWingWidth(); }

// The default small width of a notched screen; also the base of the normal extra.
double defaultSmallWidth(double reference, double notch) { return std::max(std::round(1.29 * reference), wing(notch) + std::max(notch, std::round(notch))); }

struct NotchedMain {
    double reference;
    double notch;
};

// The main screen's reference length and notch, when it has a notch and can be measured.
std::optional<NotchedMain> measuredNotchedMain()
{
    const auto main = ScreenMeasurements::mainScreen();
    if (!main || !ScreenMeasurements::hasNotch(*main))
        return std::nullopt;
    const auto reference = ScreenMeasurements::notchReferenceLength(*main);
    if (!reference)
        return std::nullopt;
    // The lower bound of 1 keeps the notch positive for the width calculations that use it.
    return NotchedMain{*reference, atLeast(ScreenMeasurements::physicalNotchWidth(main), 1)};
}

} // namespace

// ---- LiveActivitySize members that measure the main screen ----

Size LiveActivitySize::defaultTotalSize() const
{
    // Stays in force for a notched screen whose reference length can't be read. A screen without a
    // notch adds 12 to it, so normal becomes 252.
    const double fallback = fallbackTotalWidth(*this);
    const auto main = ScreenMeasurements::mainScreen();
    if (!main)
        return {fallback, ScreenMeasurements::fallbackMenuBarHeight};
    const double height = ScreenMeasurements::liveActivityMenuBarHeight(*main);
    double width = fallback;
    if (ScreenMeasurements::hasNotch(*main)) {
        if (const auto reference = ScreenMeasurements::notchReferenceLength(*main)) {
            const double R = *reference;
            const double n = atLeast(ScreenMeasurements::physicalNotchWidth(main), 1);
            // With R = 200, normal is round(266) = 266. Small starts from round(258) = 258 and
            // large from round(315.2) = 315, but these two grow when the wing and gap for the
            // actual notch need more.
            switch (m_value) {
            case small: width = defaultSmallWidth(R, n); break;
            case normal: width = std::round(1.33 * R); break;
            case large: width = std::max(std::round(1.576 * R), wing(n) + std::max(n, std::round(1.28 * n))); break;
            }
        }
    } else {
        width = fallback + nonNotchExtraWidth;
    }
    return {atLeast(width, 1), atLeast(height, 1)};
}

double LiveActivitySize::panelRadius()
{
    // A reference length of 200 gives a radius of 25; without a measurable notch it is the fixed
    // 20.
    if (const auto measured = measuredNotchedMain())
        return atLeast(std::round(0.125 * measured->reference), 1);
    return fallbackPanelRadius;
}

// ---- LiveActivityGeometry ----

LiveActivityGeometry::LiveActivityGeometry(LiveActivitySize size, double totalWidth, double height,
                                           std::optional<double> physicalNotchWidth, bool enforcesMinimumSideSlots,
                                           LiveActivitySlotInsets slotInsets, LiveActivitySlotVisualFit slotVisualFit,
                                           LiveActivityScreenKind screenKind)
    : m_size(size)
    , m_enforcesMinimumSideSlots(enforcesMinimumSideSlots)
    , m_slotInsets(slotInsets)
    , m_slotVisualFit(slotVisualFit)
    , m_screenKind(screenKind)
{
    // W is not const because enforcing the minimum slots may widen it below; the height is final
    // here.
    double W = clampedLength(totalWidth, 1);
    const double Hc = clampedLength(height, 1);
    const double notch = physicalNotchWidth ? *physicalNotchWidth
                                            : estimatedPhysicalNotchWidth(size, Size{W, Hc}, screenKind);
    const double n = clampedLength(notch, 1);

    double g0 = 0;
    // g0 is the smallest centre gap for the size class and never less than the notch. For a notch
    // of 170, large gives round(217.6) = 218, small gives 170, and normal gives 180 when the extra
    // is its fallback of 10.
    switch (size) {
    case LiveActivitySize::large: g0 = std::max(n, std::round(1.28 * n)); break;
    case LiveActivitySize::normal: g0 = std::max(n, std::round(n + normalCenterGapExtra())); break;
    case LiveActivitySize::small: g0 = std::max(n, std::round(n)); break;
    }

    double s = 0;
    if (enforcesMinimumSideSlots) {
        // The panel must first be wide enough for a wing plus the gap, so the total width may end
        // up larger than requested. Dividing by 2.3 rather than 2 leaves part of the spare width
        // to the centre: W = 300 and g0 = 180 give slots of about 52.2 and a gap of about 195.7.
        W = std::max(W, wing(n) + g0);
        s = std::max(0.0, W - g0) / 2.3;
        if (size == LiveActivitySize::large) {
            // Large slots take at least 22 % of the width, but no more than half of what the notch
            // leaves, so the gap still covers the notch. With W = 320, n = 170 and g0 = 218, s
            // rises from 44.3 to 70, below the cap of 75, and the gap is 180.
            s = std::max(s, std::round(0.22 * W));
            const double half = std::max(0.0, (W - n) * 0.5);
            s = half > s ? s : half;
        }
    } else {
        // The slots split everything beyond the gap: W = 240 and g0 = 180 give 30 each. A panel
        // narrower than g0 gets no slots and is all gap.
        s = std::max(0.0, (W - g0) * 0.5);
    }

    m_totalWidth = W;
    m_height = Hc;
    m_physicalNotchWidth = n;
    m_sideSlotWidth = s;
    // Taken as the remainder, so that both slots and the gap add up to the total width whichever
    // branch set s.
    m_centerGapWidth = std::max(0.0, W - 2 * s);
}

// Resolves the size, then picks the private overload through the tag. That one hands the core
// constructor a definite notch width, so the core's own estimate doesn't run on this route.
LiveActivityGeometry::LiveActivityGeometry(LiveActivitySize size, std::optional<Size> totalSize,
                                           std::optional<double> physicalNotchWidth, bool enforcesMinimumSideSlots,
                                           LiveActivitySlotInsets slotInsets, LiveActivitySlotVisualFit slotVisualFit,
                                           LiveActivityScreenKind screenKind)
    : LiveActivityGeometry(size, totalSize ? *totalSize : size.defaultTotalSize(), physicalNotchWidth,
                           enforcesMinimumSideSlots, slotInsets, slotVisualFit, screenKind, ResolvedTotalSize{})
{
}

// The total size is measured once; the notch estimate is made from it, unclamped.
LiveActivityGeometry::LiveActivityGeometry(LiveActivitySize size, Size totalSize, std::optional<double> physicalNotchWidth,
                                           bool enforcesMinimumSideSlots, LiveActivitySlotInsets slotInsets,
                                           LiveActivitySlotVisualFit slotVisualFit, LiveActivityScreenKind screenKind,
                                           ResolvedTotalSize)
    : LiveActivityGeometry(size, totalSize.width, totalSize.height,
                           physicalNotchWidth ? *physicalNotchWidth
                                              : estimatedPhysicalNotchWidth(size, totalSize, screenKind),
                           enforcesMinimumSideSlots, slotInsets, slotVisualFit, screenKind)
{
}

LiveActivityGeometry LiveActivityGeometry::currentOnActiveScreen(LiveActivitySize size, std::optional<Size> totalSize,
                                                                 std::optional<double> physicalNotchWidth,
                                                                 bool enforcesMinimumSideSlots,
                                                                 LiveActivitySlotInsets slotInsets,
                                                                 std::optional<LiveActivitySlotVisualFit> slotVisualFit,
                                                                 LiveActivityScreenKind screenKind)
{
    const LiveActivitySlotVisualFit fit = slotVisualFit ? *slotVisualFit
                                          : (enforcesMinimumSideSlots || screenKind.isNotch())
                                              ? LiveActivitySlotVisualFit::proportional()
                                              : LiveActivitySlotVisualFit::preserveVisual(14);
    return LiveActivityGeometry(size, totalSize, physicalNotchWidth, enforcesMinimumSideSlots, slotInsets, fit, screenKind);
}

// The wing plus the gap, with the gap's factor taken from the size class.
// estimatedPhysicalNotchWidth uses the result to tell when a panel is too narrow for its side
// slots.
double LiveActivityGeometry::minimumTotalWidth(LiveActivitySize size, double physicalNotchWidth)
{
    const double n = clampedLength(physicalNotchWidth, 1);
    const double base = n * size.centerGapMultiplier();
    const double extra = size == LiveActivitySize::normal ? normalCenterGapExtra() : 0;
    return wing(n) + std::max(n, std::round(base + extra));
}

Size LiveActivityGeometry::adaptiveCompactLiveActivityTotalSize(LiveActivitySize size, LiveActivityScreenKind screenKind)
{
    Size result = size.defaultTotalSize();
    // Added on top of the main screen's default: 252 for a normal panel without a notch becomes
    // 292.
    if (screenKind.isHighResolution())
        result.width += highResolutionExtraWidth;
    return result;
}

double LiveActivityGeometry::currentPhysicalNotchWidth()
{
    return ScreenMeasurements::physicalNotchWidth(ScreenMeasurements::mainScreen());
}

double LiveActivityGeometry::normalCenterGapExtra()
{
    const auto measured = measuredNotchedMain();
    if (!measured)
        return fallbackNormalCenterGapExtra;
    // The amount by which the normal default width exceeds the small one. With a reference of 200
    // that is 266 - 258 = 8; if the notch makes small the wider of the two, the max turns the
    // negative difference into 0.
    return std::max(0.0, std::round(1.33 * measured->reference) - defaultSmallWidth(measured->reference, measured->notch));
}

double LiveActivityGeometry::estimatedPhysicalNotchWidth(LiveActivitySize size, std::optional<Size> totalSize,
                                                         LiveActivityScreenKind screenKind)
{
    // The base is the main screen's notch width (170 without a notched main screen).
    const double base = ScreenMeasurements::physicalNotchWidth(ScreenMeasurements::mainScreen());
    // A screen without a notch has no camera to keep clear: when the stand-in
    // notch would leave the panel no side slots of its minimum size (the
    // pill's reduced panel), the centre gap is the pill's, 48 % of the panel.
    if (!screenKind.isNotch() && totalSize && std::isfinite(totalSize->width) && totalSize->width > 0 &&
        totalSize->width < minimumTotalWidth(size, base))
        return atLeast(std::round(0.48 * totalSize->width), 1);
    // Scales the notch with the requested width: base 170, default 240 and a request of 300 give
    // round(212.5) = 213. Outside ratios 0.5 to 1.8 the base is kept unscaled, as it is for a
    // missing, non-finite or non-positive width.
    if (screenKind.isNotch() && totalSize && std::isfinite(totalSize->width) && totalSize->width > 0) {
        const double defaultWidth = size.defaultTotalSize().width;
        if (std::isfinite(defaultWidth) && defaultWidth > 0) {
            const double ratio = totalSize->width / defaultWidth;
            if (ratio >= 0.5 && ratio <= 1.8)
                return atLeast(std::round(base * totalSize->width / defaultWidth), 1);
        }
    }
    return base;
}

// Measured at each call rather than stored, so it follows the main screen even after the record
// was built.
double LiveActivityGeometry::liveActivityPanelRadius() const { return LiveActivitySize::panelRadius(); }
