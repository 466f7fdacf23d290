#pragma once

#include <QQuickImageProvider>
#include <QString>

class QQmlEngine;

namespace Platform {

// Serves the icons of packages and bundles to QML Image items under the
// provider name "packageicon", read by Imaging::readIconFile: as their names
// declare, never guessed, nothing but a regular file opened. A QML Image
// given the file's own URL would let Qt guess the format from the bytes.
//   image://packageicon/<hex of the UTF-8 file path>
class PackageIconProvider final : public QQuickImageProvider {
public:
    static constexpr const char* providerName = "packageicon";
    // The side drawn when the Image asks for no size.
    static constexpr int defaultSide = 256;

    PackageIconProvider();
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

    static QString url(const std::string& path);
    // Adds the provider to `engine` unless it has one.
    static void install(QQmlEngine& engine);
};

} // namespace Platform
