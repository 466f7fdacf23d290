#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

class QObject;
class QSettings;

namespace Platform {

// The user defaults of the application's standard domain, over QSettings.
// One instance per domain, safe to use from any thread: reads on another
// thread see the main thread's writes at once.
class DefaultsStore {
public:
    // The real domain of the application (~/.config/Halvana/Halvana Tessaro.conf).
    static DefaultsStore& standard();
    // Replaces what standard() returns, for tests (nullptr restores the real one).
    static void setStandardForTesting(DefaultsStore* store);

    // A domain kept in one file, for tests and tools.
    explicit DefaultsStore(const QString& filePath);

    // Where the store reports what it refused or set aside (the
    // application's log; the console until one is set). Any thread.
    static void setReporter(std::function<void(const std::string&)> reporter);
    // A file bigger than this is set aside whole (renamed "<file>.oversized")
    // and read again without its largest values, largest first, until the
    // rest fits; a write that would make it bigger is refused.
    static constexpr std::size_t maximumFileBytes = 8 * 1024 * 1024;
    ~DefaultsStore();
    DefaultsStore(const DefaultsStore&) = delete;
    DefaultsStore& operator=(const DefaultsStore&) = delete;

    bool contains(const std::string& key) const;
    // Each getter gives none when the key is absent or holds another kind of value.
    std::optional<bool> boolValue(const std::string& key) const;
    std::optional<double> numberValue(const std::string& key) const;
    std::optional<std::string> stringValue(const std::string& key) const;
    std::optional<std::string> dataValue(const std::string& key) const; // bytes, e.g. JSON

    // Each setter refuses (and reports) a value that would take the domain
    // past maximumFileBytes.
    void setBool(const std::string& key, bool value);
    void setNumber(const std::string& key, double value);
    void setString(const std::string& key, const std::string& value);
    void setData(const std::string& key, const std::string& bytes);

    void remove(const std::string& key);
    // Removes every key of the domain.
    void removeDomain();
    // Writes pending changes to disk (QSettings' own writes, after a change,
    // come here too). Another process may be rewriting the file in place
    // meanwhile: the file is read once it is whole (waiting a little), and a
    // key this process held that the merge lost without this process
    // removing it is written back with its value, with a log line.
    // False when something set since the last successful write has not
    // reached the file (a full disk, a read-only folder, a refused value);
    // a change that did not reach it is tried again at the next write.
    bool synchronize();

    // Grows with every write to any domain (and with a change of the standard
    // one): a copy parsed from a stored value is current while this stays the
    // same. Any thread.
    static std::uint64_t writeCount();

private:
    class SyncGuard;
    static void noteWrite();
    void set(const std::string& key, char kind, const QByteArray& payload);
    // Under m_mutex; false as synchronize() says.
    bool guardedSync();

    mutable std::mutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<QObject> m_syncGuard;
    QString m_filePath;
    // Keys this process removed since the last sync (all of them after a clear).
    std::set<QString> m_removedSinceSync;
    bool m_clearedSinceSync = false;
    // A change not yet written, and a value refused, since the last write that worked.
    bool m_unwritten = false;
    bool m_refused = false;
    std::size_t m_bytes = 0; // keys and values, about what the file takes
};

} // namespace Platform
