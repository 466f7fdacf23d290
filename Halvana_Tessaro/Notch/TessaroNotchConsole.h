#pragma once

#include <functional>
#include <string>

// The notch's console lines (standard output). One place, so a test can
// listen and the lines can later go elsewhere too.
void tessaroNotchConsole(const std::string& line);
// Replaces standard output (none restores it); for tests.
void setTessaroNotchConsoleSink(std::function<void(const std::string&)> sink);
