/*
 * Connects QML image URLs to icon files: url() writes a path as hex, and requestImage() turns it
 * back and lets readIconFile decode the file.
 */
#include "Platform/Imaging/PackageIconProvider.h"

#include "Platform/Imaging/ImageDecoding.h"

#include <QQmlEngine>

#include <algorithm>

namespace Platform {

PackageIconProvider::PackageIconProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QString PackageIconProvider::url(const std::string& path)
{
    // Hex keeps slashes, spaces and percent signs out of the URL: "/a" becomes "2f61".
    return QStringLiteral("image://packageicon/") + QString::fromLatin1(QByteArray::fromStdString(path).toHex());
}

void PackageIconProvider::install(QQmlEngine& engine)
{
    // The engine owns the provider it is given, so nothing here deletes it.
    if (!engine.imageProvider(QLatin1String(providerName)))
        engine.addImageProvider(QLatin1String(providerName), new PackageIconProvider);
}

QImage PackageIconProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    // The larger side limits both: 64x32 gives 64.
    const int side = std::max(requestedSize.width(), requestedSize.height());
    const std::string path = QByteArray::fromHex(id.toLatin1()).toStdString();
    // A null image: the Image reports an error and the view shows its placeholder.
    QImage image = Imaging::readIconFile(path, side > 0 ? side : defaultSide).value_or(QImage());
    if (size)
        *size = image.size();
    return image;
}

} // namespace Platform
