#pragma once

// Images as the bytes tests hand to decoders: PNG files, plug-in assets, covers.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>

namespace HalvanaTest {

inline QByteArray pngBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A PNG of one colour.
inline QByteArray solidPng(QSize size, QColor color, QImage::Format format = QImage::Format_ARGB32)
{
    QImage image(size, format);
    image.fill(color);
    return pngBytes(image);
}

} // namespace HalvanaTest
