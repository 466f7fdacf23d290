#include "Halvana_Tessaro/Notch/TessaroNotchPreferences.h"

void TessaroNotchPreferences::restore()
{
    const TessaroNotchSettings::Stored stored = m_store.read();
    if (stored.glassStyle)
        setGlassStyle(*stored.glassStyle);
    if (stored.isPillEnabledOnExternalDisplays)
        setIsPillEnabledOnExternalDisplays(*stored.isPillEnabledOnExternalDisplays);
    if (stored.opensMusicLakeOnHover)
        setOpensMusicLakeOnHover(*stored.opensMusicLakeOnHover);
    if (stored.isMusicLiveActivityEnabled)
        setIsMusicLiveActivityEnabled(*stored.isMusicLiveActivityEnabled);
}

void TessaroNotchPreferences::setGlassStyle(TessaroNotchGlassStyle style)
{
    m_glassStyle = style;
    persistGlassStyle();
}

void TessaroNotchPreferences::persistGlassStyle()
{
    m_store.writeGlassStyle(m_glassStyle);
}

void TessaroNotchPreferences::setIsPillEnabledOnExternalDisplays(bool enabled)
{
    m_isPillEnabledOnExternalDisplays = enabled;
    m_store.writeIsPillEnabledOnExternalDisplays(enabled);
    if (m_hooks.pillSettingDidChange)
        m_hooks.pillSettingDidChange();
}

void TessaroNotchPreferences::setOpensMusicLakeOnHover(bool enabled)
{
    m_opensMusicLakeOnHover = enabled;
    m_store.writeOpensMusicLakeOnHover(enabled);
}

void TessaroNotchPreferences::setIsMusicLiveActivityEnabled(bool enabled)
{
    m_isMusicLiveActivityEnabled = enabled;
    m_store.writeIsMusicLiveActivityEnabled(enabled);
    if (m_hooks.musicSettingDidChange)
        m_hooks.musicSettingDidChange();
}
