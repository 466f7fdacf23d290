#pragma once

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginHostInterfaces.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLaunchedPluginRegistry.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaInstalledJSONPlugin.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageError.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageRuntime.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageRules.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginInstalledList.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginMarketplace.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageValidation.h"

#include "Platform/Dispatch/Scheduler.h"

#include <QObject>

#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <optional>
#include <string>
#include <vector>

namespace Platform {
class DefaultsStore;
}
namespace Platform::Sandbox {
class Process;
}
class HalvanaJSONPluginInstaller;
class HalvanaJSONPluginProcesses;

// What the install confirmation shows, and its two answers.
struct HalvanaJSONPluginInstallConfirmationRequest {
    std::string pluginName;
    std::optional<std::string> developerName;
    std::string version;
    std::optional<std::string> iconSourcePath;
    std::optional<std::string> iconURL;
    std::string actionTitle;
    std::string prompt;
    std::string detail;
    // Shown below the detail when plug-ins run without the sandbox here.
    std::optional<std::string> sandboxNotice;
    std::function<void()> confirmAction;
    std::function<void()> cancelAction;
};

// Owns the installed JSON plug-in: its record, status and process. Main
// thread. The façade the rest of the application calls; the jobs are done by
// the installed list, the installer, the processes and the runtime files.
class HalvanaJSONPluginPackageManager : public QObject, public HalvanaJSONPluginInstalledPluginSource {
    Q_OBJECT

public:
    // How the manager shows things to the user; the application passes the
    // confirmation window.
    struct Environment {
        HalvanaJSONPluginMarketplaceConfiguration marketplaceConfiguration;
        // Shows the confirmation; default: nothing is shown.
        std::function<void(HalvanaJSONPluginInstallConfirmationRequest)> presentConfirmation;
        // Asks before a plug-in's first start without the sandbox; default: as presentConfirmation.
        std::function<void(HalvanaJSONPluginInstallConfirmationRequest)> askUnsandboxedStart;
        // A modal alert: message and informative text; default: nothing is shown.
        std::function<void(const std::string&, const std::optional<std::string>&)> presentAlert;
        // The system alert sound.
        std::function<void()> beep;
        // Shows a folder in the file manager.
        std::function<void(const std::filesystem::path&)> revealFolder;
    };

    // `runtime`: the plug-in runtime the installed plug-ins run against;
    // `defaults`: where the installed list and agent settings are kept. Both outlive the manager.
    HalvanaJSONPluginPackageManager(HalvanaJSONPluginPackageRuntime& runtime, Platform::DefaultsStore& defaults,
                                    Environment environment, QObject* parent = nullptr);
    ~HalvanaJSONPluginPackageManager() override;

    // Published state.
    const std::vector<HalvanaInstalledJSONPlugin>& installedPlugins() const { return m_list.plugins(); }
    const std::map<std::string, HalvanaJSONPluginRuntimeStatus>& runtimeStatuses() const { return m_runtimeStatuses; }
    const std::vector<HalvanaJSONPluginMarketplaceEntry>& marketplacePlugins() const { return m_marketplacePlugins; }
    const HalvanaAIAgentsPluginConfiguration& aiAgentsConfiguration() const { return m_aiAgentsConfiguration; }
    void setAIAgentsConfiguration(const HalvanaAIAgentsPluginConfiguration& configuration);
    const HalvanaJSONPluginMarketplaceConfiguration& marketplaceConfiguration() const { return m_environment.marketplaceConfiguration; }

    bool didStart = false;

    // Folders.
    static std::filesystem::path pluginsDirectoryURL();
    static std::filesystem::path settingsFileURL(const std::string& identifier);
    static std::filesystem::path decisionsDirectoryURL();
    // The one folder a sandboxed plug-in may write (besides its private /tmp).
    static std::filesystem::path dataDirectoryURL(const std::string& identifier);
    static std::filesystem::path marketplaceCacheDirectory();

