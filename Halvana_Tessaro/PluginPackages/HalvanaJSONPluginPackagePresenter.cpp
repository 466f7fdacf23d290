#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackagePresenter.h"

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLog.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageError.h"

void presentPackageError(HalvanaJSONPluginPackagePresenter& presenter, const std::exception& error)
{
    const std::string description = packageErrorDescription(error);
    HalvanaJSONPluginLog::log("[HalvanaJSONPlugin] presenting error: " + description);
    presenter.presentAlert(description, packageErrorRecoverySuggestion(error));
}
