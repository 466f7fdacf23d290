#include "Platform/Defaults/DefaultsStore.h"

#include <QDebug>
#include <QEvent>
#include <QFile>
#include <QMap>
#include <QThread>
#include <QSaveFile>
#include <QSettings>
#include <QVariant>

#include <algorithm>
#include <vector>
#include <atomic>
#include <chrono>

#include <sys/stat.h>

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

// The key of an INI line ("key=value"), short enough for a log line.
std::string keyOfLine(const QByteArray& start)
{
    const qsizetype equals = start.indexOf('=');
    std::string key = start.left(equals < 0 ? start.size() : equals).trimmed().left(120).toStdString();
    for (char& c : key)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return key;
}

// An oversized file: the original is set aside whole ("<file>.oversized") and
// the file is written again from it without its largest lines (values no
// write of ours makes: a write past the limit is refused), largest first until
// the rest fits, so that one junk value costs only itself. Lines of up to
// `alwaysKept` bytes are never dropped, which bounds what the scan holds.
void keepWhatFits(const QString& path, qint64 size)
{
    constexpr qint64 alwaysKept = 64 * 1024;
    const QString aside = path + QStringLiteral(".oversized");
    const std::string head = "[Defaults] " + path.toStdString() + " is " + std::to_string(size) + " bytes, over the limit of "
        + std::to_string(DefaultsStore::maximumFileBytes);
    struct Line {
        qint64 offset = 0;
        qint64 length = 0; // with its line break
        QByteArray start;  // its first bytes, for the key
    };
    std::vector<Line> large;
    qint64 total = 0;
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            report(head + "; it could not be read");
            return;
        }
        // One pass in chunks: where each large line starts and how long it is.
        QByteArray chunk;
        qint64 offset = 0, lineStart = 0;
        QByteArray start;
        auto endLine = [&](qint64 end) {
            const qint64 length = end - lineStart;
            total += length;
            if (length > alwaysKept)
                large.push_back({lineStart, length, start});
            lineStart = end;
            start.clear();
        };
        while (!(chunk = file.read(1 << 16)).isEmpty()) {
            qsizetype from = 0;
            for (qsizetype at; (at = chunk.indexOf('\n', from)) >= 0; from = at + 1) {
                if (start.size() < 160)
                    start += chunk.mid(from, std::min<qsizetype>(at - from, 160 - start.size()));
                endLine(offset + at + 1);
            }
            if (start.size() < 160)
                start += chunk.mid(from, std::min<qsizetype>(chunk.size() - from, 160 - start.size()));
            offset += chunk.size();
        }
        if (offset > lineStart)
            endLine(offset);
    }
    std::sort(large.begin(), large.end(), [](const Line& a, const Line& b) { return a.length > b.length; });
    std::vector<Line> dropped;
    for (const Line& line : large) {
        if (total <= qint64(DefaultsStore::maximumFileBytes))
            break;
        total -= line.length;
        dropped.push_back(line);
    }
    if (total > qint64(DefaultsStore::maximumFileBytes))
        dropped.clear(); // small lines alone are too many: the domain starts empty
    std::sort(dropped.begin(), dropped.end(), [](const Line& a, const Line& b) { return a.offset < b.offset; });

    QFile::remove(aside);
    if (!QFile::rename(path, aside)) {
        report(head + "; it could not be set aside");
        return;
    }
    if (dropped.empty()) {
        report(head + "; set aside as " + aside.toStdString());
        return;
    }
    QFile original(aside);
    QSaveFile kept(path);
    bool written = original.open(QIODevice::ReadOnly) && kept.open(QIODevice::WriteOnly);
    qint64 at = 0;
    auto copyUpTo = [&](qint64 end) {
        while (written && at < end) {
            const QByteArray bytes = original.read(std::min<qint64>(end - at, 1 << 16));
            written = !bytes.isEmpty() && kept.write(bytes) == bytes.size();
            at += bytes.size();
        }
    };
    std::string names;
    for (const Line& line : dropped) {
        copyUpTo(line.offset);
        written = written && original.seek(line.offset + line.length);
        at = line.offset + line.length;
        names += (names.empty() ? "" : ", ") + keyOfLine(line.start) + " (" + std::to_string(line.length) + " bytes)";
    }
    copyUpTo(size);
    written = written && kept.commit();
    if (!written) {
        report(head + "; set aside as " + aside.toStdString() + "; the rest could not be written back");
        return;
    }
    report(head + "; the original is kept as " + aside.toStdString() + "; read without " + std::to_string(dropped.size())
           + " oversized value(s): " + names);
}

