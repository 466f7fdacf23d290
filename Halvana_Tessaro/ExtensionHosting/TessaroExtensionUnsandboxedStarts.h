#pragma once

#include <optional>
#include <string>

namespace Platform {
class DefaultsStore;
}

// Which extension executables the user agreed to run without the sandbox:
// by bundle identifier and the executable's SHA-256, under
// "halvanaUnsandboxedExtensionStarts". A changed executable is asked about again.
class TessaroExtensionUnsandboxedStarts {
public:
    static constexpr const char* defaultsKey = "halvanaUnsandboxedExtensionStarts";

    explicit TessaroExtensionUnsandboxedStarts(Platform::DefaultsStore& defaults) : m_defaults(defaults) {}

    bool isAllowed(const std::string& bundleIdentifier, const std::string& executableSHA256) const;
    void allow(const std::string& bundleIdentifier, const std::string& executableSHA256);

    // The lower-case hex SHA-256 of the file; none when it cannot be read.
    static std::optional<std::string> fileSHA256(const std::string& path);

private:
    Platform::DefaultsStore& m_defaults;
};
