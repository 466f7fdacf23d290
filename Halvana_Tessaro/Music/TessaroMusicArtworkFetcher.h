#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

// Fetches a player's cover from its `mpris:artUrl`: a regular local file, a
// base64 `data:` image or an https download (status 200 only, no downgrade on
// redirect), each within a size cap and decoded off the main thread with the
// side cap of plug-in images. Anything else is refused with one log line.
// Results come back on the main queue; the caller drops stale ones.
class TessaroMusicArtworkFetcher final : public QObject {
    Q_OBJECT
public:
    struct Limits {
        qint64 maxBytes = 8 * 1024 * 1024;
        int timeoutMs = 5000;
        // Test servers on the loopback speak plain http; players never may.
        bool allowsLoopbackHttpForTesting = false;
    };
    using Done = std::function<void(std::optional<QImage>)>;

    explicit TessaroMusicArtworkFetcher(QObject* parent = nullptr);
    TessaroMusicArtworkFetcher(Limits limits, QObject* parent = nullptr);
    ~TessaroMusicArtworkFetcher() override;

    void fetch(const QString& url, Done done);

    // Reads a local file within the cap: none for anything but a regular
    // file (a FIFO, a device, a link, a folder) or a file past the cap.
    static std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes);
    // The bytes of a base64 `data:` image within the cap.
    static std::optional<QByteArray> dataUrlBytes(const QString& url, qint64 maxBytes);

private:
    void fetchHttp(const QString& url, Done done);
    void decodeOffMain(std::function<std::optional<QByteArray>()> read, Done done);

    Limits m_limits;
    QNetworkAccessManager* m_network = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
