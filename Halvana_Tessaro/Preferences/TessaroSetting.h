#pragma once

#include <QObject>
#include <QProperty>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace Platform {
class DefaultsStore;
}

// A stored choice as the user defaults keep it: its key, its value while
// nothing usable is stored there, and who reads and writes it.
template <class T>
struct TessaroSettingDescription {
    const char* key;
    T defaultValue;
    const char* owner = "";
};

// One user setting kept in the user defaults: every assignment (changed or
// not) is written under its key and then runs the hook; only a change is
// signalled. The typed settings below hold the value.
class TessaroSetting : public QObject {
    Q_OBJECT
    QML_ANONYMOUS

public:
    const char* key() const { return m_key; }
    // Runs after each assignment, restored ones included.
    void setAfterAssignment(std::function<void()> hook) { m_afterAssignment = std::move(hook); }
    // Assigns what is stored (and so writes it back); where nothing usable is
    // stored the default stays and nothing is written.
    virtual void restore() = 0;

signals:
    void valueChanged();

protected:
    TessaroSetting(Platform::DefaultsStore& defaults, const char* key, QObject* parent)
        : QObject(parent), m_defaults(defaults), m_key(key)
    {
    }
    Platform::DefaultsStore& defaults() const { return m_defaults; }
    void didAssign() const;

private:
    Platform::DefaultsStore& m_defaults;
    const char* m_key;
    std::function<void()> m_afterAssignment;
};

// A setting's value of type T, bindable; a typed setting adds how T is stored
// and declares `value` to QML (moc makes no templates).
template <class T>
class TessaroTypedSetting : public TessaroSetting {
public:
    using ValueType = T;
    TessaroTypedSetting(Platform::DefaultsStore& defaults, TessaroSettingDescription<T> description,
                        QObject* parent = nullptr)
        : TessaroSetting(defaults, description.key, parent), m_value(description.defaultValue)
    {
        m_changed = m_value.addNotifier([this] { emit valueChanged(); });
    }

    T value() const { return m_value.value(); }
    void setValue(T value)
    {
        m_value = value;
        store(value);
        didAssign();
    }
    QBindable<T> bindableValue() { return QBindable<T>(&m_value); }
    void restore() override
    {
        if (const auto value = stored())
            setValue(*value);
    }

private:
    // What is stored, when it is usable.
    virtual std::optional<T> stored() const = 0;
    virtual void store(T value) = 0;

    QProperty<T> m_value;
    QPropertyNotifier m_changed;
};
