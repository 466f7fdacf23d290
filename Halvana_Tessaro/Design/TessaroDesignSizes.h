#pragma once

// The sizes of the design that no screen decides, written once. C++ reads them
// here; QML reads them through TessaroSizes (Tessaro.Motion), beside the springs.
namespace TessaroDesignSizes {

// A lake's frame: width and height (without a bottom section) and the radius
// of its bottom corners.
struct LakeSize {
    double width;
    double height;
    double bottomRadius;
};

inline constexpr LakeSize musicLake{410, 192, 64};
// The plug-in lakes, by the size a plug-in declares; normal is also the size
// before any plug-in lake was presented.
inline constexpr LakeSize pluginLakeSmall{390, 110, 64};
inline constexpr LakeSize pluginLakeNormal{410, 192, 64};
inline constexpr LakeSize pluginLakeBig{540, 230, 50};
inline constexpr LakeSize pluginLakeNotification{390, 80, 50};

// The transparent window the notch is drawn in: room for the largest lake,
// its shadow and the extra capsule.
inline constexpr int panelWidth = 988;
inline constexpr int panelHeight = 524;

// On the pill a screen's live-activity panel keeps this share of its width
// and height, and the sneak peek widens it again.
inline constexpr double pillPanelWidthFactor = 0.6;
inline constexpr double pillPanelHeightFactor = 0.8;
inline constexpr double pillSneakPeekWidthFactor = 1.5;

} // namespace TessaroDesignSizes
