#pragma once

#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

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
    ~DefaultsStore();
    DefaultsStore(const DefaultsStore&) = delete;
    DefaultsStore& operator=(const DefaultsStore&) = delete;

    bool contains(const std::string& key) const;
    // Each getter gives none when the key is absent or holds another kind of value.
    std::optional<bool> boolValue(const std::string& key) const;
    std::optional<double> numberValue(const std::string& key) const;
    std::optional<std::string> stringValue(const std::string& key) const;
    std::optional<std::string> dataValue(const std::string& key) const; // bytes, e.g. JSON

    void setBool(const std::string& key, bool value);
    void setNumber(const std::string& key, double value);
    void setString(const std::string& key, const std::string& value);
    void setData(const std::string& key, const std::string& bytes);

    void remove(const std::string& key);
    // Removes every key of the domain.
    void removeDomain();
    // Writes pending changes to disk.
    void synchronize();

private:
    mutable std::mutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
};

} // namespace Platform
