#pragma once

#include "Halvana_Tessaro/Preferences/TessaroStoredSettings.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The user's choices that settings pages switch, one setting object each as
// TESSARO_NOTCH_PREFERENCES lists them, and a QML property of the same name
// for each. Whoever reacts to one hooks into it or follows its signal; the
// settings pages hand this object to QML.
class TessaroNotchPreferences : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the notch model")
#define TESSARO_PREFERENCE_PROPERTY(name, SettingType, ...) Q_PROPERTY(SettingType* name READ name##Setting CONSTANT)
    TESSARO_NOTCH_PREFERENCES(TESSARO_PREFERENCE_PROPERTY)
#undef TESSARO_PREFERENCE_PROPERTY

public:
    explicit TessaroNotchPreferences(Platform::DefaultsStore& defaults, QObject* parent = nullptr);

    // Applies what is stored, in the list's order.
    void restore();

#define TESSARO_PREFERENCE_MEMBER(name, SettingType, ...)                                                   \
    SettingType name;                                                                                       \
    SettingType* name##Setting() { return &name; }
    TESSARO_NOTCH_PREFERENCES(TESSARO_PREFERENCE_MEMBER)
#undef TESSARO_PREFERENCE_MEMBER
};
