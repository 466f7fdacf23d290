#include "Platform/Defaults/DefaultsStore.h"

#include <QSettings>
#include <QVariant>

#include <atomic>

namespace Platform {
namespace {
std::atomic<DefaultsStore*> overrideStore{nullptr};

// Each value is stored with its kind so that a read of another kind gives none
// instead of a silent conversion ("true" is not a number, 1 is not a Bool).
enum Kind : char { KindBool = 'b', KindNumber = 'n', KindString = 's', KindData = 'd' };

QString qkey(const std::string& key)
{
    // QSettings treats '/' and '\\' as group separators; keep keys flat.
    QString k = QString::fromStdString(key);
    k.replace(QLatin1Char('\\'), QStringLiteral("%5C"));
    k.replace(QLatin1Char('/'), QStringLiteral("%2F"));
    return k;
}

QVariant tagged(Kind kind, const QByteArray& payload)
{
    QByteArray bytes;
    bytes.reserve(payload.size() + 1);
    bytes.append(kind);
    bytes.append(payload);
    return QVariant(bytes);
}

std::optional<QByteArray> payloadOf(const QVariant& value, Kind kind)
{
    if (!value.isValid() || value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    const QByteArray bytes = value.toByteArray();
    if (bytes.isEmpty() || bytes.at(0) != kind)
        return std::nullopt;
    return bytes.mid(1);
}
} // namespace

DefaultsStore& DefaultsStore::standard()
{
    if (DefaultsStore* s = overrideStore.load())
        return *s;
    static DefaultsStore real(QString{});
    return real;
}

void DefaultsStore::setStandardForTesting(DefaultsStore* store) { overrideStore.store(store); }

DefaultsStore::DefaultsStore(const QString& filePath)
    : m_settings(filePath.isEmpty()
                     ? std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Halvana"),
                                                   QStringLiteral("Halvana Tessaro"))
                     : std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
}

DefaultsStore::~DefaultsStore()
{
    std::lock_guard lock(m_mutex);
    m_settings->sync();
}

bool DefaultsStore::contains(const std::string& key) const
{
    std::lock_guard lock(m_mutex);
    return m_settings->contains(qkey(key));
}

std::optional<bool> DefaultsStore::boolValue(const std::string& key) const
{
    std::lock_guard lock(m_mutex);
    auto p = payloadOf(m_settings->value(qkey(key)), KindBool);
    if (!p || (*p != "1" && *p != "0"))
        return std::nullopt;
    return *p == "1";
}

std::optional<double> DefaultsStore::numberValue(const std::string& key) const
{
    std::lock_guard lock(m_mutex);
    auto p = payloadOf(m_settings->value(qkey(key)), KindNumber);
    if (!p)
        return std::nullopt;
    bool ok = false;
    const double v = p->toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

std::optional<std::string> DefaultsStore::stringValue(const std::string& key) const
{
    std::lock_guard lock(m_mutex);
    auto p = payloadOf(m_settings->value(qkey(key)), KindString);
    if (!p)
        return std::nullopt;
    return p->toStdString();
}

std::optional<std::string> DefaultsStore::dataValue(const std::string& key) const
{
    std::lock_guard lock(m_mutex);
    auto p = payloadOf(m_settings->value(qkey(key)), KindData);
    if (!p)
        return std::nullopt;
    return std::string(p->constData(), static_cast<std::size_t>(p->size()));
}

void DefaultsStore::setBool(const std::string& key, bool value)
{
    std::lock_guard lock(m_mutex);
    m_settings->setValue(qkey(key), tagged(KindBool, value ? "1" : "0"));
}

void DefaultsStore::setNumber(const std::string& key, double value)
{
    std::lock_guard lock(m_mutex);
    m_settings->setValue(qkey(key), tagged(KindNumber, QByteArray::number(value, 'g', 17)));
}

void DefaultsStore::setString(const std::string& key, const std::string& value)
{
    std::lock_guard lock(m_mutex);
    m_settings->setValue(qkey(key), tagged(KindString, QByteArray::fromStdString(value)));
}

void DefaultsStore::setData(const std::string& key, const std::string& bytes)
{
    std::lock_guard lock(m_mutex);
    m_settings->setValue(qkey(key), tagged(KindData, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()))));
}

void DefaultsStore::remove(const std::string& key)
{
    std::lock_guard lock(m_mutex);
    m_settings->remove(qkey(key));
}

void DefaultsStore::removeDomain()
{
    std::lock_guard lock(m_mutex);
    m_settings->clear();
    m_settings->sync();
}

void DefaultsStore::synchronize()
{
    std::lock_guard lock(m_mutex);
    m_settings->sync();
}

} // namespace Platform
