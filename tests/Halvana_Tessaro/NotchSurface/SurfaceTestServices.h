#pragma once

#include "Halvana_Tessaro/Extensions/TessaroExtensionsManager.h"
#include "Halvana_Tessaro/Music/TessaroMusicModel.h"
#include "Halvana_Tessaro/Notch/TessaroNotchScrollHandler.h"
#include "Halvana_Tessaro/NotchSurface/TessaroNotchSurfaceState.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLake.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginRuntime.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginManager.h"

// The services a surface under test reads: the model it is given and the
// process's own instances of the rest, as the application passes them.
inline TessaroNotchSurfaceState::Services surfaceServices(TessaroNotchModel& model)
{
    return {model,
            TessaroNotchScrollHandler::shared(),
            HalvanaJSONPluginManager::shared(),
            TessaroExtensionsManager::shared(),
            TessaroMusicModel::shared(),
            HalvanaJSONPluginRuntime::process().lakes(),
            HalvanaJSONPluginRuntime::process().notch()};
}
