#include "Halvana_Tessaro/Preferences/TessaroBoolSetting.h"

#include "Platform/Defaults/DefaultsStore.h"

#include <QString>

// A number is true when not zero, a text when it says yes, true or a non-zero
// number; anything else is false. Absent: none.
std::optional<bool> TessaroBoolSetting::stored() const
{
    if (!defaults().contains(key()))
        return std::nullopt;
    if (const auto b = defaults().boolValue(key()))
        return *b;
    if (const auto n = defaults().numberValue(key()))
        return *n != 0;
    if (const auto text = defaults().stringValue(key())) {
        const QString t = QString::fromStdString(*text).trimmed().toLower();
        if (t == QLatin1String("yes") || t == QLatin1String("true"))
            return true;
        bool ok = false;
        const long long n = t.toLongLong(&ok);
        return ok && n != 0;
    }
    return false;
}

void TessaroBoolSetting::store(bool value)
{
    defaults().setBool(key(), value);
}
