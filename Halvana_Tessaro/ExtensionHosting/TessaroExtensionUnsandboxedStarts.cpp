/*
 * Keeps one JSON object in the defaults store that maps a bundle identifier to the single digest
 * agreed to. Both methods read it afresh, and missing or malformed data counts as no agreement.
 */
#include "Halvana_Tessaro/ExtensionHosting/TessaroExtensionUnsandboxedStarts.h"

#include "Platform/Defaults/DefaultsStore.h"

#include <nlohmann/json.hpp>

namespace {

nlohmann::json stored(const Platform::DefaultsStore& defaults)
{
    if (const auto data = defaults.dataValue(TessaroExtensionUnsandboxedStarts::defaultsKey)) {
        // With exceptions off, a failed parse gives a discarded value, which is no object.
        auto value = nlohmann::json::parse(*data, nullptr, false);
        if (value.is_object())
            return value;
    }
    return nlohmann::json::object();
}

} // namespace

bool TessaroExtensionUnsandboxedStarts::isAllowed(const std::string& bundleIdentifier,
                                                  const std::string& consentSHA256) const
{
    const auto allowed = stored(m_defaults);
    const auto it = allowed.find(bundleIdentifier);
    // An empty digest never matches, and is_string() keeps get() from throwing.
    return !consentSHA256.empty() && it != allowed.end() && it->is_string() &&
           it->get<std::string>() == consentSHA256;
}

void TessaroExtensionUnsandboxedStarts::allow(const std::string& bundleIdentifier, const std::string& consentSHA256)
{
    auto allowed = stored(m_defaults);
    allowed[bundleIdentifier] = consentSHA256;
    m_defaults.setData(defaultsKey, allowed.dump());
}
