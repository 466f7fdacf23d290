#pragma once

// One installed, enabled plug-in as the manager's installed list reads it,
// and a client the application started as that plug-in: what the tests and
// screenshot programs that feed records straight into the manager stand for.

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginClientIdentity.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginHostInterfaces.h"

#include <QUuid>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace HalvanaTest {

struct OneInstalledPlugin : HalvanaJSONPluginInstalledPluginSource {
    HalvanaJSONPluginInstalledPluginInfo info;

    OneInstalledPlugin(std::string identifier, std::string name)
    {
        info.identifier = std::move(identifier);
        info.name = std::move(name);
        info.isEnabled = true;
    }
    std::vector<HalvanaJSONPluginInstalledPluginInfo> installedPluginInfos() const override { return {info}; }
};

inline HalvanaJSONPluginClientContext trustedPluginClient(const std::string& identifier, std::int32_t processIdentifier,
                                                          std::optional<std::string> displayName = std::nullopt)
{
    HalvanaJSONPluginClientContext client;
    client.id = QUuid::createUuid();
    client.identity.installedPluginIdentifier = identifier;
    client.identity.installedPluginDisplayName = std::move(displayName);
    client.identity.isCodeSignatureTrusted = true;
    client.identity.processIdentifier = processIdentifier;
    return client;
}

} // namespace HalvanaTest
