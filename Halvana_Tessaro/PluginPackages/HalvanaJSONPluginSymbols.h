#pragma once

#include <string>

// Whether the application can draw the named system symbol: the kit's symbol
// table, the same one the drawing goes by.
bool isKnownSystemSymbolName(const std::string& name);
