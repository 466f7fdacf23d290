// libFuzzer target for reading a bundle's seal files. The first byte picks
// the form: odd, the rest is the list and its signature cut where the next
// two bytes say; even, the rest is a list signed here, with "@KEY@" standing
// for this target's key, so the strict reading behind the signature is
// reached. What is read must be sound and survive writing and reading again.
#include "HalvanaKit/ExtensionSeal/HalvanaExtensionSeal.h"
#include "Platform/Crypto/Crypto.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

const Platform::Crypto::Ed25519KeyPair& key()
{
    static const auto pair = *Platform::Crypto::ed25519KeyPairFromSeed(std::string(32, 'f'));
    return pair;
}

bool safe(const std::string& path)
{
    if (path.empty() || path.front() == '/' || path.back() == '/' || path.find('\0') != std::string::npos)
        return false;
    return path.find("//") == std::string::npos && path != "." && path != ".." && path.rfind("./", 0) != 0 &&
           path.rfind("../", 0) != 0 && path.find("/./") == std::string::npos && path.find("/../") == std::string::npos &&
           !path.ends_with("/.") && !path.ends_with("/..");
}

void check(const HalvanaExtensionSeal::SealedList& seal)
{
    if (seal.publicKey.size() != Platform::Crypto::ed25519PublicKeySize || (seal.identifier && seal.identifier->empty()))
        std::abort();
    for (std::size_t i = 0; i < seal.files.size(); ++i) {
        const auto& file = seal.files[i];
        if (!safe(file.path) || file.sha256.size() != 64 || (i > 0 && !(seal.files[i - 1].path < file.path)))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 3, size - 3);
    std::string list, signature;
    if (data[0] & 1) {
        const std::size_t cut = ((std::size_t(data[1]) << 8) | data[2]) % (bytes.size() + 1);
        list = bytes.substr(0, cut);
        signature = bytes.substr(cut);
    } else {
        list = bytes;
        const std::string encoded = Platform::Crypto::encodeBase64(key().publicKey);
        for (std::size_t at = list.find("@KEY@"); at != std::string::npos; at = list.find("@KEY@", at + encoded.size()))
            list.replace(at, 5, encoded);
        signature = Platform::Crypto::signEd25519(list, key().secretKey);
    }
    std::string message;
    const auto seal = HalvanaExtensionSeal::readSeal(list, signature, &message);
    if (!seal) {
        if (message.empty())
            std::abort();
        return 0;
    }
    check(*seal);
    if (seal->publicKey != key().publicKey)
        return 0; // signed by a key of the input's own: nothing to write again
    const std::string again = HalvanaExtensionSeal::listText(seal->identifier.value_or(""), seal->publicKey, seal->files);
    const auto reread = HalvanaExtensionSeal::readSeal(again, Platform::Crypto::signEd25519(again, key().secretKey));
    if (!reread || *reread != *seal)
        std::abort();
    return 0;
}
