/*
 * Passes plug-in log lines on to the application's log sink; the three functions differ only in
 * the target they name.
 */
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLog.h"

#include "Halvana_Tessaro/Log/TessaroLogSink.h"

namespace HalvanaJSONPluginLog {

void log(const std::string& line) { tessaroLog(TessaroLogTarget::consoleAndFile, line); }

void console(const std::string& line) { tessaroLog(TessaroLogTarget::console, line); }

void file(const std::string& line) { tessaroLog(TessaroLogTarget::file, line); }

} // namespace HalvanaJSONPluginLog
