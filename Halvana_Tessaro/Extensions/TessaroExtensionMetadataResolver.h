#pragma once

#include "HalvanaKit/Extensions/HalvanaExtensionDeclaration.h"
#include "Platform/PropertyList/PropertyList.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What is known of a discovered extension from its bundle.
struct TessaroExtensionResolvedMetadata {
    bool supportsSettings = false;
    std::optional<std::string> iconSourcePath;
    HalvanaExtensionMetadata details;

    bool operator==(const TessaroExtensionResolvedMetadata&) const = default;
};

// One extension bundle of the extension point found on disk.
struct TessaroExtensionBundleCandidate {
    std::string path; // the bundle folder
    std::string bundleIdentifier;
    std::string localizedName;
    std::string extensionPointIdentifier;
    bool supportsSettings = false;
    std::optional<std::string> iconSourcePath;
    HalvanaExtensionMetadata metadata;

    bool operator==(const TessaroExtensionBundleCandidate&) const = default;
};

// Where a bundle was found: "PlugInKit" when the registry named it, "Manual
// scan" when the folder scan found it.
struct TessaroExtensionLocation {
    std::string path;
    std::string source;

    bool operator==(const TessaroExtensionLocation&) const = default;
};

// A bundle identifier names one extension whatever its case: the key it is
// compared by (reverse-DNS identifiers are ASCII).
std::string tessaroBundleIdentifierKey(std::string_view identifier);

// Which bundle folder holds each bundle identifier: the first to claim it.
class TessaroBundleIdentifierClaims {
public:
    // True when the bundle at `path` is the first to claim `identifier` (or
    // claimed it before); false when another bundle did, and then `refusal`,
    // when given, gets the log line that names both folders.
    bool claim(const std::string& identifier, const std::string& path, std::string* refusal = nullptr);
    // The folder that claimed `identifier`; none when none did.
    std::optional<std::string> holder(const std::string& identifier) const;

private:
    std::map<std::string, std::string> m_paths; // by key
};

namespace TessaroExtensionMetadataResolver {

// One usable line of the registry listing: "<mark><bundle>(<version>)\t<id>\t<date>\t<path>".
struct PlugInKitEntry {
    std::string bundleIdentifier;
    std::string identifier;
    std::string registrationDateDescription;
    std::string path;

    bool operator==(const PlugInKitEntry&) const = default;
};

std::optional<PlugInKitEntry> parsePlugInKitLine(std::string_view line);
std::vector<PlugInKitEntry> parsePlugInKitListing(std::string_view listing);

// The entry to use among several registrations: present and not in a trash
// folder; under an Applications folder before a development build before any
// other place; then the greater date text; then the smaller path.
std::optional<PlugInKitEntry> preferredEntry(const std::vector<PlugInKitEntry>& entries,
                                             const std::function<bool(const std::string&)>& pathExists,
                                             const std::string& homeDirectory);

// The readers of a bundle's Info.plist.
std::optional<bool> settingsFlag(const Platform::PropertyListValue* info);
HalvanaExtensionMetadata metadataDetails(const Platform::PropertyListValue* info);
std::optional<std::string> readExtensionPointIdentifier(const Platform::PropertyListValue* info);
// The application bundle above the extension, else the bundle itself when it
// declares an icon.
std::optional<std::string> iconSourcePath(const std::string& bundlePath, const Platform::PropertyListValue* info);

// A candidate of the bundle folder ("Contents/Info.plist" read strictly);
// none when it names no identifier or extension point, or an identifier that
// is not reverse-DNS (it becomes a folder name): then `refusal`, when given,
// gets the log line that says why.
std::optional<TessaroExtensionBundleCandidate> bundleCandidate(const std::string& bundlePath,
                                                               std::string* refusal = nullptr);

// Every extension bundle of our extension point below the roots, each
// searched two folder levels deep: "<Name>.appex" folders, and those in the
// "Contents/PlugIns" and "Contents/Extensions" folders of "<Name>.app"
// bundles. In path order. `cancelled` is looked at between entries.
// `refusals`, when given, gets the line of each bundle refused for its identifier.
std::vector<TessaroExtensionBundleCandidate> scanBundleCandidates(const std::vector<std::string>& roots,
                                                                  const std::function<bool()>& cancelled = {},
                                                                  std::vector<std::string>* refusals = nullptr);

// The folders bundles are found in: the user's data folder, each system data
// folder, then the developer folders (the setting's, then the environment's).
std::vector<std::string> extensionRoots(const std::vector<std::string>& developerFolders = {});
// The developer folders named by HALVANA_TESSARO_EXTENSION_DIRS (colon-separated).
std::vector<std::string> environmentDeveloperFolders();

} // namespace TessaroExtensionMetadataResolver
