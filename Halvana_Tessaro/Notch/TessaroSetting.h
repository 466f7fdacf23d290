#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace Platform {
class DefaultsStore;
}

// A setting as it is stored: its key in the user defaults and its value
// while nothing usable is stored there.
template <class T>
struct TessaroSettingDescription {
    const char* key;
    T defaultValue;
};

// One user setting kept in the user defaults. The typed settings derive from
// it: each holds its value as a bindable `value` property, writes every
// assignment (changed or not) under its key and then runs the hook; only a
// change is signalled.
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
