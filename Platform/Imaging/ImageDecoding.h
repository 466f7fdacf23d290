#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>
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

} // namespace Platform::Imaging
