#include "Halvana_Tessaro/Renderer/Lake/HalvanaJSONPluginLakeViewLoader.h"

#include <QQmlContext>
#include <QQmlIncubator>
#include <QQmlInfo>

// Synchronous unless the loader itself is being made asynchronously, as a
// Loader does: a view inside a view of the same component is made while the
// outer one is, which a plain create() refuses.
class HalvanaJSONPluginLakeViewLoader::Incubator : public QQmlIncubator {
public:
    explicit Incubator(HalvanaJSONPluginLakeViewLoader& loader) : QQmlIncubator(AsynchronousIfNested), m_loader(loader) {}

protected:
    void setInitialState(QObject* object) override { m_loader.adopt(object); }
    void statusChanged(Status status) override
    {
        if (status == Ready || status == Error)
            m_loader.incubated();
    }

private:
    HalvanaJSONPluginLakeViewLoader& m_loader;
};

HalvanaJSONPluginLakeViewLoader::HalvanaJSONPluginLakeViewLoader(QQuickItem* parent) : QQuickItem(parent) {}

HalvanaJSONPluginLakeViewLoader::~HalvanaJSONPluginLakeViewLoader()
{
    if (m_incubator)
        m_incubator->clear();
}

void HalvanaJSONPluginLakeViewLoader::setNode(HalvanaJSONPluginLakeNode* node)
{
    if (m_node == node)
        return;
    if (m_node)
        disconnect(m_node, &QObject::destroyed, this, nullptr);
    m_node = node;
    // A node goes with its lake's model, sometimes before the views: the
    // view must not outlive it with bindings that read it.
    if (m_node)
        connect(m_node, &QObject::destroyed, this, [this] {
            clear();
            emit nodeChanged();
        });
    remake();
    emit nodeChanged();
}

void HalvanaJSONPluginLakeViewLoader::setView(QQmlComponent* view)
{
    if (m_view == view)
        return;
    m_view = view;
    remake();
    emit viewChanged();
}

void HalvanaJSONPluginLakeViewLoader::componentComplete()
{
    QQuickItem::componentComplete();
    remake();
}

void HalvanaJSONPluginLakeViewLoader::remake()
{
    if (!isComponentComplete())
        return;
    clear();
    if (!m_node || !m_view)
        return;
    if (!m_view->isReady()) {
        qmlWarning(this) << m_view->errors();
        return;
    }
    QQmlContext* context = m_view->creationContext();
    if (!context)
        context = qmlContext(this);
    // A context of its own, dropped with the view: its bindings stop at once.
    m_itemContext = new QQmlContext(context, this);
    m_incubator = std::make_unique<Incubator>(*this);
    m_incubator->setInitialProperties({{QStringLiteral("node"), QVariant::fromValue(m_node.data())}});
    m_view->create(*m_incubator, m_itemContext, qmlContext(this));
}

void HalvanaJSONPluginLakeViewLoader::clear()
{
    if (m_incubator) {
        m_incubator->clear();
        m_incubator.reset();
    }
    QQuickItem* item = m_item;
    m_item = nullptr;
    if (item) {
        disconnect(item, nullptr, this, nullptr);
        item->setVisible(false);
        item->setParentItem(nullptr);
        item->setParent(nullptr);
        // It may be in one of its own handlers (a tap that patches the lake).
        item->deleteLater();
    }
    delete m_itemContext;
    if (item)
        emit itemChanged();
}

// Before the view's bindings run, so they see the size it is given.
void HalvanaJSONPluginLakeViewLoader::adopt(QObject* object)
{
    object->setParent(this);
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item)
        return;
    if (widthValid())
        item->setWidth(width());
    if (heightValid())
        item->setHeight(height());
    item->setParentItem(this);
}

void HalvanaJSONPluginLakeViewLoader::incubated()
{
    if (m_incubator->isError()) {
        qmlWarning(this) << m_incubator->errors();
        return;
    }
    QObject* object = m_incubator->object();
    m_item = qobject_cast<QQuickItem*>(object);
    if (!m_item) {
        qmlWarning(this) << "a lake view is an Item";
        object->deleteLater();
        return;
    }
    connect(m_item, &QQuickItem::implicitWidthChanged, this, &HalvanaJSONPluginLakeViewLoader::followItem);
    connect(m_item, &QQuickItem::implicitHeightChanged, this, &HalvanaJSONPluginLakeViewLoader::followItem);
    connect(m_item, &QQuickItem::widthChanged, this, &HalvanaJSONPluginLakeViewLoader::followItem);
    connect(m_item, &QQuickItem::heightChanged, this, &HalvanaJSONPluginLakeViewLoader::followItem);
    followItem();
    emit itemChanged();
}

void HalvanaJSONPluginLakeViewLoader::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // While a column settles its rows' sizes change several times; the view
    // (and the layouts inside it) follows once, before the frame is drawn.
    if (m_item && newGeometry.size() != oldGeometry.size())
        polish();
}

void HalvanaJSONPluginLakeViewLoader::updatePolish() { fitItem(); }

void HalvanaJSONPluginLakeViewLoader::fitItem()
{
    if (!m_item)
        return;
    const bool fitsWidth = widthValid(), fitsHeight = heightValid();
    if (fitsWidth && fitsHeight)
        m_item->setSize(size());
    else if (fitsWidth)
        m_item->setWidth(width());
    else if (fitsHeight)
        m_item->setHeight(height());
}

// A loader given a size tells the layouts what its view would like; one
// without takes the view's own size.
void HalvanaJSONPluginLakeViewLoader::followItem()
{
    if (!m_item)
        return;
    setImplicitSize(widthValid() ? m_item->implicitWidth() : m_item->width(),
                    heightValid() ? m_item->implicitHeight() : m_item->height());
}
