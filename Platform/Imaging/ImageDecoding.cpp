#include "Platform/Imaging/ImageDecoding.h"

#include <QBuffer>
#include <QImageReader>

#include <string>

namespace Platform::Imaging {

QByteArray declaredImageFormat(std::string_view declared)
{
    std::string lowered(declared);
    for (char& c : lowered)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    if (lowered == "image/png" || lowered == "png")
        return QByteArrayLiteral("png");
    if (lowered == "image/jpeg" || lowered == "jpeg" || lowered == "jpg")
        return QByteArrayLiteral("jpeg");
    return {};
}

void readOnly(QImageReader& reader, const QByteArray& format)
{
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    reader.setFormat(format);
}

std::optional<QImage> decodeImage(const QByteArray& bytes, int maxSide, const QByteArray& format)
{
    if (bytes.isEmpty())
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    QImageReader reader(&buffer);
    if (!format.isEmpty())
        readOnly(reader, format);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > maxSide || size.height() > maxSide))
        reader.setScaledSize(size.scaled(maxSide, maxSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

} // namespace Platform::Imaging
