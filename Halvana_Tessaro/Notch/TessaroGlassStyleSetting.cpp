/*
 * Keeps a glass style in memory and, as text, in the defaults; a restored style goes through
 * setValue, so it is written back and didAssign runs.
 */
#include "Halvana_Tessaro/Notch/TessaroGlassStyleSetting.h"

#include "Platform/Defaults/DefaultsStore.h"

#include <string>

void TessaroGlassStyleSetting::setValue(TessaroNotchGlassStyle style)
{
    m_value = style;
    defaults().setString(key(), std::string(tessaroText(style)));
    didAssign();
}

void TessaroGlassStyleSetting::restore()
{
    if (const auto text = defaults().stringValue(key()))
        if (const auto style = tessaroGlassStyleFromText(*text))
            setValue(*style);
}
