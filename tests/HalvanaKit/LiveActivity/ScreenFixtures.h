#pragma once

#include "Platform/Interfaces/ScreenInfo.h"

#include <optional>

namespace ScreenFixtures {

// A screen 1800 points wide whose 44 mm are `reference` points (physical width
// 1800 / reference * 44 mm), with a menu bar of `menuBar` points.
inline Platform::ScreenInfo screen(double reference = 180, double menuBar = 24)
{
    Platform::ScreenInfo info;
    info.connectorName = "eDP-1";
    info.localizedName = "Built-in";
    info.frame = {0, 0, 1800, 1169};
    info.visibleFrame = {0, 0, 1800, 1169 - menuBar};
    info.displayNumber = 1;
    info.isBuiltIn = true;
    info.physicalWidthMM = reference > 0 ? 1800 / reference * 44 : 0;
    info.physicalHeightMM = 230;
    return info;
}

// The same screen with a notch of top inset 32; with `gap` the auxiliary top
// areas leave that gap round the centre.
inline Platform::ScreenInfo notchedScreen(double reference = 180, std::optional<double> gap = std::nullopt,
                                          double menuBar = 24)
{
    auto info = screen(reference, menuBar);
    info.safeAreaTopInset = 32;
    if (gap) {
        const double left = (1800 - *gap) / 2;
        info.auxiliaryTopLeftArea = Platform::Rect{0, 1169 - 32, left, 32};
        info.auxiliaryTopRightArea = Platform::Rect{left + *gap, 1169 - 32, 1800 - left - *gap, 32};
    }
    return info;
}

// Installs a provider whose only (main) screen is `main`, or one with no screen.
class MainScreen {
public:
    explicit MainScreen(std::optional<Platform::ScreenInfo> main, std::optional<double> menuBarHeight = std::nullopt)
        : m_scope(install(main, menuBarHeight))
    {
    }

private:
    const Platform::ScreenProvider& install(const std::optional<Platform::ScreenInfo>& main,
                                            std::optional<double> menuBarHeight)
    {
        if (main)
            m_provider.list = {*main};
        m_provider.menuBarHeight = menuBarHeight;
        return m_provider;
    }
    Platform::FakeScreenProvider m_provider;
    Platform::ScopedScreenProvider m_scope;
};

} // namespace ScreenFixtures
