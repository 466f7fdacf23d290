#pragma once

#include "HalvanaKit/Extensions/HalvanaExtensionDeclaration.h"

#include <cstddef>
#include <optional>
#include <string>

// One discovered extension the application can host.
struct TessaroInstalledExtension {
    std::string bundleIdentifier;
    std::string localizedName = {};
    std::string identifier = {}; // the registration's identifier
    bool supportsSettings = false;
    std::optional<std::string> iconSourcePath = {};
    HalvanaExtensionMetadata metadata = {};
    std::size_t identityHash = 0;
    std::string bundlePath = {}; // the bundle folder the scenes are started from

    // The metadata's display name, else the registry's localized name.
    const std::string& name() const { return metadata.displayName ? *metadata.displayName : localizedName; }
    bool operator==(const TessaroInstalledExtension&) const = default;
};

// Names and bundle identifiers by composed code points.
bool installedExtensionPrecedes(const TessaroInstalledExtension& a, const TessaroInstalledExtension& b);
// The six fields joined by "|", an absent one as the empty text.
std::string metadataSummary(const HalvanaExtensionMetadata& metadata);
std::string extensionSignatureEntry(const TessaroInstalledExtension& extension);
