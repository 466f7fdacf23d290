/*
 * Finds the winning live activity in one pass over borrowed records. Sources and candidates are
 * both reduced to a Candidate, a kind with a pointer to its record, so the winner and the public
 * precedes share one comparison. The static makers build the owning sources that go out. The
 * description and the same-activity test let a caller tell a new activity from new content of the
 * same one.
 */
#include "Halvana_Tessaro/Notch/TessaroLiveActivitySourceSelection.h"

namespace {

using Kind = TessaroLiveActivitySource::Kind;

// A candidate without its record copied.
struct Candidate {
    Kind kind = Kind::music;
    const TessaroExtensionActivityRecord* extension = nullptr;
    const HalvanaJSONPluginActivityRecord* plugin = nullptr;
};

// Points into `s`, which must outlive the candidate.
Candidate view(const TessaroLiveActivitySource& s)
{
    return {s.kind, s.extensionRecord ? &*s.extensionRecord : nullptr, s.pluginRecord ? &*s.pluginRecord : nullptr};
}

// The record of the candidate's own kind must be set, as it is read without a check. Music has no
// record and takes the normal priority.
int priorityRank(const Candidate& c)
{
    switch (c.kind) {
    case Kind::extensionActivity: return c.extension->priority.rawValue();
    case Kind::jsonPluginActivity: return c.plugin->priority.rawValue();
    case Kind::music: break;
    }
    return LiveActivityPriority(LiveActivityPriority::normal).rawValue();
}

int kindRank(Kind kind)
{
    switch (kind) {
    case Kind::music: return 0;
    case Kind::extensionActivity: return 1;
    case Kind::jsonPluginActivity: return 2;
    }
    return 3;
}

// Each step decides only when the ones before it tie. An extension of normal priority loses to
// music by kind (1 against 0), while one of a higher priority wins before the kinds are compared.
bool precedes(const Candidate& a, const Candidate& b)
{
    const int pa = priorityRank(a), pb = priorityRank(b);
    if (pa != pb)
        return pa > pb;
    const int ka = kindRank(a.kind), kb = kindRank(b.kind);
    if (ka != kb)
        return ka < kb;
    if (a.kind == Kind::extensionActivity) {
        if (a.extension->updatedAt != b.extension->updatedAt)
            return a.extension->updatedAt > b.extension->updatedAt;
        // Records updated at the same moment still get a fixed order, the smaller id first.
        return a.extension->key.id() < b.extension->key.id();
    }
    if (a.kind == Kind::jsonPluginActivity)
        return halvanaJSONPluginRecordPrecedes(*a.plugin, *b.plugin);
    // Two music candidates are equal, and neither precedes the other.
    return false;
}

} // namespace

TessaroLiveActivitySource TessaroLiveActivitySource::extensionActivity(TessaroExtensionActivityRecord record)
{
    TessaroLiveActivitySource s;
    s.kind = Kind::extensionActivity;
    s.extensionRecord = std::move(record);
    return s;
}

TessaroLiveActivitySource TessaroLiveActivitySource::jsonPluginActivity(HalvanaJSONPluginActivityRecord record)
{
    TessaroLiveActivitySource s;
    s.kind = Kind::jsonPluginActivity;
    s.pluginRecord = std::move(record);
    return s;
}

TessaroLiveActivitySource TessaroLiveActivitySource::music()
{
    // A default source is already of kind music and carries no record.
    return TessaroLiveActivitySource();
}

bool TessaroLiveActivitySource::supportsSneakPeek() const
{
    switch (kind) {
    case Kind::music: return true;
    case Kind::jsonPluginActivity: return pluginRecord->supportsSneakPeek();
    case Kind::extensionActivity: return extensionRecord->supportsSneakPeek;
    }
    return false;
}

std::optional<TessaroLiveActivitySource> TessaroLiveActivitySourceSelection::winner(const TessaroLiveActivityCandidates& candidates)
{
    // The order is total over distinct candidates, so the first one is the
    // same whatever order the records come in: no sort is needed.
    std::optional<Candidate> best;
    // A tie keeps the candidate seen earlier. The leading :: is needed: a plain precedes would
    // find the class's own member, which takes whole sources.
    auto consider = [&](const Candidate& c) {
        if (!best || ::precedes(c, *best))
            best = c;
    };
    if (candidates.music)
        consider({Kind::music, nullptr, nullptr});
    if (candidates.firstExtension)
        consider({Kind::extensionActivity, candidates.firstExtension, nullptr});
    for (const TessaroPluginActivityEntry& entry : candidates.plugins)
        consider({Kind::jsonPluginActivity, nullptr, entry.record});
    if (!best)
        return std::nullopt;
    // Up to here the best candidate only points at a producer's record; the source made from it
    // holds its own copy.
    switch (best->kind) {
    case Kind::extensionActivity: return TessaroLiveActivitySource::extensionActivity(*best->extension);
    case Kind::jsonPluginActivity: return TessaroLiveActivitySource::jsonPluginActivity(*best->plugin);
    case Kind::music: break;
    }
    return TessaroLiveActivitySource::music();
}

bool TessaroLiveActivitySourceSelection::precedes(const TessaroLiveActivitySource& a, const TessaroLiveActivitySource& b)
{
    return ::precedes(view(a), view(b));
}

// Holds the key facts, priority and size but not the rest of the record, so an update of other
// content gives the same text.
std::string TessaroLiveActivitySourceSelection::description(const std::optional<TessaroLiveActivitySource>& source)
{
    if (!source)
        return "none";
    switch (source->kind) {
    case Kind::music:
        return "music";
    case Kind::extensionActivity: {
        const auto& r = *source->extensionRecord;
        return "extension(" + r.key.bundleIdentifier + ", priority=" + std::to_string(r.priority.rawValue())
            + ", size=" + std::string(r.size.rawValue()) + ")";
    }
    case Kind::jsonPluginActivity: {
        const auto& r = *source->pluginRecord;
        return "plugin(" + r.client.identity.displayName() + ", priority=" + std::to_string(r.priority.rawValue())
            + ", size=" + std::string(r.size.rawValue()) + ")";
    }
    }
    return "none";
}

bool TessaroLiveActivitySourceSelection::isSameActivity(const std::optional<TessaroLiveActivitySource>& a,
                                                        const std::optional<TessaroLiveActivitySource>& b)
{
    // Two absent sources count as the same activity; an absent and a present one do not.
    if (!a || !b)
        return !a && !b;
    if (a->kind != b->kind)
        return false;
    switch (a->kind) {
    case TessaroLiveActivitySource::Kind::music: return true;
    case TessaroLiveActivitySource::Kind::extensionActivity:
        // Both records must be there, so two extension sources without records do not match.
        return a->extensionRecord && b->extensionRecord && a->extensionRecord->key == b->extensionRecord->key;
    case TessaroLiveActivitySource::Kind::jsonPluginActivity:
        return a->pluginRecord && b->pluginRecord && a->pluginRecord->key == b->pluginRecord->key;
    }
    return false;
}
