/*
 * Keeps cover images in memory under counted keys and serves them to QML through an image
 * provider. put returns the address to show, image and remove take it back, and one mutex guards
 * the map and the counter. Painted items skip the provider's scaling: they get the store itself
 * through storeOf.
 */
#include "Halvana_Tessaro/Music/TessaroMusicArtworkStore.h"

#include <QQmlEngine>

namespace {
const QString prefix = QStringLiteral("image://tessaroMusicArtwork/");

// Items pass the full address while the QML engine passes only the part after the prefix; both
// lead to the same key.
QString keyOf(const QString& address) { return address.startsWith(prefix) ? address.mid(prefix.size()) : address; }
} // namespace

QString TessaroMusicArtworkStore::put(const QImage& image)
{
    if (image.isNull())
        return {};
    std::lock_guard lock(m_mutex);
    // Counting up gives each image a new address, so QML sees a changed source even for an equal
    // cover.
    const QString key = QString::number(++m_nextKey);
    m_images.insert(key, image);
    return prefix + key;
}

void TessaroMusicArtworkStore::remove(const QString& address)
{
    if (address.isEmpty())
        return;
    std::lock_guard lock(m_mutex);
    m_images.remove(keyOf(address));
}

std::optional<QImage> TessaroMusicArtworkStore::image(const QString& addressOrKey) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_images.constFind(keyOf(addressOrKey));
    if (it == m_images.cend())
        return std::nullopt;
    // Copied under the lock; the caller's QImage stays valid after the entry is removed.
    return *it;
}

TessaroMusicArtworkProvider::TessaroMusicArtworkProvider(const TessaroMusicArtworkStore& store)
    : QQuickImageProvider(QQuickImageProvider::Image), m_store(store)
{
}

QImage TessaroMusicArtworkProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    QImage image = m_store.image(id).value_or(QImage());
    // The result covers the requested size and can exceed it on one side: 200 x 100 asked for at
    // 50 x 50 gives 100 x 50.
    if (!image.isNull() && requestedSize.isValid() && requestedSize.width() > 0 && requestedSize.height() > 0)
        image = image.scaled(requestedSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    if (size)
        *size = image.size();
    return image;
}

const TessaroMusicArtworkStore* TessaroMusicArtworkProvider::storeOf(QQmlEngine* engine)
{
    if (!engine)
        return nullptr;
    // The cast gives null when no provider, or one of another type, has this name.
    auto* provider = dynamic_cast<TessaroMusicArtworkProvider*>(engine->imageProvider(QLatin1String(TessaroMusicArtworkStore::providerName)));
    return provider ? &provider->m_store : nullptr;
}

void TessaroMusicArtworkProvider::install(QQmlEngine& engine, const TessaroMusicArtworkStore& store)
{
    // A second install on the same engine changes nothing. The engine owns the provider, which
    // only refers to the store, so the store must outlive it.
    if (!engine.imageProvider(QLatin1String(TessaroMusicArtworkStore::providerName)))
        engine.addImageProvider(QLatin1String(TessaroMusicArtworkStore::providerName), new TessaroMusicArtworkProvider(store));
}
