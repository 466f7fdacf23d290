#pragma once

#include "Halvana_Tessaro/Notch/TessaroSetting.h"

#include <QProperty>

// A setting stored as a Boolean.
class TessaroBoolSetting final : public TessaroSetting {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the preferences that own it")
    Q_PROPERTY(bool value READ value WRITE setValue NOTIFY valueChanged BINDABLE bindableValue)

public:
    TessaroBoolSetting(Platform::DefaultsStore& defaults, TessaroSettingDescription<bool> description,
                       QObject* parent = nullptr)
        : TessaroSetting(defaults, description.key, parent), m_value(description.defaultValue)
    {
    }

    bool value() const { return m_value; }
    void setValue(bool value);
    QBindable<bool> bindableValue() { return &m_value; }
    // Any stored object counts, read as a Boolean the way the user defaults
    // read one.
    void restore() override;

private:
    Q_OBJECT_BINDABLE_PROPERTY(TessaroBoolSetting, bool, m_value, &TessaroBoolSetting::valueChanged)
};
