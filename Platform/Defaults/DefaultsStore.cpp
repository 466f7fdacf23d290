#include "Platform/Defaults/DefaultsStore.h"

#include <QDebug>
#include <QFile>
#include <QSaveFile>
#include <QSettings>
#include <QVariant>

#include <algorithm>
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
std::mutex reporterMutex;
std::function<void(const std::string&)> reporter;

void report(const std::string& line)
{
    std::function<void(const std::string&)> current;
    {
        std::lock_guard lock(reporterMutex);
        current = reporter;
    }
    if (current)
        current(line);
    else
        qWarning("%s", line.c_str());
}

// Whether QSettings reads this line of an INI file as it stands and as
// nothing more: a complete group header, or a key and a value whose quotes
// close on the line and that does not run on into the next.
bool isWholeLine(const QByteArray& raw)
{
    const QByteArray line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
        return true;
    if (line.startsWith('['))
        return line.endsWith(']');
    if (!line.contains('='))
        return false;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line.at(i);
        if (c == '\\') {
            if (i + 1 == line.size())
                return false; // a continuation
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        }
    }
    return !quoted;
}

// Before QSettings reads a file: an oversized one is set aside whole, and a
// malformed line (which would swallow the lines after it) is moved to
// "<file>.malformed" so that it costs only itself.
void repairBeforeReading(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return;
    if (static_cast<std::size_t>(file.size()) > DefaultsStore::maximumFileBytes) {
        const QString aside = path + QStringLiteral(".oversized");
        QFile::remove(aside);
        const bool moved = QFile::rename(path, aside);
        report("[Defaults] " + path.toStdString() + " is " + std::to_string(file.size()) + " bytes, over the limit of "
               + std::to_string(DefaultsStore::maximumFileBytes) + (moved ? "; set aside as " + aside.toStdString()
                                                                            : "; it could not be set aside"));
        return;
    }
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QList<QByteArray> lines = file.readAll().split('\n');
    file.close();
    QByteArray kept, dropped;
    int lineNumber = 0;
    for (const QByteArray& line : lines) {
        ++lineNumber;
        if (isWholeLine(line)) {
            kept += line + '\n';
            continue;
        }
        dropped += line + '\n';
        report("[Defaults] set aside malformed line " + std::to_string(lineNumber) + " of " + path.toStdString());
    }
    if (dropped.isEmpty())
        return;
    kept.chop(1); // the split added one line break too many
    QFile aside(path + QStringLiteral(".malformed"));
    if (aside.open(QIODevice::WriteOnly | QIODevice::Append))
        aside.write(dropped);
    QSaveFile repaired(path);
    if (repaired.open(QIODevice::WriteOnly)) {
        repaired.write(kept);
        repaired.commit();
    }
}

std::unique_ptr<QSettings> openSettings(const QString& filePath)
{
    if (!filePath.isEmpty()) {
        repairBeforeReading(filePath);
        return std::make_unique<QSettings>(filePath, QSettings::IniFormat);
    }
    const QString path = QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Halvana"),
                                   QStringLiteral("Halvana Tessaro"))
                             .fileName();
    repairBeforeReading(path);
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Halvana"),
                                       QStringLiteral("Halvana Tessaro"));
}

std::size_t storedSize(const QString& key, const QVariant& value)
{
    return static_cast<std::size_t>(key.size()) + static_cast<std::size_t>(value.toByteArray().size()) + 2;
}
} // namespace

void DefaultsStore::setReporter(std::function<void(const std::string&)> newReporter)
{
    std::lock_guard lock(reporterMutex);
    reporter = std::move(newReporter);
}

DefaultsStore& DefaultsStore::standard()
{
    if (DefaultsStore* s = overrideStore.load())
        return *s;
    static DefaultsStore real(QString{});
    return real;
}

void DefaultsStore::setStandardForTesting(DefaultsStore* store)
{
    overrideStore.store(store);
    noteWrite();
}

namespace {
std::atomic<std::uint64_t> writes{0};
} // namespace

std::uint64_t DefaultsStore::writeCount() { return writes.load(std::memory_order_acquire); }

// After the value is in place: a reader that saw the old count re-reads.
void DefaultsStore::noteWrite() { writes.fetch_add(1, std::memory_order_release); }

DefaultsStore::DefaultsStore(const QString& filePath) : m_settings(openSettings(filePath))
{
    for (const QString& key : m_settings->allKeys())
        m_bytes += storedSize(key, m_settings->value(key));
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

void DefaultsStore::set(const std::string& key, char kind, const QByteArray& payload)
{
    std::lock_guard lock(m_mutex);
    const QString k = qkey(key);
    const QVariant value = tagged(static_cast<Kind>(kind), payload);
    const std::size_t before = m_settings->contains(k) ? storedSize(k, m_settings->value(k)) : 0;
    const std::size_t after = m_bytes - before + storedSize(k, value);
    if (after > maximumFileBytes && after > m_bytes) {
        report("[Defaults] refused to store " + key + ": the settings would take " + std::to_string(after)
               + " bytes, over the limit of " + std::to_string(maximumFileBytes));
        return;
    }
    m_bytes = after;
    m_settings->setValue(k, value);
    noteWrite();
}

void DefaultsStore::setBool(const std::string& key, bool value) { set(key, KindBool, value ? "1" : "0"); }

void DefaultsStore::setNumber(const std::string& key, double value) { set(key, KindNumber, QByteArray::number(value, 'g', 17)); }

void DefaultsStore::setString(const std::string& key, const std::string& value)
{
    set(key, KindString, QByteArray::fromStdString(value));
}

void DefaultsStore::setData(const std::string& key, const std::string& bytes)
{
    set(key, KindData, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

void DefaultsStore::remove(const std::string& key)
{
    std::lock_guard lock(m_mutex);
    const QString k = qkey(key);
    if (m_settings->contains(k))
        m_bytes -= std::min(m_bytes, storedSize(k, m_settings->value(k)));
    m_settings->remove(k);
    noteWrite();
}

void DefaultsStore::removeDomain()
{
    std::lock_guard lock(m_mutex);
    m_settings->clear();
    m_settings->sync();
    m_bytes = 0;
    noteWrite();
}

void DefaultsStore::synchronize()
{
    std::lock_guard lock(m_mutex);
    m_settings->sync();
}

} // namespace Platform
