#pragma once

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class QImageReader;

namespace Platform::Imaging {

// Qt's name of the format that a declared MIME type ("image/png",
// "image/jpeg") or file name extension ("png", "jpg", "jpeg", any case)
// stands for; empty for anything else.
QByteArray declaredImageFormat(std::string_view mimeTypeOrExtension);

// Makes `reader` decode `format` only: bytes of any other format fail to read
// instead of reaching the decoder their content names (an SVG labelled PNG
// never reaches Qt SVG, which opens the files it links to).
void readOnly(QImageReader& reader, const QByteArray& format);

// Bytes as an image, scaled down while decoding so that neither side exceeds
// `maxSide`, turned as the file's orientation says; none when they are not a
// readable image. With a `format`, only bytes of that format are read.
// Safe off the main thread.
std::optional<QImage> decodeImage(const QByteArray& bytes, int maxSide, const QByteArray& format = {});

// The format an icon's file name declares: PNG and JPEG as above, and SVG
// for ".svg"; empty for any other name (none, ".gif", ".png.txt").
QByteArray declaredIconFormat(std::string_view fileName);

// True when the SVG text draws from itself alone: no document type (so no
// entities), no element that loads or runs anything (image, feImage, script,
// foreignObject), no reference but to its own "#id", no style import. Qt SVG
// opens the files an <image> names, so nothing else is handed to it.
bool isSelfContainedSvg(const QByteArray& bytes);

constexpr std::uint64_t iconFileMaxBytes = 1572864;

// The icon in the file at `path` (a package's or a bundle's file), decoded
// only as the format its name declares and scaled to fit `maxSide` (an SVG
// drawn at that size). Nothing is opened for a name that declares no format,
// for a link at the end of the path, a FIFO, a device or a folder; a file
// longer than `maxBytes` is not read. Safe off the main thread.
std::optional<QImage> readIconFile(const std::string& path, int maxSide, std::uint64_t maxBytes = iconFileMaxBytes);

} // namespace Platform::Imaging
