#pragma once

#include "HalvanaKit/HalvanaKitExport.h"

#include "HalvanaKit/LiveActivity/GeometryTypes.h"

#include <array>
#include <optional>
#include <string_view>

// Which presentations the main simulator shows.
enum class HalvanaLiveActivitySimulatorMode { compact, sneakPeek, extraLiveActivity, both, all };
// Which panel outline a simulator imitates: the notch, or an external display's pill.
enum class HalvanaLiveActivitySimulatorShape { notch, pill };

inline constexpr std::array<HalvanaLiveActivitySimulatorMode, 5> halvanaLiveActivitySimulatorModes{
    HalvanaLiveActivitySimulatorMode::compact, HalvanaLiveActivitySimulatorMode::sneakPeek,
    HalvanaLiveActivitySimulatorMode::extraLiveActivity, HalvanaLiveActivitySimulatorMode::both,
    HalvanaLiveActivitySimulatorMode::all};
inline constexpr std::array<HalvanaLiveActivitySimulatorShape, 2> halvanaLiveActivitySimulatorShapes{
    HalvanaLiveActivitySimulatorShape::notch, HalvanaLiveActivitySimulatorShape::pill};

HALVANAKIT_EXPORT std::string_view rawValue(HalvanaLiveActivitySimulatorMode mode);
HALVANAKIT_EXPORT std::string_view title(HalvanaLiveActivitySimulatorMode mode);
HALVANAKIT_EXPORT std::string_view rawValue(HalvanaLiveActivitySimulatorShape shape);
HALVANAKIT_EXPORT std::string_view title(HalvanaLiveActivitySimulatorShape shape);
// The case with exactly this raw value ("Compact" is a title, not a raw value).
HALVANAKIT_EXPORT std::optional<HalvanaLiveActivitySimulatorMode> halvanaLiveActivitySimulatorMode(std::string_view raw);
HALVANAKIT_EXPORT std::optional<HalvanaLiveActivitySimulatorShape> halvanaLiveActivitySimulatorShape(std::string_view raw);

// The scales, sizes, blur and opacity that the effects give a panel.
struct HALVANAKIT_EXPORT HalvanaLiveActivitySimulatorMetrics {
    Halvana::Size logicalSize;
    Halvana::Size visualSize;
    double horizontalSkipScaleX = 1;
    double verticalGestureScaleY = 1;
    double centeredScaleX = 1;
    double centeredScaleY = 1;
    double totalScaleX = 1;
    double totalScaleY = 1;
    double blurRadius = 0;
    double opacity = 1;
    bool operator==(const HalvanaLiveActivitySimulatorMetrics&) const = default;
};

// The transient effects of the notch an author sets to see an activity in
// mid-gesture: hover, squeeze, scroll up, sideways skip.
struct HALVANAKIT_EXPORT HalvanaLiveActivitySimulatorEffects {
    double scale = 1;
    double squeezeDownAmount = 0;   // below 0 counts as 0
    double scrollUpAmount = 0;      // below 0 counts as 0
    double hoverScaleX = 1;
    double hoverScaleY = 1;
    double horizontalSkipAmount = 0; // negative: towards the left

    static HalvanaLiveActivitySimulatorEffects identity() { return {}; }
    HalvanaLiveActivitySimulatorMetrics metrics(Halvana::Size size) const;
    bool operator==(const HalvanaLiveActivitySimulatorEffects&) const = default;
};
