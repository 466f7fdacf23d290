/*
 * Computes the notch's sizes and corner radii from a screen, the pill setting and the current
 * source, and keeps no state between calls. A caller first measures the screen, passes those
 * metrics with the source to ofSource, and hands the result to idle or expanded for the four
 * values of the shape. Plug-in panels are sized for the target screen, extension panels for the
 * active one, and music reuses the measured small panel.
 */
#include "Halvana_Tessaro/Notch/TessaroNotchGeometry.h"

#include "Halvana_Tessaro/Design/TessaroDesignSizes.h"
#include "Halvana_Tessaro/Screens/TessaroScreens.h"

#include <algorithm>
#include <cmath>

namespace {

using Kind = TessaroLiveActivitySource::Kind;

// Rounded half away from zero, at least 1.
double roundedAtLeastOne(double value)
{
    // 2.5 becomes 3, while 0.3 rounds to 0 and is lifted to 1, so a strong reduction cannot make a
    // panel vanish.
    return std::max(std::round(value), 1.0);
}

QSizeF toQSize(const Halvana::Size& size)
{
    return {size.width, size.height};
}

} // namespace

bool TessaroNotchGeometry::usesPill(const std::optional<Platform::ScreenInfo>& screen, bool pillEnabled)
{
    // The test for a screen comes first because the last one dereferences it; an unknown screen is
    // treated as no pill.
    return screen && pillEnabled && !TessaroScreen::isBuiltIn(*screen);
}

QSizeF TessaroNotchGeometry::pillReduced(QSizeF size)
{
    using namespace TessaroDesignSizes;
    return {roundedAtLeastOne(size.width() * pillPanelWidthFactor), roundedAtLeastOne(size.height() * pillPanelHeightFactor)};
}

TessaroNotchScreenMetrics TessaroNotchGeometry::measure(const std::optional<Platform::ScreenInfo>& screen, bool pill)
{
    TessaroNotchScreenMetrics m;
    // The caller decides on the pill and passes it in, so the compact shape, the panel size and
    // the radius below agree on it.
    const TessaroIdleNotchMetrics idle = TessaroScreen::idleNotchMetrics(screen, pill);
    m.compactSize = toQSize(idle.size);
    m.compactTopRadius = idle.topCornerRadius;
    m.compactBottomRadius = idle.bottomCornerRadius;
    m.compactMenuBarHeight = idle.menuBarHeight;
    const QSizeF panel = toQSize(TessaroScreen::liveActivityPanelSize(screen, LiveActivitySize::small));
    // The screen's panel size knows nothing of the pill and is reduced here; the radius function
    // takes the pill as an argument instead.
    m.liveActivityPanelSize = pill ? pillReduced(panel) : panel;
    m.liveActivityPanelRadius = TessaroScreen::liveActivityPanelRadius(screen, pill, LiveActivitySize::small);
    return m;
}

QSizeF TessaroNotchGeometry::pluginPanelSize(const std::optional<Platform::ScreenInfo>& targetScreen, bool pillEnabled,
                                             LiveActivitySize size)
{
    const QSizeF panel = toQSize(TessaroScreen::liveActivityPanelSize(targetScreen, size));
    return usesPill(targetScreen, pillEnabled) ? pillReduced(panel) : panel;
}

double TessaroNotchGeometry::pluginPanelRadius(const std::optional<Platform::ScreenInfo>& targetScreen, bool pillEnabled,
                                               LiveActivitySize size)
{
    return TessaroScreen::liveActivityPanelRadius(targetScreen, usesPill(targetScreen, pillEnabled), size);
}

