/*
 * Compares and hashes extension metadata by the NFC form of its texts, with ICU doing the
 * normalizing. Equality and hash walk the same list of member pointers and both go through
 * `composed`, so records that compare equal also hash alike. Nothing is cached, so every hash
 * normalizes the present texts again.
 */
#include "HalvanaKit/Extensions/HalvanaExtensionDeclaration.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <array>

namespace HalvanaExtensionText {

std::string composed(std::string_view utf8)
{
    // An ICU failure gives back the input bytes unchanged, so callers get a text in every case and
    // no error to handle.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    const icu::UnicodeString source = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), int32_t(utf8.size())));
    if (U_FAILURE(status) || !nfc)
        return std::string(utf8);
    icu::UnicodeString result = nfc->normalize(source, status);
    if (U_FAILURE(status))
        return std::string(utf8);
    std::string out;
    result.toUTF8String(out);
    return out;
}

int compareComposed(std::string_view a, std::string_view b)
{
    // Identical bytes have identical composed forms, so this skips two normalizations.
    if (a == b)
        return 0;
    const int order = composed(a).compare(composed(b));
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

bool equalComposed(std::string_view a, std::string_view b)
{
    return a == b || composed(a) == composed(b);
}

} // namespace HalvanaExtensionText

namespace {

using Field = std::optional<std::string> HalvanaExtensionMetadata::*;
// A text field added to the struct must be added here too, or both equality and hash will ignore
// it.
constexpr std::array<Field, 6> fields = {
    &HalvanaExtensionMetadata::displayName,  &HalvanaExtensionMetadata::description,
    &HalvanaExtensionMetadata::developerName, &HalvanaExtensionMetadata::websiteURL,
    &HalvanaExtensionMetadata::supportURL,    &HalvanaExtensionMetadata::minimumHalvanaKitVersion,
};

// The shifted seed makes the result depend on order, so one text held in two different fields
// contributes differently.
void combine(std::size_t& seed, std::size_t value)
{
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

} // namespace

const HalvanaExtensionMetadata& HalvanaExtensionMetadata::empty()
{
    static const HalvanaExtensionMetadata instance;
    return instance;
}

bool HalvanaExtensionMetadata::operator==(const HalvanaExtensionMetadata& other) const
{
    for (Field field : fields) {
        const auto& a = this->*field;
        const auto& b = other.*field;
        if (a.has_value() != b.has_value())
            return false;
        if (a && !HalvanaExtensionText::equalComposed(*a, *b))
            return false;
    }
    return true;
}

std::size_t HalvanaExtensionMetadata::hash() const
{
    std::size_t seed = 0;
    for (Field field : fields) {
        const auto& value = this->*field;
        // Presence is mixed in before the text: an absent field adds 0, an empty text adds 1 and
        // then its own hash.
        combine(seed, value ? 1 : 0);
        if (value)
            combine(seed, std::hash<std::string>()(HalvanaExtensionText::composed(*value)));
    }
    return seed;
}
