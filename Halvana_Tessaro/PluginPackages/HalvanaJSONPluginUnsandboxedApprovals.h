#pragma once

#include "Halvana_Tessaro/PluginPackages/HalvanaInstalledJSONPlugin.h"

namespace Platform {
class DefaultsStore;
}

// Which executables the user agreed to run without the sandbox: recorded by
// identifier and executable digest under "halvanaUnsandboxedPluginStarts".
class HalvanaJSONPluginUnsandboxedApprovals {
public:
    explicit HalvanaJSONPluginUnsandboxedApprovals(Platform::DefaultsStore& defaults) : m_defaults(defaults) {}

    bool isApproved(const HalvanaInstalledJSONPlugin& record) const;
    void approve(const HalvanaInstalledJSONPlugin& record);

private:
    Platform::DefaultsStore& m_defaults;
};
