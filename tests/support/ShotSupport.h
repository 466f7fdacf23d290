#pragma once

// What the screenshot programs share: the QML modules they load statically
// and the stand-in installed plug-in whose records they feed in.

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginHostInterfaces.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginManager.h"

#include <QUuid>
#include <QtQml/qqmlextensionplugin.h>

#include <unistd.h>

#include <vector>

Q_IMPORT_QML_PLUGIN(Tessaro_NotchSurfacePlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_NotchPlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_RendererPlugin)
Q_IMPORT_QML_PLUGIN(HalvanaPlatformPlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_MusicPlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_PluginPackagesPlugin)

namespace ShotSupport {

// The installed "Tea Timer" the screenshots show.
struct DemoPlugins final : HalvanaJSONPluginInstalledPluginSource {
    std::vector<HalvanaJSONPluginInstalledPluginInfo> installedPluginInfos() const override
    {
        HalvanaJSONPluginInstalledPluginInfo info;
        info.identifier = "dev.halvana.teatimer";
        info.name = "Tea Timer";
        info.isEnabled = true;
        return {info};
    }
};

// This process as the Tea Timer's trusted client.
inline HalvanaJSONPluginClientContext demoClient()
{
    HalvanaJSONPluginClientContext client;
    client.id = QUuid::createUuid();
    client.identity.installedPluginIdentifier = "dev.halvana.teatimer";
    client.identity.installedPluginDisplayName = "Tea Timer";
    client.identity.isCodeSignatureTrusted = true;
    client.identity.processIdentifier = getpid();
    return client;
}

} // namespace ShotSupport