TessaroNotchSourceGeometry TessaroNotchGeometry::ofSource(const std::optional<TessaroLiveActivitySource>& source,
                                                          const std::optional<Platform::ScreenInfo>& activeScreen,
                                                          const std::optional<Platform::ScreenInfo>& targetScreen,
                                                          bool pillEnabled, const TessaroNotchScreenMetrics& metrics)
{
    const bool pill = usesPill(activeScreen, pillEnabled);
    TessaroNotchSourceGeometry g;
    // No source must be tested first, as the later branches read the source. They also expect the
    // record that matches the kind to be present.
    if (!source || source->kind == Kind::music) {
        g.panelSize = metrics.liveActivityPanelSize;
        g.compactBottomRadius = metrics.liveActivityPanelRadius;
        // The sneak peek is 10 rounder than its compact panel: a compact radius of 17 gives 27.
        g.sneakPeekBottomRadius = metrics.liveActivityPanelRadius + 10;
    } else if (source->kind == Kind::jsonPluginActivity) {
        const LiveActivitySize size = source->pluginRecord->size;
        g.panelSize = pluginPanelSize(targetScreen, pillEnabled, size);
        g.compactBottomRadius = pluginPanelRadius(targetScreen, pillEnabled, size);
        g.sneakPeekBottomRadius = g.compactBottomRadius + 10;
    } else {
        const LiveActivitySize size = source->extensionRecord->size;
        const QSizeF panel = toQSize(TessaroScreen::liveActivityPanelSize(activeScreen, size));
        g.panelSize = pill ? pillReduced(panel) : panel;
        g.compactBottomRadius = extensionActivityPanelRadius(size, activeScreen, pill);
        // Extensions have their own rule for the outer radius, in place of the fixed step of 10.
        g.sneakPeekBottomRadius = extensionActivityOuterRadius(size, activeScreen, pill);
    }
    // On the pill the factor applies to a width that is already reduced, and the product is
    // rounded again; elsewhere the sneak peek is as wide as the panel.
    g.sneakPeekPanelWidth = pill ? roundedAtLeastOne(g.panelSize.width() * TessaroDesignSizes::pillSneakPeekWidthFactor) : g.panelSize.width();
    return g;
}

TessaroNotchShapeValues TessaroNotchGeometry::idle(bool hasSource, const TessaroNotchSourceGeometry& source,
                                                   const TessaroNotchScreenMetrics& metrics)
{
    // With a source the size and the bottom radius come from its panel, but the top radius stays
    // that of the compact notch.
    if (hasSource)
        return {source.panelSize.width(), source.panelSize.height(), metrics.compactTopRadius, source.compactBottomRadius};
    return {metrics.compactSize.width(), metrics.compactSize.height(), metrics.compactTopRadius, metrics.compactBottomRadius};
}

TessaroNotchShapeValues TessaroNotchGeometry::expanded(double width, double height, double bottomRadius,
                                                       double currentBottomRadius, const TessaroNotchSourceGeometry& source,
                                                       double compactTopRadius)
{
    // Exact comparison works because callers pass on a radius that ofSource returned for the same
    // inputs. A match marks a compact panel or sneak peek, which keeps the small top corners;
    // other radii get the expanded 34.
    const bool compactRadius = bottomRadius == source.compactBottomRadius || bottomRadius == source.sneakPeekBottomRadius;
    // Zero or negative sizes become 1. Asking for 34 while the radius is 34 gives 33.9, and asking
    // again from 33.9 gives 34.
    return {std::max(1.0, width), std::max(1.0, height), compactRadius ? compactTopRadius : expandedTopCornerRadius,
            currentBottomRadius == bottomRadius ? bottomRadius - 0.1 : bottomRadius};
}

double TessaroNotchGeometry::menuBarCenteringOffset(const std::optional<Platform::ScreenInfo>& screen,
                                                    double compactMenuBarHeight, double viewHeight)
{
    // A screen with a top safe area, or none at all, gets no offset.
    if (!screen || screen->safeAreaTopInset > 0)
        return 0;
    // The y axis points up here, so the gap between the two tops is the menu bar. Tops of 1080 and
    // 1055 give 25.
    double menuBarHeight = screen->frame.maxY() - screen->visibleFrame.maxY();
    // Without a gap, as when the menu bar is hidden, the measured compact height stands in.
    if (!(menuBarHeight > 0))
        menuBarHeight = compactMenuBarHeight;
    // A bar of 25 and a view of 20 give 2.5; a view taller than the bar gives 0, not a shift
    // upwards.
    return std::max((menuBarHeight - viewHeight) * 0.5, 0.0);
}
