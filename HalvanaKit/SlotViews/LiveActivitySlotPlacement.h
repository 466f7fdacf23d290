#pragma once

#include "HalvanaKit/HalvanaKitExport.h"

#include "HalvanaKit/LiveActivity/LiveActivityGeometry.h"
#include "Platform/Interfaces/TextMeasurer.h"

#include <optional>
#include <string_view>

// Where the compact slot views put their content, computed from the geometry
// so that every view lines up with the notch.
namespace LiveActivitySlotPlacement {

// Scale of `liveActivityScaled`: min(height x 0.9 / 30, width scale).
HALVANAKIT_EXPORT double scale(const LiveActivityGeometry& geometry);

// A symbol or accessory fitted into a side slot.
struct HALVANAKIT_EXPORT Visual {
    double naturalWidth = 0;  // the requested visual width (the view's own frame)
    double height = 0;
    double scale = 1;
    double visualWidth = 0;   // frame after scaling
    double inset = 0;         // padding at the outer edge
    double slotWidth = 0;
    bool operator==(const Visual&) const = default;
};
HALVANAKIT_EXPORT Visual symbol(const LiveActivityGeometry& geometry, LiveActivitySlotSide side, double visualWidth, double extraPadding);

// Free content or text in a side slot.
struct HALVANAKIT_EXPORT Content {
    double contentWidth = 0;
    double leadingPadding = 0;
    double trailingPadding = 0;
    double slotWidth = 0;
    double height = 0;
    bool operator==(const Content&) const = default;
};
HALVANAKIT_EXPORT Content leftContent(const LiveActivityGeometry& geometry, double extraLeadingPadding);
HALVANAKIT_EXPORT Content rightContent(const LiveActivityGeometry& geometry, double extraTrailingPadding);
HALVANAKIT_EXPORT Content rightText(const LiveActivityGeometry& geometry, double extraTrailingPadding);

// A text slot that may grow into the centre gap.
struct HALVANAKIT_EXPORT TextSlot {
    double textWidth = 0;
    double edgePadding = 0;
    double slotWidth = 0;
    double height = 0;
    bool operator==(const TextSlot&) const = default;
};
// The measuring weight: the eight named weights keep theirs, anything else is regular.
HALVANAKIT_EXPORT Platform::FontWeight measuringWeight(int weight);
HALVANAKIT_EXPORT TextSlot textSlot(const LiveActivityGeometry& geometry, LiveActivitySlotSide side, std::string_view text,
                  double fontSize, Platform::FontWeight weight, std::optional<double> edgePadding,
                  double extraEdgePadding, const Platform::TextMeasurer& measurer = Platform::TextMeasurer::current());
// As above, for a text already measured (measuredWidth: its natural width).
HALVANAKIT_EXPORT TextSlot textSlot(const LiveActivityGeometry& geometry, LiveActivitySlotSide side, double measuredWidth,
                                    std::optional<double> edgePadding, double extraEdgePadding);
// The textWidth of a text as wide as the slot lets any text be (textSlot never gives more).
HALVANAKIT_EXPORT double widestTextWidth(const LiveActivityGeometry& geometry, LiveActivitySlotSide side,
                                         std::optional<double> edgePadding, double extraEdgePadding);

} // namespace LiveActivitySlotPlacement
