/*
 * Forwards a console line to the log sink under the console target.
 */
#include "Halvana_Tessaro/Notch/TessaroNotchConsole.h"

#include "Halvana_Tessaro/Log/TessaroLogSink.h"

void tessaroNotchConsole(const std::string& line) { tessaroLog(TessaroLogTarget::console, line); }
