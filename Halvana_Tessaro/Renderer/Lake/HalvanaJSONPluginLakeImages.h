#pragma once

// Where the lake's images come from: the plug-in's icon and its image slots'
// bitmaps, as addresses the views load.

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginManager.h"
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginRendererServices.h"

#include <QString>

#include <optional>

// The plug-in's icon as an image address: its package icon, else the file
// icon of its executable, else none.
std::optional<QString> lakePluginIconUrl(HalvanaJSONPluginRendererServices& services,
                                        const HalvanaJSONPluginInstalledPluginInfo& plugin);
// A lake image's bitmap address, or none (the view then draws the symbol).
std::optional<QString> lakeImageBitmapUrl(HalvanaJSONPluginRendererServices& services,
                                          const HalvanaJSONPluginInstalledPluginInfo& plugin,
                                          const HalvanaJSONPluginComponent& component);
