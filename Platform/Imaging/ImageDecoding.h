#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

namespace Platform::Imaging {

// Bytes as an image, scaled down while decoding so that neither side exceeds
// `maxSide`, turned as the file's orientation says; none when they are not a
// readable image. Safe off the main thread.
std::optional<QImage> decodeImage(const QByteArray& bytes, int maxSide);

} // namespace Platform::Imaging
