#pragma once

#include "HalvanaKit/LiveActivity/GeometryTypes.h"
#include "HalvanaKit/LiveActivity/LiveActivityGeometry.h"
#include "HalvanaKit/LiveActivity/LiveActivitySize.h"
#include "HalvanaKit/Shape/HalvanaPath.h"
#include "Platform/Interfaces/ScreenInfo.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// One screen the notch can use, as the screen list and the persisted choice
// know it. Identified by `id`.
struct TessaroScreenDescriptor {
    std::string id;   // TessaroScreen::stableScreenID when the list was built
    std::string name; // localized name
    bool isBuiltIn = false;
    bool hasNotch = false;

    static TessaroScreenDescriptor from(const Platform::ScreenInfo& screen);
    bool operator==(const TessaroScreenDescriptor&) const = default;
};

template <>
struct std::hash<TessaroScreenDescriptor> {
    std::size_t operator()(const TessaroScreenDescriptor& d) const noexcept;
};

// The size and corner radii of the idle notch on a screen.
struct TessaroIdleNotchMetrics {
    Halvana::Size size;
    double topCornerRadius = 0;
    double bottomCornerRadius = 0;
    double menuBarHeight = 0;
    bool hasNotch = false;

    bool operator==(const TessaroIdleNotchMetrics&) const = default;
};

// The notch's facts about any screen, measured with the same screen
// measurements the framework applies to the main screen. Every call measures
// afresh; nothing fails: what cannot be measured falls back to built-in
// numbers. A screen given as none means that no screen is known.
namespace TessaroScreen {

// The screen's display number, or none.
std::optional<std::uint32_t> displayID(const Platform::ScreenInfo& screen);

// The display number in decimal; without one, the localized name and the
// frame's x, y, width and height (fractions dropped) joined by "-".
std::string stableScreenID(const Platform::ScreenInfo& screen);

// Whether the screen is built in: it has a display number and reports itself built in.
bool isBuiltIn(const Platform::ScreenInfo& screen);

// False while the screen's frame or (on a notched screen) its physical size
// is not yet known; the notch controller retries placing the panel meanwhile.
bool hasUsableNotchMetrics(const std::optional<Platform::ScreenInfo>& screen);

// The idle notch on the screen; in pill mode the smaller pill instead.
TessaroIdleNotchMetrics idleNotchMetrics(const std::optional<Platform::ScreenInfo>& screen, bool pillMode);

// The compact live-activity panel of a size class on the screen.
Halvana::Size liveActivityPanelSize(const std::optional<Platform::ScreenInfo>& screen, LiveActivitySize size);

// The corner radius of that panel; in pill mode between 1 and 48.
double liveActivityPanelRadius(const std::optional<Platform::ScreenInfo>& screen, bool pillMode, LiveActivitySize size);

// The compact layout of a plug-in's activity in a panel of `panel` on a
// screen of `kind`. On a notch without the pill the flared ears cover the
// strip's outer 16 points or so, where the proportional fit would shrink a
// symbol's inset below them: the inset then yields only down to the ears.
LiveActivityGeometry compactGeometry(const std::optional<Platform::ScreenInfo>& screen, bool pillMode,
                                     LiveActivitySize size, Halvana::Size panel, LiveActivityScreenKind kind);

// The compact layout of the music activity (small, the notch's own width as
// its centre gap, minimum side slots on a notched screen without the pill).
LiveActivityGeometry musicCompactGeometry(const std::optional<Platform::ScreenInfo>& screen, bool pillMode,
                                          bool enforcesMinimumSideSlots);

// The horizontal padding of a sneak peek's row (at least `padding`) that
// keeps its side slots, up to `slotHeight` high and centred in the band
// under the compact strip, inside the outline drawn round the panel. The row
// is drawn at `rowScale` about the panel's centre.
double sneakPeekRowPadding(Halvana::Size panel, double compactHeight, double slotHeight, double topRadius,
                           double bottomRadius, bool pill, double rowScale, double padding);
// Answers are kept per set of inputs; tests start from none.
void forgetSneakPeekRowPaddings();

// The body of the compact outline drawn round `panel` (between the notch's
// ears, or the pill's own rectangle), in the panel's coordinates: where a
// view drawn edge to edge keeps its margins inside the outline.
HalvanaPathRect compactBody(Halvana::Size panel, double topRadius, double bottomRadius, bool pill);

} // namespace TessaroScreen
