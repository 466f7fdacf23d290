#pragma once

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginClientIdentity.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginImports.h"

#include <QSizeF>

#include <optional>
#include <string>
#include <vector>

struct HalvanaJSONPluginActivityKey;

// What the runtime needs of one installed plug-in record (the package
// manager owns the record itself).
struct HalvanaJSONPluginInstalledPluginInfo {
    std::string identifier;
    std::string name;
    std::string packagePath;
    std::string executableRelativePath;
    std::optional<std::string> iconRelativePath;
    bool isEnabled = false;
    std::optional<HalvanaJSONPluginLakeSize> lakeSize;
    std::optional<bool> lakeAllowsClick;
    // The one folder its sandbox lets it write (drags may offer files there).
    std::string dataFolderPath = {};

    bool hasLake() const { return lakeSize.has_value(); }
    bool opensLakeOnClick() const { return lakeSize.has_value() && lakeAllowsClick.value_or(true); }
    bool operator==(const HalvanaJSONPluginInstalledPluginInfo&) const = default;
};

// The installed plug-ins and the client gate, as the package manager sees
// them. The application attaches the package manager to the runtime
// (HalvanaJSONPluginRuntime::attachInstalledPlugins), which tells the lakes
// when its list changes.
class HalvanaJSONPluginInstalledPluginSource {
public:
    virtual ~HalvanaJSONPluginInstalledPluginSource() = default;
    // The published installed list, in its order. Main thread.
    virtual std::vector<HalvanaJSONPluginInstalledPluginInfo> installedPluginInfos() const = 0;
    // None when the client may talk to the application, else the reason.
    // The default reads the slot (first record by name, then identifier) of
    // installedPluginInfos().
    virtual std::optional<std::string> clientRejectionReason(const HalvanaJSONPluginClientIdentity& identity) const;
};

// The gate over a list of installed plug-ins: the identity must name the
// installed slot (first record by name, then identifier), which must be enabled.
std::optional<std::string> halvanaJSONPluginClientRejectionReason(const HalvanaJSONPluginClientIdentity& identity,
                                                                  const std::vector<HalvanaJSONPluginInstalledPluginInfo>& installed);

// What the runtime needs of the notch. The notch's side attaches its
// implementation with HalvanaJSONPluginRuntime::attachNotch.
class HalvanaJSONPluginNotchHost {
public:
    virtual ~HalvanaJSONPluginNotchHost() = default;
    virtual bool presentJSONPluginSneakPeek(const HalvanaJSONPluginActivityKey& key, double seconds) = 0;
    // Content state is pluginLake.
    virtual bool isShowingPluginLake() const = 0;
    virtual void presentPluginLake(double width, double height, double cornerRadius) = 0;
    virtual void close(bool suppressHoverOpenUntilPointerExit) = 0;
    // There is a target screen, the external pill is on and that screen is not built in.
    virtual bool isPillMode() const = 0;
    // The target screen's total panel size / radius (the kit's defaults without a screen).
    virtual QSizeF liveActivityPanelSize(LiveActivitySize size) const = 0;
    virtual double liveActivityPanelRadius(bool pill, LiveActivitySize size) const = 0;
};
