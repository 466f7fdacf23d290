/*
 * Turns plain numbers and an optional screen into the notch's paddings, scales, identities, frames
 * and hit areas, keeping nothing between calls. The capsule's size feeds its top padding, and both
 * join the centre offset in its panel rectangle. Hit tests start from one scaled, enlarged
 * rectangle, which is either used as it is or filled with the notch shape; the drawn outline uses
 * the same scale floors without the enlargement. Many results have a lower bound so that later
 * divisions and layouts don't meet a zero or negative size.
 */
#include "Halvana_Tessaro/NotchSurface/TessaroNotchSurfaceValues.h"

#include "HalvanaKit/LiveActivity/SneakPeekGeometry.h"
#include "HalvanaKit/Shape/HalvanaNotchShape.h"
#include "Halvana_Tessaro/Screens/TessaroScreens.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginActivityKeyText.h"

#include <algorithm>
#include <cmath>

namespace TessaroNotchSurfaceValues {

// std::round ignores the current rounding mode: 2.5 gives 3 and -2.5 gives -3.
double roundHalfAway(double v) { return std::round(v); }

bool usesExternalPill(const std::optional<Platform::ScreenInfo>& screen, bool pillSetting)
{
    // A built-in screen is ruled out only when it also has a display number.
    return screen && pillSetting && (!screen->displayNumber || !screen->isBuiltIn);
}

bool screenHasNotch(const std::optional<Platform::ScreenInfo>& screen, bool usesPill, bool mainScreenIsNonNotch)
{
    // Without a screen the main screen's flag decides, before the pill is considered.
    if (!screen)
        return !mainScreenIsNonNotch;
    // Tested before the inset, so a pill screen counts as notchless even if it reports one.
    if (usesPill)
        return false;
    return screen->safeAreaTopInset > 0;
}

double menuBarHeight(const std::optional<Platform::ScreenInfo>& screen, double fallback)
{
    if (!screen)
        return fallback;
    // Comparing the top edges leaves out space reserved at the bottom of the screen. Tops at 900
    // and 876 give 24; equal tops give the fallback.
    const double h = screen->frame.maxY() - screen->visibleFrame.maxY();
    return h > 0 ? h : fallback;
}

double notchTopPadding(const std::optional<Platform::ScreenInfo>& screen, bool usesPill, double viewHeight,
                       double compactMenuBarHeight)
{
    if (!usesPill || !screen || screen->safeAreaTopInset > 0)
        return panelTopOverhang;
    const double bar = menuBarHeight(screen, compactMenuBarHeight);
    // Half the spare height goes above the pill: a 24-point bar and a 20-point view give 6 + 2 =
    // 8. A view taller than the bar keeps the plain overhang.
    return panelTopOverhang + std::max(0.0, (bar - viewHeight) * 0.5);
}

std::string idleIdentityNone() { return "idle.none"; }
std::string idleIdentityMusic() { return "idle.music"; }

std::string idleIdentityPlugin(const std::string& clientIdentityID, const std::string& activityIdentifier,
                               const std::string& clientUUIDUpper)
{
    return "idle.plugin." + halvanaJSONPluginActivityKeyText(clientIdentityID, activityIdentifier, clientUUIDUpper);
}

std::string idleIdentityExtension(const std::string& bundleIdentifier, const std::string& activityIdentifier)
{
    return "idle.extension." + bundleIdentifier + "#" + activityIdentifier;
}

std::string extraIdentityPlugin(const std::string& clientIdentityID, const std::string& activityIdentifier,
                                const std::string& clientUUIDUpper)
{
    // The prefix keeps this distinct from the idle identity of the same activity.
    return "extra.plugin." + halvanaJSONPluginActivityKeyText(clientIdentityID, activityIdentifier, clientUUIDUpper);
}

std::string extraIdentityExtension(const std::string& bundleIdentifier, const std::string& activityIdentifier)
{
    return "extra.extension." + bundleIdentifier + "#" + activityIdentifier;
}

std::string contentIdentity(RenderedContent rendered, const std::string& idleIdentity)
{
    switch (rendered) {
    case RenderedContent::lake: return "lake";
    case RenderedContent::pluginLake: return "pluginLake";
    // Leaves the switch for the shared return below. With no default case, compilers can warn when
    // a new enumerator isn't handled.
    case RenderedContent::idle: break;
    }
    return idleIdentity;
}

Halvana::Size contentFrameSize(RenderedContent rendered, Halvana::Size pluginLakeSize, double pluginLakeBottomHeight,
                               double viewWidth, double viewHeight)
{
    switch (rendered) {
    case RenderedContent::lake: return {musicLakeWidth, musicLakeHeight};
    case RenderedContent::pluginLake: return {pluginLakeSize.width, pluginLakeSize.height + pluginLakeBottomHeight};
    case RenderedContent::idle: break;
    }
    return {viewWidth, viewHeight};
}

double contentHorizontalPadding(RenderedContent rendered, bool hasLiveActivitySource)
{
    return (rendered == RenderedContent::idle && !hasLiveActivitySource) ? idleContentPadding : 0;
}

NotchScale notchScale(double hoverScaleX, double hoverScaleY, bool isPressed, double verticalScale)
{
    const double p = isPressed ? pressedScale : 1;
    // The floor keeps a zero, negative or NaN scale from collapsing or flipping the view.
    auto floor = [](double v) { return std::isnan(v) ? 0.01 : std::max(0.01, v); };
    return {floor(hoverScaleX * p), floor(hoverScaleY * verticalScale * p)};
}

double contentBlurRadius(double scrollUpHeightReduction, double squeezeDownEffect)
{
    // The two effects add up before the cap: a reduction of 20 and a squeeze of 50 give 3 + 2 = 5.
    return std::min(8.0, 0.15 * scrollUpHeightReduction + 0.04 * squeezeDownEffect);
}

// A reduction of 20 gives 0.6; from 40 on the opacity stays at 0.2.
double contentOpacity(double scrollUpHeightReduction) { return std::max(0.2, 1 - 0.02 * scrollUpHeightReduction); }

double shadowLayerOpacity(double radius, double opacity)
{
    // std::clamp would pass a NaN through. An infinite radius also gives no shadow, not a full
    // one.
    if (!std::isfinite(radius) || !std::isfinite(opacity))
        return 0;
    // A smaller radius becomes a fainter shadow: radius 10 at opacity 0.5 gives 0.5 * 0.5 = 0.25.
    return std::clamp(opacity, 0.0, 1.0) * std::clamp(radius / shadowBlurRadius, 0.0, 1.0);
}

bool isTap(double translationX, double translationY)
{
    // Each axis is tested by itself, so (7, 7) is a tap although it lies further than 8 from the
    // start; exactly 8 on either axis is not.
    return std::abs(translationX) < tapSlop && std::abs(translationY) < tapSlop;
}

Halvana::Size pillReduced(Halvana::Size size)
{
    // 200 by 32 becomes 120 by 26, as 25.6 rounds up.
    return {std::max(1.0, roundHalfAway(0.6 * size.width)), std::max(1.0, roundHalfAway(0.8 * size.height))};
}

double compactPillScale(bool usesPill) { return usesPill ? 0.94 : 1; }
double sneakPeekPillScale(bool usesPill) { return usesPill ? 0.9 : 1; }

namespace {
constexpr double kSneakPeekContentHeight = 30;
constexpr double kSneakPeekHorizontalPadding = sneakPeekHorizontalPadding;
constexpr double kSeparatorInset = 12;
constexpr double kSeparatorFraction = 0.77;

// The fixed inset wins below a width of about 104, the fraction above it: 100 gives 76, 200 gives
// 154.
double separatorWidth(double w) { return std::max(1.0, std::min(w - 2 * kSeparatorInset, kSeparatorFraction * w)); }
} // namespace

SneakPeekFrames sneakPeekFrames(Halvana::Size compactSize, Halvana::Size sneakPeekSize)
{
    SneakPeekFrames f;
    f.outerWidth = std::max({1.0, sneakPeekSize.width, compactSize.width});
    f.compactHeight = std::max(1.0, compactSize.height);
    f.contentHeight = kSneakPeekContentHeight;
    f.rowWidth = std::max(1.0, f.outerWidth - 2 * kSneakPeekHorizontalPadding);
    f.separatorWidth = separatorWidth(f.outerWidth);
    // The frame follows the sneak peek alone, so it is narrower than outerWidth when the compact
    // view is the wider one.
    f.frameWidth = std::max(1.0, sneakPeekSize.width);
    f.frameHeight = std::max(1.0, sneakPeekSize.height);
    return f;
}

SneakPeekFrames musicSneakPeekFrames(double musicTotalWidth, double musicHeight, double sneakPeekWidth)
{
    SneakPeekFrames f;
    f.outerWidth = std::max({1.0, musicTotalWidth, sneakPeekWidth});
    f.compactHeight = musicHeight;
    f.contentHeight = kSneakPeekContentHeight;
    f.rowWidth = std::max(1.0, f.outerWidth - 2 * kSneakPeekHorizontalPadding);
    f.separatorWidth = separatorWidth(f.outerWidth);
    // Unlike in sneakPeekFrames, the frame takes the full outer width, and its height is the music
    // height plus the content row.
    f.frameWidth = f.outerWidth;
    f.frameHeight = musicHeight + kSneakPeekContentHeight;
    return f;
}

SneakPeekFrames withPaddedRow(SneakPeekFrames frames, double topRadius, double bottomRadius, bool usesPill)
{
    const double padding = TessaroScreen::sneakPeekRowPadding(
        {frames.frameWidth, frames.frameHeight}, frames.compactHeight, SneakPeekControlMetrics::slotSize, topRadius,
        bottomRadius, usesPill, sneakPeekPillScale(usesPill), sneakPeekHorizontalPadding);
    // Worked out afresh from outerWidth, not from the earlier rowWidth, so paddings don't pile up
    // when this is applied again.
    frames.rowWidth = std::max(1.0, frames.outerWidth - 2 * padding);
    return frames;
}

Halvana::Size extraCapsuleSize(Halvana::Size compactPanelSize, double menuBar)
{
    // Widths of 100, 200 and 300 give 24, 32 and 34.
    const double w = std::max(24.0, std::min(34.0, roundHalfAway(0.16 * std::max(1.0, compactPanelSize.width))));
    // The tighter of the two limits wins: a 32-point panel under a 24-point menu bar gives min(29,
    // 19) = 19.
    const double h =
        std::max(1.0, std::min(roundHalfAway(0.9 * compactPanelSize.height), roundHalfAway(0.8 * menuBar)));
    return {w, h};
}

double extraCapsuleTopPadding(Halvana::Size compactPanelSize, Halvana::Size capsuleSize, double topPadding)
{
    return std::max(0.0, (compactPanelSize.height - capsuleSize.height) * 0.5) + topPadding;
}

// The 30 runs from the notch's unscaled right edge to the capsule's centre, so capsules 34 to 24
// wide leave a gap of 13 to 18.
double extraCapsuleCentreOffset(double viewWidth) { return viewWidth * 0.5 + 30; }

Halvana::Rect extraCapsuleRect(Halvana::Size compactPanelSize, double menuBar, double topPadding, double viewWidth)
{
    const Halvana::Size size = extraCapsuleSize(compactPanelSize, menuBar);
    const double centreX = panelWidth / 2 + extraCapsuleCentreOffset(viewWidth);
    return {centreX - size.width / 2, extraCapsuleTopPadding(compactPanelSize, size, topPadding), size.width,
            size.height};
}

double notchContentClipWidth(double viewWidth, double scaleX, const std::optional<CapsuleReach>& capsule)
{
    if (!capsule)
        return viewWidth;
    // Scaling about the centre moves the left edge by half the growth. A capsule shrunk below 1
    // gives no extra room.
    const double reach = 6 + std::max(0.0, capsule->width * (capsule->scale - 1) / 2);
    // The panel distance from the centre is divided by the scale to get view units. With a view
    // 200 wide and an unscaled capsule starting 113 right of the centre, a scale of 1.1 gives 100
    // + 107 / 1.1, about 197.
    const double edge = viewWidth / 2 + (capsule->x - reach - panelWidth / 2) / std::max(0.01, scaleX);
    // The inner max keeps the upper bound from falling below 0, which std::clamp requires.
    return std::clamp(edge, 0.0, std::max(0.0, viewWidth));
}

MusicTile musicTile(Halvana::Size capsuleSize)
{
    // The shorter side sets the tile: a 32 by 19 capsule gives about 13.7, whose radius is raised
    // to 4.
    const double s = 0.72 * std::min(capsuleSize.width, capsuleSize.height);
    return {s, std::max(4.0, 0.18 * s)};
}

double hitTopGap(bool isPill, double menuBarCenteringOffset)
{
    return panelTopOverhang + (isPill ? menuBarCenteringOffset : 0);
}

std::optional<Halvana::Rect> hitRectangle(const HitTestInput& in)
{
    const double w = in.viewWidth, h = in.viewHeight;
    if (!std::isfinite(w) || !std::isfinite(h) || !(w > 0) || !(h > 0))
        return std::nullopt;
    // The NaN test is needed, since std::max with a NaN first argument returns that NaN.
    const double sx = std::isnan(in.hoverScaleX) ? 0.01 : std::max(in.hoverScaleX, 0.01);
    const double syRaw = in.hoverScaleY * in.verticalScale;
    const double sy = std::isnan(syRaw) ? 0.01 : std::max(syRaw, 0.01);
    const double baseX = (panelWidth - w) * 0.5;
    const double baseTop = in.topGap; // top-left origin: the base rectangle starts g below the panel's top
    const double mid = baseX + w / 2;
    const double grow = 6;
    // Scaling keeps the top edge in place, so sy extends the area downwards. With a gap of 6, the
    // margin brings its top to 0; a width of 200 at 1.05 becomes 222.
    return Halvana::Rect{mid - 0.5 * w * sx - grow, baseTop - grow, w * sx + 2 * grow, h * sy + 2 * grow};
}

std::optional<HalvanaPath> hitPath(const HitTestInput& in)
{
    const auto rect = hitRectangle(in);
    if (!rect)
        return std::nullopt;
    const HalvanaPathRect r{rect->x, rect->y, rect->width, rect->height};
    // Outside idle the whole rectangle takes hits, corners included.
    if (!in.isIdle) {
        HalvanaPath path;
        path.moveTo({r.minX(), r.minY()});
        path.lineTo({r.maxX(), r.minY()});
        path.lineTo({r.maxX(), r.maxY()});
        path.lineTo({r.minX(), r.maxY()});
        path.close();
        return path;
    }
    // The radii go in unscaled, though the rectangle is already scaled and enlarged.
    return notchShape(in.topCornerRadius, in.bottomCornerRadius, in.isPill).path(r);
}

std::vector<std::vector<HalvanaPathPoint>> drawnOutline(const HitTestInput& in, int segmentsPerCurve)
{
    const double w = in.viewWidth, h = in.viewHeight;
    if (!std::isfinite(w) || !std::isfinite(h) || !(w > 0) || !(h > 0))
        return {};
    const double sx = std::isnan(in.hoverScaleX) ? 0.01 : std::max(in.hoverScaleX, 0.01);
    const double syRaw = in.hoverScaleY * in.verticalScale;
    const double sy = std::isnan(syRaw) ? 0.01 : std::max(syRaw, 0.01);
    const HalvanaNotchShape shape = notchShape(in.topCornerRadius, in.bottomCornerRadius, in.isPill);
    // The shape is built at its unscaled size and its points are scaled afterwards, so the corners
    // stretch with the view.
    auto polygons = shape.path({0, 0, w, h}).polygons(segmentsPerCurve);
    // The view is scaled about its top centre.
    for (auto& polygon : polygons)
        for (auto& point : polygon)
            point = {panelWidth * 0.5 + (point.x - w * 0.5) * sx, in.topGap + point.y * sy};
    return polygons;
}

bool isPointInsideVisualNotch(const HitTestInput& in, Halvana::Point p)
{
    const auto rect = hitRectangle(in);
    if (!rect)
        return false;
    // Same area as hitPath's rectangle, edges included, without building a path.
    if (!in.isIdle)
        return p.x >= rect->minX() && p.x <= rect->maxX() && p.y >= rect->minY() && p.y <= rect->maxY();
    // Dereferencing is sound because hitPath is empty only when hitRectangle is, and that was
    // ruled out above for the same input.
    return hitPath(in)->contains({p.x, p.y});
}

} // namespace TessaroNotchSurfaceValues
