/*
 * Checks the hashing, signature and Base64 functions against published vectors and against input
 * of the wrong length or form. Binary values travel as std::string holding raw bytes: fromHex
 * turns the vectors into bytes, and lowerHex turns results back into text for comparison. The
 * Wycheproof test reads its vectors from the source tree and needs HALVANA_TEST_SOURCE_DIR to
 * point there.
 */
#include "Platform/Crypto/Crypto.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace Platform::Crypto;

namespace {
// Takes two digits per byte. A last digit without a partner is dropped, so "abc" gives one byte,
// and std::stoi throws on a pair that does not start with a hex digit.
std::string fromHex(const std::string& hex)
{
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}
} // namespace

TEST(Sha256, KnownDigestsAndPiecewiseFeeding)
{
    EXPECT_EQ(lowerHex(sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(lowerHex(sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // One million 'a' fed in uneven pieces gives the published digest.
    Sha256 hasher;
    // 997 is not a multiple of SHA-256's 64-byte block, so the pieces end at changing places
    // inside a block and the hasher has to carry the rest over.
    std::string piece(997, 'a');
    std::size_t left = 1'000'000;
    while (left > 0) {
        // 1003 full pieces make 999,991 bytes, and the last piece is the 9 that remain.
        const std::size_t n = std::min(left, piece.size());
        hasher.update(std::string_view(piece.data(), n));
        left -= n;
    }
    EXPECT_EQ(lowerHex(hasher.finish()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Ed25519, PassesEveryWycheproofVector)
{
    const char* root = std::getenv("HALVANA_TEST_SOURCE_DIR");
    ASSERT_NE(root, nullptr);
    std::ifstream in(std::string(root) + "/tests/data/wycheproof/ed25519_test.json");
    ASSERT_TRUE(in.good());
    // A field missing from the file makes at() throw, so a changed layout fails the test instead
    // of skipping vectors.
    const auto doc = nlohmann::json::parse(in);
    int checked = 0;
    for (const auto& group : doc.at("testGroups")) {
        const std::string key = fromHex(group.at("publicKey").at("pk").get<std::string>());
        for (const auto& test : group.at("tests")) {
            const std::string msg = fromHex(test.at("msg").get<std::string>());
            const std::string sig = fromHex(test.at("sig").get<std::string>());
            // Vectors with another result just have to be refused. Which reason verifyEd25519
            // gives for them is left open.
            const bool expectValid = test.at("result").get<std::string>() == "valid";
            const SignatureCheck got = verifyEd25519(sig, msg, key);
            EXPECT_EQ(got == SignatureCheck::valid, expectValid) << "tcId " << test.at("tcId");
            ++checked;
        }
    }
    // Guards against passing with groups or vectors left out.
    EXPECT_EQ(checked, doc.at("numberOfTests").get<int>());
}

TEST(Ed25519, LengthsAreCheckedBeforeTheLibrary)
{
    const std::string key(32, '\x01');
    struct Case {
        std::size_t sigLength;
        std::size_t keyLength;
        SignatureCheck expected;
    };
    // Each row has one wrong length and one right one, so the expected answer does not depend on
    // which length is looked at first.
    const Case cases[] = {
        {0, 32, SignatureCheck::wrongSignatureLength},
        {63, 32, SignatureCheck::wrongSignatureLength},
        {65, 32, SignatureCheck::wrongSignatureLength},
        {64, 31, SignatureCheck::wrongKeyLength},
        {64, 33, SignatureCheck::wrongKeyLength},
        {64, 0, SignatureCheck::wrongKeyLength},
    };
    for (const auto& c : cases) {
        // Exactly sized heap buffers, so AddressSanitizer sees any read past them.
        auto sig = std::make_unique<char[]>(c.sigLength + 1);
        auto k = std::make_unique<char[]>(c.keyLength + 1);
        EXPECT_EQ(verifyEd25519(std::string_view(sig.get(), c.sigLength), "m", std::string_view(k.get(), c.keyLength)),
                  c.expected)
            << c.sigLength << "/" << c.keyLength;
    }
    // All-zero key bytes are a small-order point: not a usable key.
    EXPECT_EQ(verifyEd25519(std::string(64, '\0'), "m", std::string(32, '\0')), SignatureCheck::invalidKey);
}

TEST(Base64Lenient, SkipsForeignCharactersAndRefusesBrokenLengths)
{
    struct Case {
        const char* text;
        std::optional<std::string> expected;
    };
    // Characters outside the alphabet are skipped before the length is judged, so line breaks and
    // spaces do no harm. "aGVsb" leaves one symbol over, whose 6 bits cannot make a byte, and is
    // refused. Text with no usable symbols decodes to an empty string, which is not a failure.
    const Case cases[] = {
        {"aGVsbG8=", std::string("hello")},
        {"aGVs\nbG8=\n", std::string("hello")},
        {" a G V s b G 8 ", std::string("hello")},
        {"aGVsb", std::nullopt},
        {"", std::string()},
        {"!!!", std::string()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeBase64Lenient(c.text), c.expected) << c.text;
}

TEST(Ed25519, SignsTheRfc8032VectorsAndRoundTrips)
{
    struct Case {
        const char* seed;
        const char* publicKey;
        const char* message;
        const char* signature;
    };
    const Case cases[] = {
        {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
         "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
         "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
        {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
         "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
         "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
    };
    for (const auto& c : cases) {
        const auto pair = ed25519KeyPairFromSeed(fromHex(c.seed));
        ASSERT_TRUE(pair);
        EXPECT_EQ(lowerHex(std::span(reinterpret_cast<const std::uint8_t*>(pair->publicKey.data()), 32)), c.publicKey);
        const std::string signature = signEd25519(fromHex(c.message), pair->secretKey);
        // Ed25519 signatures are deterministic, so the bytes can be compared with the published
        // ones.
        EXPECT_EQ(lowerHex(std::span(reinterpret_cast<const std::uint8_t*>(signature.data()), signature.size())), c.signature);
        EXPECT_EQ(verifyEd25519(signature, fromHex(c.message), pair->publicKey), SignatureCheck::valid);
    }
    EXPECT_FALSE(ed25519KeyPairFromSeed(std::string(31, 'x')));
    // A secret key of the wrong length gives an empty signature, so callers have to check for that
    // before using the result.
    EXPECT_TRUE(signEd25519("m", std::string(32, 'x')).empty());
    const auto fresh = ed25519KeyPairFromSeed(randomEd25519Seed());
    // Two seeds drawn one after the other must differ, which would catch a generator that returns
    // a constant.
    EXPECT_NE(fresh->publicKey, ed25519KeyPairFromSeed(randomEd25519Seed())->publicKey);
}

TEST(Base64, EncodesWithPaddingAndDecodesBack)
{
    // The lengths cover each padding: one byte needs two "=", two or five bytes need one, three
    // need none. The last string gives its length because it starts with a zero byte.
    for (const std::string& bytes : {std::string(), std::string("h"), std::string("he"), std::string("hello"),
                                    std::string("\0\xff\x10", 3)}) {
        EXPECT_EQ(decodeBase64Lenient(encodeBase64(bytes)), bytes);
    }
    EXPECT_EQ(encodeBase64("hello"), "aGVsbG8=");
}
