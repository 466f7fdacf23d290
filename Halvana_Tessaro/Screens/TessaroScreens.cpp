/*
 * Turns what is known of a screen into sizes, corner radii and compact layouts, and into an id
 * that can be stored. The idle notch and the panel size are the base: the radius and layout
 * functions call them instead of measuring again in their own way. Most results are rounded and
 * held to at least 1, so a missing or tiny measurement still gives a shape that can be drawn. The
 * one state kept between calls is a short per-thread list of row paddings, because finding one
 * means probing an outline point by point.
 */
#include "Halvana_Tessaro/Screens/TessaroScreens.h"

#include "HalvanaKit/LiveActivity/LiveActivityGeometry.h"
#include "HalvanaKit/LiveActivity/ScreenMeasurements.h"
#include "HalvanaKit/Shape/HalvanaNotchShape.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

using Platform::ScreenInfo;

namespace {

constexpr double idleFallbackWidth = 170;
constexpr double idleTopRadius = 10;
constexpr double idleBottomRadius = 17;
constexpr double pillIdleWidth = 71;
constexpr double maximumPillRadius = 48;
constexpr double nonNotchPanelExtraWidth = 12;
// Room kept between slot content and the outline.
constexpr double earClearance = 2;

// NaN also gives 1, because a comparison with NaN is false; std::max(x, 1.0) would let it through.
double atLeastOne(double x) { return x >= 1 ? x : 1; }

// The default width of a panel size class in units of the reference length.
double widthFactor(LiveActivitySize size)
{
    switch (size) {
    case LiveActivitySize::small: return 1.29;
    case LiveActivitySize::large: return 1.576;
    case LiveActivitySize::normal: break;
    }
    // The normal size leaves the switch and ends here: a reference length of 200 gives a panel 266
    // wide.
    return 1.33;
}

// A frame coordinate as a whole number, its fraction dropped. Real screens
// never give a non-finite or out-of-range value; such a value is written as
// 0 or the nearest 64-bit limit.
std::string wholeNumberText(double value)
{
    if (!std::isfinite(value))
        return "0";
    // This is 2^63, one more than the largest long long. Converting a double outside the type's
    // range is undefined, so both ends are caught before the cast.
    constexpr double limit = 9.2233720368547758e18;
    if (value >= limit)
        return std::to_string(std::numeric_limits<long long>::max());
    if (value <= -limit)
        return std::to_string(std::numeric_limits<long long>::min());
    // Truncation goes towards zero: -1920.7 becomes "-1920" and -0.5 becomes "0".
    return std::to_string(static_cast<long long>(std::trunc(value)));
}

double mainMenuBarHeightOrFallback()
{
    // A height that is absent and one that is not finite both lead to the fallback; zero is passed
    // on, so callers set their own lower limits.
    if (auto height = Platform::ScreenProvider::current().mainMenuBarHeight(); height && std::isfinite(*height))
        return *height;
    return ScreenMeasurements::fallbackMenuBarHeight;
}

// Shrinks finished metrics and leaves their menu bar height and notch flag alone. A 170 by 22
// notch becomes 71 by 15 with radius 7.5, half the height, which rounds the ends fully until the
// cap of 48 applies above a height of 96.
TessaroIdleNotchMetrics pill(TessaroIdleNotchMetrics metrics)
{
    const double width = atLeastOne(std::round(metrics.size.width * 0.42));
    const double height = atLeastOne(std::round(metrics.size.height * 0.7));
    metrics.size = {width, height};
    metrics.topCornerRadius = metrics.bottomCornerRadius = std::min(height * 0.5, maximumPillRadius);
    return metrics;
}

} // namespace

TessaroScreenDescriptor TessaroScreenDescriptor::from(const ScreenInfo& screen)
{
    // The values follow the order of the members; the two flags at the end could be swapped
    // without a compile error.
    return {TessaroScreen::stableScreenID(screen), screen.localizedName, TessaroScreen::isBuiltIn(screen),
            ScreenMeasurements::hasNotch(screen)};
}

