/*
 * Checks, trims, formats and compares text, with ICU doing the Unicode work. Identifier, setting
 * and digest checks go byte by byte over ASCII ranges and ignore the locale. Trimming, counting
 * and comparing take UTF-8 instead. The functions do not call one another, and the only state kept
 * is one break iterator per thread.
 */
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginText.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace HalvanaJSONPluginText {
namespace {
bool isSpace(UChar32 c) { return u_isUWhiteSpace(c) || c == 0x85 || c == 0x2028 || c == 0x2029; }
bool isAlnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool isAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
} // namespace

// Walks inwards from both ends by code point. Malformed UTF-8 reads as a negative value and stops
// the walk, so such bytes are kept. The backward walk ends at start, so all-white text gives an
// empty string.
std::string trimmed(std::string_view text)
{
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(s, next, length, c);
        if (c < 0 || !isSpace(c))
            break;
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        int32_t prev = end;
        UChar32 c;
        U8_PREV(s, start, prev, c);
        if (c < 0 || !isSpace(c))
            break;
        end = prev;
    }
    return std::string(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
}

std::size_t characterCount(std::string_view text)
{
    if (text.empty())
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    // One iterator per thread is made on first use and then reused, since its current text and
    // position cannot be shared between threads.
    static thread_local std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Without an iterator the byte count stands in, which is never below the number of characters.
    if (!iterator)
        return text.size();
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // The iterator refers to u rather than owning it, so each call must set its own text before
    // moving.
    iterator->setText(u);
    std::size_t count = 0;
    iterator->first();
    // Each step reaches the end of one character: "e" followed by a combining accent is three
    // bytes but counts as 1.
    while (iterator->next() != icu::BreakIterator::DONE)
        ++count;
    return count;
}

bool isValidPluginIdentifier(std::string_view text)
{
    if (text.size() < 3 || text.size() > 128 || !isAlnum(text[0]))
        return false;
    for (char c : text.substr(1)) {
        if (!isAlnum(c) && c != '.' && c != '_' && c != '-')
            return false;
    }
    return true;
}

bool isValidSettingID(std::string_view text)
{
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
    // NaN and infinity leave early because "inf" has neither '.' nor 'e' and would get ".0" added
    // below.
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, end);
    // 2 is written as "2" and becomes "2.0"; "0.25" and "1e+16" already show that they are
    // floating-point.
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

bool parseNumber(std::string_view text, double& out)
{
    // strtod would skip leading white space itself, so it is refused here.
    if (text.empty() || isSpace(static_cast<unsigned char>(text[0])))
        return false;
    const std::string copy(text);
    char* end = nullptr;
    out = std::strtod(copy.c_str(), &end);
    // The number must reach the end of the text: "1.5x" fails, though out is already 1.5. "inf",
    // "nan" and overflowing input pass, so a caller needing a finite number must check.
    return end == copy.c_str() + copy.size();
}

// Returns a negative, zero or positive result. A precomposed accented letter equals its decomposed
// form, and "Z" sorts before "a". If normalisation fails, the raw bytes are compared.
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
        return U_SUCCESS(st) ? out : std::string(s);
    };
    // UTF-8 byte order is scalar order.
    return normalize(a).compare(normalize(b));
}

} // namespace HalvanaJSONPluginText
