/*
 * Restores the four notch settings from the store, one after another in the order listed.
 */
#include "Halvana_Tessaro/Notch/TessaroNotchPreferences.h"

#include <initializer_list>

void TessaroNotchPreferences::restore()
{
    for (TessaroSetting* setting : std::initializer_list<TessaroSetting*>{
             &glassStyle, &isPillEnabledOnExternalDisplays, &opensMusicLakeOnHover, &isMusicLiveActivityEnabled})
        setting->restore();
}
