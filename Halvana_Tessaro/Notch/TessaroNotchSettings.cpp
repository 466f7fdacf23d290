#include "Halvana_Tessaro/Notch/TessaroNotchSettings.h"

#include "Platform/Defaults/DefaultsStore.h"

#include <QString>

#include <string>

namespace {

// A stored object read as a Boolean the way the user defaults read one: a
// number is true when not zero, a text when it says yes, true or a non-zero
// number; anything else is false. Absent: none.
std::optional<bool> storedBool(const Platform::DefaultsStore& defaults, const char* key)
{
    if (!defaults.contains(key))
        return std::nullopt;
    if (const auto b = defaults.boolValue(key))
        return *b;
    if (const auto n = defaults.numberValue(key))
        return *n != 0;
    if (const auto text = defaults.stringValue(key)) {
        const QString t = QString::fromStdString(*text).trimmed().toLower();
        if (t == QLatin1String("yes") || t == QLatin1String("true"))
            return true;
        bool ok = false;
        const long long n = t.toLongLong(&ok);
        return ok && n != 0;
    }
    return false;
}

} // namespace

TessaroNotchSettings::Stored TessaroNotchSettings::read() const
{
    Stored stored;
    if (const auto text = m_defaults.stringValue(glassStyleKey))
        stored.glassStyle = tessaroGlassStyleFromText(*text);
    stored.isPillEnabledOnExternalDisplays = storedBool(m_defaults, externalPillKey);
    stored.opensMusicLakeOnHover = storedBool(m_defaults, opensMusicLakeOnHoverKey);
    stored.isMusicLiveActivityEnabled = storedBool(m_defaults, musicLiveActivityKey);
    return stored;
}

void TessaroNotchSettings::writeGlassStyle(TessaroNotchGlassStyle style)
{
    // As its text, not a Boolean.
    m_defaults.setString(glassStyleKey, std::string(tessaroText(style)));
}

void TessaroNotchSettings::writeIsPillEnabledOnExternalDisplays(bool enabled)
{
    m_defaults.setBool(externalPillKey, enabled);
}

void TessaroNotchSettings::writeOpensMusicLakeOnHover(bool enabled)
{
    m_defaults.setBool(opensMusicLakeOnHoverKey, enabled);
}

void TessaroNotchSettings::writeIsMusicLiveActivityEnabled(bool enabled)
{
    m_defaults.setBool(musicLiveActivityKey, enabled);
}
