#pragma once

#include <string>

namespace Platform {
class DefaultsStore;
}

// Which packages the user agreed to run without the sandbox: recorded by
// identifier and the digest of the package's contents (the executable as it
// runs included) under "halvanaUnsandboxedPluginStarts". A changed file is
// another digest, so another question.
class HalvanaJSONPluginUnsandboxedApprovals {
public:
    explicit HalvanaJSONPluginUnsandboxedApprovals(Platform::DefaultsStore& defaults) : m_defaults(defaults) {}

    bool isApproved(const std::string& identifier, const std::string& consentSHA256) const;
    void approve(const std::string& identifier, const std::string& consentSHA256);

private:
    Platform::DefaultsStore& m_defaults;
};
