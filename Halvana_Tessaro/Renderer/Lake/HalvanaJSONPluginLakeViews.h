#pragma once

// The view of each kind of lake node, for the loaders that show them. The
// views are the components of one table written in QML
// (HalvanaJSONPluginLakeKindViews.qml, one `Component` per kind, named as the
// kind is), made once for the engine and shared by every node. The table is
// reached from here, not by its type, so that stacks and lists, which show
// nodes of every kind, can hold themselves.

#include "Halvana_Tessaro/Renderer/Lake/HalvanaJSONPluginLakeTypes.h"

#include <QObject>
#include <QPointer>
#include <QQmlComponent>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

class HalvanaJSONPluginLakeViews : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // A node's padding, context menu and drag around its kind's view.
    Q_PROPERTY(QQmlComponent* node READ node CONSTANT)

public:
    static HalvanaJSONPluginLakeViews* create(QQmlEngine* engine, QJSEngine*);

    QQmlComponent* node();
    // Null for a kind that draws nothing.
    Q_INVOKABLE QQmlComponent* view(HalvanaJSONPluginLakeTypes::LakeComponentKind kind);
    Q_INVOKABLE QQmlComponent* slotView(HalvanaJSONPluginLakeTypes::LakeSlotKind kind);

private:
    explicit HalvanaJSONPluginLakeViews(QQmlEngine& engine);
    QQmlComponent* named(const char* name);

    QQmlEngine& m_engine;
    QPointer<QObject> m_table;
    bool m_made = false;
};