std::size_t std::hash<TessaroScreenDescriptor>::operator()(const TessaroScreenDescriptor& d) const noexcept
{
    // Mixes the same four fields that the defaulted equality compares, so equal descriptors hash
    // alike. A field that equality leaves out must not be added here.
    std::size_t seed = std::hash<std::string>()(d.id);
    Halvana::hashCombine(seed, std::hash<std::string>()(d.name));
    Halvana::hashCombine(seed, std::hash<bool>()(d.isBuiltIn));
    Halvana::hashCombine(seed, std::hash<bool>()(d.hasNotch));
    return seed;
}

namespace TessaroScreen {

std::optional<std::uint32_t> displayID(const ScreenInfo& screen) { return screen.displayNumber; }

std::string stableScreenID(const ScreenInfo& screen)
{
    if (const auto id = displayID(screen))
        return std::to_string(*id);
    // Without a display number the id depends on where the screen sits: "Side" at 1920, 0 with
    // 2560 by 1440 gives "Side-1920-0-2560-1440", and moving or resizing it gives another id.
    const Platform::Rect& f = screen.frame;
    return screen.localizedName + "-" + wholeNumberText(f.minX()) + "-" + wholeNumberText(f.minY()) + "-" +
           wholeNumberText(f.width) + "-" + wholeNumberText(f.height);
}

bool isBuiltIn(const ScreenInfo& screen) { return displayID(screen).has_value() && screen.isBuiltIn; }

bool hasUsableNotchMetrics(const std::optional<ScreenInfo>& screen)
{
    if (!screen)
        return false;
    const double width = screen->frame.width;
    const double height = screen->frame.height;
    if (!std::isfinite(width) || !std::isfinite(height) || !(width > 0) || !(height > 0))
        return false;
    // The frame is enough without a notch, since the panel size and radius use the reference
    // length on notched screens only.
    if (!ScreenMeasurements::hasNotch(*screen))
        return true;
    return ScreenMeasurements::notchReferenceLength(*screen).has_value();
}

TessaroIdleNotchMetrics idleNotchMetrics(const std::optional<ScreenInfo>& screen, bool pillMode)
{
    if (!screen) {
        const double m = mainMenuBarHeightOrFallback();
        TessaroIdleNotchMetrics metrics;
        metrics.menuBarHeight = m;
        if (pillMode) {
            // The pill height is derived directly here, not through pill(), but comes out the
            // same: a menu bar of 24 gives round(0.7 * 22) = 15. The first test keeps a very low
            // menu bar at height 1.
            const double h = m - 2 < 1 ? 1 : atLeastOne(std::round(0.7 * (m - 2)));
            metrics.size = {pillIdleWidth, h};
            metrics.topCornerRadius = metrics.bottomCornerRadius = std::min(h * 0.5, maximumPillRadius);
        } else {
            metrics.size = {idleFallbackWidth, atLeastOne(m - 2)};
            metrics.topCornerRadius = idleTopRadius;
            metrics.bottomCornerRadius = idleBottomRadius;
        }
        return metrics;
    }

    const double m = ScreenMeasurements::liveActivityMenuBarHeight(*screen);
    TessaroIdleNotchMetrics metrics;
    if (!ScreenMeasurements::hasNotch(*screen)) {
        // The stored menu bar height is one less than the measured one, and the notch is two less
        // than that: 25 gives 24 and a notch 22 high, as a bar of 24 does when no screen is known.
        metrics.menuBarHeight = m - 1;
        metrics.size = {idleFallbackWidth, atLeastOne(m - 3)};
        metrics.topCornerRadius = idleTopRadius;
        metrics.bottomCornerRadius = idleBottomRadius;
    } else {
        // The top safe area inset is the height of the notch itself: 32 gives a notch 32 high with
        // both radii 16.
        const double u = screen->safeAreaTopInset;
        // The estimate comes before the auxiliary gap here, unlike the notch width of the geometry.
        double width = idleFallbackWidth;
        if (const auto estimate = ScreenMeasurements::estimatedNotchWidth(*screen))
            width = *estimate;
        else if (const auto gap = ScreenMeasurements::auxiliaryNotchGapWidth(*screen))
            width = std::round(*gap);
        // The width is the estimate as it stands, else the rounded gap, else the idle fallback.
        metrics.size = {atLeastOne(width), atLeastOne(u)};
        metrics.topCornerRadius = metrics.bottomCornerRadius = atLeastOne(std::round(u * 0.5));
        metrics.menuBarHeight = m;
        metrics.hasNotch = true;
    }
    // The pill is cut from the measured notch as the last step, so a notch of 200 by 32 gives 84
    // by 22 with radius 11, and hasNotch stays true.
    return pillMode ? pill(metrics) : metrics;
}

Halvana::Size liveActivityPanelSize(const std::optional<ScreenInfo>& screen, LiveActivitySize size)
{
    const Halvana::Size defaults = size.defaultTotalSize();
    if (!screen)
        return defaults;
    double width = defaults.width;
    // A notched screen whose reference length is unknown takes neither branch and keeps the
    // default width.
    if (!ScreenMeasurements::hasNotch(*screen)) {
        width = defaults.width + nonNotchPanelExtraWidth;
    } else if (const auto reference = ScreenMeasurements::notchReferenceLength(*screen)) {
        const double n = ScreenMeasurements::physicalNotchWidth(screen);
        // Every size is held to its minimum here, the normal size included.
        width = std::max(std::round(*reference * widthFactor(size)), LiveActivityGeometry::minimumTotalWidth(size, n));
    }
    // With a screen the height comes from its menu bar, whatever the size class; the default
    // height is used only when no screen is known.
    return {atLeastOne(width), atLeastOne(ScreenMeasurements::liveActivityMenuBarHeight(*screen))};
}

double liveActivityPanelRadius(const std::optional<ScreenInfo>& screen, bool pillMode, LiveActivitySize size)
{
    if (pillMode) {
        // Takes 0.8 of the panel height, as musicCompactGeometry does for its pill, and halves it:
        // 32 gives 26, then radius 13. Results of 1 or less become 1.
        const double r = std::round(liveActivityPanelSize(screen, size).height * 0.8);
        const double radius = r >= 1 && r * 0.5 > 1 ? r * 0.5 : 1;
        return std::min(radius, maximumPillRadius);
    }
    // An eighth of the reference length, so 200 gives 25; without that length the fixed panel
    // radius below applies.
    if (screen && ScreenMeasurements::hasNotch(*screen))
        if (const auto reference = ScreenMeasurements::notchReferenceLength(*screen))
            return std::round(*reference * 0.125);
    return LiveActivitySize::panelRadius();
}

LiveActivityGeometry compactGeometry(const std::optional<ScreenInfo>& screen, bool pillMode, LiveActivitySize size,
                                     Halvana::Size panel, LiveActivityScreenKind kind)
{
    std::optional<LiveActivitySlotVisualFit> fit;
    // The kind passed in and the screen itself must both say notch; otherwise no fit is passed on.
    if (kind.isNotch() && !pillMode && screen && ScreenMeasurements::hasNotch(*screen)) {
        // The ears are as wide as the idle notch's top radius: an inset of 32 gives 16, and with
        // the clearance 18 is passed as the limit.
        const double ears = idleNotchMetrics(screen, false).topCornerRadius;
        fit = LiveActivitySlotVisualFit::preserveVisual(ears + earClearance);
    }
    return LiveActivityGeometry::currentOnActiveScreen(size, panel, std::nullopt, false, LiveActivitySlotInsets::standard,
                                                       fit, kind);
}

LiveActivityGeometry musicCompactGeometry(const std::optional<ScreenInfo>& screen, bool pillMode,
                                          bool enforcesMinimumSideSlots)
{
    Halvana::Size total = liveActivityPanelSize(screen, LiveActivitySize::small);
    // The pill is scaled before its centre gap is taken, as the gap is a share of the reduced
    // width: 200 by 32 becomes 120 by 26, and the gap round(0.48 * 120) = 58.
    if (pillMode)
        total = {atLeastOne(std::round(0.6 * total.width)), atLeastOne(std::round(0.8 * total.height))};
    const double notchWidth =
        pillMode ? atLeastOne(std::round(0.48 * total.width)) : ScreenMeasurements::physicalNotchWidth(screen);
    const bool enforces = !pillMode && enforcesMinimumSideSlots;
    // Pill mode would not change hasNotch, so the plain metrics are enough to tell the kind. No
    // screen counts as one without a notch.
    const LiveActivityScreenKind kind =
        idleNotchMetrics(screen, false).hasNotch ? LiveActivityScreenKind::notch() : LiveActivityScreenKind::nonNotch(false);
    return LiveActivityGeometry::currentOnActiveScreen(LiveActivitySize::small, total, notchWidth, enforces,
                                                       LiveActivitySlotInsets::standard, std::nullopt, kind);
}

namespace {

double measureSneakPeekRowPadding(Halvana::Size panel, double compactHeight, double slotHeight, double topRadius,
                                  double bottomRadius, bool pill, double rowScale, double padding)
{
    const double w = panel.width, h = panel.height;
    // Sizes must be finite or the walks below might not end, and the scale must be above zero
    // because it is divided by at the end. Otherwise the caller's padding is returned unchanged.
    if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h) || !(rowScale > 0))
        return padding;
    const HalvanaPath outline = HalvanaNotchShape(topRadius, bottomRadius, 0.9, pill, 48).path({0, 0, w, h});
    // The band's slot rows, as drawn (scaled about the band's centre).
    const double bandMid = compactHeight + (h - compactHeight) / 2;
    const double top = bandMid - slotHeight / 2 * rowScale, bottom = bandMid + slotHeight / 2 * rowScale;
    double edge = 0; // the outline's left edge, the innermost along those rows
    // Probes a row every half point; the small tolerance keeps rounding from dropping the last
    // one.
    for (double y = top; y <= bottom + 1e-9; y += 0.5) {
        double x = 0;
        // Steps inwards from the left until a point lies inside the outline, overshooting the true
        // edge by at most about a quarter point. The middle ends the walk for a row that never
        // meets the outline.
        while (x < w / 2 && !outline.contains({x, y}))
            x += 0.25;
        edge = std::max(edge, x);
    }
    // Back into the row's own (unscaled) coordinates.
    const double needed = w / 2 - (w / 2 - (edge + earClearance)) / rowScale;
    // Rounded up so the slots stay inside. With width 300 and edge 18, scale 1 needs 20, while
    // scale 0.9 needs 150 - 130 / 0.9 = 5.6, so 6; a larger padding from the caller wins.
    return std::max(padding, std::ceil(needed));
}

