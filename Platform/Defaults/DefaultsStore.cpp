#include "Platform/Defaults/DefaultsStore.h"

#include "Platform/Files/BoundedFileRead.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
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

#include <cerrno>
#include <cstring>
#include <unordered_map>

#include <sys/stat.h>
#include <unistd.h>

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

// How much of an oversized file is read at all; what lies past it is not kept.
constexpr std::uint64_t maximumReadBytes = std::uint64_t(1) << 30;

std::string describe(const Files::FileReadFailure& failure)
{
    return failure.error == Files::FileReadError::notRegularFile ? "not a regular file (a FIFO, a device, a folder or a socket)"
                                                                  : failure.message();
}

// A settings path that holds anything but a regular file (a link, a FIFO, a
// device) is never opened, by us or by QSettings: it is renamed
// "<file>.unreadable" (nothing is lost) and the domain starts empty.
void setAsideIfNotRegular(const QString& path)
{
    auto file = Files::openRegularFile(path.toStdString(), {Files::noSizeLimit, false});
    if (file || file.error().error == Files::FileReadError::missing
        || (file.error().error == Files::FileReadError::unreadable && file.error().systemError != ELOOP))
        return;
    const QString aside = path + QStringLiteral(".unreadable");
    const std::string head = "[Defaults] " + path.toStdString() + " is " + describe(file.error());
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) != 0) {
        report(head + "; it could not be set aside: " + std::strerror(errno));
        return;
    }
    report(head + "; set aside as " + aside.toStdString() + " and not read; the settings start empty");
}

// The temporary copies a write leaves when the program is killed at its
// rename ("<file>.XXXXXX"): nothing else removes them.
void sweepWriteLeftovers(const QString& path)
{
    const QFileInfo info(path);
    const QDir folder = info.absoluteDir();
    const QString prefix = info.fileName() + QLatin1Char('.');
    for (const QString& name : folder.entryList({prefix + QStringLiteral("??????")}, QDir::Files | QDir::Hidden | QDir::System)) {
        const QString tail = name.mid(prefix.size());
        if (tail.size() != 6 || !std::all_of(tail.begin(), tail.end(), [](QChar c) { return c.isLetterOrNumber() && c.unicode() < 128; }))
            continue;
        struct stat st {};
        const QByteArray full = QFile::encodeName(folder.filePath(name));
        if (::lstat(full.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(full.constData()) == 0)
            report("[Defaults] removed " + full.toStdString() + ", the copy of an interrupted settings write");
    }
}

// An oversized file: the original is set aside whole ("<file>.oversized") and
// the file is written again from it without what does not fit: first the
// earlier values of a key that is repeated (the last one is the one QSettings
// keeps), then the largest values, whatever their size, largest first, until
// the rest fits, so that junk costs only itself and the small records (the
// installed plug-ins among them) stay. One pass over the file, at most
// maximumReadBytes of it; what is held is a few numbers a line.
void keepWhatFits(const QString& path, Files::RegularFile& file)
{
    const qint64 size = qint64(file.size());
    const QString aside = path + QStringLiteral(".oversized");
    const std::string head = "[Defaults] " + path.toStdString() + " is " + std::to_string(size) + " bytes, over the limit of "
        + std::to_string(DefaultsStore::maximumFileBytes);
    struct Line {
        qint64 offset = 0;
        qint64 length = 0;        // with its line break
        std::uint64_t key = 0;    // group and key, hashed
        bool droppable = false;   // a value (not a header, comment or blank line)
        bool uniqueKey = false;   // no key could be told: never a repeat
        bool dropped = false;
    };
    std::vector<Line> lines;
    qint64 total = 0;
    std::string lineHead; // the first bytes of the line, for its key
    constexpr std::size_t headBytes = 4096;
    std::uint64_t group = std::hash<std::string>{}("[General]");
    qint64 offset = 0, lineStart = 0;
    auto endLine = [&](qint64 end) {
        Line line{lineStart, end - lineStart};
        std::string_view text(lineHead);
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
            text.remove_suffix(1);
        if (text.starts_with('[')) {
            group = std::hash<std::string_view>{}(text);
        } else if (!text.empty() && !text.starts_with(';') && !text.starts_with('#')) {
            line.droppable = true;
            const auto equals = text.find('=');
            if (equals == std::string_view::npos) {
                line.uniqueKey = true;
            } else {
                std::string_view key = text.substr(0, equals);
                while (!key.empty() && (key.back() == ' ' || key.back() == '\t'))
                    key.remove_suffix(1);
                line.key = group * 1099511628211ULL ^ std::hash<std::string_view>{}(key);
            }
        }
        total += line.length;
        lines.push_back(line);
        lineStart = end;
        lineHead.clear();
    };
    const auto scanned = file.readChunks(maximumReadBytes, [&](std::string_view chunk) {
        std::size_t from = 0;
        for (std::size_t at; (at = chunk.find('\n', from)) != std::string_view::npos; from = at + 1) {
            if (lineHead.size() < headBytes)
                lineHead.append(chunk.substr(from, std::min(at - from, headBytes - lineHead.size())));
            endLine(offset + qint64(at) + 1);
        }
        if (lineHead.size() < headBytes)
            lineHead.append(chunk.substr(from, std::min(chunk.size() - from, headBytes - lineHead.size())));
        offset += qint64(chunk.size());
    });
    const bool cutShort = !scanned && scanned.error().error == Files::FileReadError::tooLarge;
    if (!scanned && !cutShort) {
        report(head + "; it could not be read: " + scanned.error().message());
        return;
    }
    if (offset > lineStart && !cutShort)
        endLine(offset);

    // The last value of a repeated key is the one that counts.
    std::size_t repeats = 0;
    {
        std::unordered_map<std::uint64_t, std::size_t> last;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            Line& line = lines[i];
            if (!line.droppable || line.uniqueKey)
                continue;
            auto [it, fresh] = last.try_emplace(line.key, i);
            if (!fresh) {
                Line& earlier = lines[it->second];
                earlier.dropped = true;
                total -= earlier.length;
                ++repeats;
                it->second = i;
            }
        }
    }
    // Then the largest values (of equal ones, the later first) until the rest fits.
    std::vector<std::size_t> bySize;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].droppable && !lines[i].dropped)
            bySize.push_back(i);
    std::sort(bySize.begin(), bySize.end(), [&](std::size_t a, std::size_t b) {
        return lines[a].length != lines[b].length ? lines[a].length > lines[b].length : a > b;
    });
    std::vector<std::size_t> largest;
    for (std::size_t i : bySize) {
        if (total <= qint64(DefaultsStore::maximumFileBytes))
            break;
        lines[i].dropped = true;
        total -= lines[i].length;
        largest.push_back(i);
    }
    const bool fits = total <= qint64(DefaultsStore::maximumFileBytes);

    QFile::remove(aside);
    if (!QFile::rename(path, aside)) {
        report(head + "; it could not be set aside");
        return;
    }
    if (!fits) {
        report(head + "; set aside as " + aside.toStdString());
        return;
    }
    // The descriptor still reads the original, now under its new name.
    QSaveFile kept(path);
    bool written = kept.open(QIODevice::WriteOnly);
    std::vector<char> buffer(1 << 16);
    auto copy = [&](qint64 from, qint64 length) {
        while (written && length > 0) {
            const ssize_t n = ::pread(file.descriptor(), buffer.data(), std::size_t(std::min<qint64>(length, qint64(buffer.size()))), from);
            written = n > 0 && kept.write(buffer.data(), n) == n;
            from += n;
            length -= n;
        }
    };
    qint64 runStart = -1, runEnd = -1;
    for (const Line& line : lines) {
        if (line.dropped)
            continue;
        if (line.offset != runEnd) {
            if (runStart >= 0)
                copy(runStart, runEnd - runStart);
            runStart = line.offset;
        }
        runEnd = line.offset + line.length;
    }
    if (runStart >= 0)
        copy(runStart, runEnd - runStart);
    written = written && kept.commit();
    if (!written) {
        report(head + "; set aside as " + aside.toStdString() + "; the rest could not be written back");
        return;
    }
    std::string names;
    std::sort(largest.begin(), largest.end());
    for (std::size_t n = 0; n < largest.size() && n < 8; ++n) {
        const Line& line = lines[largest[n]];
        char start[160];
        const ssize_t got = ::pread(file.descriptor(), start, sizeof start, line.offset);
        names += (names.empty() ? "" : ", ") + keyOfLine(QByteArray(start, int(std::max<ssize_t>(got, 0))).split('\n').first())
            + " (" + std::to_string(line.length) + " bytes)";
    }
    if (largest.size() > 8)
        names += " and " + std::to_string(largest.size() - 8) + " more";
    std::string what = "; the original is kept as " + aside.toStdString() + "; read without";
    if (repeats > 0)
        what += " " + std::to_string(repeats) + " earlier value(s) of repeated keys" + (largest.empty() ? "" : " and");
    if (!largest.empty())
        what += " " + std::to_string(largest.size()) + " oversized value(s): " + names;
    if (cutShort)
        what += "; what lies past its first " + std::to_string(maximumReadBytes) + " bytes was not read";
    report(head + what);
}

