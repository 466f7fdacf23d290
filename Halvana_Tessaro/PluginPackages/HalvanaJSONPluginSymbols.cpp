/*
 * Forwards the name check to the kit's table of symbol names.
 */
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginSymbols.h"

#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginSymbolNames.h"

bool isKnownSystemSymbolName(const std::string& name) { return HalvanaJSONPluginSymbolNames::contains(name); }
