#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Text rules shared by the manifest, validation and the marketplace entries.
namespace HalvanaJSONPluginText {

// Removes Unicode white space and line breaks at both ends.
std::string trimmed(std::string_view text);
// User-perceived characters (extended grapheme clusters).
std::size_t characterCount(std::string_view text);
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

} // namespace HalvanaJSONPluginText