// Before QSettings reads a file: an oversized one keeps what fits (above), and
// a malformed line (which would swallow the lines after it) is moved to
// "<file>.malformed" so that it costs only itself. Only a regular file is
// opened, never through a link, never waiting on a FIFO.
void repairBeforeReading(const QString& path)
{
    {
        auto file = Files::openRegularFile(path.toStdString(), {Files::noSizeLimit, false});
        if (!file)
            return;
        // The size before anything moves the file.
        if (file->size() > DefaultsStore::maximumFileBytes) {
            keepWhatFits(path, file.value());
            struct stat st {};
            if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && std::size_t(st.st_size) > DefaultsStore::maximumFileBytes)
                return; // it could not be set aside: QSettings' own read is all there is
        }
    }
    const auto bytes = Files::readRegularFile(path.toStdString(), DefaultsStore::maximumFileBytes);
    if (!bytes)
        return;
    const QList<QByteArray> lines = QByteArray::fromStdString(bytes.value()).split('\n');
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
    auto file = Files::openRegularFile(path.toStdString(), {Files::noSizeLimit, false});
    if (!file)
        return true; // none, or nothing QSettings is let read
    if (file->size() > DefaultsStore::maximumFileBytes)
        return true; // no writer of ours makes it: the repair takes it as it is
    const auto read = file->readAll(DefaultsStore::maximumFileBytes);
    if (!read)
        return true;
    const QByteArray bytes = QByteArray::fromStdString(read.value());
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
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {true, st.st_size, std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec, st.st_ino};
}

// QSettings reads the file when it is made: made again until the file it
// read was whole and unchanged while it read.
std::unique_ptr<QSettings> readWhole(const QString& path, const std::function<std::unique_ptr<QSettings>()>& make)
{
    sweepWriteLeftovers(path);
    for (int attempt = 0;; ++attempt) {
        setAsideIfNotRegular(path);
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
    // The user's file, named as QSettings names it, without letting QSettings
    // read it before it is checked.
    const QString path = !filePath.isEmpty()
        ? filePath
        : QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Halvana/Halvana Tessaro.ini");
    return readWhole(path, [&] { return std::make_unique<QSettings>(path, QSettings::IniFormat); });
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
