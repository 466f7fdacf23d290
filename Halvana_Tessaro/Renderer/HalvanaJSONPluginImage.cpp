#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginImage.h"

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginAssetStore.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginClientIdentity.h"
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginRendererServices.h"
#include "Platform/Files/BoundedFileRead.h"
#include "Platform/Imaging/ImageDecoding.h"
#include "Platform/Imaging/PackageIconProvider.h"
#include "Platform/Symbols/SymbolCatalog.h"
#include "Platform/Symbols/SymbolImageProvider.h"

#include <QCryptographicHash>
#include <QDir>
#include <QQmlEngine>

#include <cmath>

using Source = HalvanaJSONPluginImageSource;

namespace {

QString keyUrl(const QString& key)
{
    return QStringLiteral("image://") + QLatin1String(HalvanaJSONPluginImageCache::providerName) + QLatin1Char('/') + key;
}

using Platform::Files::RegularFile;

// Opens the named file of the package without following a link at its end,
// and only when it is a regular file of bounded size.
// What follows the last full stop of a file name (its declared format).
std::string_view fileNameExtension(std::string_view name)
{
    const auto dot = name.rfind('.');
    // "photo.old.png" gives "png". The result is a view into the name, which must outlive it.
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

std::optional<RegularFile> openPackageFile(const std::optional<std::string>& packagePath,
                                           const HalvanaJSONPluginComponent& component, QString& path)
{
    // This test also covers the dereference of fileName below and in the callers, which use the
    // name only after a file was opened.
    if (!packagePath || packagePath->empty() || !isPluginPackageFileName(component.fileName))
        return std::nullopt;
    path = QDir::cleanPath(QString::fromStdString(*packagePath) + QLatin1Char('/')
                           + QString::fromStdString(*component.fileName));
    auto file = Platform::Files::openRegularFile(QFile::encodeName(path).toStdString(),
                                                 {.maxBytes = std::uint64_t(pluginPackageImageMaxBytes)});
    if (!file)
        return std::nullopt;
    return std::move(file).value();
}

std::optional<QByteArray> readBounded(RegularFile& file)
{
    // Refused, too, when it grew past the limit while being read.
    const auto bytes = file.readAll(std::uint64_t(pluginPackageImageMaxBytes));
    if (!bytes)
        return std::nullopt;
    return QByteArray::fromStdString(bytes.value());
}

} // namespace

std::optional<QImage> decodePluginImage(const QByteArray& bytes, std::string_view declaredFormat)
{
    // Only the declared format is decoded: one guessed from the bytes could
    // be SVG, whose decoder opens the files it names.
    const QByteArray format = Platform::Imaging::declaredImageFormat(declaredFormat);
    if (format.isEmpty())
        return std::nullopt;
    return Platform::Imaging::decodeImage(bytes, pluginImageMaxDecodedSide, format);
}

bool isPluginPackageFileName(const std::optional<std::string>& fileName)
{
    if (!fileName || fileName->empty())
        return false;
    // Two full stops are refused anywhere in the name, so "a..b.png" fails as well. An embedded
    // zero would end the path early once it is handed on as a C string.
    return fileName->find('/') == std::string::npos && fileName->find('\\') == std::string::npos
        && fileName->find("..") == std::string::npos && fileName->find('\0') == std::string::npos;
}

std::optional<QImage> pluginPackageFileImage(const std::optional<std::string>& packagePath,
                                             const HalvanaJSONPluginComponent& component)
{
    QString path;
    auto file = openPackageFile(packagePath, component, path);
    if (!file)
        return std::nullopt;
    const auto bytes = readBounded(*file);
    if (!bytes)
        return std::nullopt;
    return decodePluginImage(*bytes, fileNameExtension(*component.fileName));
}

// Callers must hold m_mutex, since a hit moves the key to the front of m_order. The pointer leads
// into m_entries and is good only until that hash changes.
const HalvanaJSONPluginImageCache::Entry* HalvanaJSONPluginImageCache::find(const QString& key)
{
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        return nullptr;
    m_order.remove(key);
    m_order.push_front(key);
    return &*it;
}

// Needs m_mutex held as well. An empty image is stored like a real one: the caller gets no
// address, but the next find hits the entry and skips the decoding.
std::optional<QString> HalvanaJSONPluginImageCache::remember(const QString& key, std::optional<QImage> image)
{
    const bool isImage = image.has_value();
    m_entries.insert(key, Entry{std::move(image)});
    // Removing the key first keeps it in the list once when an entry is replaced; a second copy
    // would make the eviction below drop a live entry.
    m_order.remove(key);
    m_order.push_front(key);
    // The new key is at the front, so it is not the one dropped: with 64 entries filed, a 65th
    // pushes out the one at the back.
    while (m_order.size() > capacity) {
        m_entries.remove(m_order.back());
        m_order.pop_back();
    }
    if (!isImage)
        return std::nullopt;
    return keyUrl(key);
}

std::optional<QString> HalvanaJSONPluginImageCache::inlineDataUrl(const HalvanaJSONPluginBytes& bytes,
                                                                  const std::optional<std::string>& mimeType)
{
    if (bytes.empty() || !mimeType)
        return std::nullopt;
    const QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    // The declared type is part of what the bytes mean.
    const QString key = QStringLiteral("i") + QString::fromStdString(*mimeType) + QLatin1Char(':')
        + QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
    // Hashing is done before the lock, decoding under it, so two calls with the same bytes cannot
    // both decode them.
    std::lock_guard lock(m_mutex);
    if (const Entry* entry = find(key))
        return entry->image ? std::optional<QString>(keyUrl(key)) : std::nullopt;
    ++m_decodeCount;
    return remember(key, decodePluginImage(data, *mimeType));
}

std::optional<QString> HalvanaJSONPluginImageCache::packageFileUrl(const std::optional<std::string>& packagePath,
                                                                   const HalvanaJSONPluginComponent& component)
{
    QString path;
    auto file = openPackageFile(packagePath, component, path);
    if (!file)
        return std::nullopt;
    // The file's identity and change time name its content: the same file is not read again.
    const QString identity = QStringLiteral("%1:%2:%3:%4.%5:")
                                 .arg(file->info().st_dev)
                                 .arg(file->info().st_ino)
                                 .arg(file->info().st_size)
                                 .arg(file->info().st_mtim.tv_sec)
                                 .arg(file->info().st_mtim.tv_nsec)
        + path;
    // The path is part of the hash, so one file reached under two names has two entries, each
    // decoded by its own extension. The "p" keeps these keys apart from "i" for inline bytes and
    // "a" for ready images.
    const QString key = QStringLiteral("p")
        + QString::fromLatin1(QCryptographicHash::hash(identity.toUtf8(), QCryptographicHash::Sha256).toHex());
    std::lock_guard lock(m_mutex);
    if (const Entry* entry = find(key))
        return entry->image ? std::optional<QString>(keyUrl(key)) : std::nullopt;
    // The bytes come from the file opened above, the same one whose identity is in the key. A
    // failed read still counts in m_decodeCount and is filed as no image.
    const auto bytes = readBounded(*file);
    ++m_decodeCount;
    return remember(key, bytes ? decodePluginImage(*bytes, fileNameExtension(*component.fileName)) : std::nullopt);
}

QString HalvanaJSONPluginImageCache::imageUrl(const QImage& image)
{
    // cacheKey names the QImage's data, not its look: copies of one image share an entry, while
    // the same picture decoded twice gets two.
    const QString key = QStringLiteral("a%1").arg(image.cacheKey());
    std::lock_guard lock(m_mutex);
    if (!find(key))
        remember(key, image);
    return keyUrl(key);
}

std::optional<QImage> HalvanaJSONPluginImageCache::image(const QString& key) const
{
    // Leaves m_order alone, so showing an image does not count as use for eviction; asking for its
    // address does.
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        return std::nullopt;
    return it->image;
}

void HalvanaJSONPluginImageCache::clear()
{
    std::lock_guard lock(m_mutex);
    m_entries.clear();
    m_order.clear();
    m_decodeCount = 0;
}

HalvanaJSONPluginImageProvider::HalvanaJSONPluginImageProvider(const HalvanaJSONPluginImageCache& cache)
    : QQuickImageProvider(QQuickImageProvider::Image), m_cache(cache)
{
}

QImage HalvanaJSONPluginImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    QImage image = m_cache.image(id).value_or(QImage());
    // An evicted key and an entry known to be no image both end here and show the photo symbol, 32
    // by 32 when no usable size was asked for. Cached bitmaps are returned at their own size.
    if (image.isNull()) {
        image = Platform::SymbolCatalog::render(QStringLiteral("photo"),
                                                requestedSize.isValid() && !requestedSize.isEmpty() ? requestedSize
                                                                                                    : QSize(32, 32),
                                                Qt::white);
    }
    if (size)
        *size = image.size();
    return image;
}

