#pragma once

#include "Halvana_Tessaro/Notch/TessaroBoolSetting.h"
#include "Halvana_Tessaro/Notch/TessaroGlassStyleSetting.h"
#include "Halvana_Tessaro/Notch/TessaroNotchSettings.h"

// The notch's four user choices, one setting object each as TessaroNotchSettings
// describes them. Whoever reacts to one hooks into it or follows its signal;
// the settings pages hand the same objects to QML.
struct TessaroNotchPreferences {
    explicit TessaroNotchPreferences(Platform::DefaultsStore& defaults)
        : glassStyle(defaults, TessaroNotchSettings::glassStyle)
        , isPillEnabledOnExternalDisplays(defaults, TessaroNotchSettings::isPillEnabledOnExternalDisplays)
        , opensMusicLakeOnHover(defaults, TessaroNotchSettings::opensMusicLakeOnHover)
        , isMusicLiveActivityEnabled(defaults, TessaroNotchSettings::isMusicLiveActivityEnabled)
    {
    }

    // Applies what is stored, in the description's order.
    void restore();

    TessaroGlassStyleSetting glassStyle;
    TessaroBoolSetting isPillEnabledOnExternalDisplays;
    TessaroBoolSetting opensMusicLakeOnHover;
    TessaroBoolSetting isMusicLiveActivityEnabled;
};
