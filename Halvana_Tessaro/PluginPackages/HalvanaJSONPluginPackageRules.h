#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The package side's text rules: identifiers, digests, number texts and the
// catalogue order. Trimming and character counting are the framework's
// (HalvanaKit/JSONPlugin/JSONPluginText); these two only give owned text.
namespace HalvanaJSONPluginPackageRules {

// The framework's trimming (Unicode white space and line breaks at both ends), as owned text.
std::string trimmed(std::string_view text);
// User-perceived characters (extended grapheme clusters), the framework's count.
std::size_t characterCount(std::string_view text);
// The text without control characters (C0, DEL, C1, line breaks included)
// and bidirectional formatting characters (marks, embeddings, overrides,
// isolates), so that a name shows as what it is; malformed UTF-8 becomes U+FFFD.
std::string displayText(std::string_view text);
// True when the text holds a control character (C0, DEL, C1, line breaks
// included) or is not UTF-8: manifest texts may hold neither.
bool hasControlCharacters(std::string_view text);
// The display text cut to `maxCharacters` characters, an ellipsis marking
// the cut, with every run of white space made one space and none at the
// ends, so that padding cannot push what follows out of sight.
std::string cappedDisplayText(std::string_view text, std::size_t maxCharacters);
// ^[A-Za-z0-9][A-Za-z0-9._-]{2,127}$
bool isValidPluginIdentifier(std::string_view text);
// ^[A-Za-z][A-Za-z0-9_-]{0,63}$
bool isValidSettingID(std::string_view text);
// ^[A-Fa-f0-9]{64}$
bool isHexDigest(std::string_view text);
// The shortest text that reads back as the same number, with ".0" kept for
// whole numbers ("2.0", "0.25", "1e+16").
std::string numberText(double value);
// The whole text read as a floating-point number in the C library's syntax,
// without leading white space; none otherwise.
bool parseNumber(std::string_view text, double& out);
// Ordering of the catalogue: Unicode scalar values after canonical
// normalisation, no case folding, no locale.
int compareCatalogueText(std::string_view a, std::string_view b);

} // namespace HalvanaJSONPluginPackageRules

// True when both texts, trimmed, are equal ignoring letter case.
bool digestsMatch(const std::string& a, const std::string& b);
