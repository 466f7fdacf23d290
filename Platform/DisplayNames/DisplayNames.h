#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Names that packages and bundles give themselves: a plug-in's manifest
// name and developer name, an extension's display, bundle and developer
// names. The same rule for all of them.
namespace Platform::DisplayNames {

// A plug-in's name is at most this many characters; every name here is.
constexpr std::size_t maxNameCharacters = 80;
// The application's own name, which no package may pass itself off as.
constexpr std::string_view applicationName = "Halvana Tessaro";

// True when the text is not UTF-8 or holds a character of the categories
// Cc (controls), Cf (format: bidirectional marks, joiners, tags), Zl or Zp
// (the line and paragraph separators): none of them may reach a name.
bool hasForbiddenCharacters(std::string_view text);

// True when the name, trimmed, is 1 to `maxCharacters` user-perceived
// characters and holds no forbidden character.
bool isAcceptableName(std::string_view name, std::size_t maxCharacters = maxNameCharacters);

// True when a word of the name mixes scripts (beyond the mixes a language
// writes, such as Japanese kana with Han) or the name reads as the
// application's own name (the same skeleton, one letter swapped for a
// look-alike of another script counts): such a name is shown with its
// identifier.
bool isDeceptiveName(std::string_view name);

// The name as the application shows it: the name, and when it is deceptive
// its identifier after it in parentheses.
std::string shownName(std::string_view name, std::string_view identifier);

} // namespace Platform::DisplayNames