    // Installed list.
    void loadInstalledPlugins();
    void saveInstalledPlugins();
    std::optional<HalvanaInstalledJSONPlugin> installedSlotPlugin() const;
    std::optional<std::int64_t> exceededPluginLimit(const std::string& identifier) const;
    void upsertInstalledPlugin(const HalvanaInstalledJSONPlugin& record);
    static std::vector<HalvanaInstalledJSONPlugin> limitedToInstalledSlot(std::vector<HalvanaInstalledJSONPlugin> list);
    void removeRetiredPluginFolder();
    std::vector<HalvanaInstalledJSONPlugin> removingRetiredPlugins(std::vector<HalvanaInstalledJSONPlugin> list);
    static bool isAIAgentsPluginStableID(const std::string& stableID);

    // Runtime source for the plug-in host.
    std::vector<HalvanaJSONPluginInstalledPluginInfo> installedPluginInfos() const override;
    // What the plug-in's row and the install window say when plug-ins run
    // without the sandbox here; none when the sandbox runs.
    std::optional<std::string> sandboxNotice() const;
    // Whether the user agreed to run this executable of the plug-in without
    // the sandbox (asked before its first such start, or told by the install
    // window); recorded by identifier and executable digest.
    bool isUnsandboxedStartApproved(const HalvanaInstalledJSONPlugin& record) const;
    void approveUnsandboxedStart(const HalvanaInstalledJSONPlugin& record);

    // Validation (throws HalvanaJSONPluginPackageError or std::filesystem::filesystem_error).
    HalvanaJSONPluginPackageValidation validatePackage(const std::filesystem::path& folder, bool requireExtension) const;
    void validateManifest(const HalvanaJSONPluginManifest& manifest) const;
    static std::vector<HalvanaJSONPluginPermission> validatedPermissions(const HalvanaJSONPluginManifest& manifest);
    static std::optional<HalvanaJSONPluginLakeSize> validatedLakeSize(const HalvanaJSONPluginManifest& manifest);
    static std::filesystem::path resolvedPackageURL(const std::string& relativePath, const std::filesystem::path& packageFolder);
    // The installed record's icon file, confined to its package and within the
    // install's size cap; none when it declares none or the file fails either.
    static std::optional<std::filesystem::path> installedIconURL(const HalvanaInstalledJSONPlugin& record);
    static std::uint64_t packageFolderSize(const std::filesystem::path& folder, std::uint64_t limit);
    static std::string packageSHA256(const std::filesystem::path& folder);
    static std::string fileSHA256(const std::filesystem::path& file);

    // Installing.
    void installSelectedPackage(const std::filesystem::path& location);
    std::filesystem::path stagePackageForConfirmation(const std::filesystem::path& source);
    static void copyPackageFolder(const std::filesystem::path& source, const std::filesystem::path& destination);
    // Called with each source entry after it has been looked at and before it is copied.
    static void setCopyEntryHookForTesting(std::function<void(const std::filesystem::path&)> hook);
    static std::string installDetailText(const HalvanaJSONPluginManifest& manifest);
    // Installs the staged copy when its content is still the approved one.
    void installConfirmedPackage(const std::filesystem::path& staged, const std::string& approvedSHA256);
    // True while validation or copying of an install runs off the main thread.
    bool isInstalling() const;
    static void discardStagedPackage(const std::filesystem::path& staged);
    void installPackage(const std::filesystem::path& source);
    void presentPackageError(const std::exception& error);

