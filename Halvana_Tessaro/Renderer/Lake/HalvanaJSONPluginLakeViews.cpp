/*
 * Finds QML components by name on one table object, which the first lookup creates from a QML
 * resource and later lookups reuse. A kind is turned into its enum key, and that key is the
 * property name read from the table, so the two must be spelled alike.
 */
#include "Halvana_Tessaro/Renderer/Lake/HalvanaJSONPluginLakeViews.h"

#include <QMetaEnum>
#include <QQmlEngine>
#include <QQmlInfo>

HalvanaJSONPluginLakeViews::HalvanaJSONPluginLakeViews(QQmlEngine& engine) : m_engine(engine) {}

HalvanaJSONPluginLakeViews* HalvanaJSONPluginLakeViews::create(QQmlEngine* engine, QJSEngine*)
{
    return new HalvanaJSONPluginLakeViews(*engine);
}

QQmlComponent* HalvanaJSONPluginLakeViews::node() { return named("node"); }

QQmlComponent* HalvanaJSONPluginLakeViews::view(HalvanaJSONPluginLakeTypes::LakeComponentKind kind)
{
    return kind == LakeComponentKind::nothing ? nullptr : named(QMetaEnum::fromType<LakeComponentKind>().valueToKey(int(kind)));
}

QQmlComponent* HalvanaJSONPluginLakeViews::slotView(HalvanaJSONPluginLakeTypes::LakeSlotKind kind)
{
    return kind == LakeSlotKind::nothing ? nullptr : named(QMetaEnum::fromType<LakeSlotKind>().valueToKey(int(kind)));
}

QQmlComponent* HalvanaJSONPluginLakeViews::named(const char* name)
{
    if (!m_made) {
        // Set before the load, so a table that fails to load is reported once and not tried again;
        // later lookups give null.
        m_made = true;
        QQmlComponent table(&m_engine, QUrl(QStringLiteral("qrc:/qt/qml/Tessaro/Renderer/Lake/qml/HalvanaJSONPluginLakeKindViews.qml")));
        m_table = table.create();
        if (m_table)
            m_table->setParent(this);
        else
            qWarning().noquote() << table.errorString();
    }
    // The name is null when a kind's number has no key in its enum.
    if (!m_table || !name)
        return nullptr;
    auto* view = m_table->property(name).value<QQmlComponent*>();
    if (!view)
        qmlWarning(this) << "no lake view for " << name;
    return view;
}
