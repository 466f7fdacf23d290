#pragma once

#include <string>

namespace Platform {
class DefaultsStore;
}

// Which extension bundles the user agreed to run without the sandbox: by
// bundle identifier and the digest of the bundle's contents, under
// "halvanaUnsandboxedExtensionStarts". A changed file is asked about again.
class TessaroExtensionUnsandboxedStarts {
public:
    static constexpr const char* defaultsKey = "halvanaUnsandboxedExtensionStarts";

    explicit TessaroExtensionUnsandboxedStarts(Platform::DefaultsStore& defaults) : m_defaults(defaults) {}

    bool isAllowed(const std::string& bundleIdentifier, const std::string& consentSHA256) const;
    void allow(const std::string& bundleIdentifier, const std::string& consentSHA256);

private:
    Platform::DefaultsStore& m_defaults;
};
