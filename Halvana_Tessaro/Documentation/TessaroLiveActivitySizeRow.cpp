#include "Halvana_Tessaro/Documentation/TessaroLiveActivitySizeRow.h"

#include "HalvanaKit/LiveActivity/ScreenMeasurements.h"
#include "HalvanaKit/Shape/HalvanaNotchShape.h"
#include "Halvana_Tessaro/Screens/TessaroScreens.h"
#include "Platform/Symbols/SymbolImageProvider.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double topCornerRadius = 10;
constexpr double smoothness = 0.9;
constexpr double cornerCap = 48;

QString sizeName(LiveActivitySize size)
{
    switch (size) {
    case LiveActivitySize::small:
        return QStringLiteral("Small");
    case LiveActivitySize::large:
        return QStringLiteral("Large");
    case LiveActivitySize::normal:
        break;
    }
    return QStringLiteral("Normal");
}

} // namespace

QString tessaroDimensionText(double width, double height)
{
    return QString::number(std::round(width), 'f', 0) + QStringLiteral(" x ") + QString::number(std::round(height), 'f', 0);
}

double tessaroSizesPanelRadius(const std::optional<Platform::ScreenInfo>& main)
{
    if (main && main->safeAreaTopInset > 0) {
        if (const auto r = ScreenMeasurements::notchReferenceLength(*main))
            return std::round(*r * 0.125);
    }
    return LiveActivitySize::panelRadius();
}

std::vector<TessaroLiveActivitySizeRow> tessaroLiveActivitySizeRows(const std::optional<Platform::ScreenInfo>& main)
{
    const bool notch = TessaroScreen::idleNotchMetrics(main, false).hasNotch;
    const LiveActivityScreenKind kind = notch ? LiveActivityScreenKind::notch() : LiveActivityScreenKind::nonNotch(false);
    const double radius = tessaroSizesPanelRadius(main);
    std::vector<TessaroLiveActivitySizeRow> rows;
    for (const LiveActivitySize size : LiveActivitySize::allCases()) {
        const LiveActivityGeometry g = LiveActivityGeometry::currentOnActiveScreen(
            size, TessaroScreen::liveActivityPanelSize(main, size), ScreenMeasurements::physicalNotchWidth(main), false,
            LiveActivitySlotInsets::standard, std::nullopt, kind);
        TessaroLiveActivitySizeRow row;
        row.name = sizeName(size);
        row.dimensionText = tessaroDimensionText(g.totalWidth(), g.height());
        row.totalWidth = g.totalWidth();
        row.height = g.height();
        row.panelRadius = radius;
        const HalvanaNotchShape outline(topCornerRadius, radius, smoothness, false, cornerCap);
        row.outlinePath = QString::fromStdString(outline.path({0, 0, g.totalWidth(), g.height()}).svg());
        row.symbolFontSize = std::max(0.48 * g.accessoryVisualWidth(), 8.0);
        row.waveformVisualSize = std::min(std::max(g.rightSlotWidth(), 0.0), g.accessoryVisualWidth());
        row.symbolUrl = Platform::SymbolImageProvider::symbolUrl(QStringLiteral("bolt.fill"), Qt::white);
        row.geometry = HalvanaSlotGeometry(g);
        rows.push_back(std::move(row));
    }
    return rows;
}
