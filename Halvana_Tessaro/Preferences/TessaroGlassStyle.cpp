/*
 * Converts the glass style to its stored text and back; the match is exact, so "Black" gives no
 * style.
 */
#include "Halvana_Tessaro/Preferences/TessaroGlassStyle.h"

std::string_view tessaroText(TessaroNotchGlassStyle style)
{
    return style == TessaroNotchGlassStyle::liquidGlass ? "liquidGlass" : "black";
}

std::optional<TessaroNotchGlassStyle> tessaroGlassStyleFromText(std::string_view text)
{
    if (text == "black")
        return TessaroNotchGlassStyle::black;
    if (text == "liquidGlass")
        return TessaroNotchGlassStyle::liquidGlass;
    return std::nullopt;
}
