/*
 * Judges names by their length and character categories, by scripts mixed within a word, and by
 * likeness to the application's name. The category test walks the UTF-8 bytes directly, while the
 * script and likeness tests work on ICU strings and share one spoof checker per thread. When ICU
 * supplies no checker, the script test reports nothing and the likeness test compares case-folded
 * text. Acceptance and deception are separate questions: shownName asks only the second and
 * expects callers to have asked the first.
 */
#include "Platform/DisplayNames/DisplayNames.h"

#include "HalvanaKit/JSONPlugin/JSONPluginText.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uspoof.h>
#include <unicode/utf8.h>

#include <memory>

namespace Platform::DisplayNames {
namespace {

struct SpoofCloser {
    void operator()(USpoofChecker* checker) const { uspoof_close(checker); }
};
using Checker = std::unique_ptr<USpoofChecker, SpoofCloser>;

// One checker a thread: ICU's checkers are not to be shared while checking.
USpoofChecker* checker()
{
    // A failed setup is remembered too: the thread keeps a null checker and does not try again.
    thread_local Checker made = [] {
        UErrorCode status = U_ZERO_ERROR;
        Checker c(uspoof_open(&status));
        if (U_FAILURE(status))
            return Checker();
        uspoof_setRestrictionLevel(c.get(), USPOOF_HIGHLY_RESTRICTIVE);
        // Replaces the default set of tests, so a nonzero result later means a breach of the
        // restriction level or a finding about invisible characters.
        uspoof_setChecks(c.get(), USPOOF_RESTRICTION_LEVEL | USPOOF_INVISIBLE, &status);
        return U_SUCCESS(status) ? std::move(c) : Checker();
    }();
    return made.get();
}

icu::UnicodeString unicode(std::string_view text)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

// The name without its white space, its look-alikes made one (ICU's
// confusable skeleton) and its case folded.
icu::UnicodeString skeleton(const icu::UnicodeString& text)
{
    icu::UnicodeString packed;
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        if (!u_isUWhiteSpace(c))
            packed.append(c);
        i += U16_LENGTH(c);
    }
    USpoofChecker* c = checker();
    if (!c)
        return packed.foldCase();
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString out;
    uspoof_getSkeletonUnicodeString(c, 0, packed, out, &status);
    if (U_FAILURE(status))
        return packed.foldCase();
    return out.foldCase();
}

bool mixesScriptsInAWord(const icu::UnicodeString& name)
{
    USpoofChecker* c = checker();
    if (!c)
        return false;
    // Words are the runs between white space and punctuation.
    auto check = [&](const icu::UnicodeString& word) {
        if (word.isEmpty())
            return false;
        UErrorCode status = U_ZERO_ERROR;
        const int32_t result = uspoof_checkUnicodeString(c, word, nullptr, &status);
        // An ICU error counts as a finding, so a word that cannot be checked is treated as mixed.
        return U_FAILURE(status) || result != 0;
    };
    icu::UnicodeString word;
    for (int32_t i = 0; i < name.length();) {
        const UChar32 ch = name.char32At(i);
        i += U16_LENGTH(ch);
        // Words are checked apart, so whole words in different scripts may stand side by side;
        // only a mix inside one word is caught.
        if (u_isUWhiteSpace(ch) || u_ispunct(ch)) {
            if (check(word))
                return true;
            word.remove();
        } else {
            word.append(ch);
        }
    }
    return check(word);
}

} // namespace

bool hasForbiddenCharacters(std::string_view text)
{
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        // U8_NEXT yields a negative value for ill-formed UTF-8, which is how text that is not
        // UTF-8 gets refused.
        if (c < 0)
            return true;
        switch (u_charType(c)) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR: return true;
        default: break;
        }
    }
    return false;
}

bool isAcceptableName(std::string_view name, std::size_t maxCharacters)
{
    // Both tests below see the trimmed text, so nothing that trimming removes can reject a name.
    const std::string_view shown = HalvanaJSONPluginText::trimmed(name);
    const std::size_t length = HalvanaJSONPluginText::graphemeCount(shown);
    return length >= 1 && length <= maxCharacters && !hasForbiddenCharacters(shown);
}

bool isDeceptiveName(std::string_view name)
{
    const icu::UnicodeString text = unicode(name);
    if (mixesScriptsInAWord(text))
        return true;
    static const icu::UnicodeString ours = skeleton(unicode(applicationName));
    // A substring match, so a longer name counts too: "Halvana Tessaro Tools" loses its spaces and
    // then matches at index 0.
    return skeleton(text).indexOf(ours) >= 0;
}

std::string shownName(std::string_view name, std::string_view identifier)
{
    std::string shown(HalvanaJSONPluginText::trimmed(name));
    if (!identifier.empty() && isDeceptiveName(shown))
        shown += " (" + std::string(identifier) + ")";
    return shown;
}

} // namespace Platform::DisplayNames
