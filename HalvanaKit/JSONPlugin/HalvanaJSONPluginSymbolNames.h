#pragma once

// The system symbol names the application draws, each with the icon of the
// bundled set (bootstrap-icons) that draws it. There is no system symbol
// library here, so this one table is what both the drawing and the package
// checks (a lake glance's symbol) go by: a name is known exactly when it is
// in the table.

#include "HalvanaKit/HalvanaKitExport.h"

#include <optional>
#include <span>
#include <string_view>

struct HalvanaJSONPluginSymbolName {
    std::string_view name; // the dotted name plug-ins use: "play.fill"
    std::string_view icon; // the icon's base file name in the set: "play-fill"
};

namespace HalvanaJSONPluginSymbolNames {
// Every entry, ordered by name.
HALVANAKIT_EXPORT std::span<const HalvanaJSONPluginSymbolName> all();
// The icon that draws the named symbol; none for a name the table lacks.
HALVANAKIT_EXPORT std::optional<std::string_view> icon(std::string_view name);
inline bool contains(std::string_view name) { return icon(name).has_value(); }
} // namespace HalvanaJSONPluginSymbolNames
