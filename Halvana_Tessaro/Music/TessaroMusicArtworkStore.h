#pragma once

#include <QImage>
#include <QQuickImageProvider>
#include <QString>

#include <optional>

// The covers on screen, by address: a model puts its cover here under a new
// key each time it changes and hands QML "image://tessaroMusicArtwork/<key>".
// Read from the scene graph's thread, written on the main thread.
class TessaroMusicArtworkStore {
public:
    static constexpr const char* providerName = "tessaroMusicArtwork";

    // Stores the image and gives its address; an empty image gives an empty address.
    static QString put(const QImage& image);
    static void remove(const QString& address);
    static std::optional<QImage> image(const QString& addressOrKey);
};

class TessaroMusicArtworkProvider final : public QQuickImageProvider {
public:
    TessaroMusicArtworkProvider();
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};
