#include "Halvana_Tessaro/Music/TessaroMusicArtworkStore.h"

#include <QHash>

#include <mutex>

namespace {
std::mutex storeMutex;
QHash<QString, QImage>& images()
{
    static QHash<QString, QImage> map;
    return map;
}
quint64 nextKey = 0;
const QString prefix = QStringLiteral("image://tessaroMusicArtwork/");

QString keyOf(const QString& address) { return address.startsWith(prefix) ? address.mid(prefix.size()) : address; }
} // namespace

QString TessaroMusicArtworkStore::put(const QImage& image)
{
    if (image.isNull())
        return {};
    std::lock_guard lock(storeMutex);
    const QString key = QString::number(++nextKey);
    images().insert(key, image);
    return prefix + key;
}

void TessaroMusicArtworkStore::remove(const QString& address)
{
    if (address.isEmpty())
        return;
    std::lock_guard lock(storeMutex);
    images().remove(keyOf(address));
}

std::optional<QImage> TessaroMusicArtworkStore::image(const QString& addressOrKey)
{
    std::lock_guard lock(storeMutex);
    const auto it = images().constFind(keyOf(addressOrKey));
    if (it == images().cend())
        return std::nullopt;
    return *it;
}

TessaroMusicArtworkProvider::TessaroMusicArtworkProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage TessaroMusicArtworkProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    QImage image = TessaroMusicArtworkStore::image(id).value_or(QImage());
    if (!image.isNull() && requestedSize.isValid() && requestedSize.width() > 0 && requestedSize.height() > 0)
        image = image.scaled(requestedSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    if (size)
        *size = image.size();
    return image;
}
