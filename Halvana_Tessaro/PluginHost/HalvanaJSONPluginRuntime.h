#pragma once

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginAssetStore.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginBroker.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginHostInterfaces.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLake.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginManager.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginPermissionManager.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginStore.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

class HalvanaJSONPluginLaunchedPluginRegistry;

// The whole plug-in runtime: broker, manager, lakes, assets and permissions,
// wired to each other once. The application's start-up makes the process's
// one (in TessaroProcessRuntime); tests make their own with fakes.
// Main thread; destroy it after the main queue has run what the broker posted.
class HalvanaJSONPluginRuntime {
public:
    struct Options {
        std::string socketPath = HalvanaJSONPluginBroker::socketPath();
        // Asked when another user holds socketPath; none: no fallback.
        HalvanaJSONPluginBroker::FallbackPath fallbackSocketPath = &HalvanaJSONPluginBroker::privateSocketPath;
        std::optional<std::filesystem::path> decisionsFile;
    };

    // The settings live in `defaults`; the permissions ask `privacy`;
    // commands, replies' times and deferred work run on `mainThread`. All
    // outlive the runtime.
    HalvanaJSONPluginRuntime(HalvanaJSONPluginLaunchedPluginRegistry& registry, Platform::DefaultsStore& defaults,
                             Platform::Privacy::Backend& privacy, Platform::Scheduler& mainThread);
    HalvanaJSONPluginRuntime(HalvanaJSONPluginLaunchedPluginRegistry& registry, Platform::DefaultsStore& defaults,
                             Platform::Privacy::Backend& privacy, Platform::Scheduler& mainThread, Options options);
    ~HalvanaJSONPluginRuntime();
    HalvanaJSONPluginRuntime(const HalvanaJSONPluginRuntime&) = delete;
    HalvanaJSONPluginRuntime& operator=(const HalvanaJSONPluginRuntime&) = delete;


    // The installed plug-ins and the notch join once they exist; until then
    // (and after a detach with nullptr) nothing is installed and no notch shows.
    void attachInstalledPlugins(HalvanaJSONPluginInstalledPluginSource* installed);
    // The attached list changed: the lakes and the manager's gate follow it.
    void installedPluginsDidChange();
    void attachNotch(HalvanaJSONPluginNotchHost* notch);

    HalvanaJSONPluginBroker& broker() { return *m_broker; }
    HalvanaJSONPluginManager& manager() { return m_manager; }
    HalvanaJSONPluginLakeManager& lakes() { return m_lakes; }
    HalvanaJSONPluginAssetStore& assets() { return m_assets; }
    HalvanaJSONPluginPermissionManager& permissions() { return m_permissions; }
    HalvanaJSONPluginLaunchedPluginRegistry& registry() { return m_registry; }
    HalvanaJSONPluginSettingsStore& settings() { return m_settings; }
    Platform::DefaultsStore& defaults() { return m_settings.defaults(); }
    Platform::Scheduler& scheduler() { return m_scheduler; }
    // What the manager and lakes see of the installed plug-ins and the notch.
    const HalvanaJSONPluginInstalledPluginSource& installedPlugins() const { return m_installed; }
    HalvanaJSONPluginNotchHost& notch() { return m_notch; }

private:
    // The attached installed list, else an empty one.
    class AttachedInstalledPlugins final : public HalvanaJSONPluginInstalledPluginSource {
    public:
        HalvanaJSONPluginInstalledPluginSource* target = nullptr;
        std::vector<HalvanaJSONPluginInstalledPluginInfo> installedPluginInfos() const override;
        std::optional<std::string> clientRejectionReason(const HalvanaJSONPluginClientIdentity& identity) const override;
    };
    // The attached notch, else one without a screen that shows nothing.
    class AttachedNotch final : public HalvanaJSONPluginNotchHost {
    public:
        HalvanaJSONPluginNotchHost* target = nullptr;
        bool presentJSONPluginSneakPeek(const HalvanaJSONPluginActivityKey& key, double seconds) override;
        bool isShowingPluginLake() const override;
        void presentPluginLake(double width, double height, double cornerRadius) override;
        void close(bool suppressHoverOpenUntilPointerExit) override;
        bool isPillMode() const override;
        QSizeF liveActivityPanelSize(LiveActivitySize size) const override;
        double liveActivityPanelRadius(bool pill, LiveActivitySize size) const override;
    };
    // The broker is made before the manager it hands commands to, and goes first.
    class ManagerInbox final : public HalvanaJSONPluginInbox {
    public:
        HalvanaJSONPluginManager* manager = nullptr;
        void clientDidConnect(const HalvanaJSONPluginClientContext& client) override;
        void clientDidDisconnect(const HalvanaJSONPluginClientContext& client) override;
        void handleCommand(const HalvanaJSONPluginCommand& command, const HalvanaJSONPluginClientContext& client) override;
        std::optional<HalvanaJSONPluginResponse> answerEarly(const HalvanaJSONPluginCommand& command,
                                                             const HalvanaJSONPluginClientContext& client) override;
        void applyAnswered(const HalvanaJSONPluginCommand& command, const HalvanaJSONPluginClientContext& client) override;
    };

    HalvanaJSONPluginLaunchedPluginRegistry& m_registry;
    Platform::Scheduler& m_scheduler;
    HalvanaJSONPluginSettingsStore m_settings;
    AttachedInstalledPlugins m_installed;
    AttachedNotch m_notch;
    ManagerInbox m_inbox;
    HalvanaJSONPluginAssetStore m_assets;
    std::optional<HalvanaJSONPluginBroker> m_broker;
    HalvanaJSONPluginPermissionManager m_permissions;
    // The manager only stores its link to the lake manager made after it.
    HalvanaJSONPluginManager m_manager;
    HalvanaJSONPluginLakeManager m_lakes;
};
