#pragma once

// A notch model over the process's shared services, as the application wires
// it, for tests that drive the notch through the process's plug-in runtime.

#include "Halvana_Tessaro/Extensions/TessaroExtensionsManager.h"
#include "Halvana_Tessaro/Music/TessaroMusicModel.h"
#include "Halvana_Tessaro/Notch/TessaroNotchModel.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginServices.h"

#include "Platform/Defaults/DefaultsStore.h"

#include <memory>

inline std::unique_ptr<TessaroNotchModel> makeNotchModelOverProcessServices()
{
    static TessaroNotchPluginServicesRuntime runtime(HalvanaJSONPluginHost::processServices());
    return std::make_unique<TessaroNotchModel>(TessaroNotchModel::Services{
        TessaroMusicModel::shared(), TessaroExtensionsManager::shared(), runtime, TessaroNotchScrollHandler::shared(),
        Platform::DefaultsStore::standard()});
}
