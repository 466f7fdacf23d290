/*
 * Turns what Qt reports of a screen into the system's description of it, and reads the text that
 * declares notches. parseNotchOverrides cuts the text into entries and parseEntry reads each one;
 * makeScreenInfo takes such a list, flips the screen's rectangles, derives its display number and
 * then applies the entry whose connector matches. No state is kept between calls.
 */
#include "Platform/Screens/ScreenConversion.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace Platform {
namespace {

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// The whole trimmed text must be one number: "32 " gives 32, while "32pt" stops from_chars early
// and is refused. from_chars also reads "inf" and "nan", hence the isfinite test.
std::optional<double> nonNegativeNumber(std::string_view s)
{
    s = trimmed(s);
    if (s.empty())
        return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value) || value < 0)
        return std::nullopt;
    return value;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Splits at each colon and reads from the right, because the connector may hold colons itself.
// "eDP-1:32:200:builtin" gives four fields; the flag is popped, then 200 is the width and 32 the
// inset.
std::optional<NotchOverride> parseEntry(std::string_view entry)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = entry.find(':', start);
        fields.push_back(entry.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
        if (colon == std::string_view::npos)
            break;
        start = colon + 1;
    }
    NotchOverride result;
    // The flag is looked for only among four fields or more, so in "eDP-1:0:builtin" the last word
    // is taken for the width and the entry is refused.
    if (fields.size() >= 4 && equalsIgnoringCase(trimmed(fields.back()), "builtin")) {
        result.builtIn = true;
        fields.pop_back();
    }
    if (fields.size() < 3)
        return std::nullopt;
    const auto width = nonNegativeNumber(fields.back());
    const auto inset = nonNegativeNumber(fields[fields.size() - 2]);
    if (!width || !inset)
        return std::nullopt;
    // The connector is what precedes the two numbers, colons included.
    const std::size_t connectorLength = static_cast<std::size_t>(fields[fields.size() - 2].data() - entry.data()) - 1;
    // The fields are views into entry, so the pointer difference is an offset. In "eDP-1:32:200"
    // the 32 starts at 6; less the colon, the connector is the first 5 characters.
    const std::string_view connector = trimmed(entry.substr(0, connectorLength));
    if (connector.empty())
        return std::nullopt;
    result.connectorName = std::string(connector);
    result.topInset = *inset;
    result.notchWidth = *width;
    return result;
}

} // namespace

NotchOverrideParse parseNotchOverrides(std::string_view text)
{
    NotchOverrideParse parse;
    std::size_t start = 0;
    // A ';' at the end sets start to text.size(), which yields one last empty entry that is
    // skipped.
    while (start <= text.size()) {
        const std::size_t semicolon = text.find(';', start);
        const std::size_t end = semicolon == std::string_view::npos ? text.size() : semicolon;
        const std::string_view entry = trimmed(text.substr(start, end - start));
        if (!entry.empty()) {
            if (auto parsed = parseEntry(entry)) {
                // Only accepted entries count as seen, so a malformed one does not keep out a
                // later good one for the same connector.
                const bool known = std::any_of(parse.overrides.begin(), parse.overrides.end(),
                                               [&](const NotchOverride& o) { return o.connectorName == parsed->connectorName; });
                if (!known)
                    parse.overrides.push_back(std::move(*parsed));
            } else {
                parse.rejectedEntries.emplace_back(entry);
            }
        }
        if (semicolon == std::string_view::npos)
            break;
        start = semicolon + 1;
    }
    return parse;
}

Rect toSystemCoordinates(const Rect& qtRect, const Rect& primaryQtGeometry)
{
    // The primary screen's bottom edge is y = 0; Qt's y runs the other way.
    const double primaryBottom = primaryQtGeometry.y + primaryQtGeometry.height;
    // The rectangle's lower edge in Qt gives its y here. With a primary of 1920x1080 at 0,0, a
    // 1280x720 screen at 1920,0 gets y = 1080 - 720 = 360.
    return Rect{qtRect.x - primaryQtGeometry.x, primaryBottom - (qtRect.y + qtRect.height), qtRect.width,
                qtRect.height};
}