int pluginRasterSide(double points, double devicePixelRatio)
{
    // Written as a negation so that a NaN gives 0 too.
    if (!(points > 0))
        return 0;
    const double ratio = devicePixelRatio >= 1 ? devicePixelRatio : 1;
    // 15 points at ratio 1.5 make 22.5, so 23 pixels. The tiny subtraction keeps a product that
    // rounding left just above a whole number from gaining a pixel.
    return static_cast<int>(std::ceil(points * ratio - 1e-9));
}

void installHalvanaJSONPluginImageProviders(QQmlEngine& engine)
{
    Platform::PackageIconProvider::install(engine);
    if (!engine.imageProvider(QLatin1String(Platform::SymbolImageProvider::providerName)))
        engine.addImageProvider(QLatin1String(Platform::SymbolImageProvider::providerName), new Platform::SymbolImageProvider);
    // The engine takes ownership of the provider, but the provider holds just a reference to the
    // cache, which must outlive its last request.
    if (!engine.imageProvider(QLatin1String(HalvanaJSONPluginImageCache::providerName)))
        engine.addImageProvider(QLatin1String(HalvanaJSONPluginImageCache::providerName),
                                new HalvanaJSONPluginImageProvider(HalvanaJSONPluginRendererServices::of(&engine)->images()));
}

