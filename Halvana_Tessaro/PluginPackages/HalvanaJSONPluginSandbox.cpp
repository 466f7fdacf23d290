/*
 * Decides how a plug-in is started and builds the bubblewrap profile for it. The launch command
 * and the user's notice ask the same bubblewrapUsable check, so they agree while its answer stays
 * the same. The profile is built, and its folders created, only when a sandboxed start is possible
 * or sandboxProfile is called directly.
 */
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginSandbox.h"

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLog.h"
#include "Platform/Paths/Paths.h"

#include <QDir>

namespace HalvanaJSONPluginSandbox {

Platform::Sandbox::Profile sandboxProfile(const Places& places)
{
    // The folders must exist to be mounted; they are private to the user
    // like the rest of the plug-ins folder.
    const std::filesystem::path decisions = places.pluginsFolder / ".permissions";
    const std::filesystem::path settings = places.pluginsFolder / ".settings";
    for (const auto& folder : {decisions, settings, places.dataFolder})
        Platform::Paths::ensurePrivateDirectory(folder);
    Platform::Sandbox::ProfilePaths paths;
    paths.home = QDir::homePath().toStdString();
    paths.readOnly = {decisions, settings};
    paths.writable = {places.dataFolder};
    // An empty path means there is no socket to let through, so the list stays empty.
    if (!places.socketPath.empty())
        paths.sockets = {places.socketPath};
    paths.runtimeFolders = Platform::Sandbox::userRuntimeFolders();
    // Agent sockets and the X cookie wherever the user's configuration keeps them.
    paths.secrets = Platform::Sandbox::sessionSecretPaths(paths.home);
    return Platform::Sandbox::buildProfile(paths);
}

LaunchCommand sandboxedLaunchCommand(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                                     const Places& places)
{
    if (Platform::Sandbox::bubblewrapUsable())
        return {executable.string(), arguments, sandboxProfile(places)};
    HalvanaJSONPluginLog::file("[HalvanaJSONPlugin] sandbox-exec missing, running plugin without the Full Disk Access sandbox");
    // The missing profile is what tells the caller to start the program directly; executable and
    // arguments are the same either way.
    return {executable.string(), arguments, std::nullopt};
}

std::optional<std::string> unsandboxedNotice()
{
    if (Platform::Sandbox::bubblewrapUsable())
        return std::nullopt;
    return std::string("Runs without the sandbox: bubblewrap cannot run on this system.");
}

} // namespace HalvanaJSONPluginSandbox
