#pragma once

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginHostInterfaces.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaInstalledJSONPlugin.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginInstalledList.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginInstallRecovery.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginInstaller.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginLauncher.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginMarketplace.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageError.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackagePresenter.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageRuntime.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageRules.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageValidation.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginRuntimeSettings.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginRuntimeStatuses.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginUnsandboxedApprovals.h"

#include "Platform/Dispatch/Scheduler.h"

#include <QObject>

#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform {
class DefaultsStore;
}

// Owns the installed JSON plug-ins: their records, statuses and processes.
// Main thread. The façade the application, the settings window and the
// plug-in host call; it builds the parts that do the jobs (the installed
// list, the statuses, the runtime settings, the launcher, the installer and
// the marketplace cache) and hands each the few others it uses.
class HalvanaJSONPluginPackageManager : public QObject, public HalvanaJSONPluginInstalledPluginSource {
    Q_OBJECT

public:
    // `runtime`: the plug-in runtime the installed plug-ins run against;
    // `defaults`: where the installed list and agent settings are kept;
    // `presenter`: how confirmations and alerts reach the user; `scheduler`:
    // the main thread's. All outlive the manager.
    HalvanaJSONPluginPackageManager(HalvanaJSONPluginPackageRuntime& runtime, Platform::DefaultsStore& defaults,
                                    HalvanaJSONPluginPackagePresenter& presenter,
                                    HalvanaJSONPluginMarketplaceConfiguration marketplace, Platform::Scheduler& scheduler,
                                    QObject* parent = nullptr);
    ~HalvanaJSONPluginPackageManager() override;

    // Published state.
    const std::vector<HalvanaInstalledJSONPlugin>& installedPlugins() const { return m_list.plugins(); }
    const std::map<std::string, HalvanaJSONPluginRuntimeStatus>& runtimeStatuses() const { return m_statuses.all(); }
    const std::vector<HalvanaJSONPluginMarketplaceEntry>& marketplacePlugins() const { return m_marketplacePlugins; }
    const HalvanaAIAgentsPluginConfiguration& aiAgentsConfiguration() const { return m_settings.agentsConfiguration(); }
    void setAIAgentsConfiguration(const HalvanaAIAgentsPluginConfiguration& configuration);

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
    std::optional<std::int64_t> exceededPluginLimit(const std::string& identifier) const { return m_list.exceededLimit(identifier); }
    void upsertInstalledPlugin(const HalvanaInstalledJSONPlugin& record) { m_list.upsert(record); }
    static bool isAIAgentsPluginStableID(const std::string& stableID);

    // Runtime source for the plug-in host.
    std::vector<HalvanaJSONPluginInstalledPluginInfo> installedPluginInfos() const override;
    // What the plug-in's row and the install window say when plug-ins run
    // without the sandbox here; none when the sandbox runs.
    std::optional<std::string> sandboxNotice() const;
    // Whether the user agreed to run this executable of the plug-in without
    // the sandbox (asked before its first such start, or told by the install
    // window); recorded by identifier and executable digest.
    bool isUnsandboxedStartApproved(const HalvanaInstalledJSONPlugin& record) const { return m_launcher.isUnsandboxedStartApproved(record); }

    // Validation (throws HalvanaJSONPluginPackageError or std::filesystem::filesystem_error).
    static HalvanaJSONPluginPackageValidation validatePackage(const std::filesystem::path& folder, bool requireExtension)
    {
        return validatePluginPackage(folder, requireExtension);
    }
    static void validateManifest(const HalvanaJSONPluginManifest& manifest) { validatePluginManifest(manifest); }
    static std::vector<HalvanaJSONPluginPermission> validatedPermissions(const HalvanaJSONPluginManifest& manifest)
    {
        return validatedPluginPermissions(manifest);
    }
    static std::optional<HalvanaJSONPluginLakeSize> validatedLakeSize(const HalvanaJSONPluginManifest& manifest)
    {
        return validatedPluginLakeSize(manifest);
    }
    static std::optional<std::filesystem::path> installedIconURL(const HalvanaInstalledJSONPlugin& record)
    {
        return installedPluginIconURL(record);
    }
    static std::string packageSHA256(const std::filesystem::path& folder) { return pluginPackageSHA256(folder); }
    static void copyPackageFolder(const std::filesystem::path& source, const std::filesystem::path& destination)
    {
        copyPluginPackageFolder(source, destination);
    }
    static void setCopyEntryHookForTesting(std::function<void(const std::filesystem::path&)> hook)
    {
        setPluginPackageCopyEntryHookForTesting(std::move(hook));
    }

