/*
 * Checks the extension records as plain values: how the identifier is put together, when two
 * metadata records are equal, and how text is ordered. Several inputs are strings that look the
 * same but use different code points, so canonical equivalence rather than bytes has to decide a
 * match. The table test puts each pair through both equality and hashing, and the set test shows
 * the two working together in a container.
 */
#include "HalvanaKit/Extensions/HalvanaExtensionDeclaration.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

namespace {

TEST(HalvanaExtensionPointTest, IdentifierIsHostDotName)
{
    EXPECT_EQ(HalvanaExtensionPoint::identifier,
              std::string(HalvanaExtensionPoint::hostBundleIdentifier) + "." + std::string(HalvanaExtensionPoint::name));
}

// The other fields stay at their defaults, so two results can differ in the display name alone. An
// empty string still makes the field present.
HalvanaExtensionMetadata withDisplayName(std::optional<std::string> name)
{
    HalvanaExtensionMetadata metadata;
    metadata.displayName = std::move(name);
    return metadata;
}

struct EqualityCase {
    const char* name;
    HalvanaExtensionMetadata a;
    HalvanaExtensionMetadata b;
    bool equal;
};

TEST(HalvanaExtensionMetadataTest, EqualityAndHashTable)
{
    HalvanaExtensionMetadata versionA;
    versionA.minimumHalvanaKitVersion = "1.0";
    HalvanaExtensionMetadata versionB;
    versionB.minimumHalvanaKitVersion = "1.1";
    // These two hold the same text in different fields, so a hash that ignored which field a value
    // came from would make them collide.
    HalvanaExtensionMetadata websiteOnly;
    websiteOnly.websiteURL = "https://example.org";
    HalvanaExtensionMetadata supportOnly;
    supportOnly.supportURL = "https://example.org";

    const EqualityCase cases[] = {
        {"empty equals six absent fields", HalvanaExtensionMetadata::empty(), HalvanaExtensionMetadata{}, true},
        {"empty text is not absent", HalvanaExtensionMetadata::empty(), withDisplayName(""), false},
        {"decomposed equals composed", withDisplayName("Caf\u00e9"), withDisplayName("Cafe\u0301"), true},
        {"Hangul jamo equal the syllable", withDisplayName("\u1100\u1161"), withDisplayName("\uac00"), true},
        {"letter case differs", withDisplayName("cafe"), withDisplayName("Cafe"), false},
        {"only the minimum version differs", versionA, versionB, false},
        {"same text in another field", websiteOnly, supportOnly, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a == c.b, c.equal);
        EXPECT_EQ(c.b == c.a, c.equal);
        // Equal records must hash alike or an unordered container would miss them. The unequal
        // branch asks for more than std::hash promises, since a collision is legal there; a new
        // row whose records happen to collide would fail here without any container being wrong.
        if (c.equal)
            EXPECT_EQ(std::hash<HalvanaExtensionMetadata>()(c.a), std::hash<HalvanaExtensionMetadata>()(c.b));
        else
            EXPECT_NE(std::hash<HalvanaExtensionMetadata>()(c.a), std::hash<HalvanaExtensionMetadata>()(c.b));
    }
}

TEST(HalvanaExtensionMetadataTest, CanonicallyEquivalentRecordsAreOneSetElement)
{
    std::unordered_set<HalvanaExtensionMetadata> set;
    set.insert(withDisplayName("R\u00e9sum\u00e9"));
    set.insert(withDisplayName("Re\u0301sume\u0301"));
    set.insert(withDisplayName(""));
    set.insert(HalvanaExtensionMetadata::empty());
    // Four inserts leave three elements: the two spellings of the accented name fold into one,
    // while the empty text and the absent name stay apart.
    EXPECT_EQ(set.size(), 3u);
}

TEST(HalvanaExtensionTextTest, ComparesComposedCodePoints)
{
    // Upper case sorts before lower case; composed forms decide.
    EXPECT_LT(HalvanaExtensionText::compareComposed("Alpha", "Beta"), 0);
    EXPECT_LT(HalvanaExtensionText::compareComposed("Beta", "alpha"), 0);
    EXPECT_EQ(HalvanaExtensionText::compareComposed("e\u0301", "\u00e9"), 0);
    // Composed U+00E9 sorts after "f"; its decomposed form would not.
    EXPECT_GT(HalvanaExtensionText::compareComposed("e\u0301", "f"), 0);
}

} // namespace
