#pragma once

// Images as the bytes tests hand to decoders: PNG files, plug-in assets, covers.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>

#include <vector>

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

// A small image in each format a decoder here reads, with the MIME type a
// plug-in may declare for it (none: no label is allowed for that format). The
// SVG names a host file, as a hostile one would.
struct FormatSample {
    const char* name;
    const char* mimeType; // nullptr: not a format plug-ins may send
    QByteArray bytes;
};

inline QByteArray encodedBytes(const char* format)
{
    QImage image(QSize(4, 3), QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

inline std::vector<FormatSample> imageFormatSamples()
{
    static const unsigned char gif[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xff, 0xff, 0xff, 0, 0, 0,
                                        '!', 0xf9, 4, 1, 0, 0, 0, 0, ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 'D', 1, 0, ';'};
    return {
        {"PNG", "image/png", encodedBytes("PNG")},
        {"JPEG", "image/jpeg", encodedBytes("JPEG")},
        {"BMP", nullptr, encodedBytes("BMP")},
        {"GIF", nullptr, QByteArray(reinterpret_cast<const char*>(gif), sizeof gif)},
        {"SVG", nullptr,
         QByteArrayLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                           "width=\"4\" height=\"3\"><image xlink:href=\"file:///etc/hostname\" width=\"4\" height=\"3\"/>"
                           "<rect width=\"4\" height=\"3\" fill=\"blue\"/></svg>")},
    };
}

} // namespace HalvanaTest