// Before QSettings reads a file: an oversized one keeps what fits (above), and
// a malformed line (which would swallow the lines after it) is moved to
// "<file>.malformed" so that it costs only itself.
void repairBeforeReading(const QString& path)
{
    {
        QFile file(path);
        if (!file.exists())
            return;
        // The size before anything moves the file.
        const qint64 size = file.size();
        if (static_cast<std::size_t>(size) > DefaultsStore::maximumFileBytes) {
            keepWhatFits(path, size);
            if (static_cast<std::size_t>(QFile(path).size()) > DefaultsStore::maximumFileBytes)
                return; // it could not be set aside: QSettings' own read is all there is
        }
    }
    QFile file(path);
    if (!file.exists())
        return;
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

// Whether the file on disk is as its writer meant it: every line whole and
// the last one ended (QSettings ends every line it writes), or no file.
bool isWholeFile(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return true; // QSettings cannot read it either
    if (static_cast<std::size_t>(file.size()) > DefaultsStore::maximumFileBytes)
        return true; // no writer of ours makes it: the repair takes it as it is
    const QByteArray bytes = file.read(qint64(DefaultsStore::maximumFileBytes) + 1);
    if (bytes.isEmpty())
        return true; // an emptied domain; a truncation the merge check catches
    if (!bytes.endsWith('\n'))
        return false;
    for (const QByteArray& line : bytes.split('\n')) {
        if (!isWholeLine(line))
            return false;
        // Every value of ours is a byte array: one cut inside reads as text.
        if (line.contains("=@ByteArray(") && !line.trimmed().endsWith(')'))
            return false;
    }
    return true;
}

// Another process writing the file in place: wait (a little) until it is
// whole, so that neither the repair nor QSettings reads half of it.
void waitUntilWhole(const QString& path)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (!isWholeFile(path) && std::chrono::steady_clock::now() < giveUp)
        QThread::msleep(5);
}

// A value of ours (a tagged byte array) that now reads as anything else: a
// line cut inside its value, which QSettings takes as text.
bool isCut(const QVariant& held, const QVariant& now)
{
    const auto tagged = [](const QVariant& v) {
        return v.typeId() == QMetaType::QByteArray && !v.toByteArray().isEmpty()
            && QByteArray("bnsd").contains(v.toByteArray().at(0));
    };
    return tagged(held) && !tagged(now);
}

// What tells one version of the file from another.
struct FileMark {
    bool exists = false;
    off_t size = 0;
    std::int64_t modifiedNs = 0;
    ino_t inode = 0;
    bool operator==(const FileMark&) const = default;
};

FileMark markOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {true, st.st_size, std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec, st.st_ino};
}

// QSettings reads the file when it is made: made again until the file it
// read was whole and unchanged while it read.
std::unique_ptr<QSettings> readWhole(const QString& path, const std::function<std::unique_ptr<QSettings>()>& make)
{
    for (int attempt = 0;; ++attempt) {
        waitUntilWhole(path);
        repairBeforeReading(path);
        const FileMark mark = markOf(path);
        auto settings = make();
        if ((markOf(path) == mark && isWholeFile(path)) || attempt == 20)
            return settings;
    }
}

