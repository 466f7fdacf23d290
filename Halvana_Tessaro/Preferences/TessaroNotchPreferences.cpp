/*
 * Expands the preference list twice, into constructor initialisers and into restore calls, so both
 * run in the list's order; each initialiser brings its own leading comma.
 */
#include "Halvana_Tessaro/Preferences/TessaroNotchPreferences.h"

#define TESSARO_PREFERENCE_INIT(name, ...) , name(defaults, TessaroStoredSettings::name)

TessaroNotchPreferences::TessaroNotchPreferences(Platform::DefaultsStore& defaults, QObject* parent)
    : QObject(parent) TESSARO_NOTCH_PREFERENCES(TESSARO_PREFERENCE_INIT)
{
}

#undef TESSARO_PREFERENCE_INIT

void TessaroNotchPreferences::restore()
{
#define TESSARO_PREFERENCE_RESTORE(name, ...) name.restore();
    TESSARO_NOTCH_PREFERENCES(TESSARO_PREFERENCE_RESTORE)
#undef TESSARO_PREFERENCE_RESTORE
}
