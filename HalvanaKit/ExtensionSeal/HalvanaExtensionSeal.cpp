/*
 * Seals a bundle by signing a JSON list of its file digests, and later tells whether the files
 * still match that list. Sealing walks the folder, hashes the files, builds the list text and
 * writes it with its signature. Checking goes the other way: it verifies the signature over the
 * stored bytes, lists the folder again and compares the two lists in path order. Both directions
 * share the same walk and the same exclusion of the seal files, so a change to either affects
 * which existing seals still match. A separate metadata digest uses the walk without reading file
 * contents.
 */
#include "HalvanaKit/ExtensionSeal/HalvanaExtensionSeal.h"

#include "Platform/Crypto/Crypto.h"
#include "Platform/Files/BoundedFileRead.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>

#include <sys/stat.h>

namespace fs = std::filesystem;
using nlohmann::json;

namespace HalvanaExtensionSeal {

namespace {

// The seal files cannot be in their own list: writing the list would change the digest it has to
// hold. Leaving them out also lets a sealed bundle be sealed again with the same listing.
bool isSealFile(const std::string& relative)
{
    return relative == listPath || relative == signaturePath;
}

// Reads a regular file without following a final link; none when it is not
// one or is longer than `limit`.
std::optional<std::string> readRegular(const fs::path& path, std::size_t limit)
{
    auto bytes = Platform::Files::readRegularFile(path.string(), limit);
    if (!bytes)
        return std::nullopt;
    return std::move(bytes).value();
}

// Feeds the file to the hasher in chunks, so a large file is not gathered in memory here. None
// means it could not be opened or read to the end, and callers must not take that for a digest.
std::optional<std::string> digestOf(const fs::path& path)
{
    auto file = Platform::Files::openRegularFile(path.string());
    if (!file)
        return std::nullopt;
    Platform::Crypto::Sha256 hasher;
    if (!file.value().readChunks(Platform::Files::noSizeLimit, [&](std::string_view chunk) { hasher.update(chunk); }))
        return std::nullopt;
    return Platform::Crypto::lowerHex(hasher.finish());
}

// Holds the metadata from lstat, so a link is described as a link and not as what it points at.
struct Entry {
    std::string relative;
    struct stat info;
};

// The entries below the bundle folder in path order, links not followed.
std::optional<std::string> walk(const fs::path& root, std::vector<Entry>& entries)
{
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end;
    if (ec)
        return "The bundle folder cannot be read.";
    for (; it != end; it.increment(ec)) {
        if (ec)
            return "The bundle folder cannot be read.";
        // Tested before the entry is added: 50000 entries pass and one more fails. Folders count
        // too, since they are entries like the rest.
        if (entries.size() >= maximumEntries)
            return "The bundle holds too many files.";
        // Depth is 0 for entries directly in the bundle folder, so "a/b/c" has depth 2 and an
        // entry at depth 32 is refused.
        if (it.depth() >= maximumDepth)
            return "The bundle's folders are nested too deeply.";
        Entry entry;
        entry.relative = it->path().lexically_relative(root).generic_string();
        if (::lstat(it->path().c_str(), &entry.info) != 0)
            return "The bundle folder cannot be read.";
        entries.push_back(std::move(entry));
    }
    // The order is that of the whole path string, not folder by folder: "a.txt" comes before "a/b"
    // because '.' sorts before '/'. Directory iteration has no fixed order, so without this the
    // list text and the metadata digest could differ between runs on the same files.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.relative < b.relative; });
    return std::nullopt;
}

// Upper-case digits are refused because digests are later compared as text with the lower-case
// output of the hasher.
bool isHexDigest(const std::string& text)
{
    return text.size() == 64 &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Accepts a path only if joining it to the bundle folder stays inside by its text alone. It splits
// at each slash and refuses empty, "." and ".." parts, so "a/b" passes while "/a", "a/", "a//b"
// and "a/../b" fail.
bool isSafeRelativePath(const std::string& path)
{
    if (path.empty() || path.front() == '/' || path.back() == '/')
        return false;
    std::size_t start = 0;
    while (start <= path.size()) {
        // When no slash is left, the minimum turns npos into the path's length, so the last part
        // is checked too and the next start ends the loop.
        const std::size_t slash = std::min(path.find('/', start), path.size());
        const std::string_view part(path.data() + start, slash - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = slash + 1;
    }
    return path.find('\0') == std::string::npos;
}

// Writes beside the target and then renames over it, so a failed write leaves an earlier file at
// `path` as it was. The temporary file is in the same folder, which keeps the rename within one
// file system.
bool writeAtomically(const fs::path& path, const std::string& bytes)
{
    const fs::path temporary = path.string() + ".writing";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Buffered bytes may reach the disk only on close, so a failed close counts as a failed write.
    const bool closed = std::fclose(file) == 0;
    std::error_code ec;
    if (!written || !closed) {
        fs::remove(temporary, ec);
        return false;
    }
    fs::rename(temporary, path, ec);
    return !ec;
}

} // namespace

std::string teamIdentifier(std::string_view publicKey)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    const auto digest = Platform::Crypto::sha256(publicKey);
    // 10 characters take the first 50 bits.
    std::uint64_t bits = 0;
    // Seven bytes are the fewest that hold 50 bits. The first byte ends up highest, so the
    // characters follow the digest's bit order.
    for (int i = 0; i < 7; ++i)
        bits = (bits << 8) | digest[std::size_t(i)];
    bits >>= 6; // 56 bits read, 50 kept
    std::string out(10, 'A');
    // Filled from the last character back, as the lowest five bits belong to it. A digest starting
    // with byte 0x08 has 00001 as its first five bits, so the identifier starts with "B".
    for (int i = 9; i >= 0; --i) {
        out[std::size_t(i)] = alphabet[bits & 31];
        bits >>= 5;
    }
    return out;
}

Listing listBundleFiles(const std::string& bundlePath)
{
    Listing listing;
    std::vector<Entry> entries;
    if (auto error = walk(bundlePath, entries)) {
        listing.error = std::move(error);
        return listing;
    }
    for (const Entry& entry : entries) {
        // Folders have no content to hash, so they add nothing to the list; files inside them come
        // as entries of their own.
        if (S_ISDIR(entry.info.st_mode) || isSealFile(entry.relative))
            continue;
        if (!S_ISREG(entry.info.st_mode)) {
            // The files gathered so far stay in the listing, so callers must look at `error`
            // before using `files`.
            listing.error = "The bundle holds an entry a seal cannot cover: " + entry.relative + ".";
            return listing;
        }
        auto digest = digestOf(fs::path(bundlePath) / entry.relative);
        if (!digest) {
            listing.error = "A file of the bundle cannot be read: " + entry.relative + ".";
            return listing;
        }
        listing.files.push_back({entry.relative, std::move(*digest)});
    }
    return listing;
}

std::string listText(const std::string& identifier, std::string_view publicKey, const std::vector<FileDigest>& files)
{
    json list = json::array();
    for (const auto& file : files)
        list.push_back({{"path", file.path}, {"sha256", file.sha256}});
    const json document = {{"version", formatVersion},
                           {"identifier", identifier},
                           {"publicKey", Platform::Crypto::encodeBase64(publicKey)},
                           {"files", list}};
    // The signature covers these exact bytes, indentation and final newline included. Any change
    // to the formatting gives different text and needs a new signature.
    return document.dump(2) + "\n";
}

std::optional<std::string> seal(const std::string& bundlePath, const std::string& identifier, std::string_view secretKey)
{
    // Checked first because the public key is taken below as everything from byte 32 on, which
    // needs the full length.
    if (secretKey.size() != Platform::Crypto::ed25519SecretKeySize)
        return std::string("The signing key is not an Ed25519 key.");
    if (identifier.empty())
        return std::string("The bundle has no bundle identifier.");
    const Listing listing = listBundleFiles(bundlePath);
    if (listing.error)
        return listing.error;
    const std::string text = listText(identifier, secretKey.substr(32), listing.files);
    const std::string signature = Platform::Crypto::signEd25519(text, secretKey);
    std::error_code ec;
    fs::create_directories((fs::path(bundlePath) / listPath).parent_path(), ec);
    if (ec)
        return std::string("The seal folder cannot be made.");
    // The list goes first and its signature second. If the second write fails after the list has
    // changed, the old signature does not fit the new list and a check refuses the bundle.
    if (!writeAtomically(fs::path(bundlePath) / listPath, text) ||
        !writeAtomically(fs::path(bundlePath) / signaturePath, signature))
        return std::string("The seal cannot be written.");
    return std::nullopt;
}

std::optional<SealedList> readSeal(std::string_view list, std::string_view signature, std::string* message)
{
    const auto fail = [message](const char* why) -> std::optional<SealedList> {
        if (message)
            *message = why;
        return std::nullopt;
    };
    // With exceptions off, malformed text gives a discarded value, which is not an object, so it
    // ends in the same failure as a missing key.
    json document = json::parse(list, nullptr, false);
    const json* key = document.is_object() && document.contains("publicKey") ? &document["publicKey"] : nullptr;
    const auto publicKey = key && key->is_string() ? Platform::Crypto::decodeBase64Lenient(key->get<std::string>())
                                                   : std::nullopt;
    if (!publicKey || publicKey->size() != Platform::Crypto::ed25519PublicKeySize)
        return fail("The bundle's seal cannot be read.");
    // Verified over the bytes as read, not over the parsed document written out again, since that
    // could differ in spacing or key order.
    if (Platform::Crypto::verifyEd25519(signature, list, *publicKey) !=
        Platform::Crypto::SignatureCheck::valid)
        return fail("The bundle's seal signature is not valid.");
    // Signed, so what follows is the author's own text; still read it strictly.
    std::map<std::string, std::string> sealed;
    const json* files = document.contains("files") ? &document["files"] : nullptr;
    const json* version = document.contains("version") ? &document["version"] : nullptr;
    // The version must be a JSON integer equal to the known format, so 1 is read while 1.0 and "1"
    // are refused.
    bool readable = files && files->is_array() && version && version->is_number_integer() &&
                    version->get<std::int64_t>() == formatVersion;
    for (std::size_t i = 0; readable && i < files->size(); ++i) {
        const json& file = (*files)[i];
        // The order matters: types are tested before the values are fetched, as fetching a string
        // from another type throws. The emplace comes last and fails for a path already seen, so a
        // list naming a file twice is refused.
        readable = file.is_object() && file.contains("path") && file["path"].is_string() && file.contains("sha256") &&
                   file["sha256"].is_string() && isSafeRelativePath(file["path"].get<std::string>()) &&
                   isHexDigest(file["sha256"].get<std::string>()) &&
                   sealed.emplace(file["path"].get<std::string>(), file["sha256"].get<std::string>()).second;
    }
    if (!readable)
        return fail("The bundle's seal cannot be read.");
    SealedList out;
    // A missing or empty identifier does not fail the read; it stays unset, and callers must
    // handle that.
    if (document.contains("identifier") && document["identifier"].is_string() &&
        !document["identifier"].get<std::string>().empty())
        out.identifier = document["identifier"].get<std::string>();
    out.publicKey = *publicKey;
    for (auto& [path, digest] : sealed)
        out.files.push_back({path, digest});
    return out;
}

Check check(const std::string& bundlePath)
{
    Check result;
    const auto list = readRegular(fs::path(bundlePath) / listPath, maximumListBytes);
    const auto signature = readRegular(fs::path(bundlePath) / signaturePath, 4096);
    if (!list || !signature) {
        result.message = "The bundle is not sealed.";
        return result;
    }
    std::string why;
    // Done before the bundle is listed, so a bad signature is reported without hashing all the
    // files.
    const auto seal = readSeal(*list, *signature, &why);
    if (!seal) {
        result.message = why;
        return result;
    }
    std::map<std::string, std::string> sealed;
    for (const auto& file : seal->files)
        sealed.emplace(file.path, file.sha256);
    const Listing listing = listBundleFiles(bundlePath);
    if (listing.error) {
        result.message = *listing.error;
        return result;
    }
    std::map<std::string, std::string> present;
    for (const auto& file : listing.files)
        present.emplace(file.path, file.sha256);
    // The first difference in path order names the file.
    auto s = sealed.begin();
    auto p = present.begin();
    // Walks both sorted maps side by side; the smaller path is the one the other side lacks. With
    // sealed a, b, d and present a, c, d, the a entries match, then b is less than c and "b is
    // missing" is reported.
    while (s != sealed.end() || p != present.end()) {
        std::string what;
        if (p == present.end() || (s != sealed.end() && s->first < p->first))
            what = s->first + " is missing";
        else if (s == sealed.end() || p->first < s->first)
            what = p->first + " was added";
        else if (s->second != p->second)
            what = s->first + " was changed";
        if (!what.empty()) {
            result.message = "The bundle changed after it was sealed: " + what + ".";
            return result;
        }
        // Reached only when both sides hold the same path and digest, so neither iterator is at
        // its end and both may advance.
        ++s;
        ++p;
    }
    result.isValid = true;
    result.identifier = seal->identifier;
    result.publicKey = seal->publicKey;
    result.teamIdentifier = teamIdentifier(seal->publicKey);
    return result;
}

std::string fileIdentity(const std::string& bundlePath)
{
    std::vector<Entry> entries;
    struct stat root {};
    // A walk that returns a value has failed, so the result is empty; an empty identity must not
    // be taken as equal to another.
    if (::lstat(bundlePath.c_str(), &root) != 0 || walk(bundlePath, entries))
        return {};
    Platform::Crypto::Sha256 hasher;
    auto feed = [&](const std::string& name, const struct stat& st) {
        char line[256];
        // The mode is printed in octal with its type bits, so a regular file with permissions 644
        // gives 100644. The change time is there as well because a program can set the
        // modification time back.
        const int n = std::snprintf(line, sizeof line, "|%llu:%llu:%o:%lld:%lld.%ld:%lld.%ld\n",
                                    (unsigned long long)st.st_dev, (unsigned long long)st.st_ino, unsigned(st.st_mode),
                                    (long long)st.st_size, (long long)st.st_mtim.tv_sec, st.st_mtim.tv_nsec,
                                    (long long)st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
        hasher.update(name);
        // A failed snprintf returns a negative number, which would become a huge length when
        // converted.
        hasher.update(std::string_view(line, std::size_t(std::max(n, 0))));
    };
    // The root is fed under the name ".", so its own metadata counts too. Folders and the seal
    // files are also included, unlike in the sealed listing.
    feed(".", root);
    for (const Entry& entry : entries)
        feed(entry.relative, entry.info);
    return Platform::Crypto::lowerHex(hasher.finish());
}

} // namespace HalvanaExtensionSeal
