#pragma once

#include "Platform/Interfaces/ScreenInfo.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

// What Qt tells of one screen, in Qt's global coordinates (origin at the top
// left, y growing downwards). Kept free of Qt so that the conversion into a
// ScreenInfo can be tested without real screens.
struct RawScreen {
    std::string connectorName; // QScreen::name()
    std::string manufacturer;
    std::string model;
    std::string serialNumber;
    Rect geometry;             // QScreen::geometry()
    Rect availableGeometry;    // QScreen::availableGeometry()
    double physicalWidthMM = 0;
    double physicalHeightMM = 0;
};

// A notch declared for one screen (Linux screens never report one).
struct NotchOverride {
    std::string connectorName;
    double topInset = 0;   // 0: no notch, only the built-in flag
    double notchWidth = 0; // 0: no auxiliary areas
    bool builtIn = false;

    bool operator==(const NotchOverride&) const = default;
};

struct NotchOverrideParse {
    std::vector<NotchOverride> overrides;
    std::vector<std::string> rejectedEntries; // entries that were not understood, as written
};

// The density the notch geometry's sizes were drawn for (a 1512-point panel
// 302 mm wide); a declared notch screen is measured at no lower density.
inline constexpr double notchedPointsPerMillimetre = 1512.0 / 302.0;

// The variable that declares notches.
inline constexpr const char* notchOverrideVariable = "HALVANA_TESSARO_NOTCH";

// Parses the notch variable. Entries are separated by ';', each
// "CONNECTOR:TOPINSET:NOTCHWIDTH" with an optional ":builtin", for example
// "eDP-1:32:200:builtin;HDMI-1:24:180". TOPINSET and NOTCHWIDTH are points
// (>= 0); a TOPINSET of 0 declares no notch (useful with ":builtin" alone),
// a NOTCHWIDTH of 0 declares a notch without auxiliary areas. The connector
// is everything before the last two numbers, so it may hold ':' itself.
// Empty entries are skipped; malformed ones are reported in rejectedEntries
// and left out. When a connector appears twice, the first entry counts.
NotchOverrideParse parseNotchOverrides(std::string_view text);

// Converts a rectangle from Qt's global coordinates into the system's:
// origin at the bottom left of the primary screen, y growing upwards.
Rect toSystemCoordinates(const Rect& qtRect, const Rect& primaryQtGeometry);
// The inverse, for placing windows.
Rect toQtCoordinates(const Rect& systemRect, const Rect& primaryQtGeometry);

// A stable 32-bit display number from the connector name and the serial
// number (FNV-1a over both, separated by a NUL byte).
std::uint32_t displayNumberFor(std::string_view connectorName, std::string_view serialNumber);

// Connectors of panels built into the machine.
bool isBuiltInConnector(std::string_view connectorName);

// Everything the rest of the system reads of a screen. `primaryQtGeometry` is
// the Qt geometry of the primary screen, the origin of the system's coordinates.
ScreenInfo makeScreenInfo(const RawScreen& raw, const Rect& primaryQtGeometry,
                          const std::vector<NotchOverride>& overrides);

} // namespace Platform
