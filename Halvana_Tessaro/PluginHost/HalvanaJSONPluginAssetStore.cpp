/*
 * Decodes the images plug-ins upload and keeps them in memory, grouped by stable client ID and
 * then by asset ID. An upload enters through storeAsset, which works out how many bytes the client
 * has left, lets decodeImage check and decode the data, and puts the result in m_images. The
 * number of assets and their decoded bytes are both limited per client, so one plug-in cannot use
 * up another's share. imagesChanged is emitted once the map has changed.
 */
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginAssetStore.h"

#include "Platform/Imaging/ImageDecoding.h"

#include <QBuffer>
#include <QImageReader>

HalvanaJSONPluginAssetStore::HalvanaJSONPluginAssetStore(QObject* parent) : QObject(parent) {}

namespace {
// Decoded images are 32 bits a pixel.
long long decodedSize(const QSize& size) { return 4LL * size.width() * size.height(); }
} // namespace

std::optional<QImage> HalvanaJSONPluginAssetStore::decodeImage(const std::string& bytes, const QByteArray& format,
                                                               long long maxDecodedBytes, bool* tooLargeForBudget)
{
    if (bytes.empty() || format.isEmpty())
        return std::nullopt;
    // No copy is made here: the array, the buffer and the reader all lean on `bytes`, which has to
    // outlive them.
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The declared format or nothing: guessing from the content would hand
    // the plug-in's bytes to any decoder Qt has (SVG among them).
    Platform::Imaging::readOnly(reader, format);
    // A few bytes can announce an enormous bitmap: check the announced size
    // before decoding, and the decoded one after.
    const QSize announced = reader.size();
    auto tooLarge = [](const QSize& size) {
        return size.width() > maxImageSide || size.height() > maxImageSide
            || static_cast<long long>(size.width()) * size.height() > maxImagePixels;
    };
    // Breaking a fixed limit leaves the budget flag alone, so storeAsset reports an unreadable
    // image, not a lack of memory. An image that announces no size goes on to the checks after
    // decoding.
    if (announced.isValid() && tooLarge(announced))
        return std::nullopt;
    if (announced.isValid() && decodedSize(announced) > maxDecodedBytes) {
        if (tooLargeForBudget)
            *tooLargeForBudget = true;
        return std::nullopt;
    }
    QImage image;
    if (!reader.read(&image) || image.isNull() || tooLarge(image.size()))
        return std::nullopt;
    // The estimate above assumes 4 bytes a pixel, but an image with 16 bits a channel can take 8,
    // so the real size counts here.
    if (image.sizeInBytes() > maxDecodedBytes) {
        if (tooLargeForBudget)
            *tooLargeForBudget = true;
        return std::nullopt;
    }
    return image;
}

std::optional<std::string> HalvanaJSONPluginAssetStore::storeAsset(const HalvanaJSONPluginAsset& asset, const std::string& stableID)
{
    auto found = m_images.find(stableID);
    const bool replaces = found != m_images.end() && found->second.count(asset.id);
    const std::size_t count = found == m_images.end() ? 0 : found->second.size();
    if (!replaces && count >= static_cast<std::size_t>(HalvanaJSONPluginProtocol::maxAssetsPerPlugin))
        return std::string("Too many assets; reuse an asset id to replace its image.");
    // The budget is what the client's other images leave.
    long long budget = maxDecodedBytesPerClient - decodedBytes(stableID);
    // The old image makes way for the new one: with 60 MiB in use, 10 of them by this asset, the
    // budget is 64 - 60 + 10 = 14 MiB.
    if (replaces)
        budget += found->second.at(asset.id).sizeInBytes();
    bool overBudget = false;
    auto image = decodeImage(std::string(asset.base64Data.begin(), asset.base64Data.end()),
                             Platform::Imaging::declaredImageFormat(asset.mimeType), budget, &overBudget);
    if (overBudget)
        return std::string(tooMuchMemoryText);
    if (!image)
        return "Asset '" + asset.id + "' isn't a readable image.";
    // Reached only with a decoded image, so a failed upload leaves the one stored under this id in
    // place.
    m_images[stableID].insert_or_assign(asset.id, std::move(*image));
    emit imagesChanged();
    return std::nullopt;
}

std::optional<QImage> HalvanaJSONPluginAssetStore::image(const std::string& assetID, const std::string& stableID) const
{
    auto client = m_images.find(stableID);
    if (client == m_images.end())
        return std::nullopt;
    auto it = client->second.find(assetID);
    if (it == client->second.end())
        return std::nullopt;
    return it->second;
}

long long HalvanaJSONPluginAssetStore::decodedBytes(const std::string& stableID) const
{
    auto client = m_images.find(stableID);
    if (client == m_images.end())
        return 0;
    long long total = 0;
    for (const auto& [id, image] : client->second)
        total += image.sizeInBytes();
    return total;
}

void HalvanaJSONPluginAssetStore::removeImages(const std::string& stableID)
{
    // A client without images erases nothing, and then no signal goes out.
    if (m_images.erase(stableID))
        emit imagesChanged();
}
