#pragma once

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginHostInterfaces.h"

#include <vector>

namespace BenchmarkSupport {

// The one installed, enabled plug-in the benchmark process stands for.
struct BenchInstalledPlugin final : HalvanaJSONPluginInstalledPluginSource {
    std::vector<HalvanaJSONPluginInstalledPluginInfo> installedPluginInfos() const override
    {
        HalvanaJSONPluginInstalledPluginInfo info;
        info.identifier = "com.example.bench";
        info.name = "Bench";
        info.isEnabled = true;
        return {info};
    }
};

} // namespace BenchmarkSupport
