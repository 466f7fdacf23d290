#pragma once

#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackagePresenter.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageValidation.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class HalvanaJSONPluginInstalledList;
class HalvanaJSONPluginLauncher;
class HalvanaJSONPluginRuntimeSettings;
class HalvanaJSONPluginRuntimeStatuses;
class HalvanaJSONPluginUnsandboxedApprovals;

namespace Platform {
class Scheduler;
class SerialQueue;
}

// Installing a package: a private staged copy that the user approves, then
// that same content (checked by its digest) moved into the plug-ins folder.
// Validation and copying run on a queue of their own; the steps that change
// the installed list and the statuses run on the main thread. A failed install leaves no
// staged copy and no working copy behind, and never loses the installed
// version.
class HalvanaJSONPluginInstaller {
public:
    struct Services {
        HalvanaJSONPluginInstalledList& list;
        HalvanaJSONPluginRuntimeStatuses& statuses;
        HalvanaJSONPluginLauncher& launcher;
        HalvanaJSONPluginRuntimeSettings& settings;
        HalvanaJSONPluginUnsandboxedApprovals& approvals;
        HalvanaJSONPluginPackagePresenter& presenter;
        // The main thread's: the steps after the work off it, and the install time.
        Platform::Scheduler& scheduler;
    };
    // Every service outlives the installer.
    explicit HalvanaJSONPluginInstaller(Services services);
    ~HalvanaJSONPluginInstaller();

    // Validates and stages off the main thread, then asks for the confirmation.
    void installSelectedPackage(const std::filesystem::path& location);
    // The confirm action: copies and checks off the main thread, then installs.
    // `toldUnsandboxed`: the confirmation said the plug-in will run without
    // the sandbox, so confirming it allows that start. `userPackage`: the
    // package the user chose, which an alert names (never the staged copy).
    void installConfirmedPackage(const std::filesystem::path& staged, const std::string& approvedSHA256,
                                 bool toldUnsandboxed = false, const std::filesystem::path& userPackage = {});
    // The whole install at once, on the calling (main) thread; throws.
    void installPackage(const std::filesystem::path& source, const std::optional<std::string>& approvedSHA256 = std::nullopt);
    // True while work of an install, an uninstall or the start's recovery is queued or running.
    bool isBusy() const { return m_busy.load() > 0; }
    // Runs file work of the package side (removals, the start's recovery) on
    // the queue the installs use, after what is queued there, then `thenOnMain`
    // on the main thread unless the installer is gone by then.
    void runFileWork(std::function<void()> work, std::function<void()> thenOnMain);
    // Blocks until the work queued so far has run (its main-thread steps may still be to come).
    void waitForFileWork();

    // The points between the steps that change files, in their order; a test
    // stops the program at one to see what the next start makes of it.
    enum class Step { staged, workingCopyMade, markerWritten, previousSetAside, movedIn, recordSaved, previousRemoved, done };
    static void setStepHookForTesting(std::function<void(Step)> hook);

    std::filesystem::path stagePackageForConfirmation(const std::filesystem::path& source) const;
    static void discardStagedPackage(const std::filesystem::path& staged);
    static std::string installDetailText(const HalvanaJSONPluginManifest& manifest);
    // The question for the staged copy of the package the user chose at `source`.
    HalvanaJSONPluginInstallConfirmationRequest confirmationRequest(const HalvanaJSONPluginPackageValidation& validation,
                                                                    const std::filesystem::path& staged,
                                                                    const std::filesystem::path& source);

private:
    struct WorkingCopy {
        std::filesystem::path folder;
        HalvanaJSONPluginPackageValidation validation;
        // The user confirmed the install being told it runs without the
        // sandbox: the digest of the contents that consent covers.
        std::optional<std::string> unsandboxedConsentSHA256;
        // The confirmed install: the replaced version's folder goes off the main thread.
        bool removesPreviousOffMainThread = false;
    };
    // Copies the source into a fresh working copy and validates it; removes it on failure.
    WorkingCopy prepareWorkingCopy(const std::filesystem::path& source, const std::optional<std::string>& approvedSHA256) const;
    // Moves the working copy in, records and starts it (main thread).
    void finishInstall(WorkingCopy working);
    void runInBackground(std::function<void()> work);

    Services m_services;
    std::unique_ptr<Platform::SerialQueue> m_queue;
    std::atomic<int> m_busy{0};
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
