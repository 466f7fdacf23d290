#pragma once

#include "HalvanaKit/HalvanaKitExport.h"

// Text, base64, date and URL helpers of the validator (internal to the framework).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace HalvanaJSONPluginText {

enum class CharacterSet { any, identifier, symbolName, fileName };

// Removes white space and line breaks (Zs, U+0009...U+000D, U+0085, U+2028,
// U+2029) from both ends.
HALVANAKIT_EXPORT std::string_view trimmed(std::string_view text);

// Whether the text has more than `limit` extended grapheme clusters.
HALVANAKIT_EXPORT bool longerThan(std::string_view text, std::size_t limit);
HALVANAKIT_EXPORT std::size_t graphemeCount(std::string_view text);

HALVANAKIT_EXPORT bool containsControl(std::string_view text, bool allowTabAndLineBreaks);
HALVANAKIT_EXPORT bool isInSet(std::string_view text, CharacterSet set);

// RFC 4648 standard alphabet with padding. With ignoreUnknown every character
// outside the alphabet and "=" is skipped first.
HALVANAKIT_EXPORT std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text, bool ignoreUnknown);
HALVANAKIT_EXPORT std::string encodeBase64(const std::vector<std::uint8_t>& bytes);

// Seconds since 1970 of an internet date-time.
HALVANAKIT_EXPORT std::optional<double> readInternetDateTime(std::string_view text);

// Whether the text is an RFC 3986 URL whose scheme is http or https (any
// letter case) and which has a non-empty host.
HALVANAKIT_EXPORT bool isWebURLWithHost(std::string_view text);

} // namespace HalvanaJSONPluginText
