#pragma once

#include <string>

// Whether the application can draw the named system symbol. There is no
// system symbol library here, so this is the list of names we draw.
bool isKnownSystemSymbolName(const std::string& name);
