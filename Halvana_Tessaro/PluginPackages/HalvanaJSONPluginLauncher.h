#pragma once

#include "Halvana_Tessaro/PluginPackages/HalvanaInstalledJSONPlugin.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageValidation.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginProcesses.h"

#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Sandbox/UnsandboxedStart.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class HalvanaJSONPluginInstalledList;
class HalvanaJSONPluginPackagePresenter;
class HalvanaJSONPluginPackageRuntime;
class HalvanaJSONPluginRuntimeSettings;
class HalvanaJSONPluginRuntimeStatuses;
class HalvanaJSONPluginUnsandboxedApprovals;

// Starts and stops installed plug-ins: the slot and enabled checks, the
// question before a start without the sandbox, the package checked again,
// the settings file written, the process launched, and its status kept from
// launch to end. Main thread.
class HalvanaJSONPluginLauncher {
public:
    struct Services {
        HalvanaJSONPluginInstalledList& list;
        HalvanaJSONPluginRuntimeStatuses& statuses;
        HalvanaJSONPluginRuntimeSettings& settings;
        HalvanaJSONPluginUnsandboxedApprovals& approvals;
        HalvanaJSONPluginPackageRuntime& runtime;
        HalvanaJSONPluginPackagePresenter& presenter;
        Platform::Scheduler& scheduler;
    };
    // Every service outlives the launcher.
    explicit HalvanaJSONPluginLauncher(Services services);
    ~HalvanaJSONPluginLauncher();

    // The installed record of the identifier, launched; blocked when none is installed.
    void start(const std::string& identifier);
    void launch(const HalvanaInstalledJSONPlugin& record);
    void stop(const std::string& identifier);
    // At quit: asks every launched plug-in to end, waits up to 2 s, then
    // kills what still runs. Blocks the caller for that long at most.
    void stopAll() { m_processes.stopAll(); }
    std::shared_ptr<Platform::Sandbox::Process> running(const std::string& identifier) const { return m_processes.running(identifier); }
    // Waits 0.5 s, then starts every enabled auto-start record; cancelling
    // the handle ends the wait without starting anything.
    // `mayStart`, when given, is asked when the wait ends: false starts nothing
    // (the caller starts them later with autoStartNow()).
    Platform::TaskHandle autoStartAfterDelay(std::function<bool()> mayStart = {});
    // Starts every enabled auto-start record at once.
    void autoStartNow();
    // Writes the settings file again; a plug-in that does not run is shown
    // blocked when that fails.
    void refreshSettingsFile(const std::string& identifier);

    std::optional<std::string> runBlockReason(const HalvanaInstalledJSONPlugin& record) const;
    HalvanaJSONPluginPackageValidation revalidate(const HalvanaInstalledJSONPlugin& record) const;
    // Whether the installed package, as it is now, may start without the
    // sandbox: its executable is the record's and the user agreed to its contents.
    bool isUnsandboxedStartApproved(const HalvanaInstalledJSONPlugin& record) const;
    // The validated package's sealed executable and the digest a consent to
    // its start without the sandbox covers; throws when it cannot be read whole.
    static Platform::Sandbox::UnsandboxedStart prepareUnsandboxedStart(const HalvanaJSONPluginPackageValidation& validation);

private:
    void askUnsandboxedStart(const HalvanaInstalledJSONPlugin& record, const std::string& notice,
                             const std::string& consentSHA256);
    void handleTermination(const std::shared_ptr<Platform::Sandbox::Process>& process, int status, bool bySignal,
                           const std::string& identifier);

    Services m_services;
    HalvanaJSONPluginProcesses m_processes;
    std::shared_ptr<HalvanaJSONPluginLauncher*> m_self;
};


// Blocked with the error's description, then a line feed and its recovery
// suggestion when it has one.
HalvanaJSONPluginRuntimeStatus blockedRuntimeStatus(const std::exception& error);
