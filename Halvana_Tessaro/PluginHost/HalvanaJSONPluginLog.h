#pragma once

#include "Halvana_Tessaro/Log/TessaroRepeatedLines.h"

#include <string>

// Log lines of the plug-in runtime. All go to the application log; most also
// to standard output. All go through the
// installed log sink (TessaroLogSink.h), where tests record them.
namespace HalvanaJSONPluginLog {

// Standard output, then the application log.
void log(const std::string& line);
// As log(): the standard sink writes console lines to the log too.
void console(const std::string& line);
// The application log only.
void file(const std::string& line);
inline constexpr int repeatedLinesPerWindow = TessaroRepeatedLines::perWindow;
inline constexpr int repeatWindowSeconds = TessaroRepeatedLines::windowSeconds;

// As log(), for lines a flood can repeat (TessaroRepeatedLines). Each broker
// keeps its own.
using RepeatedLines = TessaroRepeatedLines;

} // namespace HalvanaJSONPluginLog
