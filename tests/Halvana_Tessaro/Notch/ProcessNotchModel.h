#pragma once

// A notch model over the process's plug-in runtime, as the application wires
// it, for tests that drive the notch through the process's plug-in runtime.

#include "Halvana_Tessaro/Extensions/TessaroExtensionsManager.h"
#include "Halvana_Tessaro/Music/TessaroMusicModel.h"
#include "Halvana_Tessaro/Notch/TessaroNotchModel.h"
#include "Halvana_Tessaro/Notch/TessaroNotchPluginRuntime.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginRuntime.h"

#include "Platform/Defaults/DefaultsStore.h"

#include <memory>

inline std::unique_ptr<TessaroNotchModel> makeNotchModelOverProcessServices()
{
    static TessaroNotchPluginServicesRuntime runtime(HalvanaJSONPluginRuntime::process());
    return std::make_unique<TessaroNotchModel>(TessaroNotchModel::Services{
        TessaroMusicModel::shared(), TessaroExtensionsManager::shared(), runtime, TessaroNotchScrollHandler::shared(),
        Platform::DefaultsStore::standard()});
}
