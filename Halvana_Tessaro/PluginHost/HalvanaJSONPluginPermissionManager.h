#pragma once

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginClientIdentity.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginImports.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginMessaging.h"
#include "Platform/Dispatch/Scheduler.h"

#include <QObject>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace Platform::Privacy {
class Backend;
}

// plug-in identifier -> permission name -> allowed
using HalvanaJSONPluginPermissionDecisions = std::map<std::string, std::map<std::string, bool>>;

// The one place that talks to the privacy services for plug-ins, and keeps
// the user's per-plug-in decisions. Main thread only.
class HalvanaJSONPluginPermissionManager : public QObject {
    Q_OBJECT

public:
    // `backend`: the privacy services asked, which outlive the manager.
    // `decisionsFile` defaults to <plug-ins folder>/.permissions/decisions.json.
    // Replies go to `outbox`; answers to a request come later on `mainThread`, which outlives it.
    HalvanaJSONPluginPermissionManager(HalvanaJSONPluginOutbox& outbox, Platform::Privacy::Backend& backend,
                                       Platform::Scheduler& mainThread,
                                       std::optional<std::filesystem::path> decisionsFile = std::nullopt,
                                       QObject* parent = nullptr);

    static std::filesystem::path defaultDecisionsFile();
    static constexpr const char* refusalText = "Permissions aren't available in Halvana Tessaro.";

    HalvanaJSONPluginPermissionStatus status(HalvanaJSONPluginPermission permission) const;
    // The completion runs later on the main queue.
    void request(HalvanaJSONPluginPermission permission, std::function<void(HalvanaJSONPluginPermissionStatus)> completion);
    void openPrivacySettings(HalvanaJSONPluginPermission permission);
    static std::string privacySettingsLink(HalvanaJSONPluginPermission permission);

    const HalvanaJSONPluginPermissionDecisions& loadDecisions();
    std::optional<bool> storedDecision(HalvanaJSONPluginPermission permission, const std::string& pluginIdentifier);
    void recordDecision(bool allowed, HalvanaJSONPluginPermission permission, const std::string& pluginIdentifier);
    void saveDecisions(const HalvanaJSONPluginPermissionDecisions& decisions);

    // requestPermission, permissionStatus and getLocation: always refused.
    void handlePermissionCommand(const HalvanaJSONPluginCommand& command, const HalvanaJSONPluginClientContext& client);

private:
    HalvanaJSONPluginOutbox& m_outbox;
    Platform::Scheduler& m_mainThread;
    std::filesystem::path m_decisionsFile;
    Platform::Privacy::Backend* m_backend;
    std::optional<HalvanaJSONPluginPermissionDecisions> m_decisions;
};
