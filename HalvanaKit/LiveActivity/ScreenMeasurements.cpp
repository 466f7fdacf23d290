/*
 * Derives menu-bar height and notch width from a screen description, falling back step by step
 * when a value is absent or unusable. Optional results mean "not measurable here", and the callers
 * then try the next source. For the notch width, a directly measured gap comes before an estimate
 * from the physical screen size, and a constant comes last.
 */
#include "HalvanaKit/LiveActivity/ScreenMeasurements.h"

#include <cmath>

namespace ScreenMeasurements {

bool hasNotch(const Platform::ScreenInfo& screen) { return screen.safeAreaTopInset > 0; }

double liveActivityMenuBarHeight(const Platform::ScreenInfo& screen)
{
    // A frame top of 900 and a visible top of 869 give 31. If the visible frame reaches the top,
    // the difference is 0 and the next source is tried.
    const double difference = screen.frame.maxY() - screen.visibleFrame.maxY();
    if (difference > 0 && std::isfinite(difference))
        return difference;
    if (auto height = Platform::ScreenProvider::current().mainMenuBarHeight(); height && std::isfinite(*height))
        return *height;
    return fallbackMenuBarHeight;
}

std::optional<double> notchReferenceLength(const Platform::ScreenInfo& screen)
{
    // Without a display number the physical size cannot be asked for.
    if (!screen.displayNumber)
        return std::nullopt;
    const double physicalWidth = screen.physicalWidthMM;
    const double frameWidth = screen.frame.width;
    // Written as !(x > 0) so that NaN is rejected along with zero and negative widths, before the
    // division.
    if (!(physicalWidth > 0) || !std::isfinite(physicalWidth) || !(frameWidth > 0))
        return std::nullopt;
    // Points per millimetre times the reference length: 1512 points across 300 mm give 5.04 * 44 =
    // 221.76.
    const double length = frameWidth / physicalWidth * notchReferenceMillimetres;
    if (!(length > 0) || !std::isfinite(length))
        return std::nullopt;
    return length;
}

std::optional<double> auxiliaryNotchGapWidth(const Platform::ScreenInfo& screen)
{
    if (!hasNotch(screen) || !screen.auxiliaryTopLeftArea || !screen.auxiliaryTopRightArea)
        return std::nullopt;
    // From the right edge of the left area to the left edge of the right one: 850 - 662 = 188.
    // Touching or overlapping areas give none.
    const double gap = screen.auxiliaryTopRightArea->minX() - screen.auxiliaryTopLeftArea->maxX();
    if (!(gap > 0) || !std::isfinite(gap))
        return std::nullopt;
    return gap;
}

std::optional<double> estimatedNotchWidth(const Platform::ScreenInfo& screen)
{
    if (!hasNotch(screen))
        return std::nullopt;
    const auto reference = notchReferenceLength(screen);
    if (!reference)
        return std::nullopt;
    // A reference length of 221.76 gives 222 - 5 = 217.
    const double estimate = std::round(*reference) - 5;
    if (!(estimate > 0) || !std::isfinite(estimate))
        return std::nullopt;
    return estimate;
}

double physicalNotchWidth(const std::optional<Platform::ScreenInfo>& screen)
{
    if (!screen || !hasNotch(*screen))
        return fallbackNotchWidth;
    double width = fallbackNotchWidth;
    if (auto gap = auxiliaryNotchGapWidth(*screen))
        width = std::round(*gap);
    else if (auto estimate = estimatedNotchWidth(*screen))
        width = *estimate;
    // A gap below half a point rounds to 0, and this raises it to 1, so the result stays positive.
    return width >= 1 ? width : 1;
}

std::optional<Platform::ScreenInfo> mainScreen() { return Platform::ScreenProvider::current().mainScreen(); }

} // namespace ScreenMeasurements
