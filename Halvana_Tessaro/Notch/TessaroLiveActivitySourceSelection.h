#pragma once

#include "Halvana_Tessaro/Extensions/TessaroExtensionsManager.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginManager.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

// What the compact strip shows: an extension record, a plug-in record, or
// music (whose content the music model supplies). Equal when of the same kind
// with equal records, so a record changed in any field is another source.
struct TessaroLiveActivitySource {
    enum class Kind { extensionActivity, jsonPluginActivity, music };

    Kind kind = Kind::music;
    std::optional<TessaroExtensionActivityRecord> extensionRecord;
    std::optional<HalvanaJSONPluginActivityRecord> pluginRecord;

    static TessaroLiveActivitySource extensionActivity(TessaroExtensionActivityRecord record);
    static TessaroLiveActivitySource jsonPluginActivity(HalvanaJSONPluginActivityRecord record);
    static TessaroLiveActivitySource music();

    // Music always has one; a record when its surfaces carry one.
    bool supportsSneakPeek() const;

    bool operator==(const TessaroLiveActivitySource&) const = default;
};

// A plug-in record as the notch reads it: borrowed, with its identity text
// (clientIdentityID#activityIdentifier#CLIENT-UUID) worked out once.
struct TessaroPluginActivityEntry {
    const HalvanaJSONPluginActivityRecord* record = nullptr;
    const std::string* identity = nullptr;
};

// The candidates of one decision, read from the producers: the records are
// borrowed, only the winner is copied.
struct TessaroLiveActivityCandidates {
    bool music = false;
    const TessaroExtensionActivityRecord* firstExtension = nullptr;
    // Every plug-in record, in any order.
    std::span<const TessaroPluginActivityEntry> plugins;
};

// Which live activity the compact strip shows: a pure function of the candidates.
class TessaroLiveActivitySourceSelection {
public:
    // The first candidate in the order below, none without candidates.
    static std::optional<TessaroLiveActivitySource> winner(const TessaroLiveActivityCandidates& candidates);
    // The candidate order: priority (music counts as normal), then music before
    // extension before plug-in, then the newer record, then the identity text
    // (two plug-in records: halvanaJSONPluginRecordPrecedes).
    static bool precedes(const TessaroLiveActivitySource& a, const TessaroLiveActivitySource& b);
    // The log text of a source ("none", "music", "extension(...)", "plugin(...)").
    static std::string description(const std::optional<TessaroLiveActivitySource>& source);
    // Whether two sources show the same activity (same kind and record key),
    // whatever else their records say.
    static bool isSameActivity(const std::optional<TessaroLiveActivitySource>& a,
                               const std::optional<TessaroLiveActivitySource>& b);
};

inline bool tessaroLiveActivitySourcePrecedes(const TessaroLiveActivitySource& a, const TessaroLiveActivitySource& b)
{
    return TessaroLiveActivitySourceSelection::precedes(a, b);
}
