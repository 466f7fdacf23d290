/*
 * Maps the simulator's modes and shapes to and from their texts, and turns a set of gesture
 * effects into the scales, size, blur and opacity of a panel. The texts come from two tables, read
 * by position in one direction and searched in the other. The effect calculation cleans each input
 * first, then combines the scales, so its results stay finite for NaN or infinite input.
 */
#include "HalvanaKit/Simulators/HalvanaLiveActivitySimulatorEffects.h"

#include <algorithm>
#include <cmath>

namespace {
struct ModeRow {
    HalvanaLiveActivitySimulatorMode mode;
    std::string_view raw;
    std::string_view title;
};
// Rows must stay in enum order, because rawValue() and title() use the enum's number as the index:
// sneakPeek is 1 and has to be row 1.
constexpr ModeRow modeRows[] = {
    {HalvanaLiveActivitySimulatorMode::compact, "compact", "Compact"},
    {HalvanaLiveActivitySimulatorMode::sneakPeek, "sneakPeek", "Sneak Peek"},
    {HalvanaLiveActivitySimulatorMode::extraLiveActivity, "extraLiveActivity", "Extra"},
    {HalvanaLiveActivitySimulatorMode::both, "both", "Both"},
    {HalvanaLiveActivitySimulatorMode::all, "all", "All"},
};
struct ShapeRow {
    HalvanaLiveActivitySimulatorShape shape;
    std::string_view raw;
    std::string_view title;
};
// Indexed by enum number as well, so notch comes first and pill second.
constexpr ShapeRow shapeRows[] = {
    {HalvanaLiveActivitySimulatorShape::notch, "notch", "Notch"},
    {HalvanaLiveActivitySimulatorShape::pill, "pill", "Pill"},
};

// A non-finite amount counts as none, so one NaN cannot poison every size.
double finiteOr(double value, double fallback) { return std::isfinite(value) ? value : fallback; }
} // namespace

std::string_view rawValue(HalvanaLiveActivitySimulatorMode mode) { return modeRows[int(mode)].raw; }
std::string_view title(HalvanaLiveActivitySimulatorMode mode) { return modeRows[int(mode)].title; }
std::string_view rawValue(HalvanaLiveActivitySimulatorShape shape) { return shapeRows[int(shape)].raw; }
std::string_view title(HalvanaLiveActivitySimulatorShape shape) { return shapeRows[int(shape)].title; }

// Compares the whole text with case, so an empty or unknown text gives nullopt.
std::optional<HalvanaLiveActivitySimulatorMode> halvanaLiveActivitySimulatorMode(std::string_view raw)
{
    for (const auto& row : modeRows)
        if (row.raw == raw)
            return row.mode;
    return std::nullopt;
}

std::optional<HalvanaLiveActivitySimulatorShape> halvanaLiveActivitySimulatorShape(std::string_view raw)
{
    for (const auto& row : shapeRows)
        if (row.raw == raw)
            return row.shape;
    return std::nullopt;
}

HalvanaLiveActivitySimulatorMetrics HalvanaLiveActivitySimulatorEffects::metrics(Halvana::Size size) const
{
    // Both sides are at least 1 because they are divisors below.
    const double lw = std::max(1.0, finiteOr(size.width, 1));
    const double lh = std::max(1.0, finiteOr(size.height, 1));
    const double squeeze = std::max(0.0, finiteOr(squeezeDownAmount, 0));
    const double up = std::max(0.0, finiteOr(scrollUpAmount, 0));
    HalvanaLiveActivitySimulatorMetrics m;
    // A skip widens the panel in either direction: -50 on a width of 200 gives 1.25.
    m.horizontalSkipScaleX = std::max(0.01, 1 + std::abs(finiteOr(horizontalSkipAmount, 0)) / lw);
    // Squeezing stretches and scrolling up shrinks, and the two multiply. On a height of 100, a
    // squeeze of 50 gives 1.2 and a scroll of 20 gives 0.71, together 0.852. The shrink stops at
    // 0.54.
    m.verticalGestureScaleY = std::max(1.0, 1 + 0.004 * squeeze) * std::max(0.54, 1 - 1.45 * up / lh);
    // Each factor has its own floor, so a zero or negative scale cannot collapse or mirror the
    // panel.
    m.centeredScaleX = std::max(0.01, finiteOr(hoverScaleX, 1)) * std::max(0.01, finiteOr(scale, 1));
    m.centeredScaleY = std::max(0.01, finiteOr(scale, 1)) * std::max(0.01, finiteOr(hoverScaleY, 1));
    m.totalScaleX = m.centeredScaleX * m.horizontalSkipScaleX;
    m.totalScaleY = m.verticalGestureScaleY * m.centeredScaleY;
    m.visualSize = {std::max(1.0, m.totalScaleX * lw), std::max(1.0, m.totalScaleY * lh)};
    // A squeeze of 50 and a scroll of 20 add 2 and 3 to give 5; the sum is capped at 8.
    m.blurRadius = std::min(8.0, 0.04 * squeeze + 0.15 * up);
    // A scroll of 20 leaves 0.6, and from 40 on the opacity stays at 0.2.
    m.opacity = std::max(0.2, 1 - 0.02 * up);
    m.logicalSize = {lw, lh};
    return m;
}
