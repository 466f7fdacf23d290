#pragma once

#include "Halvana_Tessaro/Preferences/TessaroSetting.h"

// A setting stored as a Boolean; any stored object counts, read as a Boolean
// the way the user defaults read one.
class TessaroBoolSetting final : public TessaroTypedSetting<bool> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the preferences that own it")
    Q_PROPERTY(bool value READ value WRITE setValue NOTIFY valueChanged BINDABLE bindableValue)

public:
    using TessaroTypedSetting::TessaroTypedSetting;

private:
    std::optional<bool> stored() const override;
    void store(bool value) override;
};
