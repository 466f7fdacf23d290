#include "Halvana_Tessaro/Renderer/Lake/HalvanaJSONPluginLakeImages.h"

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginAssetStore.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLake.h"
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginImage.h"
#include "Platform/Symbols/SymbolCatalog.h"
#include "Platform/Symbols/SymbolImageProvider.h"

#include <QDir>
#include <QImageReader>

namespace {
std::string stableIDOf(const HalvanaJSONPluginInstalledPluginInfo& plugin) { return "plugin." + plugin.identifier; }
} // namespace

namespace {
// A vector icon drawn at its small intrinsic size would be blurred in a
// 44-point slot: it is rendered at 128 pixels instead.
std::optional<QImage> sharpVectorIcon(const HalvanaJSONPluginInstalledPluginInfo& plugin)
{
    if (!plugin.iconRelativePath)
        return std::nullopt;
    QImageReader reader(QDir::cleanPath(QString::fromStdString(plugin.packagePath) + QLatin1Char('/')
                                        + QString::fromStdString(*plugin.iconRelativePath)));
    if (!reader.format().startsWith("svg"))
        return std::nullopt;
    const QSize size = reader.size();
    if (size.isValid() && !size.isEmpty())
        reader.setScaledSize(size.scaled(128, 128, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}
} // namespace

std::optional<QString> lakePluginIconUrl(HalvanaJSONPluginRendererServices& services,
                                        const HalvanaJSONPluginInstalledPluginInfo& plugin)
{
    if (auto icon = sharpVectorIcon(plugin))
        return services.images().imageUrl(*icon);
    if (auto icon = HalvanaJSONPluginLakeManager::iconImage(plugin))
        return services.images().imageUrl(*icon);
    const QString executable = QDir::cleanPath(QString::fromStdString(plugin.packagePath) + QLatin1Char('/')
                                               + QString::fromStdString(plugin.executableRelativePath));
    if (Platform::AppIconLookup::icon(executable, QSize(16, 16)))
        return Platform::SymbolImageProvider::appIconUrl(executable);
    return std::nullopt;
}

std::optional<QString> lakeImageBitmapUrl(HalvanaJSONPluginRendererServices& services,
                                          const HalvanaJSONPluginInstalledPluginInfo& plugin,
                                          const HalvanaJSONPluginComponent& component)
{
    auto& cache = services.images();
    switch (component.source.value_or(HalvanaJSONPluginImageSource::sfSymbol)) {
    case HalvanaJSONPluginImageSource::sfSymbol: return std::nullopt;
    case HalvanaJSONPluginImageSource::appIcon: return lakePluginIconUrl(services, plugin);
    case HalvanaJSONPluginImageSource::inlineData:
        return component.base64Data ? cache.inlineDataUrl(*component.base64Data, component.mimeType) : std::nullopt;
    case HalvanaJSONPluginImageSource::packageFile: return cache.packageFileUrl(plugin.packagePath, component);
    case HalvanaJSONPluginImageSource::asset:
        if (component.assetID && services.assets()) {
            if (auto image = services.assets()->image(*component.assetID, stableIDOf(plugin)))
                return cache.imageUrl(*image);
        }
        return std::nullopt;
    }
    return std::nullopt;
}
