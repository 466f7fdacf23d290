/*
 * Converts between the glass style and the text kept under the setting's key; the base's restore()
 * reads here and setValue() writes here.
 */
#include "Halvana_Tessaro/Preferences/TessaroGlassStyleSetting.h"

#include "Platform/Defaults/DefaultsStore.h"

#include <string>

std::optional<TessaroNotchGlassStyle> TessaroGlassStyleSetting::stored() const
{
    const auto text = defaults().stringValue(key());
    return text ? tessaroGlassStyleFromText(*text) : std::nullopt;
}

void TessaroGlassStyleSetting::store(TessaroNotchGlassStyle style)
{
    defaults().setString(key(), std::string(tessaroText(style)));
}
