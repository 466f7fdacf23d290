#pragma once

#include "Halvana_Tessaro/Notch/TessaroLiveActivitySourceSelection.h"

#include <optional>
#include <vector>

// The live activity of the capsule beside the notch: the first plug-in
// activity with an extra surface that is not the current source, else the
// first visible extension activity that is not the current source, else music
// while it plays with its live-activity setting on.
struct TessaroExtraLiveActivity {
    enum class Kind { none, extension, plugin, music };

    Kind kind = Kind::none;
    std::optional<HalvanaJSONPluginActivityRecord> plugin;
    std::optional<TessaroExtensionActivityRecord> extension;

    bool operator==(const TessaroExtraLiveActivity&) const = default;

    // `plugins` in any order (the first in the plug-in order counts),
    // `extensions` in the extensions manager's order.
    static TessaroExtraLiveActivity choose(std::span<const TessaroPluginActivityEntry> plugins,
                                           const std::vector<TessaroExtensionActivityRecord>& extensions,
                                           const std::optional<TessaroLiveActivitySource>& source, bool musicPlays);
};
