#pragma once

#include "HalvanaKit/HalvanaKitExport.h"

#include "HalvanaKit/LiveActivity/HalvanaActivity.h"
#include "HalvanaKit/LiveActivity/LiveActivityGeometry.h"
#include "HalvanaKit/LiveActivity/SneakPeekGeometry.h"
#include "HalvanaKit/Shape/HalvanaNotchShape.h"
#include "HalvanaKit/Simulators/HalvanaLiveActivitySimulatorEffects.h"

#include <optional>

// The panels the simulators draw, measured on the current main screen as the
// notch would measure them.
namespace HalvanaLiveActivitySimulatorGeometry {

inline constexpr double sneakPeekBandHeight = 30;
inline constexpr double sneakPeekBandPadding = 12;
inline constexpr double separatorHeight = 1;

HALVANAKIT_EXPORT Halvana::Size panelSize(const HalvanaLiveActivityConfiguration& configuration, HalvanaLiveActivitySimulatorShape shape);
HALVANAKIT_EXPORT bool enforcesMinimumSideSlots(HalvanaLiveActivitySimulatorShape shape);
HALVANAKIT_EXPORT LiveActivityGeometry geometry(const HalvanaLiveActivityConfiguration& configuration, HalvanaLiveActivitySimulatorShape shape);
HALVANAKIT_EXPORT double panelRadius(const HalvanaLiveActivityConfiguration& configuration, HalvanaLiveActivitySimulatorShape shape,
                   std::optional<double> height = std::nullopt);

// The compact strip round the notch.
struct HALVANAKIT_EXPORT Compact {
    LiveActivityGeometry geometry;
    double radius = 0;
    HalvanaNotchShape outline;
    double contentScale = 1; // 0.94 on the pill
    Halvana::Size logicalSize;
};
HALVANAKIT_EXPORT Compact compact(const HalvanaLiveActivityConfiguration& configuration, HalvanaLiveActivitySimulatorShape shape);

// The compact strip with the sneak peek's band below it.
struct HALVANAKIT_EXPORT SneakPeek {
    LiveActivityGeometry compactGeometry;
    SneakPeekGeometry bandGeometry;
    double width = 0;          // of the whole panel
    double compactScale = 1;   // 0.94 on the pill
    double bandScale = 1;      // 0.9 on the pill
    double separatorWidth = 0;
    HalvanaNotchShape outline; // bottom radius 10 more than the compact one
    Halvana::Size logicalSize;
};
HALVANAKIT_EXPORT SneakPeek sneakPeek(const HalvanaLiveActivityConfiguration& configuration, HalvanaLiveActivitySimulatorShape shape);
HALVANAKIT_EXPORT double separatorWidth(double panelWidth);

// The extra live activity's capsule, sized from a compact geometry.
HALVANAKIT_EXPORT Halvana::Size extraSize(const LiveActivityGeometry& geometry);
// The capsule the extra simulator draws, always from the notch panel.
HALVANAKIT_EXPORT Halvana::Size extra(const HalvanaLiveActivityConfiguration& configuration);

} // namespace HalvanaLiveActivitySimulatorGeometry
