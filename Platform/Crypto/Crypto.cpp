/*
 * Wraps libsodium for SHA-256, Ed25519 signatures and Base64 encoding, with a Base64 decoder and a
 * hex writer of its own. Binary data travels in std::string and string_view, and is cast to
 * unsigned bytes at the library calls. Since the library takes raw pointers for keys, seeds and
 * signatures, the Ed25519 functions check the lengths first. They also make sure the library is
 * initialised before using it.
 */
#include "Platform/Crypto/Crypto.h"
#include "Platform/Base64/Base64Digit.h"

#include <sodium.h>

#include <cstdlib>
#include <mutex>

namespace Platform::Crypto {
namespace {
void ensureSodium()
{
    // call_once lets several threads arrive together: one initialises, the others wait until it is
    // done.
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0)
            std::abort(); // no usable randomness or CPU features: nothing here can be trusted
    });
}
} // namespace

// Defined here so that the header needs no libsodium include; the destructor is defaulted below
// for the same reason, as unique_ptr needs the complete type to delete it.
struct Sha256::State {
    crypto_hash_sha256_state state;
};

Sha256::Sha256() : m_state(std::make_unique<State>())
{
    ensureSodium();
    crypto_hash_sha256_init(&m_state->state);
}

Sha256::~Sha256() = default;

void Sha256::update(std::span<const std::uint8_t> bytes)
{
    crypto_hash_sha256_update(&m_state->state, bytes.data(), bytes.size());
}

void Sha256::update(std::string_view bytes)
{
    update(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

Sha256Digest Sha256::finish()
{
    Sha256Digest out{};
    crypto_hash_sha256_final(&m_state->state, out.data());
    return out;
}

Sha256Digest sha256(std::string_view bytes)
{
    Sha256 hasher;
    hasher.update(bytes);
    return hasher.finish();
}

std::string lowerHex(std::span<const std::uint8_t> bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        // High nibble first: 0xAF becomes 'a', then 'f'.
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0x0f]);
    }
    return out;
}

SignatureCheck verifyEd25519(std::string_view signature, std::string_view message, std::string_view publicKey)
{
    if (publicKey.size() != ed25519PublicKeySize)
        return SignatureCheck::wrongKeyLength;
    if (signature.size() != ed25519SignatureSize)
        return SignatureCheck::wrongSignatureLength;
    ensureSodium();
    const auto* key = reinterpret_cast<const unsigned char*>(publicKey.data());
    // Reject keys that are not points of the curve or have small order, so that
    // a broken key is reported as such and not as a failed signature.
    if (crypto_core_ed25519_is_valid_point(key) != 1)
        return SignatureCheck::invalidKey;
    // The detached form takes the signature apart from the message and returns 0 only when it
    // verifies.
    const int rc = crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                               reinterpret_cast<const unsigned char*>(message.data()),
                                               message.size(), key);
    return rc == 0 ? SignatureCheck::valid : SignatureCheck::invalidSignature;
}

std::optional<std::string> decodeBase64Lenient(std::string_view text)
{
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    std::size_t count = 0;
    for (char c : text) {
        const int v = base64DigitValue(static_cast<unsigned char>(c));
        if (v < 0)
            continue;
        ++count;
        // Digits enter at the low end, and a byte leaves as soon as 8 bits are pending. "TWE="
        // gives 19, 22 and 4: after two digits 12 bits are pending and 'M' goes out, after the
        // third 'a', and the last 2 bits are dropped. Older bits left in the buffer are masked
        // off.
        buffer = (buffer << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((buffer >> bits) & 0xff));
        }
    }
    // A single digit left over holds 6 bits, too few for a byte. Two or three left over are
    // accepted, so padding may be absent.
    if (count % 4 == 1)
        return std::nullopt;
    return out;
}

std::string encodeBase64(std::string_view bytes)
{
    ensureSodium();
    // This length counts the terminating zero: 2 bytes need 4 characters, so it is 5.
    const std::size_t length = sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    std::string out(length, '\0');
    sodium_bin2base64(out.data(), length, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(length - 1); // the terminating zero
    return out;
}

std::optional<Ed25519KeyPair> ed25519KeyPairFromSeed(std::string_view seed)
{
    if (seed.size() != ed25519SeedSize)
        return std::nullopt;
    ensureSodium();
    // Both strings get their full size first, because the library writes through the raw pointers
    // and cannot grow them. The same seed always gives the same pair.
    Ed25519KeyPair pair{std::string(crypto_sign_PUBLICKEYBYTES, '\0'), std::string(crypto_sign_SECRETKEYBYTES, '\0')};
    crypto_sign_seed_keypair(reinterpret_cast<unsigned char*>(pair.publicKey.data()),
                             reinterpret_cast<unsigned char*>(pair.secretKey.data()),
                             reinterpret_cast<const unsigned char*>(seed.data()));
    return pair;
}

std::string randomEd25519Seed()
{
    ensureSodium();
    std::string seed(ed25519SeedSize, '\0');
    randombytes_buf(seed.data(), seed.size());
    return seed;
}

std::string signEd25519(std::string_view message, std::string_view secretKey)
{
    if (secretKey.size() != ed25519SecretKeySize)
        return {};
    ensureSodium();
    std::string signature(crypto_sign_BYTES, '\0');
    // The null pointer declines the signature length, which is always 64 bytes for Ed25519.
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         reinterpret_cast<const unsigned char*>(secretKey.data()));
    return signature;
}

} // namespace Platform::Crypto
