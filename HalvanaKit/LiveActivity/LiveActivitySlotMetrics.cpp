/*
 * Sizes what goes into the side slots of the compact panel: visual widths, font sizes, padding and
 * the fitting of a visual into its slot. Two scales drive the numbers, one from the notch width
 * and a slimmer one also limited by the panel height. Widths are scaled first and then, on screens
 * without a notch, raised to fixed minimums. Insets are summed and clamped, scaled once, and then
 * limited by the slot width. The methods are const and work from the geometry's stored fields, so
 * they can be called in any order.
 */
#include "HalvanaKit/LiveActivity/LiveActivityGeometry.h"

#include "HalvanaKit/LiveActivity/GeometryMath.h"

#include <algorithm>
#include <cmath>

using namespace Halvana::GeometryMath;

namespace {
// Screens without a notch are scaled as for a 184-point notch.
constexpr double nonNotchWidthScale = 184.0 / 216.0;
// The stand-in font's menu-bar size (the system menu-bar font is 13 points).
constexpr double menuBarFontPointSize = 13;
} // namespace

double LiveActivityGeometry::widthScale() const
{
    return m_screenKind.isNotch() ? m_physicalNotchWidth / referenceNotchWidth : nonNotchWidthScale;
}

// The smaller of a height-based and a width-based scale, so a low panel shrinks its visuals even
// beside a wide notch. Without a notch the width scale is about 0.852, so the height takes over
// below roughly 28.4 points; a height of 24 gives 0.72.
double LiveActivityGeometry::slimScale() const { return std::min(m_height * 0.9 / 30, widthScale()); }

// Leaves the width alone on a notched screen; otherwise applies the plain minimum and then the
// high-resolution one. With minimums 24 and 26, a width of 20 becomes 24, or 26 at high
// resolution.
double LiveActivityGeometry::compactScreenAdjustedVisualWidth(double width, double nonNotchMinimum,
                                                              double highResolutionMinimum) const
{
    if (m_screenKind.isNotch())
        return width;
    const double plain = std::max(width, nonNotchMinimum);
    return m_screenKind.isHighResolution() ? std::max(plain, highResolutionMinimum) : plain;
}

double LiveActivityGeometry::slotVisualWidth(double referenceSize, std::optional<double> nonNotchMinimum,
                                             std::optional<double> highResolutionMinimum) const
{
    const double scaled = std::round(referenceSize * slimScale());
    if (m_screenKind.isNotch())
        return scaled;
    const double floorWidth = nonNotchMinimum ? *nonNotchMinimum : std::round(0.8 * scaled);
    const double plain = std::max(scaled, floorWidth);
    if (!m_screenKind.isHighResolution())
        return plain;
    // Without an explicit minimum, high resolution undoes any downscaling: a 30-point reference
    // scaled to 26 goes back to 30.
    return std::max(plain, highResolutionMinimum ? *highResolutionMinimum : referenceSize);
}

double LiveActivityGeometry::compactSymbolVisualWidth() const
{
    return compactScreenAdjustedVisualWidth(std::round(30 * slimScale()), 24, 26);
}

double LiveActivityGeometry::artworkVisualWidth() const { return compactSymbolVisualWidth(); }

double LiveActivityGeometry::accessoryVisualWidth() const
{
    return compactScreenAdjustedVisualWidth(std::round(24 * slimScale()), 20, 26);
}

double LiveActivityGeometry::liveWaveformVisualWidth() const
{
    // Not rounded, so a notched screen can get a fractional width. Without a notch the scaled
    // value stays below 15, so the result is exactly 20 or 26.
    return compactScreenAdjustedVisualWidth(16.575000000000003 * slimScale(), 20, 26);
}

double LiveActivityGeometry::compactAppIconVisualWidth() const
{
    // The cap of 22 lies below both minimums, so the panel height only matters on notched screens;
    // elsewhere the icon is 24 or 26 wide.
    return compactScreenAdjustedVisualWidth(std::min(22.0, std::round(0.7 * m_height)), 24, 26);
}

double LiveActivityGeometry::compactStatusAccessoryVisualWidth() const
{
    if (m_screenKind.isNotch())
        return 12;
    return m_screenKind.isHighResolution() ? 22 : 18;
}

double LiveActivityGeometry::compactAccessoryButtonVisualWidth() const
{
    // The button is at least as wide as the accessory visual and grows with the panel: a height of
    // 31 asks for round(16.12) = 16.
    const double button = std::max(accessoryVisualWidth(), std::max(12.0, std::round(0.52 * m_height)));
    return compactScreenAdjustedVisualWidth(button, 24, 26);
}