    // Installing.
    void installSelectedPackage(const std::filesystem::path& location) { m_installer.installSelectedPackage(location); }
    // True while validation or copying of an install, the removal of an
    // uninstalled plug-in's files or the start's recovery runs off the main thread.
    bool isInstalling() const { return m_installer.isBusy(); }
    // The whole install on the calling (main) thread, after the start's recovery; throws.
    void installPackage(const std::filesystem::path& source);
    // Blocks until the start's recovery of interrupted installs and
    // uninstalls is done and the list is read (at once when it is).
    void waitUntilRecovered();
    // False while that recovery runs; the installed list is empty until then.
    bool isRecovered() const { return !m_recovery; }

    // Running.
    HalvanaJSONPluginRuntimeStatus runtimeStatus(const std::string& identifier) const { return m_statuses.status(identifier); }
    std::optional<std::string> runBlockReason(const HalvanaInstalledJSONPlugin& record) const { return m_launcher.runBlockReason(record); }
    HalvanaJSONPluginPackageValidation revalidateInstalledPackage(const HalvanaInstalledJSONPlugin& record) const
    {
        return m_launcher.revalidate(record);
    }
    std::map<std::string, std::string> processEnvironment(const HalvanaInstalledJSONPlugin& record) const
    {
        return m_settings.processEnvironment(record);
    }
    static std::string pluginSearchPath(const std::optional<std::string>& inherited);
    void startPlugin(const std::string& identifier) { m_launcher.start(identifier); }
    void stopPlugin(const std::string& identifier) { m_launcher.stop(identifier); }
    // At quit: asks every launched plug-in to end, waits up to 2 s, then
    // kills what still runs. Blocks the caller for that long at most.
    void stopAllPlugins() { m_launcher.stopAll(); }
    // False when the switch could not be stored (a full disk, a read-only
    // settings folder): then nothing changed, the plug-in runs or rests as before.
    bool setPluginEnabled(bool enabled, const std::string& identifier);
    // False when the value could not be stored: the stored one stays, the settings file is not rewritten.
    bool updateSettingValue(const HalvanaJSONPluginSettingValue& value, const std::string& key, const std::string& identifier);
    // Waits 0.5 s on the main scheduler, then starts every enabled auto-start
    // record; cancelling the handle ends the wait without starting anything.
    // When the recovery is still running then, they start as soon as it is done.
    Platform::TaskHandle autoStartPluginsAfterDelay();
    std::shared_ptr<Platform::Sandbox::Process> runningProcess(const std::string& identifier) const { return m_launcher.running(identifier); }

    // Settings and the agents plug-in.
    std::map<std::string, HalvanaJSONPluginSettingValue> effectiveSettingValues(const HalvanaInstalledJSONPlugin& record) const
    {
        return m_settings.effectiveValues(record);
    }
    static HalvanaAIAgentsPluginConfiguration loadAIAgentsConfiguration(const Platform::DefaultsStore& defaults)
    {
        return HalvanaJSONPluginRuntimeSettings::loadAgentsConfiguration(defaults);
    }

    // Uninstall and reveal. The uninstall saves the record's removal first
    // (when that cannot be saved it says so and removes nothing), then stops
    // the plug-in and removes its files off the main thread.
    void uninstallPlugin(const std::string& identifier);
    // The points between the uninstall's steps; a test stops the program at one.
    enum class UninstallStep { markerWritten, recordSaved, setAside, filesRemoved, done };
    static void setUninstallStepHookForTesting(std::function<void(UninstallStep)> hook);
    void revealPlugin(const std::string& identifier);

signals:
    void installedPluginsChanged();
    void runtimeStatusesChanged();
    void aiAgentsConfigurationChanged();

private:
    void removeRetiredPluginFolder();
    std::vector<HalvanaInstalledJSONPlugin> removingRetiredPlugins(std::vector<HalvanaInstalledJSONPlugin> list);
    void restartRunningAIAgentsPlugins();
    void completeRecovery();

    HalvanaJSONPluginPackageRuntime& m_runtime;
    HalvanaJSONPluginPackagePresenter& m_presenter;
    HalvanaJSONPluginInstalledList m_list;
    HalvanaJSONPluginRuntimeStatuses m_statuses;
    HalvanaJSONPluginRuntimeSettings m_settings;
    HalvanaJSONPluginUnsandboxedApprovals m_approvals;
    HalvanaJSONPluginMarketplaceCache m_marketplace;
    std::vector<HalvanaJSONPluginMarketplaceEntry> m_marketplacePlugins;
    HalvanaJSONPluginLauncher m_launcher;
    HalvanaJSONPluginInstaller m_installer;
    // What the start's recovery found, until its end is handled on the main thread.
    std::shared_ptr<HalvanaJSONPluginInstallRecovery::Outcome> m_recovery;
    bool m_autoStartWhenRecovered = false;
};