HalvanaJSONPluginImageContent resolvePluginImage(const HalvanaJSONPluginClientIdentity& identity,
                                                 const HalvanaJSONPluginComponent& component,
                                                 const HalvanaJSONPluginAssetStore* assets, HalvanaJSONPluginImageCache* cache)
{
    HalvanaJSONPluginImageContent content;
    const QString app = QStringLiteral("app");
    const QString photo = QStringLiteral("photo");
    switch (component.source.value_or(Source::sfSymbol)) {
    case Source::sfSymbol:
        content.symbolName = component.systemImage ? QString::fromStdString(*component.systemImage) : app;
        break;
    case Source::appIcon:
        content.symbolName = app;
        if (identity.executablePath) {
            const QString path = QString::fromStdString(*identity.executablePath);
            // An entry whose icon the theme lacks still falls back to the symbol.
            if (Platform::AppIconLookup::icon(path, QSize(16, 16)))
                content.bitmapUrl = Platform::SymbolImageProvider::appIconUrl(path);
        }
        break;
    case Source::inlineData:
        content.symbolName = photo;
        if (component.base64Data && cache)
            content.bitmapUrl = cache->inlineDataUrl(*component.base64Data, component.mimeType);
        break;
    case Source::packageFile:
        content.symbolName = photo;
        content.fills = false;
        if (cache)
            content.bitmapUrl = cache->packageFileUrl(identity.packagePath, component);
        break;
    case Source::asset:
        content.symbolName = photo;
        if (component.assetID && assets && cache) {
            if (auto image = assets->image(*component.assetID, identity.stableID()))
                content.bitmapUrl = cache->imageUrl(*image);
        }
        break;
    }
    return content;
}
