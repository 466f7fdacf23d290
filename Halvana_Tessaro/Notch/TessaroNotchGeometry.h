#pragma once

#include "Halvana_Tessaro/Notch/TessaroLiveActivitySourceSelection.h"

#include "Platform/Interfaces/ScreenInfo.h"

#include <QSizeF>

#include <optional>

// What the notch keeps of the screen it stands on.
struct TessaroNotchScreenMetrics {
    QSizeF compactSize{170, 32};
    double compactTopRadius = 10;
    double compactBottomRadius = 17;
    double compactMenuBarHeight = 32;
    // The compact panel of the small size (pill-reduced on the pill).
    QSizeF liveActivityPanelSize;
    double liveActivityPanelRadius = 0;
};

// The sizes the notch takes for its current source.
struct TessaroNotchSourceGeometry {
    QSizeF panelSize;
    double compactBottomRadius = 0;
    double sneakPeekBottomRadius = 0;
    double sneakPeekPanelWidth = 0;
};

// The notch shape's four values, assigned in this order.
struct TessaroNotchShapeValues {
    double width = 0;
    double height = 0;
    double topCornerRadius = 0;
    double bottomCornerRadius = 0;
};

// The notch's geometry rules, as pure functions.
class TessaroNotchGeometry {
public:
    static constexpr double expandedTopCornerRadius = 34;

    // The screen is known, the pill setting is on and the screen is not built in.
    static bool usesPill(const std::optional<Platform::ScreenInfo>& screen, bool pillEnabled);
    // The pill's share of width and height (TessaroDesignSizes), rounded half away from zero, at least 1.
    static QSizeF pillReduced(QSizeF size);
    static TessaroNotchScreenMetrics measure(const std::optional<Platform::ScreenInfo>& screen, bool pill);

    // A plug-in's compact panel on the plug-in host's target screen.
    static QSizeF pluginPanelSize(const std::optional<Platform::ScreenInfo>& targetScreen, bool pillEnabled, LiveActivitySize size);
    static double pluginPanelRadius(const std::optional<Platform::ScreenInfo>& targetScreen, bool pillEnabled,
                                    LiveActivitySize size);

    // Music and no source take the kept small panel; a plug-in record its
    // panel on the target screen; an extension record its panel on the active screen.
    static TessaroNotchSourceGeometry ofSource(const std::optional<TessaroLiveActivitySource>& source,
                                               const std::optional<Platform::ScreenInfo>& activeScreen,
                                               const std::optional<Platform::ScreenInfo>& targetScreen, bool pillEnabled,
                                               const TessaroNotchScreenMetrics& metrics);
    static TessaroNotchShapeValues idle(bool hasSource, const TessaroNotchSourceGeometry& source,
                                        const TessaroNotchScreenMetrics& metrics);
    // The same bottom radius as now is nudged by 0.1 so the shape still animates.
    static TessaroNotchShapeValues expanded(double width, double height, double bottomRadius, double currentBottomRadius,
                                            const TessaroNotchSourceGeometry& source, double compactTopRadius);
    static double menuBarCenteringOffset(const std::optional<Platform::ScreenInfo>& screen, double compactMenuBarHeight,
                                         double viewHeight);
};
