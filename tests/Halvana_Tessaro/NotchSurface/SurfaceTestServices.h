#pragma once

#include "Halvana_Tessaro/Extensions/TessaroExtensionsManager.h"
#include "Halvana_Tessaro/Music/TessaroMusicModel.h"
#include "Halvana_Tessaro/Notch/TessaroNotchScrollHandler.h"
#include "Halvana_Tessaro/NotchSurface/TessaroNotchSurfaceState.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLake.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginRuntime.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginManager.h"
#include "tests/Halvana_Tessaro/Notch/ProcessNotchModel.h"

// The services a surface under test reads: the model it is given, the tests'
// plug-in runtime and the test program's one instance of the rest, as the
// application passes them.
inline TessaroNotchSurfaceState::Services surfaceServices(TessaroNotchModel& model)
{
    return {model,
            notchTestScrollHandler(),
            notchTestRuntime().manager(),
            notchTestExtensions(),
            notchTestMusic(),
            notchTestRuntime().lakes(),
            notchTestRuntime().notch()};
}
