#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <exception>
#include <string>

// What the install confirmation shows, and its two answers.
struct HalvanaJSONPluginInstallConfirmationRequest {
    std::string pluginName;
    // The package's or bundle's identifier and its folder, shown apart from
    // every name in a style no name can take.
    std::string identifier;
    std::string folder;
    std::optional<std::string> developerName;
    std::string version;
    std::optional<std::string> iconSourcePath;
    std::optional<std::string> iconURL;
    std::string actionTitle;
    std::string prompt;
    std::string detail;
    // Shown below the detail when plug-ins run without the sandbox here.
    std::optional<std::string> sandboxNotice;
    // Return and the highlighted button answer Cancel: the safe choice of a
    // question whose yes gives up the sandbox.
    bool cancelIsDefault = false;
    std::function<void()> confirmAction;
    std::function<void()> cancelAction;
};

// How the package side shows things to the user. The application passes the
// install confirmation window; tests pass a recorder. Main thread.
class HalvanaJSONPluginPackagePresenter {
public:
    virtual ~HalvanaJSONPluginPackagePresenter() = default;
    virtual void presentConfirmation(HalvanaJSONPluginInstallConfirmationRequest request) = 0;
    // Asks before a plug-in's first start without the sandbox.
    virtual void askUnsandboxedStart(HalvanaJSONPluginInstallConfirmationRequest request) = 0;
    // A modal alert: message and informative text.
    virtual void presentAlert(const std::string& message, const std::optional<std::string>& informative) = 0;
    // The system alert sound.
    virtual void beep() = 0;
    // Shows a folder in the file manager.
    virtual void revealFolder(const std::filesystem::path& folder) = 0;
};

// The question before a start without the sandbox, for a plug-in or an
// extension (`kind`, as the prompt names it): its name, developer and
// version, identifier and folder, "Start", the notice and what it means,
// Cancel the default answer. The answers are the caller's to set.
HalvanaJSONPluginInstallConfirmationRequest unsandboxedStartRequest(const std::string& kind, const std::string& name,
                                                                    const std::string& identifier, const std::string& folder,
                                                                    const std::optional<std::string>& developerName,
                                                                    const std::string& version,
                                                                    const std::optional<std::string>& iconSourcePath,
                                                                    const std::string& notice);

// The error's description and recovery suggestion as an alert, logged first.
void presentPackageError(HalvanaJSONPluginPackagePresenter& presenter, const std::exception& error);
// The same with the texts given: `logText` is the line's reason (with the paths involved).
void presentPackageError(HalvanaJSONPluginPackagePresenter& presenter, const std::string& description,
                         const std::optional<std::string>& detail, const std::string& logText);
