/*
 * Keeps the identifiers of switched-off extensions in memory, with a copy in the defaults as a
 * JSON array. The constructor reads them; setEnabled changes a copy of the set and publishes it
 * through replace, which runs the callback. Neither writes to the defaults, so a change outlasts
 * the process only once store is called.
 */
#include "Halvana_Tessaro/Extensions/TessaroExtensionDisabledSet.h"

#include "Platform/Defaults/DefaultsStore.h"

#include <QJsonArray>
#include <QJsonDocument>

TessaroExtensionDisabledSet::TessaroExtensionDisabledSet(Platform::DefaultsStore& defaults, std::function<void()> didChange)
    : m_defaults(defaults), m_didChange(std::move(didChange))
{
    const auto stored = m_defaults.dataValue(defaultsKey);
    if (!stored)
        return;
    const auto document = QJsonDocument::fromJson(QByteArray::fromStdString(*stored));
    if (!document.isArray())
        return;
    // Filled aside, so that one element that is not text leaves m_identifiers empty rather than
    // half read.
    std::set<std::string> identifiers;
    for (const auto& value : document.array()) {
        if (!value.isString())
            return;
        identifiers.insert(value.toString().toStdString());
    }
    m_identifiers = std::move(identifiers);
}

void TessaroExtensionDisabledSet::replace(std::set<std::string> identifiers)
{
    m_identifiers = std::move(identifiers);
    if (m_didChange)
        m_didChange();
}

bool TessaroExtensionDisabledSet::setEnabled(bool isEnabled, const std::string& bundleIdentifier)
{
    // Being in the set means disabled, so equal values call for a change: enabling (true) an
    // identifier in the set (true) goes on, while enabling one that is not in it returns false and
    // runs no callback.
    if (isEnabled != contains(bundleIdentifier))
        return false;
    auto identifiers = m_identifiers;
    if (isEnabled)
        identifiers.erase(bundleIdentifier);
    else
        identifiers.insert(bundleIdentifier);
    replace(std::move(identifiers));
    return true;
}

void TessaroExtensionDisabledSet::store()
{
    QJsonArray array;
    for (const auto& identifier : m_identifiers)
        array.append(QString::fromStdString(identifier));
    m_defaults.setData(defaultsKey, QJsonDocument(array).toJson(QJsonDocument::Compact).toStdString());
    m_defaults.synchronize();
}
