#pragma once

#include "HalvanaKit/HalvanaKitExport.h"

#include "Platform/Interfaces/ScreenInfo.h"

#include <optional>

// Measurements of one screen that the live-activity geometry is built from.
// The geometry applies them to the main screen; the application applies them
// to any screen. Each call measures afresh.
namespace ScreenMeasurements {

inline constexpr double fallbackMenuBarHeight = 31;
inline constexpr double fallbackNotchWidth = 170;
// The physical length whose size in points scales the default panel widths.
inline constexpr double notchReferenceMillimetres = 44;

// Whether the screen has a camera notch (top inset above 0).
HALVANAKIT_EXPORT bool hasNotch(const Platform::ScreenInfo& screen);

// Frame top minus visible-frame top when above 0; otherwise the application's
// main-menu bar height; otherwise 31.
HALVANAKIT_EXPORT double liveActivityMenuBarHeight(const Platform::ScreenInfo& screen);

// 44 mm in points on this screen, or none when the display number or the
// physical width is unknown.
HALVANAKIT_EXPORT std::optional<double> notchReferenceLength(const Platform::ScreenInfo& screen);

// The gap between the two auxiliary top areas of a notched screen, or none.
HALVANAKIT_EXPORT std::optional<double> auxiliaryNotchGapWidth(const Platform::ScreenInfo& screen);

// round(reference length) - 5 on a notched screen, or none.
HALVANAKIT_EXPORT std::optional<double> estimatedNotchWidth(const Platform::ScreenInfo& screen);

// The best notch width for an optional screen: 170 without a screen or notch,
// else the rounded auxiliary gap, else the estimate, else 170; at least 1.
HALVANAKIT_EXPORT double physicalNotchWidth(const std::optional<Platform::ScreenInfo>& screen);

// The main screen of the current screen provider, or none.
HALVANAKIT_EXPORT std::optional<Platform::ScreenInfo> mainScreen();

} // namespace ScreenMeasurements
