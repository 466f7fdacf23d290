/*
 * Picks an image address for the lake by trying sources in order and answering none when nothing
 * can be shown. lakeImageBitmapUrl branches on the component's source and hands the app icon case
 * to lakePluginIconUrl, which the views can also call by itself. Pictures already in memory,
 * inline data and package files go through the services' shared image cache, which gives the
 * address.
 */
#include "Halvana_Tessaro/Renderer/Lake/HalvanaJSONPluginLakeImages.h"

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginAssetStore.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLake.h"
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginImage.h"
#include "Platform/Symbols/SymbolCatalog.h"
#include "Platform/Symbols/SymbolImageProvider.h"

#include <QDir>

namespace {
std::string stableIDOf(const HalvanaJSONPluginInstalledPluginInfo& plugin) { return "plugin." + plugin.identifier; }
} // namespace

std::optional<QString> lakePluginIconUrl(HalvanaJSONPluginRendererServices& services,
                                        const HalvanaJSONPluginInstalledPluginInfo& plugin)
{
    if (auto icon = HalvanaJSONPluginLakeManager::iconImage(plugin))
        return services.images().imageUrl(*icon);
    const QString executable = QDir::cleanPath(QString::fromStdString(plugin.packagePath) + QLatin1Char('/')
                                               + QString::fromStdString(plugin.executableRelativePath));
    // The icon found here is not used, only the fact that there is one: without it the answer is
    // none, not an address with no picture behind it.
    if (Platform::AppIconLookup::icon(executable, QSize(16, 16)))
        return Platform::SymbolImageProvider::appIconUrl(executable);
    return std::nullopt;
}

std::optional<QString> lakeImageBitmapUrl(HalvanaJSONPluginRendererServices& services,
                                          const HalvanaJSONPluginInstalledPluginInfo& plugin,
                                          const HalvanaJSONPluginComponent& component)
{
    auto& cache = services.images();
    // A component that names no source counts as a symbol and so has no bitmap.
    switch (component.source.value_or(HalvanaJSONPluginImageSource::sfSymbol)) {
    case HalvanaJSONPluginImageSource::sfSymbol: return std::nullopt;
    case HalvanaJSONPluginImageSource::appIcon: return lakePluginIconUrl(services, plugin);
    case HalvanaJSONPluginImageSource::inlineData:
        return component.base64Data ? cache.inlineDataUrl(*component.base64Data, component.mimeType) : std::nullopt;
    case HalvanaJSONPluginImageSource::packageFile: return cache.packageFileUrl(plugin.packagePath, component);
    case HalvanaJSONPluginImageSource::asset:
        // The asset is asked for together with the plug-in's prefixed ID, so the store is told
        // which plug-in wants it.
        if (component.assetID && services.assets()) {
            if (auto image = services.assets()->image(*component.assetID, stableIDOf(plugin)))
                return cache.imageUrl(*image);
        }
        return std::nullopt;
    }
    return std::nullopt;
}
