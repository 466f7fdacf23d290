#pragma once

#include <optional>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A bundle's seal: "Contents/_HalvanaSeal/seal.json" lists the bundle
// identifier, the author's Ed25519 public key and the SHA-256 of every other
// file in the bundle; "seal.sig" beside it holds the 64-byte signature of
// the list's bytes. The team identifier of a sealed bundle comes from its
// key, so a trusted (bundle identifier, team identifier) pair pins the key.
namespace HalvanaExtensionSeal {

inline constexpr const char* listPath = "Contents/_HalvanaSeal/seal.json";
inline constexpr const char* signaturePath = "Contents/_HalvanaSeal/seal.sig";
inline constexpr int formatVersion = 1;
// Bounds of what a check reads, so a hostile bundle cannot exhaust memory.
inline constexpr std::size_t maximumListBytes = 8 * 1024 * 1024;
inline constexpr std::size_t maximumEntries = 50000;
inline constexpr int maximumDepth = 32;

// 10 characters of the SHA-256 of the 32-byte public key, upper-case base32.
std::string teamIdentifier(std::string_view publicKey);

struct FileDigest {
    std::string path;   // relative to the bundle folder, "/"-separated
    std::string sha256; // lower-case hex
    bool operator==(const FileDigest&) const = default;
};

struct Listing {
    std::vector<FileDigest> files; // sorted by path
    std::optional<std::string> error;
};

// Every regular file of the bundle except the two seal files. A link, a FIFO
// or a device anywhere in the bundle is an error: a seal cannot cover what
// it points at.
Listing listBundleFiles(const std::string& bundlePath);

// The list's bytes as the sealing tool writes them.
std::string listText(const std::string& identifier, std::string_view publicKey, const std::vector<FileDigest>& files);

// Seals the bundle with a 64-byte Ed25519 secret key; the error's text or none.
std::optional<std::string> seal(const std::string& bundlePath, const std::string& identifier, std::string_view secretKey);

struct Check {
    bool isValid = false;
    std::optional<std::string> identifier; // the sealed bundle identifier, when valid
    std::string teamIdentifier;            // when valid
    std::string publicKey;                 // 32 bytes, when valid
    std::string message;                   // why it is not valid
};

// A seal's list as signed: what `readSeal` gives back.
struct SealedList {
    std::optional<std::string> identifier;
    std::string publicKey; // 32 bytes
    std::vector<FileDigest> files; // sorted by path, each path once
    bool operator==(const SealedList&) const = default;
};

// Reads the bytes of the two seal files: the signature must verify under the
// key the list names before the list itself is read, strictly. Why not, as
// text, in `message`.
std::optional<SealedList> readSeal(std::string_view list, std::string_view signature, std::string* message = nullptr);

// Reads the seal, verifies its signature under the key it names and compares
// its list with the files on disk. Reads the whole bundle: keep it off the
// main thread.
Check check(const std::string& bundlePath);

// A digest of the metadata (inode, size, times, mode) of every entry of the
// bundle, read without opening a file: it changes when any file is written,
// added, removed or replaced. Empty when the bundle cannot be listed.
std::string fileIdentity(const std::string& bundlePath);

} // namespace HalvanaExtensionSeal
