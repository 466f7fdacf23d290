/*
 * Picks the capsule's content in three steps, plug-ins, extensions and music, and returns at the
 * first hit, so a later kind is looked at only when the earlier ones gave nothing. The current
 * source is recognised by its key, not its content, so a record updated since it became the source
 * is still passed over. The chosen record is copied into the result.
 */
#include "Halvana_Tessaro/Notch/TessaroExtraLiveActivity.h"

TessaroExtraLiveActivity TessaroExtraLiveActivity::choose(std::span<const TessaroPluginActivityEntry> plugins,
                                                          const std::vector<TessaroExtensionActivityRecord>& extensions,
                                                          const std::optional<TessaroLiveActivitySource>& source,
                                                          bool musicPlays)
{
    using SourceKind = TessaroLiveActivitySource::Kind;
    TessaroExtraLiveActivity choice;
    const bool sourceIsPlugin = source && source->kind == SourceKind::jsonPluginActivity;
    // The first in order without sorting: one pass.
    const TessaroPluginActivityEntry* first = nullptr;
    for (const TessaroPluginActivityEntry& entry : plugins) {
        if (!entry.record->surfaces.extraLiveActivity)
            continue;
        if (sourceIsPlugin && source->pluginRecord->key == entry.record->key)
            continue;
        if (!first || halvanaJSONPluginRecordPrecedes(*entry.record, *first->record))
            first = &entry;
    }
    if (first) {
        choice.kind = Kind::plugin;
        choice.plugin = *first->record;
        return choice;
    }
    const bool sourceIsExtension = source && source->kind == SourceKind::extensionActivity;
    // These are already in order, so the first one left wins: with A as the source, records A and
    // B give B.
    for (const auto& record : extensions) {
        if (sourceIsExtension && source->extensionRecord->key == record.key)
            continue;
        choice.kind = Kind::extension;
        choice.extension = record;
        return choice;
    }
    const bool sourceIsMusic = source && source->kind == SourceKind::music;
    // With music as the source the kind stays none, and the capsule has nothing to show.
    if (!sourceIsMusic && musicPlays)
        choice.kind = Kind::music;
    return choice;
}
