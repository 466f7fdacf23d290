/*
 * Keeps one JSON object in the defaults store, mapping a plug-in identifier to the digest the user
 * agreed to. Each call reads the store afresh, so an approval counts from the next check on.
 */
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginUnsandboxedApprovals.h"

#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageRules.h"
#include "Platform/Defaults/DefaultsStore.h"

#include <nlohmann/json.hpp>

namespace {
constexpr const char* unsandboxedStartsKey = "halvanaUnsandboxedPluginStarts";
}

bool HalvanaJSONPluginUnsandboxedApprovals::isApproved(const std::string& identifier, const std::string& consentSHA256) const
{
    const auto data = m_defaults.dataValue(unsandboxedStartsKey);
    if (!data)
        return false;
    const auto approvals = nlohmann::json::parse(*data, nullptr, false);
    // Text that fails to parse is not an object either, so it approves nothing.
    if (!approvals.is_object())
        return false;
    const auto it = approvals.find(identifier);
    // An empty digest is refused even if an empty one was stored.
    return !consentSHA256.empty() && it != approvals.end() && it->is_string() && digestsMatch(it->get<std::string>(), consentSHA256);
}

void HalvanaJSONPluginUnsandboxedApprovals::approve(const std::string& identifier, const std::string& consentSHA256)
{
    // Other plug-ins' approvals are carried over; unreadable data is replaced by a new object.
    nlohmann::json approvals = nlohmann::json::object();
    if (const auto data = m_defaults.dataValue(unsandboxedStartsKey)) {
        auto stored = nlohmann::json::parse(*data, nullptr, false);
        if (stored.is_object())
            approvals = std::move(stored);
    }
    // Replaces the earlier digest, so an identifier has one approved digest at a time.
    approvals[identifier] = consentSHA256;
    m_defaults.setData(unsandboxedStartsKey, approvals.dump());
}
