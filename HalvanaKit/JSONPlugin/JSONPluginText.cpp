/*
 * Checks and converts untrusted UTF-8 text: it trims, measures and screens strings, and strictly
 * parses base64, date-times and web URLs. The public functions don't call on each other's results,
 * and malformed input comes back as false or nullopt, not as an exception. Length checks go
 * through countClusters, which borrows a grapheme iterator owned by the calling thread; that
 * iterator is the one piece of changing state kept between calls. The date reader moves a shared
 * cursor through parseDigits and expect, so its checks must run in the order of the text.
 */
#include "HalvanaKit/JSONPlugin/JSONPluginText.h"

#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginValidator.h"
#include "Platform/Base64/Base64Digit.h"

#include <array>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

namespace HalvanaJSONPluginText {
namespace {

// U+0085, U+2028 and U+2029 are listed by hand because Unicode doesn't class them as space
// separators. An ill-formed sequence arrives as a negative value, fails both tests and so ends the
// trimming.
bool isTrimmable(UChar32 c)
{
    if (c == 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029)
        return true;
    return c > 0x7F && u_charType(c) == U_SPACE_SEPARATOR;
}

bool isControl(UChar32 c)
{
    if (c < 0)
        return true; // ill-formed UTF-8 never passes as text
    if (c < 0x80)
        return c < 0x20 || c == 0x7F;
    // The format class takes in invisible characters such as U+200B and the joiner U+200D, so an
    // emoji sequence built with joiners counts as holding a control character.
    const auto type = u_charType(c);
    return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
}

// Membership by byte value, filled in at compile time so that a lookup is one array read. The loop
// variable must be unsigned: a plain char can be negative for bytes from 0x80 up and would index
// outside the table.
struct SetTable {
    std::array<bool, 256> member{};
    constexpr explicit SetTable(std::string_view chars)
    {
        for (unsigned char c : chars)
            member[c] = true;
    }
};

constexpr SetTable kIdentifier{HalvanaJSONPluginValidator::identifierCharacters};
constexpr SetTable kSymbolName{HalvanaJSONPluginValidator::symbolNameCharacters};
constexpr SetTable kFileName{HalvanaJSONPluginValidator::fileNameCharacters};

// One grapheme iterator per thread, cloned from a prototype made once.
icu::BreakIterator* characterIterator()
{
    // A function-local static is initialised once even when several threads arrive together. If
    // ICU can't create the iterator, the prototype stays null, each thread's local copy is null
    // too, and countClusters has to handle that.
    static const std::unique_ptr<icu::BreakIterator> prototype = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(it) : nullptr;
    }();
    // An iterator carries its text and position, so threads can't share one. Cloning gives each
    // thread its own, freed when the thread ends; callers must not delete the returned pointer.
    thread_local std::unique_ptr<icu::BreakIterator> local(prototype ? prototype->clone() : nullptr);
    return local.get();
}

// Counts clusters, stopping once the count passes `stopAfter`.
std::size_t countClusters(std::string_view text, std::size_t stopAfter)
{
    // Pure ASCII text skips ICU. This path gives the full count and ignores stopAfter, which is
    // still correct for callers that only compare with a limit.
    bool ascii = true;
    for (unsigned char c : text) {
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        // In ASCII only CR LF joins two characters into one cluster.
        std::size_t count = text.size();
        // For "a\r\nb" the count starts at 4 and drops to 3, since the line break pair is one
        // cluster.
        for (std::size_t i = 1; i < text.size(); ++i) {
            if (text[i - 1] == '\r' && text[i] == '\n')
                --count;
        }
        return count;
    }
    icu::BreakIterator* it = characterIterator();
    UErrorCode status = U_ZERO_ERROR;
    // The UText reads the caller's bytes in place, without converting to UTF-16. It is allocated
    // here, so each way out of the function has to close it.
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (!it || U_FAILURE(status)) {
        utext_close(ut);
        return text.size(); // never fewer clusters than this is safe: refuse rather than pass
    }
    // The iterator still holds the text of the thread's previous call, so the new text must be set
    // before any move.
    it->setText(ut, status);
    std::size_t count = 0;
    it->first();
    // Each step from the start to the next boundary spans one cluster, so the number of steps is
    // the count. Stopping at stopAfter + 1 bounds the work on very long text, yet still shows that
    // the limit was passed.
    while (it->next() != icu::BreakIterator::DONE) {
        if (++count > stopAfter)
            break;
    }
    utext_close(ut);
    return count;
}

// Reads exactly `count` ASCII digits. The cursor and `out` change only on success, so a failed
// call leaves both as they were. The callers ask for 2 or 4 digits, which keeps the value well
// inside an int.
bool parseDigits(std::string_view text, std::size_t& pos, std::size_t count, int& out)
{
    if (pos + count > text.size())
        return false;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        char c = text[pos + i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    pos += count;
    out = value;
    return true;
}

// Steps over `c` if it comes next and otherwise leaves the cursor alone, so it serves both for
// required separators and for testing optional ones such as the "." of a fraction.
bool expect(std::string_view text, std::size_t& pos, char c)
{
    if (pos < text.size() && text[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

} // namespace

// The result is a view into the caller's buffer and lives no longer than that buffer. Whole code
// points are stepped over from each end, so a multi-byte character is never split.
std::string_view trimmed(std::string_view text)
{
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    int32_t length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(s, next, length, c);
        if (!isTrimmable(c))
            break;
        start = next;
    }
    // The backward scan stops at `start`. For all-blank text the first loop has already reached
    // the end, so this one doesn't run and the result is empty. For " a\n" start is 1 and end
    // becomes 2, which leaves "a".
    int32_t end = length;
    while (end > start) {
        int32_t prev = end;
        UChar32 c;
        U8_PREV(s, start, prev, c);
        if (!isTrimmable(c))
            break;
        end = prev;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

bool longerThan(std::string_view text, std::size_t limit)
{
    // A cluster holds at least one byte, so a short text can't be too long.
    if (text.size() <= limit)
        return false;
    // Passing the limit on lets the count stop at limit + 1, which is enough for the answer.
    return countClusters(text, limit) > limit;
}

std::size_t graphemeCount(std::string_view text) { return countClusters(text, text.size()); }

// ASCII bytes are judged directly and only longer sequences are decoded. The flag excuses tab, LF
// and CR alone: U+0085 is still refused, and so is ill-formed UTF-8.
bool containsControl(std::string_view text, bool allowTabAndLineBreaks)
{
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    int32_t length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        if (s[i] < 0x80) {
            unsigned char c = s[i++];
            if (c < 0x20 || c == 0x7F) {
                if (allowTabAndLineBreaks && (c == '\t' || c == '\n' || c == '\r'))
                    continue;
                return true;
            }
            continue;
        }
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (isControl(c))
            return true;
    }
    return false;
}

// Works byte by byte, so a multi-byte character passes a table only if each of its bytes is in it.
// Empty text is in every set; callers that need content must check for that themselves.
bool isInSet(std::string_view text, CharacterSet set)
{
    const SetTable* table = nullptr;
    switch (set) {
    case CharacterSet::any:
        return true;
    case CharacterSet::identifier:
        table = &kIdentifier;
        break;
    case CharacterSet::symbolName:
        table = &kSymbolName;
        break;
    case CharacterSet::fileName:
        table = &kFileName;
        break;
    }
    for (unsigned char c : text) {
        if (!table->member[c])
            return false;
    }
    return true;
}

// Gathers 6 bits per character in `quad` and writes three bytes for every four characters: "TWFu"
// gives the bytes of "Man". The whole input must form complete groups, with padding only in the
// last one.
std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text, bool ignoreUnknown)
{
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    uint32_t quad = 0;
    int filled = 0;  // alphabet characters in the current group
    int padding = 0; // "=" seen; nothing but more "=" (to end the group) may follow
    for (unsigned char c : text) {
        int v = Platform::base64DigitValue(c);
        // "=" must get past this test even though it is no digit, because the padding rules below
        // judge it. Skipped characters leave the group untouched, so they may stand anywhere, even
        // between two "=".
        if (v < 0 && c != '=') {
            if (ignoreUnknown)
                continue;
            return std::nullopt;
        }
        // After a complete group `filled` is back at 0, so "TWFu=" is refused here just like a
        // leading "=".
        if (c == '=') {
            // Padding only completes a group of two or three characters.
            if (filled + padding < 2)
                return std::nullopt;
            ++padding;
            if (filled + padding > 4)
                return std::nullopt;
            continue;
        }
        if (padding > 0)
            return std::nullopt; // data after the end of the padding
        quad = (quad << 6) | static_cast<uint32_t>(v);
        if (++filled == 4) {
            out.push_back(static_cast<uint8_t>(quad >> 16));
            out.push_back(static_cast<uint8_t>(quad >> 8));
            out.push_back(static_cast<uint8_t>(quad));
            quad = 0;
            filled = 0;
        }
    }
    // Catches a group cut short, such as "TQ=", where 2 + 1 is not 4.
    if (padding > 0) {
        if (filled + padding != 4)
            return std::nullopt;
        // Two characters carry 12 bits, of which the upper 8 are the byte: "TQ==" has the digits
        // 19 and 16, so quad is 1232, and 1232 >> 4 is 77, "M". Three characters carry 18 bits, so
        // two bytes remain once the lowest 2 bits are dropped.
        if (filled == 2) {
            out.push_back(static_cast<uint8_t>(quad >> 4));
        } else { // three characters
            out.push_back(static_cast<uint8_t>(quad >> 10));
            out.push_back(static_cast<uint8_t>(quad >> 2));
        }
    } else if (filled != 0) {
        return std::nullopt; // unpadded tail
    }
    return out;
}

std::string encodeBase64(const std::vector<std::uint8_t>& bytes)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounding up to whole groups gives the exact output length: 4 bytes make (4 + 2) / 3 * 4 = 8
    // characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        uint32_t v = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    // The leftover bytes are placed at the top of the 24 bits, as in a full group, so the same
    // shifts apply and the missing low bits are zero. The single byte 77 gives digits 19 and 16,
    // hence "TQ==".
    if (bytes.size() - i == 1) {
        uint32_t v = uint32_t(bytes[i]) << 16;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += "==";
    } else if (bytes.size() - i == 2) {
        uint32_t v = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// Accepts only the form with an upper-case "T", seconds present, and either "Z" or a numeric
// offset at the end.
std::optional<double> readInternetDateTime(std::string_view text)
{
    using namespace std::chrono;
    std::size_t pos = 0;
    int year, month, day, hour, minute, second;
    if (!parseDigits(text, pos, 4, year) || !expect(text, pos, '-') || !parseDigits(text, pos, 2, month)
        || !expect(text, pos, '-') || !parseDigits(text, pos, 2, day) || !expect(text, pos, 'T')
        || !parseDigits(text, pos, 2, hour) || !expect(text, pos, ':') || !parseDigits(text, pos, 2, minute)
        || !expect(text, pos, ':') || !parseDigits(text, pos, 2, second))
        return std::nullopt;
    const year_month_day date{std::chrono::year{year}, std::chrono::month{unsigned(month)}, std::chrono::day{unsigned(day)}};
    // ok() knows the month lengths and leap years, so 2023-02-29 fails. A seconds value of 60 is
    // refused as well.
    if (!date.ok() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    double fraction = 0;
    if (expect(text, pos, '.')) {
        // Keeps nine digits and drops the rest, which also keeps `scaled` from overflowing on a
        // long fraction. Shorter fractions are scaled up: ".25" gives 25, then seven times ten,
        // 250000000, and so 0.25.
        std::size_t digits = 0;
        int64_t scaled = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            if (digits < 9)
                scaled = scaled * 10 + (text[pos] - '0');
            ++digits;
            ++pos;
        }
        if (digits == 0)
            return std::nullopt;
        for (std::size_t d = digits; d < 9; ++d)
            scaled *= 10;
        fraction = static_cast<double>(scaled) / 1e9;
    }
    int offset = 0; // minutes east of UTC
    // The empty branch is intended: expect has already consumed the "Z", and the offset stays 0.
    if (expect(text, pos, 'Z')) {
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        const bool negative = text[pos] == '-';
        ++pos;
        int offsetHours, offsetMinutes;
        if (!parseDigits(text, pos, 2, offsetHours) || !expect(text, pos, ':') || !parseDigits(text, pos, 2, offsetMinutes)
            || offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        offset = offsetHours * 60 + offsetMinutes;
        if (negative)
            offset = -offset;
    } else {
        return std::nullopt;
    }
    if (pos != text.size())
        return std::nullopt;
    // Whole seconds stay exact in a 64-bit integer for every four-digit year.
    const std::int64_t days = sys_days{date}.time_since_epoch().count();
    // Local time east of UTC is ahead, so the offset is subtracted: 1970-01-02T00:00:00+01:00
    // gives 86400 - 3600 = 82800. Before 1970 the days are negative, and adding the fraction
    // afterwards still moves forward in time.
    const std::int64_t wholeSeconds = days * 86400 + hour * 3600 + minute * 60 + second - std::int64_t(offset) * 60;
    return static_cast<double>(wholeSeconds) + fraction;
}

// First checks every character, then splits off scheme, authority, host and port in turn. Later
// steps rely on the first pass having ruled out spaces, controls and non-ASCII bytes.
bool isWebURLWithHost(std::string_view text)
{
    auto isAlpha = [](unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    auto isDigit = [](unsigned char c) { return c >= '0' && c <= '9'; };
    auto isHex = [&](unsigned char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    static constexpr std::string_view allowed = "-._~:/?#[]@!$&'()*+,;=%";
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (isAlpha(c) || isDigit(c))
            continue;
        if (allowed.find(static_cast<char>(c)) == std::string_view::npos)
            return false;
        // A percent sign needs two hex digits after it; the length test comes first so that "%4"
        // at the end isn't read past.
        if (c == '%' && (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])))
            return false;
    }
    // Empty text has no colon and returns here before text[0] is read.
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !isAlpha(text[0]))
        return false;
    std::string scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.')
            return false;
        scheme += static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c);
    }
    if (scheme != "http" && scheme != "https")
        return false;
    std::string_view rest = text.substr(colon + 1);
    if (rest.substr(0, 2) != "//")
        return false;
    rest.remove_prefix(2);
    // The authority ends at the first "/", "?" or "#", or at the end of the text. Anything up to
    // its last "@" is user information and must go before the host is read, or it could pass for
    // the host.
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    std::string_view host;
    std::string_view port;
    // A bracketed host contains colons of its own, so the port is looked for only after the
    // closing bracket.
    if (!authority.empty() && authority[0] == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos)
            return false;
        host = authority.substr(1, close - 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':')
                return false;
            port = after.substr(1);
        }
        for (unsigned char c : host) {
            if (!isHex(c) && c != ':' && c != '.')
                return false;
        }
    } else {
        const auto portColon = authority.rfind(':');
        host = authority.substr(0, portColon);
        if (portColon != std::string_view::npos)
            port = authority.substr(portColon + 1);
        // Only the last colon was split off, so a further one is left in the host: "a:b:1" gives
        // the host "a:b" and fails.
        if (host.find_first_of("[]@:") != std::string_view::npos)
            return false;
    }
    for (unsigned char c : port) {
        if (!isDigit(c))
            return false;
    }
    return !host.empty();
}

} // namespace HalvanaJSONPluginText
