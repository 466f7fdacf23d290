/*
 * Decides whether a client is accepted: a text is the reason for refusal, nullopt means yes. Just
 * one installed plug-in is eligible, the first by name, and the member function applies this rule
 * to the list it gets from installedPluginInfos().
 */
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginHostInterfaces.h"

#include <algorithm>

std::optional<std::string> halvanaJSONPluginClientRejectionReason(const HalvanaJSONPluginClientIdentity& identity,
                                                                  const std::vector<HalvanaJSONPluginInstalledPluginInfo>& installed)
{
    if (!identity.installedPluginIdentifier)
        return "Halvana Tessaro accepts JSON commands only from its installed plugin.";
    if (installed.empty())
        return "Halvana Tessaro has no installed plugin slot available.";
    const auto slot = std::min_element(installed.begin(), installed.end(), [](const auto& a, const auto& b) {
        if (a.name != b.name)
            return a.name < b.name;
        return a.identifier < b.identifier;
    });
    if (slot->identifier != *identity.installedPluginIdentifier)
        return "Halvana Tessaro can run only its installed plugin.";
    // Being disabled does not free the slot: with A disabled and B enabled, B is refused above and
    // A here.
    if (!slot->isEnabled)
        return "Plugin is disabled.";
    return std::nullopt;
}

std::optional<std::string> HalvanaJSONPluginInstalledPluginSource::clientRejectionReason(const HalvanaJSONPluginClientIdentity& identity) const
{
    return halvanaJSONPluginClientRejectionReason(identity, installedPluginInfos());
}