    // Running.
    HalvanaJSONPluginRuntimeStatus runtimeStatus(const std::string& identifier) const;
    std::optional<std::string> runBlockReason(const HalvanaInstalledJSONPlugin& record) const;
    HalvanaJSONPluginPackageValidation revalidateInstalledPackage(const HalvanaInstalledJSONPlugin& record) const;
    std::map<std::string, std::string> processEnvironment(const HalvanaInstalledJSONPlugin& record) const;
    static std::string pluginSearchPath(const std::optional<std::string>& inherited);
    static void clearQuarantine(const std::filesystem::path& path);
    void startPlugin(const std::string& identifier);
    void launchPlugin(const HalvanaInstalledJSONPlugin& record);
    void stopPlugin(const std::string& identifier);
    // At quit: asks every launched plug-in to end, waits up to 2 s, then
    // kills what still runs. Blocks the caller for that long at most.
    void stopAllPlugins();
    void setPluginEnabled(bool enabled, const std::string& identifier);
    void updateSettingValue(const HalvanaJSONPluginSettingValue& value, const std::string& key, const std::string& identifier);
    // Waits 0.5 s on the main scheduler, then starts every enabled auto-start
    // record; cancelling the handle ends the wait without starting anything.
    Platform::TaskHandle autoStartPluginsAfterDelay();
    std::shared_ptr<Platform::Sandbox::Process> runningProcess(const std::string& identifier) const;

    // Settings file and the agents plug-in.
    void writeRuntimeSettingsFile(const HalvanaInstalledJSONPlugin& record);
    void refreshRuntimeSettingsFile(const std::string& identifier);
    std::map<std::string, HalvanaJSONPluginSettingValue> effectiveSettingValues(const HalvanaInstalledJSONPlugin& record) const;
    static HalvanaAIAgentsPluginConfiguration loadAIAgentsConfiguration(const Platform::DefaultsStore& defaults);
    void saveAIAgentsConfiguration();
    void restartRunningAIAgentsPlugins();

    // Uninstall and reveal.
    void uninstallPlugin(const std::string& identifier);
    void revealPlugin(const std::string& identifier);

    // Marketplace cache.
    std::optional<HalvanaJSONPluginMarketplaceManifest> loadCachedMarketplaceManifest() const;
    void verifyMarketplaceSignature(const std::string& signature, const std::string& catalogue) const;
    static HalvanaJSONPluginMarketplaceManifest decodeMarketplaceCatalog(const std::string& catalogue);

signals:
    void installedPluginsChanged();
    void runtimeStatusesChanged();
    void aiAgentsConfigurationChanged();

private:
    friend class HalvanaJSONPluginInstaller;
    void presentConfirmationRequest(HalvanaJSONPluginInstallConfirmationRequest request);
    void askUnsandboxedStart(const HalvanaInstalledJSONPlugin& record, const std::string& notice);
    void setStoppedStatus(const std::string& identifier);
    std::string brokerSocketPath() const;
    void setStatus(const std::string& identifier, HalvanaJSONPluginRuntimeStatus status);
    void removeStatus(const std::string& identifier);
    void publishInstalledPlugins(std::vector<HalvanaInstalledJSONPlugin> list);
    void handlePluginTermination(const std::shared_ptr<Platform::Sandbox::Process>& process, int status,
                                 const std::string& identifier);
    // Closes every connection of the plug-in's stable client ID.
    void closeConnections(const std::string& identifier);
    void forgetClient(const std::string& stableID);
    void mirrorConfiguration(const std::string& identifier, bool enabled);

    HalvanaJSONPluginPackageRuntime& m_runtime;
    Platform::DefaultsStore& m_defaults;
    Environment m_environment;
    HalvanaJSONPluginInstalledList m_list;
    std::map<std::string, HalvanaJSONPluginRuntimeStatus> m_runtimeStatuses;
    std::vector<HalvanaJSONPluginMarketplaceEntry> m_marketplacePlugins;
    HalvanaAIAgentsPluginConfiguration m_aiAgentsConfiguration;
    std::unique_ptr<HalvanaJSONPluginProcesses> m_processes;
    std::unique_ptr<HalvanaJSONPluginInstaller> m_installer;
    std::shared_ptr<HalvanaJSONPluginPackageManager*> m_self;
};

// Blocked with the error's description, then a line feed and its recovery
// suggestion when it has one.
HalvanaJSONPluginRuntimeStatus blockedRuntimeStatus(const std::exception& error);
