#pragma once

#include <QHash>
#include <QImage>
#include <QQuickImageProvider>
#include <QString>

#include <mutex>
#include <optional>

class QQmlEngine;

// The covers on screen, by address: a model puts its cover here under a new
// key each time it changes and hands QML "image://tessaroMusicArtwork/<key>".
// Read from the scene graph's thread, written on the main thread. The start-up
// keeps the process's one with its music; tests make their own.
class TessaroMusicArtworkStore {
public:
    static constexpr const char* providerName = "tessaroMusicArtwork";

    // Stores the image and gives its address; an empty image gives an empty address.
    QString put(const QImage& image);
    void remove(const QString& address);
    std::optional<QImage> image(const QString& addressOrKey) const;

private:
    mutable std::mutex m_mutex;
    QHash<QString, QImage> m_images;
    quint64 m_nextKey = 0;
};

// Serves one store's covers to an engine's images; the store outlives it.
class TessaroMusicArtworkProvider final : public QQuickImageProvider {
public:
    explicit TessaroMusicArtworkProvider(const TessaroMusicArtworkStore& store);
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

    // The store behind the engine's "image://tessaroMusicArtwork/" addresses;
    // none when the engine serves no covers.
    static const TessaroMusicArtworkStore* storeOf(QQmlEngine* engine);
    // Serves `store`'s covers on the engine unless it serves covers already.
    static void install(QQmlEngine& engine, const TessaroMusicArtworkStore& store);

private:
    const TessaroMusicArtworkStore& m_store;
};
