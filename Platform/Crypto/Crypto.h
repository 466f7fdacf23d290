#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Platform::Crypto {

constexpr std::size_t sha256Size = 32;
constexpr std::size_t ed25519PublicKeySize = 32;
constexpr std::size_t ed25519SignatureSize = 64;

using Sha256Digest = std::array<std::uint8_t, sha256Size>;

// Incremental SHA-256; feed bytes in any number of pieces.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(std::span<const std::uint8_t> bytes);
    void update(std::string_view bytes);
    // Ends the hash; the object must not be fed afterwards.
    Sha256Digest finish();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

Sha256Digest sha256(std::string_view bytes);
// Two lower-case hexadecimal digits per byte, most significant nibble first.
std::string lowerHex(std::span<const std::uint8_t> bytes);

enum class SignatureCheck {
    valid,
    invalidSignature,   // well-formed but does not verify
    invalidKey,         // 32 bytes that are not a usable Ed25519 public key
    wrongKeyLength,     // not 32 bytes: never handed to the library
    wrongSignatureLength, // not 64 bytes: never handed to the library
};

// Verifies a detached Ed25519 signature over `message`. Lengths are checked
// before libsodium is called, since it reads exactly 32 and 64 bytes.
SignatureCheck verifyEd25519(std::string_view signature, std::string_view message, std::string_view publicKey);

// Base64 (standard alphabet) decoding that skips every character outside the
// alphabet and the padding; none when what remains is not whole Base64.
std::optional<std::string> decodeBase64Lenient(std::string_view text);
// Standard Base64 with padding.
std::string encodeBase64(std::string_view bytes);

constexpr std::size_t ed25519SeedSize = 32;
constexpr std::size_t ed25519SecretKeySize = 64;

struct Ed25519KeyPair {
    std::string publicKey; // 32 bytes
    std::string secretKey; // 64 bytes: the seed, then the public key
};

// The key pair of a 32-byte seed; none for any other length.
std::optional<Ed25519KeyPair> ed25519KeyPairFromSeed(std::string_view seed);
// A new random seed from the system's randomness.
std::string randomEd25519Seed();
// The 64-byte detached signature of `message`; empty when the secret key is not 64 bytes.
std::string signEd25519(std::string_view message, std::string_view secretKey);

} // namespace Platform::Crypto
