/*
 * Turns a LiveActivityGeometry into plain numbers the slot views can lay out with. The functions
 * keep no state: each asks the geometry for its widths and paddings, then clamps or combines them.
 * Text takes the longest path, where a string is measured first and the measured width is then
 * bounded between the slot's own content width and a limit reaching into the centre gap.
 */
#include "HalvanaKit/SlotViews/LiveActivitySlotPlacement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace LiveActivitySlotPlacement {

double scale(const LiveActivityGeometry& geometry) { return geometry.slimScale(); }

Visual symbol(const LiveActivityGeometry& geometry, LiveActivitySlotSide side, double visualWidth, double extraPadding)
{
    const LiveActivitySlotVisualLayout v = side == LiveActivitySlotSide::left
                                               ? geometry.leftSlotVisualLayout(visualWidth, extraPadding)
                                               : geometry.rightSlotVisualLayout(visualWidth, extraPadding);
    // Only the reported natural width is clamped at 0; the geometry was given the width as
    // requested.
    return {std::max(0.0, visualWidth), geometry.height(), v.scale, v.visualWidth, v.inset, geometry.sideSlotWidth()};
}

Content leftContent(const LiveActivityGeometry& geometry, double extraLeadingPadding)
{
    // Padding wider than the slot would leave a negative width, so both values stop at 0.
    return {std::max(0.0, geometry.leftSlotAvailableContentWidth(extraLeadingPadding)),
            std::max(0.0, geometry.leftSlotContentPadding(extraLeadingPadding)), 0, geometry.sideSlotWidth(),
            geometry.height()};
}

Content rightContent(const LiveActivityGeometry& geometry, double extraTrailingPadding)
{
    return {std::max(0.0, geometry.rightSlotAvailableContentWidth(extraTrailingPadding)),
            std::max(0.0, geometry.slotContentPadding()),
            std::max(0.0, geometry.rightSlotContentPadding(extraTrailingPadding)), geometry.sideSlotWidth(),
            geometry.height()};
}

Content rightText(const LiveActivityGeometry& geometry, double extraTrailingPadding)
{
    Content c = rightContent(geometry, extraTrailingPadding);
    // Only the padding goes: contentWidth stays what rightContent worked out.
    c.leadingPadding = 0;
    return c;
}

Platform::FontWeight measuringWeight(int weight)
{
    using W = Platform::FontWeight;
    switch (weight) {
    case int(W::ultraLight): return W::ultraLight;
    case int(W::thin): return W::thin;
    case int(W::light): return W::light;
    case int(W::medium): return W::medium;
    case int(W::semibold): return W::semibold;
    case int(W::bold): return W::bold;
    case int(W::heavy): return W::heavy;
    case int(W::black): return W::black;
    default: return W::regular;
    }
}

TextSlot textSlot(const LiveActivityGeometry& geometry, LiveActivitySlotSide side, std::string_view text,
                  double fontSize, Platform::FontWeight weight, std::optional<double> edgePadding,
                  double extraEdgePadding, const Platform::TextMeasurer& measurer)
{
    return textSlot(geometry, side, measurer.width(text, fontSize, weight), edgePadding, extraEdgePadding);
}

TextSlot textSlot(const LiveActivityGeometry& geometry, LiveActivitySlotSide side, double measured,
                  std::optional<double> edgePadding, double extraEdgePadding)
{
    const double c = geometry.compactTextSlotContentWidth(side, edgePadding, extraEdgePadding);
    // NaN, infinite and negative widths count as 0, which leaves the text the slot's content width
    // or, if that is smaller, at most 2.
    if (!std::isfinite(measured) || measured < 0)
        measured = 0;
    const double m = std::ceil(measured);
    const double s = geometry.sideSlotWidth();
    const double g = geometry.centerGapWidth();
    // The text gets its rounded-up width plus 2, never less than c and never past 45% of the gap.
    // With c = 40, s = 50 and g = 100 the limit is 95: a measured 60.3 gives 63, 10 gives 40 and
    // 200 gives 95.
    const double width = std::min(std::max(c, s + 0.45 * g), std::max(c, m + 2));
    return {width, geometry.compactTextSlotEdgePadding(side, edgePadding, extraEdgePadding), s, geometry.height()};
}

double widestTextWidth(const LiveActivityGeometry& geometry, LiveActivitySlotSide side, std::optional<double> edgePadding,
                       double extraEdgePadding)
{
    // The largest finite double makes the limit win; infinity would be reset to 0 by the check in
    // textSlot.
    return textSlot(geometry, side, std::numeric_limits<double>::max(), edgePadding, extraEdgePadding).textWidth;
}

} // namespace LiveActivitySlotPlacement
