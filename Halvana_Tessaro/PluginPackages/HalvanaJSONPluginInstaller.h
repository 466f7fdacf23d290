#pragma once

#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageValidation.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class HalvanaJSONPluginPackageManager;
struct HalvanaJSONPluginInstallConfirmationRequest;

namespace Platform {
class SerialQueue;
}

// Installing a package: a private staged copy that the user approves, then
// that same content (checked by its digest) moved into the plug-ins folder.
// Validation and copying run on a queue of their own; the steps that change
// the manager's state run on the main thread. A failed install leaves no
// staged copy and no working copy behind, and never loses the installed
// version.
class HalvanaJSONPluginInstaller {
public:
    explicit HalvanaJSONPluginInstaller(HalvanaJSONPluginPackageManager& manager);
    ~HalvanaJSONPluginInstaller();

    // Validates and stages off the main thread, then asks for the confirmation.
    void installSelectedPackage(const std::filesystem::path& location);
    // The confirm action: copies and checks off the main thread, then installs.
    // `toldUnsandboxed`: the confirmation said the plug-in will run without
    // the sandbox, so confirming it allows that start.
    void installConfirmedPackage(const std::filesystem::path& staged, const std::string& approvedSHA256,
                                 bool toldUnsandboxed = false);
    // The whole install at once, on the calling (main) thread; throws.
    void installPackage(const std::filesystem::path& source, const std::optional<std::string>& approvedSHA256 = std::nullopt);
    // True while work of an install is queued or running.
    bool isBusy() const { return m_busy.load() > 0; }

    std::filesystem::path stagePackageForConfirmation(const std::filesystem::path& source) const;
    static void discardStagedPackage(const std::filesystem::path& staged);
    static std::string installDetailText(const HalvanaJSONPluginManifest& manifest);
    HalvanaJSONPluginInstallConfirmationRequest confirmationRequest(const HalvanaJSONPluginPackageValidation& validation,
                                                                    const std::filesystem::path& staged);

private:
    struct WorkingCopy {
        std::filesystem::path folder;
        HalvanaJSONPluginPackageValidation validation;
        bool approvesUnsandboxedStart = false;
    };
    // Copies the source into a fresh working copy and validates it; removes it on failure.
    WorkingCopy prepareWorkingCopy(const std::filesystem::path& source, const std::optional<std::string>& approvedSHA256) const;
    // Moves the working copy in, records and starts it (main thread).
    void finishInstall(WorkingCopy working);
    void runInBackground(std::function<void()> work);

    HalvanaJSONPluginPackageManager& m_manager;
    std::unique_ptr<Platform::SerialQueue> m_queue;
    std::atomic<int> m_busy{0};
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
