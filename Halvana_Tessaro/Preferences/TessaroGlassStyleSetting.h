#pragma once

#include "Halvana_Tessaro/Preferences/TessaroGlassStyle.h"
#include "Halvana_Tessaro/Preferences/TessaroSetting.h"

// The notch's glass style, stored as its text ("black", "liquidGlass"); any
// other text, or an object that is no text, counts as nothing stored.
class TessaroGlassStyleSetting final : public TessaroTypedSetting<TessaroNotchGlassStyle> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the preferences that own it")
    Q_PROPERTY(TessaroPreferenceTypes::TessaroNotchGlassStyle value READ value WRITE setValue NOTIFY valueChanged BINDABLE bindableValue)

public:
    using TessaroTypedSetting::TessaroTypedSetting;

private:
    std::optional<TessaroNotchGlassStyle> stored() const override;
    void store(TessaroNotchGlassStyle style) override;
};