std::unique_ptr<QSettings> openSettings(const QString& filePath)
{
    if (!filePath.isEmpty())
        return readWhole(filePath, [&] { return std::make_unique<QSettings>(filePath, QSettings::IniFormat); });
    const QString path = QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Halvana"),
                                   QStringLiteral("Halvana Tessaro"))
                             .fileName();
    return readWhole(path, [] {
        return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Halvana"),
                                           QStringLiteral("Halvana Tessaro"));
    });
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

// QSettings writes on its own a moment after a change: those writes go
// through the guarded sync as well.
class DefaultsStore::SyncGuard final : public QObject {
public:
    explicit SyncGuard(DefaultsStore& store) : m_store(store) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::UpdateRequest)
            return false;
        m_store.synchronize();
        return true;
    }

private:
    DefaultsStore& m_store;
};

DefaultsStore::DefaultsStore(const QString& filePath) : m_settings(openSettings(filePath))
{
    m_filePath = m_settings->fileName();
    for (const QString& key : m_settings->allKeys())
        m_bytes += storedSize(key, m_settings->value(key));
    m_syncGuard = std::make_unique<SyncGuard>(*this);
    m_syncGuard->moveToThread(m_settings->thread());
    m_settings->installEventFilter(m_syncGuard.get());
}

DefaultsStore::~DefaultsStore()
{
    std::lock_guard lock(m_mutex);
    m_settings->removeEventFilter(m_syncGuard.get());
    guardedSync();
}

bool DefaultsStore::guardedSync()
{
    waitUntilWhole(m_filePath);
    // QSettings' status stays at its first error: a write shows in the file.
    const FileMark markBefore = markOf(m_filePath);
    QMap<QString, QVariant> before;
    for (const QString& key : m_settings->allKeys())
        before.insert(key, m_settings->value(key));
    m_settings->sync();
    // What the merge lost that this process neither removed nor let go: a
    // read of a file cut short. Its values go back, and to disk at once; the
    // writer may cut that read short too, so until a merge keeps them all.
    // After the last try they stay in memory, for the next write.
    QStringList kept;
    for (int round = 0; !m_clearedSinceSync; ++round) {
        QStringList lost;
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            const bool gone = !m_settings->contains(it.key()) || isCut(it.value(), m_settings->value(it.key()));
            if (gone && !m_removedSinceSync.count(it.key())) {
                m_settings->setValue(it.key(), it.value());
                lost << it.key();
            }
        }
        for (const QString& key : lost)
            if (!kept.contains(key))
                kept << key;
        if (lost.isEmpty() || round == 10)
            break;
        waitUntilWhole(m_filePath);
        m_settings->sync();
    }
    m_removedSinceSync.clear();
    m_clearedSinceSync = false;
    if (m_unwritten && !(markOf(m_filePath) == markBefore))
        m_unwritten = false;
    const bool written = !m_unwritten && !m_refused;
    m_refused = false;
    if (kept.isEmpty())
        return written;
    report("[Defaults] a read of " + m_filePath.toStdString() + " was cut short or missed " + std::to_string(kept.size())
           + " key(s) this process holds (another process rewrote the file meanwhile); kept them: "
           + kept.join(QStringLiteral(", ")).left(400).toStdString());
    noteWrite();
    return written;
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
        m_refused = true;
        return;
    }
    m_bytes = after;
    m_settings->setValue(k, value);
    m_unwritten = true;
    m_removedSinceSync.erase(k);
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
    if (m_settings->contains(k)) {
        m_bytes -= std::min(m_bytes, storedSize(k, m_settings->value(k)));
        m_unwritten = true;
    }
    m_settings->remove(k);
    m_removedSinceSync.insert(k);
    noteWrite();
}

void DefaultsStore::removeDomain()
{
    std::lock_guard lock(m_mutex);
    m_settings->clear();
    m_clearedSinceSync = true;
    guardedSync();
    m_bytes = 0;
    noteWrite();
}

bool DefaultsStore::synchronize()
{
    std::lock_guard lock(m_mutex);
    return guardedSync();
}

} // namespace Platform
