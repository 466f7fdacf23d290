#pragma once

#include "HalvanaKit/ExtensionKit/HalvanaActivityStateReader.h"

#include <QObject>
#include <QQmlComponent>
#include <QQmlListProperty>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <memory>

// One scene an extension declares: its fixed identifier and the view
// component, which is not created when the declaration is made.
class HalvanaExtensionScene : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString sceneID READ sceneID CONSTANT)
    Q_PROPERTY(QQmlComponent* content READ content WRITE setContent NOTIFY contentChanged)
    Q_CLASSINFO("DefaultProperty", "content")

public:
    QString sceneID() const { return m_sceneID; }
    QQmlComponent* content() const { return m_content; }
    void setContent(QQmlComponent* content);
    // The host talks to a scene only by hosting it and over the channel.
    Q_INVOKABLE bool acceptsConnection() const { return false; }

signals:
    void contentChanged();

protected:
    HalvanaExtensionScene(QString sceneID, QObject* parent) : QObject(parent), m_sceneID(std::move(sceneID)) {}

private:
    QString m_sceneID;
    QQmlComponent* m_content = nullptr;
};

class HalvanaLiveActivity : public HalvanaExtensionScene {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit HalvanaLiveActivity(QObject* parent = nullptr);
};

class HalvanaExtraLiveActivity : public HalvanaExtensionScene {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit HalvanaExtraLiveActivity(QObject* parent = nullptr);
};

class HalvanaSneakPeek : public HalvanaExtensionScene {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit HalvanaSneakPeek(QObject* parent = nullptr);
};

class HalvanaSettings : public HalvanaExtensionScene {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit HalvanaSettings(QObject* parent = nullptr);
};

// An extension: its scenes, joined to the host's extension point.
class HalvanaExtension : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString extensionPointIdentifier READ extensionPointIdentifier CONSTANT)
    Q_PROPERTY(QQmlListProperty<HalvanaExtensionScene> scenes READ scenes)
    Q_CLASSINFO("DefaultProperty", "scenes")

public:
    explicit HalvanaExtension(QObject* parent = nullptr) : QObject(parent) {}
    QString extensionPointIdentifier() const;
    QQmlListProperty<HalvanaExtensionScene> scenes() { return {this, &m_scenes}; }
    // The declared scene with that identifier, or null.
    Q_INVOKABLE HalvanaExtensionScene* scene(const QString& sceneID) const;

private:
    QList<HalvanaExtensionScene*> m_scenes;
};

// The activity state for QML: set the identifiers, and from then on `state`,
// `decodeError` and `isLiquidGlass` follow the channel.
class HalvanaActivityState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString extensionBundleIdentifier MEMBER m_bundle)
    Q_PROPERTY(QString activityIdentifier MEMBER m_activity)
    Q_PROPERTY(QVariant state READ state NOTIFY changed)
    Q_PROPERTY(QString decodeError READ decodeError NOTIFY changed)
    Q_PROPERTY(bool isLiquidGlass READ isLiquidGlass NOTIFY changed)

public:
    explicit HalvanaActivityState(QObject* parent = nullptr) : QObject(parent) {}
    void classBegin() override {}
    void componentComplete() override;
    QVariant state() const { return m_reader ? m_reader->state() : QVariant(); }
    QString decodeError() const { return m_reader ? m_reader->decodeError() : QString(); }
    bool isLiquidGlass() const { return m_reader && m_reader->isLiquidGlass(); }
    HalvanaActivityStateReader* reader() const { return m_reader.get(); }

signals:
    void changed();

private:
    QString m_bundle;
    QString m_activity;
    std::unique_ptr<HalvanaActivityStateReader> m_reader;
};
