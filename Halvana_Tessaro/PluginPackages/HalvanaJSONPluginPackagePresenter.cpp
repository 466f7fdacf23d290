/*
 * Turns package errors into an alert and builds the question asked before a start without the
 * sandbox. An exception is first split into description, recovery suggestion and log text, then
 * goes through the overload that takes plain texts, so both ways log and alert alike. The request
 * builder shows nothing itself; its caller adds the answers and hands the request to a presenter.
 */
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackagePresenter.h"

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLog.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageError.h"

void presentPackageError(HalvanaJSONPluginPackagePresenter& presenter, const std::exception& error)
{
    presentPackageError(presenter, packageErrorDescription(error), packageErrorRecoverySuggestion(error), packageErrorLogText(error));
}

void presentPackageError(HalvanaJSONPluginPackagePresenter& presenter, const std::string& description,
                         const std::optional<std::string>& detail, const std::string& logText)
{
    // Logged before the alert because a modal alert can hold up this thread until the user
    // answers.
    HalvanaJSONPluginLog::log("[HalvanaJSONPlugin] presenting error: " + logText);
    presenter.presentAlert(description, detail);
}

HalvanaJSONPluginInstallConfirmationRequest unsandboxedStartRequest(const std::string& kind, const std::string& name,
                                                                    const std::string& identifier, const std::string& folder,
                                                                    const std::optional<std::string>& developerName,
                                                                    const std::string& version,
                                                                    const std::optional<std::string>& iconSourcePath,
                                                                    const std::string& notice)
{
    HalvanaJSONPluginInstallConfirmationRequest request;
    request.pluginName = name;
    request.identifier = identifier;
    request.folder = folder;
    request.developerName = developerName;
    request.version = version;
    request.iconSourcePath = iconSourcePath;
    request.actionTitle = "Start";
    // With kind "extension" this reads "Start this extension without the sandbox?".
    request.prompt = "Start this " + kind + " without the sandbox?";
    request.detail = notice + " It could read and change everything your account can.";
    request.cancelIsDefault = true;
    // confirmAction and cancelAction are still empty here.
    return request;
}
