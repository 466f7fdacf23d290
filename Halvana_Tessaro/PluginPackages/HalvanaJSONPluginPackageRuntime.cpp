/*
 * Carries package changes into the running plug-in runtime by calling its registry, broker,
 * manager, permissions and lakes. The link holds only a reference, so the runtime must outlive it.
 * The manager knows a client by stable ID and the package side by identifier, so closeConnections
 * derives the one from the other.
 */
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageRuntime.h"

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginRuntime.h"

#include <QUuid>

#include <vector>

HalvanaJSONPluginLaunchedPluginRegistry& HalvanaJSONPluginRuntimePackageLink::registry() { return m_runtime.registry(); }

std::string HalvanaJSONPluginRuntimePackageLink::socketPath() const { return m_runtime.broker().path(); }

void HalvanaJSONPluginRuntimePackageLink::installedPluginsDidChange() { m_runtime.installedPluginsDidChange(); }

void HalvanaJSONPluginRuntimePackageLink::configurationDidChange(const std::string& stableID, bool enabled)
{
    auto& manager = m_runtime.manager();
    // The revision goes up for a disabled plug-in too, before its activities change.
    manager.incrementSettingsRevision();
    if (enabled)
        manager.applyConfiguration(stableID);
    else
        manager.removeActivities(stableID);
}

void HalvanaJSONPluginRuntimePackageLink::closeConnections(const std::string& identifier)
{
    auto& manager = m_runtime.manager();
    const std::string stableID = "plugin." + identifier;
    // A copy, so that the loop below does not walk the manager's own set while disconnects are
    // being reported to it.
    std::vector<QUuid> ids;
    if (auto it = manager.connectedClientIDsByStableID().find(stableID); it != manager.connectedClientIDsByStableID().end())
        ids.assign(it->second.begin(), it->second.end());
    manager.removeActivities(stableID);
    for (const auto& id : ids) {
        // The broker closes the socket without reporting it; the manager is
        // told here, with an identity that has the same stable ID.
        m_runtime.broker().disconnect(id);
        HalvanaJSONPluginClientContext client;
        client.id = id;
        client.identity.installedPluginIdentifier = identifier;
        manager.clientDidDisconnect(client);
    }
}

void HalvanaJSONPluginRuntimePackageLink::pluginDidUninstall(const std::string& identifier)
{
    auto& permissions = m_runtime.permissions();
    auto decisions = permissions.loadDecisions();
    // Decisions are written back only if there was an entry to erase.
    if (decisions.erase(identifier))
        permissions.saveDecisions(decisions);
    m_runtime.lakes().removeLakeContentForPlugin(identifier);
}

void HalvanaJSONPluginRuntimePackageLink::forgetClient(const std::string& stableID) { m_runtime.manager().forgetClient(stableID); }