// The key of a kept answer. Each value the measurement depends on must be a member, or a call
// could get the answer for other inputs.
struct RowPaddingInputs {
    double width, height, compactHeight, slotHeight, topRadius, bottomRadius;
    bool pill;
    double rowScale, padding;
    bool operator==(const RowPaddingInputs&) const = default;
};

// The outline is walked point by point: a few milliseconds. A panel shows a
// handful of sizes, so the last answers are kept.
thread_local std::vector<std::pair<RowPaddingInputs, double>> rowPaddings;
constexpr std::size_t keptRowPaddings = 16;

} // namespace

double sneakPeekRowPadding(Halvana::Size panel, double compactHeight, double slotHeight, double topRadius,
                           double bottomRadius, bool pill, double rowScale, double padding)
{
    const RowPaddingInputs inputs{panel.width, panel.height, compactHeight, slotHeight, topRadius,
                                  bottomRadius, pill, rowScale, padding};
    // The comparison is exact, so sizes that differ by a tiny fraction, as during an animation,
    // are measured separately.
    for (const auto& [kept, value] : rowPaddings)
        if (kept == inputs)
            return value;
    const double value =
        measureSneakPeekRowPadding(panel, compactHeight, slotHeight, topRadius, bottomRadius, pill, rowScale, padding);
    // Drops the answer stored first, not the one unused for longest, since a hit does not move its
    // entry.
    if (rowPaddings.size() >= keptRowPaddings)
        rowPaddings.erase(rowPaddings.begin());
    rowPaddings.emplace_back(inputs, value);
    return value;
}

// Clears the calling thread's list only; other threads have their own.
void forgetSneakPeekRowPaddings() { rowPaddings.clear(); }

HalvanaPathRect compactBody(Halvana::Size panel, double topRadius, double bottomRadius, bool pill)
{
    const HalvanaNotchShape shape(topRadius, bottomRadius, 0, pill, 48);
    // With 1.0 as the first argument std::max also turns a NaN size into 1.
    return shape.bodyRect({0, 0, std::max(1.0, panel.width), std::max(1.0, panel.height)});
}

} // namespace TessaroScreen
