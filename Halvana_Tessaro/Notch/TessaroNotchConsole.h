#pragma once

#include <string>

// The notch's console lines, through the process's log sink (a test installs
// one that records them).
void tessaroNotchConsole(const std::string& line);
