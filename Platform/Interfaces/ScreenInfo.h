#pragma once

#include "HalvanaKit/HalvanaKitExport.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

// A rectangle in the system's screen coordinates: origin at the bottom left of
// the primary screen, y growing upwards. Qt's top-left coordinates are
// converted once, in QtScreenProvider.
struct HALVANAKIT_EXPORT Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const { return x; }
    double maxX() const { return x + width; }
    double minY() const { return y; }
    double maxY() const { return y + height; }
    bool operator==(const Rect&) const = default;
};

// What the geometry reads of one screen.
struct HALVANAKIT_EXPORT ScreenInfo {
    std::string connectorName;   // "eDP-1", "HDMI-1", ...
    std::string localizedName;   // shown to the user
    Rect frame;
    Rect visibleFrame;
    double safeAreaTopInset = 0; // > 0 only where a notch is declared
    std::optional<Rect> auxiliaryTopLeftArea;
    std::optional<Rect> auxiliaryTopRightArea;
    std::optional<std::uint32_t> displayNumber;
    bool isBuiltIn = false;
    double physicalWidthMM = 0;  // 0 when unknown
    double physicalHeightMM = 0;

    bool operator==(const ScreenInfo&) const = default;
};

// The system's screen list. One provider is current for the process; tests
// install a FakeScreenProvider.
class HALVANAKIT_EXPORT ScreenProvider {
public:
    virtual ~ScreenProvider() = default;
    virtual std::vector<ScreenInfo> screens() const = 0;
    virtual std::optional<ScreenInfo> mainScreen() const = 0;
    // The menu-bar height of the application's main menu; Linux has no global
    // menu bar, so the real provider reports none.
    virtual std::optional<double> mainMenuBarHeight() const { return std::nullopt; }

    // Never null: without an installed provider there are no screens.
    static const ScreenProvider& current();
    static void setCurrent(const ScreenProvider* provider);
};

// Test double: a fixed list, the first entry is the main screen unless told otherwise.
class HALVANAKIT_EXPORT FakeScreenProvider final : public ScreenProvider {
public:
    std::vector<ScreenInfo> list;
    std::optional<std::size_t> mainIndex = 0;
    std::optional<double> menuBarHeight;

    std::vector<ScreenInfo> screens() const override { return list; }
    std::optional<ScreenInfo> mainScreen() const override
    {
        if (!mainIndex || *mainIndex >= list.size())
            return std::nullopt;
        return list[*mainIndex];
    }
    std::optional<double> mainMenuBarHeight() const override { return menuBarHeight; }
};

// Installs a provider for the lifetime of a scope and restores the previous one.
class HALVANAKIT_EXPORT ScopedScreenProvider {
public:
    explicit ScopedScreenProvider(const ScreenProvider& provider) : m_previous(&ScreenProvider::current())
    {
        ScreenProvider::setCurrent(&provider);
    }
    ~ScopedScreenProvider() { ScreenProvider::setCurrent(m_previous); }
    ScopedScreenProvider(const ScopedScreenProvider&) = delete;
    ScopedScreenProvider& operator=(const ScopedScreenProvider&) = delete;

private:
    const ScreenProvider* m_previous;
};

} // namespace Platform
