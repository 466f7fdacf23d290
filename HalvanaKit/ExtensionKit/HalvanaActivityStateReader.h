#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <string>

// The extension-side reader of the activity channel: keeps what concerns its
// own extension and activity and decodes the carried state as JSON. Lives on
// the main thread; listens from creation until destroyed.
class HalvanaActivityStateReader : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariant state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString decodeError READ decodeError NOTIFY decodeErrorChanged)
    Q_PROPERTY(bool isLiquidGlass READ isLiquidGlass NOTIFY isLiquidGlassChanged)
    Q_PROPERTY(QString extensionBundleIdentifier READ extensionBundleIdentifier CONSTANT)
    Q_PROPERTY(QString activityIdentifier READ activityIdentifier CONSTANT)

public:
    // An empty bundle identifier means the bundle holding this executable.
    HalvanaActivityStateReader(const std::string& extensionBundleIdentifier, const std::optional<std::string>& activityIdentifier,
                               QVariant initialState = {}, bool isLiquidGlass = false, QObject* parent = nullptr);
    ~HalvanaActivityStateReader() override;

    QVariant state() const { return m_state; }
    QString decodeError() const { return m_decodeError; }
    bool isLiquidGlass() const { return m_isLiquidGlass; }
    QString extensionBundleIdentifier() const { return QString::fromStdString(m_bundle); }
    QString activityIdentifier() const { return QString::fromStdString(m_activity); }

    // One payload text of the channel, as the bus delivers it.
    Q_INVOKABLE void handlePayloadText(const QString& text);
    // Hands a payload text to every reader of this process: a hosted
    // extension has no session bus and gets the channel from the application.
    static void deliverToAll(const QString& text);

signals:
    void stateChanged();
    void decodeErrorChanged();
    void isLiquidGlassChanged();

private:
    std::string m_bundle;
    std::string m_activity;
    QVariant m_state;
    QString m_decodeError;
    bool m_isLiquidGlass = false;
    bool m_connected = false;
};
