// libFuzzer target for the trusted registry's manifest decoder: any bytes
// decode the same way twice, an invalid manifest says why, and no pair of a
// valid one is both trusted and revoked.
#include "Halvana_Tessaro/Extensions/TrustedExtensionRegistry.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto manifest = TrustedExtensionRegistryManifest::decode(bytes, &error);
    if (manifest != TrustedExtensionRegistryManifest::decode(bytes))
        std::abort();
    if (!manifest) {
        if (error.empty())
            std::abort();
        return 0;
    }
    const auto trusted = TrustedExtensionRegistry::trustedKeys(*manifest);
    const auto revoked = TrustedExtensionRegistry::revokedKeys(*manifest);
    std::vector<ExtensionTrustKey> both;
    std::set_intersection(trusted.begin(), trusted.end(), revoked.begin(), revoked.end(), std::back_inserter(both));
    if (!both.empty())
        std::abort();
    for (const auto& key : trusted) {
        const bool listed = std::any_of(manifest->extensions.begin(), manifest->extensions.end(), [&](const auto& entry) {
            return entry.bundleIdentifier == key.bundleIdentifier && entry.teamIdentifier == key.teamIdentifier &&
                   entry.status == TrustedExtensionRegistryStatus::verified;
        });
        if (!listed)
            std::abort();
    }
    return 0;
}
