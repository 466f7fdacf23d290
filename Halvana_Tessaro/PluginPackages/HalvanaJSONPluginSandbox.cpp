#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginSandbox.h"

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLog.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageManager.h"
#include "Platform/Paths/Paths.h"

#include <QDir>

namespace HalvanaJSONPluginSandbox {

Platform::Sandbox::Profile sandboxProfile()
{
    // The decisions folder must exist to be mounted read-only; it is private
    // to the user like the rest of the plug-ins folder.
    const std::filesystem::path decisions = HalvanaJSONPluginPackageManager::decisionsDirectoryURL();
    Platform::Paths::ensurePrivateDirectory(decisions);
    return Platform::Sandbox::buildProfile(QDir::homePath().toStdString(), {decisions});
}

LaunchCommand sandboxedLaunchCommand(const std::filesystem::path& executable, const std::vector<std::string>& arguments)
{
    if (Platform::Sandbox::bubblewrapUsable())
        return {executable.string(), arguments, sandboxProfile()};
    HalvanaJSONPluginLog::file("[HalvanaJSONPlugin] sandbox-exec missing, running plugin without the Full Disk Access sandbox");
    return {executable.string(), arguments, std::nullopt};
}

} // namespace HalvanaJSONPluginSandbox
