#pragma once

#include "Platform/Sandbox/BubblewrapProfile.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// How a plug-in process is started: under bubblewrap with the plug-in
// profile when it can run here, else directly (with one log line).
namespace HalvanaJSONPluginSandbox {

// The profile, built afresh on every call: the user's private data hidden,
// the permission decisions folder read-only.
Platform::Sandbox::Profile sandboxProfile();

struct LaunchCommand {
    std::string executable;
    std::vector<std::string> arguments;
    std::optional<Platform::Sandbox::Profile> sandbox; // none: run directly
};

// The program to start and its arguments, and the sandbox around it.
LaunchCommand sandboxedLaunchCommand(const std::filesystem::path& executable, const std::vector<std::string>& arguments);

} // namespace HalvanaJSONPluginSandbox
