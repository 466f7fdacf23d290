#pragma once

#include "HalvanaKit/HalvanaKitExport.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The extension point that extensions of this system join.
namespace HalvanaExtensionPoint {
inline constexpr std::string_view hostBundleIdentifier = "com.norvelle.HalvanaOne.HalvanaOne";
inline constexpr std::string_view name = "extension";
inline constexpr std::string_view identifier = "com.norvelle.HalvanaOne.HalvanaOne.extension";
} // namespace HalvanaExtensionPoint

// The four scene identifiers the host asks an extension for.
namespace HalvanaExtensionSceneID {
inline constexpr std::string_view liveActivityCompact = "halvana.liveActivity.compact";
inline constexpr std::string_view extraLiveActivity = "halvana.liveActivity.extra";
inline constexpr std::string_view liveActivitySneakPeek = "halvana.liveActivity.sneakPeek";
inline constexpr std::string_view settings = "halvana.settings";
} // namespace HalvanaExtensionSceneID

// The Info.plist keys an extension declares so that the host can describe it
// without running it.
namespace HalvanaExtensionInfoKey {
inline constexpr std::string_view supportsSettings = "HalvanaSupportsSettings";
inline constexpr std::string_view displayName = "HalvanaExtensionDisplayName";
inline constexpr std::string_view description = "HalvanaExtensionDescription";
inline constexpr std::string_view developerName = "HalvanaExtensionDeveloperName";
inline constexpr std::string_view websiteURL = "HalvanaExtensionWebsiteURL";
inline constexpr std::string_view supportURL = "HalvanaExtensionSupportURL";
inline constexpr std::string_view minimumHalvanaKitVersion = "HalvanaExtensionMinimumHalvanaKitVersion";
} // namespace HalvanaExtensionInfoKey

// What an extension declares about itself. Texts compare by canonical
// equivalence: a decomposed "é" equals a composed one, and they hash alike.
// An absent field differs from an empty text.
struct HALVANAKIT_EXPORT HalvanaExtensionMetadata {
    std::optional<std::string> displayName;
    std::optional<std::string> description;
    std::optional<std::string> developerName;
    std::optional<std::string> websiteURL; // plain text, not parsed
    std::optional<std::string> supportURL; // plain text, not parsed
    std::optional<std::string> minimumHalvanaKitVersion;

    static const HalvanaExtensionMetadata& empty();

    bool operator==(const HalvanaExtensionMetadata& other) const;
    std::size_t hash() const;
};

template <>
struct std::hash<HalvanaExtensionMetadata> {
    std::size_t operator()(const HalvanaExtensionMetadata& metadata) const noexcept { return metadata.hash(); }
};

namespace HalvanaExtensionText {
// The canonically composed (NFC) form of a UTF-8 text; invalid sequences
// become U+FFFD.
HALVANAKIT_EXPORT std::string composed(std::string_view utf8);
// Texts compared by the code points of their composed forms (UTF-8 byte
// order is code point order), case-sensitive.
HALVANAKIT_EXPORT int compareComposed(std::string_view a, std::string_view b);
HALVANAKIT_EXPORT bool equalComposed(std::string_view a, std::string_view b);
} // namespace HalvanaExtensionText