Rect toQtCoordinates(const Rect& systemRect, const Rect& primaryQtGeometry)
{
    const double primaryBottom = primaryQtGeometry.y + primaryQtGeometry.height;
    return Rect{systemRect.x + primaryQtGeometry.x, primaryBottom - (systemRect.y + systemRect.height),
                systemRect.width, systemRect.height};
}

std::uint32_t displayNumberFor(std::string_view connectorName, std::string_view serialNumber)
{
    std::uint32_t hash = 2166136261u;
    auto feed = [&hash](unsigned char byte) {
        hash ^= byte;
        hash *= 16777619u;
    };
    for (char c : connectorName)
        feed(static_cast<unsigned char>(c));
    // Without the zero byte, "ab" with "c" and "a" with "bc" would feed the same bytes and share a
    // number.
    feed(0);
    for (char c : serialNumber)
        feed(static_cast<unsigned char>(c));
    return hash;
}

bool isBuiltInConnector(std::string_view connectorName)
{
    // Compares beginnings, with case: "eDP-1" matches, "DP-1" does not.
    for (std::string_view prefix : {"eDP", "LVDS", "DSI"})
        if (connectorName.substr(0, prefix.size()) == prefix)
            return true;
    return false;
}

ScreenInfo makeScreenInfo(const RawScreen& raw, const Rect& primaryQtGeometry, const std::vector<NotchOverride>& overrides)
{
    ScreenInfo info;
    info.connectorName = raw.connectorName;
    if (!raw.model.empty())
        info.localizedName = raw.manufacturer.empty() ? raw.model : raw.manufacturer + " " + raw.model;
    else
        info.localizedName = raw.connectorName;
    info.frame = toSystemCoordinates(raw.geometry, primaryQtGeometry);
    info.visibleFrame = toSystemCoordinates(raw.availableGeometry, primaryQtGeometry);
    if (!raw.connectorName.empty())
        info.displayNumber = displayNumberFor(raw.connectorName, raw.serialNumber);
    info.isBuiltIn = isBuiltInConnector(raw.connectorName);
    auto usable = [](double mm) { return std::isfinite(mm) && mm > 0 ? mm : 0.0; };
    info.physicalWidthMM = usable(raw.physicalWidthMM);
    info.physicalHeightMM = usable(raw.physicalHeightMM);

    const auto match = std::find_if(overrides.begin(), overrides.end(), [&](const NotchOverride& o) {
        return !raw.connectorName.empty() && o.connectorName == raw.connectorName;
    });
    if (match == overrides.end())
        return info;
    // An override can add the built-in flag but not take it away.
    info.isBuiltIn = info.isBuiltIn || match->builtIn;
    if (match->topInset <= 0)
        return info;
    const Rect& f = info.frame;
    info.safeAreaTopInset = match->topInset;
    // The notch geometry measures 44 mm of the screen in points, its sizes
    // drawn for a point of a 1512-point panel 302 mm wide. A Linux screen
    // counts about 96 logical pixels to the inch: 44 mm
    // would then be so few points that the ears cover the side slots. A
    // declared notch screen reports at most the width it would have at that
    // density.
    const double denseWidthMM = f.width / notchedPointsPerMillimetre;
    // A frame 1920 wide gives 1920 * 302 / 1512, about 383.5 mm, so a reported 510 mm is cut to
    // that while 300 mm stays. The height is left as reported.
    if (info.physicalWidthMM > denseWidthMM)
        info.physicalWidthMM = denseWidthMM;
    // The menu-bar strip left and right of a centred notch.
    const double side = (f.width - match->notchWidth) / 2;
    // With a frame 1512 wide and a notch of 200, side is 656: the left area covers 0 to 656, the
    // right one 856 to 1512. A notch as wide as the frame leaves no areas.
    if (match->notchWidth > 0 && side > 0) {
        const double top = f.maxY() - info.safeAreaTopInset;
        info.auxiliaryTopLeftArea = Rect{f.x, top, side, info.safeAreaTopInset};
        info.auxiliaryTopRightArea = Rect{f.x + side + match->notchWidth, top, side, info.safeAreaTopInset};
    }
    return info;
}

} // namespace Platform
