#pragma once

#include "HalvanaKit/HalvanaKitExport.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The one rule for identifiers that become folder names (plug-in
// identifiers, extension bundle identifiers): ASCII letters and digits
// first, then letters, digits, '.', '-' (and '_' for plug-ins), bounded. A
// text that passes is always a single path component, never "." or "..".
namespace HalvanaIdentifier {

inline constexpr std::size_t maximumLength = 128;

// ^[A-Za-z0-9][A-Za-z0-9._-]{2,127}$
HALVANAKIT_EXPORT bool isValidPluginIdentifier(std::string_view text);
// Reverse-DNS: labels of letters, digits and hyphens joined by '.', at least
// two labels, none empty, the first starting with a letter or digit, at most
// 128 bytes.
HALVANAKIT_EXPORT bool isValidBundleIdentifier(std::string_view text);

// `parent` / `bundleIdentifier` when the identifier is valid and the result's
// parent is `parent` itself; none otherwise.
HALVANAKIT_EXPORT std::optional<std::filesystem::path> bundleFolder(const std::filesystem::path& parent,
                                                                    std::string_view bundleIdentifier);

// The text in double quotes for a log line: printable ASCII as it is, every
// other byte (and '"', '\') escaped as \xNN, cut after 160 bytes with "...".
HALVANAKIT_EXPORT std::string quoted(std::string_view text);

} // namespace HalvanaIdentifier
