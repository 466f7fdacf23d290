#pragma once

#include "Halvana_Tessaro/Renderer/Lake/HalvanaJSONPluginLakeLayout.h"

#include <QPoint>

#include <functional>
#include <string>
#include <vector>

// Pops up a context menu as a real menu window (the panel lets clicks outside
// the notch fall through, so a menu drawn inside it could not be used).
namespace HalvanaJSONPluginLakeMenu {
using Presenter = std::function<void(const std::vector<LakeMenuEntry>& entries, QPoint globalPosition,
                                     std::function<void(const std::string& actionID)> choose)>;
void present(const std::vector<LakeMenuEntry>& entries, QPoint globalPosition,
             std::function<void(const std::string& actionID)> choose);
// An empty presenter restores the menu window.
void setForTesting(Presenter presenter);
} // namespace HalvanaJSONPluginLakeMenu
