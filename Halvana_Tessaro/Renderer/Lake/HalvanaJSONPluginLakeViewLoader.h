#pragma once

// Shows one lake node in a view made from a shared component: the view is
// handed the node as it is made (its `required property node`, which a
// Loader cannot give a component) and made at once, in the frame that shows
// the node. Given a size, it keeps the view at that size, resized once a
// frame however often the layouts around it settle; without one it takes the
// view's. Another component or node makes the view again; a node's own
// changes reach the view through its bindings.

#include "Halvana_Tessaro/Renderer/Lake/HalvanaJSONPluginLakeNode.h"

#include <QPointer>
#include <QQmlContext>
#include <QQmlComponent>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <memory>

class HalvanaJSONPluginLakeViewLoader : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(HalvanaJSONPluginLakeNode* node READ node WRITE setNode NOTIFY nodeChanged)
    Q_PROPERTY(QQmlComponent* view READ view WRITE setView NOTIFY viewChanged)
    Q_PROPERTY(QQuickItem* item READ item NOTIFY itemChanged)

public:
    explicit HalvanaJSONPluginLakeViewLoader(QQuickItem* parent = nullptr);
    ~HalvanaJSONPluginLakeViewLoader() override;

    HalvanaJSONPluginLakeNode* node() const { return m_node; }
    void setNode(HalvanaJSONPluginLakeNode* node);
    QQmlComponent* view() const { return m_view; }
    void setView(QQmlComponent* view);
    QQuickItem* item() const { return m_item; }

signals:
    void nodeChanged();
    void viewChanged();
    void itemChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void updatePolish() override;

private:
    class Incubator;
    friend class Incubator;

    void remake();
    void clear();
    void adopt(QObject* object);
    void incubated();
    void fitItem();
    void followItem();

    QPointer<HalvanaJSONPluginLakeNode> m_node;
    QPointer<QQmlComponent> m_view;
    QPointer<QQuickItem> m_item;
    QPointer<QQmlContext> m_itemContext;
    std::unique_ptr<Incubator> m_incubator;
};
