#pragma once

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginImports.h"

#include <QImage>
#include <QObject>

#include <map>
#include <optional>
#include <string>

// Uploaded plug-in images, decoded once, per stable client ID; in memory only.
// Main thread only.
class HalvanaJSONPluginAssetStore : public QObject {
    Q_OBJECT

public:
    explicit HalvanaJSONPluginAssetStore(QObject* parent = nullptr);

    // Largest decoded image accepted, in pixels per side and in total.
    static constexpr int maxImageSide = 4096;
    static constexpr long long maxImagePixels = 4096LL * 4096LL;
    // Decoded bytes one client's images may take together (one largest image).
    static constexpr long long maxDecodedBytesPerClient = maxImagePixels * 4;
    static constexpr const char* tooMuchMemoryText =
        "Assets take too much memory; reuse an asset id or send smaller images.";

    // None on success, else the reply's error text.
    std::optional<std::string> storeAsset(const HalvanaJSONPluginAsset& asset, const std::string& stableID);
    std::optional<QImage> image(const std::string& assetID, const std::string& stableID) const;
    const std::map<std::string, std::map<std::string, QImage>>& images() const { return m_images; }
    void removeImages(const std::string& stableID);

    // Decodes bytes of `format` (Qt's name: "png", "jpeg") with the size cap;
    // none when they are no readable image of that format.
    // `maxDecodedBytes`: also none when the image would take more (too large
    // is then set, when given).
    static std::optional<QImage> decodeImage(const std::string& bytes, const QByteArray& format,
                                             long long maxDecodedBytes = maxImagePixels * 4, bool* tooLarge = nullptr);
    // What one client's images take decoded.
    long long decodedBytes(const std::string& stableID) const;

signals:
    void imagesChanged();

private:
    std::map<std::string, std::map<std::string, QImage>> m_images;
};
