#pragma once

#include <functional>
#include <set>
#include <string>

namespace Platform {
class DefaultsStore;
}

// The extensions the user switched off, kept in the defaults as one JSON
// array of bundle identifiers. Main thread.
class TessaroExtensionDisabledSet {
public:
    static constexpr const char* defaultsKey = "halvanaTessaroDisabledExtensionBundleIdentifiers";

    // Reads the stored set (anything but an array of texts reads as empty);
    // `didChange` runs after each published change. `defaults` outlives it.
    explicit TessaroExtensionDisabledSet(Platform::DefaultsStore& defaults, std::function<void()> didChange = {});

    const std::set<std::string>& identifiers() const { return m_identifiers; }
    bool contains(const std::string& bundleIdentifier) const { return m_identifiers.count(bundleIdentifier) > 0; }
    // Publishes the set; stores nothing.
    void replace(std::set<std::string> identifiers);
    // Switches one extension and publishes; false (nothing changed) when it
    // already was in that state.
    bool setEnabled(bool isEnabled, const std::string& bundleIdentifier);
    // Writes the set to the defaults.
    void store();

private:
    Platform::DefaultsStore& m_defaults;
    std::function<void()> m_didChange;
    std::set<std::string> m_identifiers;
};
