#include "Halvana_Tessaro/Notch/TessaroExtraLiveActivity.h"

TessaroExtraLiveActivity TessaroExtraLiveActivity::choose(const std::vector<const HalvanaJSONPluginActivityRecord*>& plugins,
                                                          const std::vector<TessaroExtensionActivityRecord>& extensions,
                                                          const std::optional<TessaroLiveActivitySource>& source,
                                                          bool musicPlays)
{
    using SourceKind = TessaroLiveActivitySource::Kind;
    TessaroExtraLiveActivity choice;
    const bool sourceIsPlugin = source && source->kind == SourceKind::jsonPluginActivity;
    for (const HalvanaJSONPluginActivityRecord* record : plugins) {
        if (!record->surfaces.extraLiveActivity)
            continue;
        if (sourceIsPlugin && source->pluginRecord->key == record->key)
            continue;
        choice.kind = Kind::plugin;
        choice.plugin = *record;
        return choice;
    }
    const bool sourceIsExtension = source && source->kind == SourceKind::extensionActivity;
    for (const auto& record : extensions) {
        if (sourceIsExtension && source->extensionRecord->key == record.key)
            continue;
        choice.kind = Kind::extension;
        choice.extension = record;
        return choice;
    }
    const bool sourceIsMusic = source && source->kind == SourceKind::music;
    if (!sourceIsMusic && musicPlays)
        choice.kind = Kind::music;
    return choice;
}