double LiveActivityGeometry::compactProgressAccessoryVisualWidth() const
{
    // A 24-point button gives 20 and a 26-point one gives 22, neither below the status accessory's
    // 18 and 22.
    return std::max(compactStatusAccessoryVisualWidth(), std::round(0.84 * compactAccessoryButtonVisualWidth()));
}

double LiveActivityGeometry::compactProgressRingVisualWidth() const
{
    // Without a notch the ring takes a smaller share of its accessory: a 20-point accessory gets a
    // ring of round(16.4) = 16.
    const double factor = m_screenKind.isNotch() ? 0.9 : 0.82;
    return std::max(12.0, std::round(compactProgressAccessoryVisualWidth() * factor));
}

double LiveActivityGeometry::compactSymbolFontSize() const
{
    const double artwork = compactScreenAdjustedVisualWidth(artworkVisualWidth(), 24, 26);
    // An artwork width of 24 gives 17 points here and 22 in the overlay variant.
    return std::max(12.0, std::round(0.7 * artwork));
}

double LiveActivityGeometry::compactOverlaySymbolFontSize() const
{
    const double artwork = compactScreenAdjustedVisualWidth(artworkVisualWidth(), 24, 26);
    return std::max(12.0, std::round(0.9 * artwork));
}

double LiveActivityGeometry::compactMenuBarFontSize() const { return menuBarFontPointSize; }

double LiveActivityGeometry::compactTextFontSize() const
{
    // One point below the menu-bar size, scaled by width only, so the panel height has no effect.
    // Without a notch this is round(0.852 * 12) = 10.
    return std::max(9.0, std::round(widthScale() * (compactMenuBarFontSize() - 1)));
}

double LiveActivityGeometry::compactProminentTextFontSize() const { return compactTextFontSize(); }

// Turns an unscaled inset into panel points. Callers add up their extra insets first, because the
// reduction and the cap below must apply once to the sum.
double LiveActivityGeometry::scaledSlotInset(double inset) const
{
    if (m_screenKind.isNotch()) {
        // The normal size gives up 8 points before scaling, so at a scale of 1 an inset of 32
        // becomes 24, while the other sizes keep 32.
        const double reduced = m_size == LiveActivitySize::normal ? inset - 8 : inset;
        return atLeast(std::round(m_physicalNotchWidth / referenceNotchWidth * reduced), 0);
    }
    // There is no notch to scale by, so the inset is capped instead: 32 becomes 14. Negative and
    // NaN insets give 0.
    return inset >= 0 ? std::round(std::min(14.0, inset)) : 0;
}

double LiveActivityGeometry::slotContentPadding() const
{
    // The wider of the two standard visuals sets the padding, so both slots get the same value.
    // With a 26-point visual and no notch, a 50-point slot gives 12, and a 60-point slot is capped
    // at 14 for a base inset of 32.
    const double visual = std::max(artworkVisualWidth(), accessoryVisualWidth());
    const double padding =
        std::floor(std::min((m_sideSlotWidth - visual) * 0.5, scaledSlotInset(m_slotInsets.baseInset)));
    return atLeast(padding, 0);
}

double LiveActivityGeometry::leftSlotContentPadding(double extraLeadingPadding) const
{
    const double inset = clampedLength(m_slotInsets.baseInset + m_slotInsets.leftExtraInset + extraLeadingPadding, 0);
    // The padding can't exceed the slot, and a negative slot width counts as 0.
    return std::min(std::max(0.0, m_sideSlotWidth), scaledSlotInset(inset));
}

double LiveActivityGeometry::rightSlotContentPadding(double extraTrailingPadding) const
{
    const double inset = clampedLength(m_slotInsets.baseInset + m_slotInsets.rightExtraInset + extraTrailingPadding, 0);
    return std::min(std::max(0.0, m_sideSlotWidth), scaledSlotInset(inset));
}

double LiveActivityGeometry::rightSlotContentOffset(double extraTrailingPadding) const
{
    return rightSlotContentPadding(extraTrailingPadding);
}

double LiveActivityGeometry::leftSlotAvailableContentWidth(double extraLeadingPadding) const
{
    // Two paddings come off the slot: the one for this side with its extras, and the common
    // content padding. A 60-point slot losing 14 twice leaves 32; a slot too narrow for both gives
    // 0.
    return std::max(0.0, m_sideSlotWidth - leftSlotContentPadding(extraLeadingPadding) - slotContentPadding());
}

double LiveActivityGeometry::rightSlotAvailableContentWidth(double extraTrailingPadding) const
{
    return std::max(0.0, m_sideSlotWidth - rightSlotContentPadding(extraTrailingPadding) - slotContentPadding());
}

double LiveActivityGeometry::leftSlotContentWidth() const { return leftSlotAvailableContentWidth(0); }

