/*
 * Checks and normalises the short texts that packages carry, mostly as pure functions over string
 * views that keep no state. Trimming, character counting and the identifier rule are delegated,
 * while the setting ID, digest and number rules are spelled out here byte by byte. digestsMatch
 * stands outside the namespace but builds on its trimming.
 */
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageRules.h"

#include "HalvanaKit/Core/HalvanaIdentifier.h"
#include "HalvanaKit/JSONPlugin/JSONPluginText.h"

#include <unicode/normalizer2.h>
#include <unicode/utf8.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace HalvanaJSONPluginPackageRules {
namespace {
// Plain ASCII ranges, so the answer does not change with the C locale and a byte of a multi-byte
// character never counts.
bool isAlnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool isAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
} // namespace

std::string trimmed(std::string_view text) { return std::string(HalvanaJSONPluginText::trimmed(text)); }

std::size_t characterCount(std::string_view text) { return HalvanaJSONPluginText::graphemeCount(text); }

std::string displayText(std::string_view text)
{
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    std::string out;
    out.reserve(text.size());
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c;
        // Moves i past one code point, or past a malformed sequence with c negative, so the loop
        // always advances.
        U8_NEXT(s, i, length, c);
        if (c < 0) {
            out += "\xEF\xBF\xBD";
            continue;
        }
        const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
        const bool bidi = c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
                          (c >= 0x2066 && c <= 0x2069);
        if (!control && !bidi)
            out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
    return out;
}

bool isValidPluginIdentifier(std::string_view text) { return HalvanaIdentifier::isValidPluginIdentifier(text); }

bool isValidSettingID(std::string_view text)
{
    // The length is in bytes, which equals characters here because a passing ID is pure ASCII.
    if (text.empty() || text.size() > 64 || !isAlpha(text[0]))
        return false;
    for (char c : text.substr(1)) {
        if (!isAlnum(c) && c != '_' && c != '-')
            return false;
    }
    return true;
}

bool isHexDigest(std::string_view text)
{
    if (text.size() != 64)
        return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

std::string numberText(double value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, end);
    // 2 is written as "2" and becomes "2.0", while 1e16 is written as "1e+16" and stays, since its
    // "e" already marks it as floating-point.
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

bool parseNumber(std::string_view text, double& out)
{
    // No leading white space (strtod would skip it).
    if (text.empty() || HalvanaJSONPluginText::trimmed(text).data() != text.data())
        return false;
    // strtod needs a terminated string. The end check then refuses leftovers: "5 " stops after one
    // of two bytes. out is written even when the result is false.
    const std::string copy(text);
    char* end = nullptr;
    out = std::strtod(copy.c_str(), &end);
    return end == copy.c_str() + copy.size();
}

int compareCatalogueText(std::string_view a, std::string_view b)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    auto normalize = [&](std::string_view s) {
        const icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
        if (!nfc)
            return std::string(s);
        UErrorCode st = U_ZERO_ERROR;
        std::string out;
        nfc->normalize(u, st).toUTF8String(out);
        // If normalisation fails, the raw bytes are compared, so there is still an order.
        return U_SUCCESS(st) ? out : std::string(s);
    };
    // UTF-8 byte order is scalar order.
    return normalize(a).compare(normalize(b));
}

} // namespace HalvanaJSONPluginPackageRules

bool digestsMatch(const std::string& a, const std::string& b)
{
    std::string x = HalvanaJSONPluginPackageRules::trimmed(a), y = HalvanaJSONPluginPackageRules::trimmed(b);
    auto lower = [](std::string& s) {
        // Taken as unsigned char because tolower is undefined for negative values.
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    };
    lower(x);
    lower(y);
    return x == y;
}

