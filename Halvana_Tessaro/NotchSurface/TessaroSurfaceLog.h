#pragma once

#include <string_view>

// The console lines of the notch surface and its controller.
void surfaceConsoleLine(std::string_view line);