double LiveActivityGeometry::rightSlotContentWidth() const { return rightSlotAvailableContentWidth(0); }

// Fits a visual and its inset into one side slot; the left and right variants differ only in the
// extra inset they pass. A pair that fits is returned unrounded at scale 1. A pair that doesn't
// fit is rounded down, so that rounding can't push it past the slot.
LiveActivitySlotVisualLayout LiveActivityGeometry::visualLayout(double visualWidth, double sideExtraInset, double extra) const
{
    const double i = scaledSlotInset(clampedLength(m_slotInsets.baseInset + sideExtraInset + extra, 0));
    const double g = clampedLength(visualWidth, 0);
    const double need = g + i;
    const double slot = std::max(0.0, m_sideSlotWidth);

    if (m_enforcesMinimumSideSlots) {
        if (need <= slot || need <= 0)
            return {g, i, 1};
        // Both parts shrink by the same factor. A slot of 40 with a visual of 36 and an inset of
        // 14 gives 0.8, so 28 and 11.
        const double l = slot / need;
        return {std::floor(g * l), std::floor(i * l), l};
    }

    // Without enforced minimum slots, 6 points must stay free, so a pair that just fills the slot
    // is shrunk too.
    const double room = std::max(0.0, m_sideSlotWidth - 6);
    if (need <= room || need <= 0)
        return {g, i, 1};
    if (m_slotVisualFit.kind() == LiveActivitySlotVisualFit::Case::proportional) {
        const double l = std::min(1.0, std::max(0.0, room / need));
        return {std::floor(g * l), std::floor(i * l), l};
    }
    // The inset gives way first, down to what the visual leaves over but not below the minimum.
    // With a slot of 46, a visual of 36, an inset of 14 and a minimum of 8, the inset becomes 10
    // and the visual keeps its full width.
    const double kept = std::min(slot, std::max(std::max(0.0, m_slotVisualFit.minimumInset()), slot - g));
    const double inset = std::floor(std::min(i, kept));
    // Only now does the visual shrink, into the full slot less the inset. A slot and visual of 40
    // with an inset of 8 give 0.8, so 32. A zero-width visual skips the division.
    const double l = g > 0 ? std::min(1.0, std::max(0.0, (slot - inset) / g)) : 1;
    return {std::floor(g * l), inset, l};
}

LiveActivitySlotVisualLayout LiveActivityGeometry::leftSlotVisualLayout(double visualWidth, double extraLeadingPadding) const
{
    return visualLayout(visualWidth, m_slotInsets.leftExtraInset, extraLeadingPadding);
}

LiveActivitySlotVisualLayout LiveActivityGeometry::rightSlotVisualLayout(double visualWidth, double extraTrailingPadding) const
{
    return visualLayout(visualWidth, m_slotInsets.rightExtraInset, extraTrailingPadding);
}

double LiveActivityGeometry::slotInset(double forVisualWidth, double extraLeadingPadding) const
{
    return leftSlotVisualLayout(forVisualWidth, extraLeadingPadding).inset;
}

double LiveActivityGeometry::accessorySlotInset(double forVisualWidth, double extraTrailingPadding) const
{
    return rightSlotVisualLayout(forVisualWidth, extraTrailingPadding).inset;
}

// The side is ignored, so left and right text get the same padding. An explicit edge padding
// replaces the default and isn't scaled by the notch; the extra is added in either case.
double LiveActivityGeometry::compactTextSlotEdgePadding(LiveActivitySlotSide, std::optional<double> edgePadding,
                                                        double extraEdgePadding) const
{
    double padding = 14;
    if (edgePadding)
        padding = *edgePadding;
    else if (m_screenKind.isNotch())
        padding = std::max(0.0, std::round(m_physicalNotchWidth / referenceNotchWidth * (m_size == LiveActivitySize::normal ? 21 : 29)));
    const double wanted = clampedLength(padding + extraEdgePadding, 0);
    // Stops one point short of the slot width, so the padding can't take up the whole slot.
    return std::min(std::max(0.0, m_sideSlotWidth - 1), wanted);
}

double LiveActivityGeometry::compactTextSlotContentWidth(LiveActivitySlotSide side, std::optional<double> edgePadding,
                                                         double extraEdgePadding) const
{
    const double edge = compactTextSlotEdgePadding(side, edgePadding, extraEdgePadding);
    // Screens without a notch give up 2 more points: a 60-point slot with 14 of padding leaves 44.
    // The lower bound of 1 keeps the width positive in very narrow slots.
    return atLeast(m_sideSlotWidth - edge - (m_screenKind.isNotch() ? 0 : 2), 1);
}
