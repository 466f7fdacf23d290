#pragma once

#include "Halvana_Tessaro/Notch/TessaroNotchContentState.h"
#include "Halvana_Tessaro/Notch/TessaroSetting.h"

#include <QProperty>

// The notch's glass style, stored as its text ("black", "liquidGlass").
class TessaroGlassStyleSetting final : public TessaroSetting {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the preferences that own it")
    Q_PROPERTY(TessaroNotchTypes::TessaroNotchGlassStyle value READ value WRITE setValue NOTIFY valueChanged BINDABLE bindableValue)

public:
    TessaroGlassStyleSetting(Platform::DefaultsStore& defaults, TessaroSettingDescription<TessaroNotchGlassStyle> description,
                             QObject* parent = nullptr)
        : TessaroSetting(defaults, description.key, parent), m_value(description.defaultValue)
    {
    }

    TessaroNotchGlassStyle value() const { return m_value; }
    void setValue(TessaroNotchGlassStyle style);
    QBindable<TessaroNotchGlassStyle> bindableValue() { return &m_value; }
    // Only a text that names a style counts; any other text, or an object
    // that is no text, is left as it is.
    void restore() override;

private:
    Q_OBJECT_BINDABLE_PROPERTY(TessaroGlassStyleSetting, TessaroNotchGlassStyle, m_value,
                               &TessaroGlassStyleSetting::valueChanged)
};
