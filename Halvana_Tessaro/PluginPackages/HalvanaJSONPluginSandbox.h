#pragma once

#include "Platform/Sandbox/BubblewrapProfile.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// How a plug-in process is started: under bubblewrap with the plug-in
// profile when it can run here, else directly (with one log line).
namespace HalvanaJSONPluginSandbox {

// What the profile is made for: the plug-ins folder it lives in, its own
// data folder and the broker's socket.
struct Places {
    std::filesystem::path pluginsFolder;
    std::filesystem::path dataFolder;
    std::string socketPath;
};

// The profile, built afresh on every call: the user's private data hidden,
// the permission decisions and runtime settings folders read-only, the data
// folder writable, the broker's socket reachable.
Platform::Sandbox::Profile sandboxProfile(const Places& places);

struct LaunchCommand {
    std::string executable;
    std::vector<std::string> arguments;
    std::optional<Platform::Sandbox::Profile> sandbox; // none: run directly
};

// The program to start and its arguments, and the sandbox around it.
LaunchCommand sandboxedLaunchCommand(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                                     const Places& places);

// The notice the plug-in's row and the install window show when plug-ins
// run without the sandbox here; none when the sandbox can run.
std::optional<std::string> unsandboxedNotice();

} // namespace HalvanaJSONPluginSandbox
