/*
 * Turns version text into lists of numbers and identifiers and puts two versions in order. Parsing
 * cuts the text at its first '-', then both halves at the dots, and one malformed piece refuses
 * the whole text. Comparison goes through the numbers, then whether there is a pre-release suffix,
 * then the identifiers, and the first difference decides. The last function parses both texts and
 * turns the sign of that comparison into an order.
 */
#include "Halvana_Tessaro/Updates/TessaroVersion.h"

#include <algorithm>
#include <charconv>

namespace {

bool isDigits(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isIdentifier(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

// Keeps empty pieces: "1..2" gives "1", "" and "2", and an empty text gives one empty piece, so
// the caller's checks can refuse them. The views point into `s` and must not outlive its text.
std::vector<std::string_view> split(std::string_view s, char separator)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto at = s.find(separator, start);
        parts.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos)
            return parts;
        start = at + 1;
    }
}

int compareIdentifiers(const std::string& a, const std::string& b)
{
    const bool an = isDigits(a), bn = isDigits(b);
    if (an && bn) {
        // Whole numbers of any length: the longer one (without leading zeros) is larger.
        const auto trim = [](const std::string& s) { return s.substr(std::min(s.find_first_not_of('0'), s.size())); };
        // "000" has no nonzero digit, so the cut is clamped to its size and leaves "", equal to a
        // trimmed "0". At equal lengths text order is number order; otherwise "9" sorts below "10"
        // by length.
        const std::string ta = trim(a), tb = trim(b);
        if (ta.size() != tb.size())
            return ta.size() < tb.size() ? -1 : 1;
        return ta.compare(tb) < 0 ? -1 : (ta == tb ? 0 : 1);
    }
    if (an != bn)
        return an ? -1 : 1; // numbers before words
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

} // namespace

std::optional<TessaroVersion> TessaroVersion::parse(std::string_view text)
{
    const auto dash = text.find('-');
    const std::string_view core = text.substr(0, dash);
    TessaroVersion version;
    for (const auto part : split(core, '.')) {
        unsigned long long number = 0;
        if (!isDigits(part))
            return std::nullopt;
        // A number too large for unsigned long long is an error here, so the whole version is
        // refused instead of wrapping.
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), number);
        if (error != std::errc() || end != part.data() + part.size())
            return std::nullopt;
        version.numbers.push_back(number);
    }
    if (dash != std::string_view::npos) {
        // Later dashes stay inside an identifier: "1.0-rc-1" keeps "rc-1". A bare trailing dash,
        // as in "1.0-", yields an empty identifier and is refused.
        for (const auto part : split(text.substr(dash + 1), '.')) {
            if (!isIdentifier(part))
                return std::nullopt;
            version.preRelease.emplace_back(part);
        }
    }
    return version;
}

int compareTessaroVersions(const TessaroVersion& a, const TessaroVersion& b)
{
    const std::size_t count = std::max(a.numbers.size(), b.numbers.size());
    for (std::size_t i = 0; i < count; ++i) {
        const auto x = i < a.numbers.size() ? a.numbers[i] : 0;
        const auto y = i < b.numbers.size() ? b.numbers[i] : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.preRelease.empty() != b.preRelease.empty())
        return a.preRelease.empty() ? 1 : -1;
    const std::size_t common = std::min(a.preRelease.size(), b.preRelease.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (const int order = compareIdentifiers(a.preRelease[i], b.preRelease[i]); order != 0)
            return order;
    }
    // All shared identifiers are equal, so the shorter list comes first: "1.0-beta" before
    // "1.0-beta.1".
    if (a.preRelease.size() != b.preRelease.size())
        return a.preRelease.size() < b.preRelease.size() ? -1 : 1;
    return 0;
}

TessaroVersionOrder tessaroRunningVersionOrder(std::string_view running, std::string_view latest)
{
    const auto r = TessaroVersion::parse(running);
    const auto l = TessaroVersion::parse(latest);
    if (!r || !l)
        return TessaroVersionOrder::unparsable;
    const int order = compareTessaroVersions(*r, *l);
    return order < 0 ? TessaroVersionOrder::older : (order == 0 ? TessaroVersionOrder::same : TessaroVersionOrder::newer);
}
