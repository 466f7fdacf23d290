/*
 * Checks identifiers byte by byte before they become folder names, and makes text printable for
 * logs. Both validators go through hasIdentifierShape, and the bundle check then walks the labels
 * between the dots. bundleFolder runs the bundle check first and then compares the joined path
 * with the parent.
 */
#include "HalvanaKit/Core/HalvanaIdentifier.h"

#include <cstdio>

namespace HalvanaIdentifier {
namespace {

bool isAlnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// The shape both identifiers share.
bool hasIdentifierShape(std::string_view text, bool underscores, std::size_t minimum)
{
    // The size is tested first, so text[0] is not read on an empty text; this holds while minimum
    // is at least 1.
    if (text.size() < minimum || text.size() > maximumLength || !isAlnum(text[0]))
        return false;
    for (char c : text.substr(1)) {
        if (!isAlnum(c) && c != '.' && c != '-' && !(underscores && c == '_'))
            return false;
    }
    return true;
}

} // namespace

bool isValidPluginIdentifier(std::string_view text) { return hasIdentifierShape(text, true, 3); }

bool isValidBundleIdentifier(std::string_view text)
{
    if (!hasIdentifierShape(text, false, 3))
        return false;
    std::size_t labels = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        const std::size_t end = dot == std::string_view::npos ? text.size() : dot;
        // For "com." the last dot leaves start at 4, the text's size, so end equals start and the
        // text is refused; "a..b" fails the same way at 2.
        if (end == start)
            return false; // an empty label
        ++labels;
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    return labels >= 2;
}

std::optional<std::filesystem::path> bundleFolder(const std::filesystem::path& parent, std::string_view bundleIdentifier)
{
    if (!isValidBundleIdentifier(bundleIdentifier) || parent.empty())
        return std::nullopt;
    const std::filesystem::path folder = (parent / std::string(bundleIdentifier)).lexically_normal();
    // Appending an empty name brings /a/b and /a/b/ to one form, so both compare as /a/b.
    const std::filesystem::path expected = (parent / "").lexically_normal().parent_path();
    if (folder.parent_path() != expected || folder.filename() != std::string(bundleIdentifier))
        return std::nullopt;
    return folder;
}

std::string quoted(std::string_view text)
{
    constexpr std::size_t shown = 160;
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size() && i < shown; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
            out += char(c);
        } else {
            // Room for the backslash, the x, two hex digits and the closing NUL: a newline becomes
            // \x0a.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        }
    }
    out += text.size() > shown ? "\"..." : "\"";
    return out;
}

} // namespace HalvanaIdentifier
