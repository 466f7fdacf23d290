#pragma once

// Bitmaps of plug-in image components: inline bytes, files of the plug-in's
// package and uploaded assets. Each distinct content is decoded once and kept
// here; QML shows it through the "pluginimage" image provider. Main thread.

#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginComponent.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QQuickImageProvider>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

class QQmlEngine;
class HalvanaJSONPluginAssetStore;
struct HalvanaJSONPluginClientIdentity;

// Largest package file read as an image, and the largest decoded side.
inline constexpr qint64 pluginPackageImageMaxBytes = 2 * 1024 * 1024;
inline constexpr int pluginImageMaxDecodedSide = 1024;

// Bytes as an image of the declared format (a MIME type or file name
// extension: PNG or JPEG), decoded with the side cap (larger images are scaled
// down while decoding); none when they are not a readable image of that format.
std::optional<QImage> decodePluginImage(const QByteArray& bytes, std::string_view declaredFormat);

// A file name that may be looked up in the package: not empty, no "/", no
// "\\", no "..".
bool isPluginPackageFileName(const std::optional<std::string>& fileName);

// The image of the package file the component names. Only a regular file
// directly inside the package folder, not a link, of at most
// pluginPackageImageMaxBytes, is read; anything else gives none.
std::optional<QImage> pluginPackageFileImage(const std::optional<std::string>& packagePath,
                                             const HalvanaJSONPluginComponent& component);

// The decoded bitmaps, by content key. Bounded: the least recently used
// entries go first. The renderer's services own one per engine; its image
// provider serves from it.
class HalvanaJSONPluginImageCache {
public:
    static constexpr const char* providerName = "pluginimage";
    static constexpr std::size_t capacity = 64;

    // The address of the inline bytes' image, none when they are no image of
    // the declared MIME type. The same bytes are decoded only once.
    std::optional<QString> inlineDataUrl(const HalvanaJSONPluginBytes& bytes, const std::optional<std::string>& mimeType);
    // The address of a package file's image; a file is read again only when
    // its identity, size or change time differ from what was read before.
    std::optional<QString> packageFileUrl(const std::optional<std::string>& packagePath,
                                          const HalvanaJSONPluginComponent& component);
    // The address of an already decoded image (an asset).
    QString imageUrl(const QImage& image);

    std::optional<QImage> image(const QString& key) const;
    // How many times bytes were decoded or files read (for tests).
    int decodeCount() const { return m_decodeCount; }
    void clear();

private:
    struct Entry {
        std::optional<QImage> image; // none: known not to be an image
    };
    std::optional<QString> remember(const QString& key, std::optional<QImage> image);
    const Entry* find(const QString& key);

    mutable std::mutex m_mutex; // the image provider reads from the scene graph's thread
    QHash<QString, Entry> m_entries;
    std::list<QString> m_order;
    int m_decodeCount = 0;
};

class HalvanaJSONPluginImageProvider final : public QQuickImageProvider {
public:
    explicit HalvanaJSONPluginImageProvider(const HalvanaJSONPluginImageCache& cache);
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    const HalvanaJSONPluginImageCache& m_cache;
};

// The pixel side a symbol or bitmap of `points` is rasterised at on a screen
// of this device pixel ratio (at least 1 pixel per point, rounded up), so
// images stay sharp on every screen without being decoded larger than shown.
int pluginRasterSide(double points, double devicePixelRatio);

// pluginRasterSide for QML: HalvanaJSONPluginRaster.side(width, Screen.devicePixelRatio).
class HalvanaJSONPluginRaster : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE int side(double points, double devicePixelRatio) const { return pluginRasterSide(points, devicePixelRatio); }
};

// Adds the "symbol" and "pluginimage" providers to an engine that has none
// yet; the latter serves the engine's renderer services' cache, so install
// the services (HalvanaJSONPluginRendererServices::install) first.
void installHalvanaJSONPluginImageProviders(QQmlEngine& engine);

// What an image component shows: a symbol, or a bitmap that fills (app
// icons, inline data, assets) or fits (package files) its square. Without a
// cache only symbols and app icons show.
struct HalvanaJSONPluginImageContent {
    QString symbolName;        // when there is no bitmap
    std::optional<QString> bitmapUrl;
    bool fills = true;
    bool operator==(const HalvanaJSONPluginImageContent&) const = default;
};
HalvanaJSONPluginImageContent resolvePluginImage(const HalvanaJSONPluginClientIdentity& identity,
                                                 const HalvanaJSONPluginComponent& component,
                                                 const HalvanaJSONPluginAssetStore* assets,
                                                 HalvanaJSONPluginImageCache* cache = nullptr);
