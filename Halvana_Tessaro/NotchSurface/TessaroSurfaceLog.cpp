/*
 * Passes each line unchanged to consoleLine.
 */
#include "Halvana_Tessaro/NotchSurface/TessaroSurfaceLog.h"

#include "Halvana_Tessaro/Log/Logi.h"

void surfaceConsoleLine(std::string_view line) { consoleLine(line); }
