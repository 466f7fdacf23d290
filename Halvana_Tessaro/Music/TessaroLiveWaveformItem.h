#pragma once

#include "Halvana_Tessaro/Music/TessaroWaveSpectrumLiveModel.h"

#include <QColor>
#include <QImage>
#include <QMetaObject>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

#include <memory>

// Six capsule bars eased toward the shared spectrum (or the paused and empty
// levels), drawn in a 20 x 20 space scaled to the item; with a cover, the
// bars show a blurred, saturated copy of it. Counts as a client of the
// spectrum while it is visible in a visible window.
class TessaroLiveWaveformItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isPlaying READ isPlaying WRITE setIsPlaying NOTIFY changed)
    Q_PROPERTY(bool hasUsableTrack READ hasUsableTrack WRITE setHasUsableTrack NOTIFY changed)
    Q_PROPERTY(QColor fillColor READ fillColor WRITE setFillColor NOTIFY changed)
    Q_PROPERTY(QString artworkSource READ artworkSource WRITE setArtworkSource NOTIFY changed)
    Q_PROPERTY(bool showsArtwork READ showsArtwork NOTIFY changed)

public:
    static constexpr std::array<float, 6> idleBands = {0.22f, 0.42f, 0.30f, 0.50f, 0.34f, 0.44f};

    explicit TessaroLiveWaveformItem(QQuickItem* parent = nullptr);
    // The spectrum a test gives; made in QML, its engine's otherwise.
    void setSpectrum(TessaroWaveSpectrumLiveModel* spectrum);
    ~TessaroLiveWaveformItem() override;

    bool isPlaying() const { return m_isPlaying; }
    void setIsPlaying(bool playing);
    bool hasUsableTrack() const { return m_hasUsableTrack; }
    void setHasUsableTrack(bool usable);
    QColor fillColor() const { return m_fillColor; }
    void setFillColor(const QColor& color);
    QString artworkSource() const { return m_artworkSource; }
    void setArtworkSource(const QString& source);
    bool showsArtwork() const { return m_hasUsableTrack && !m_blurred.isNull(); }
    const std::array<float, 6>& ramp() const { return m_ramp; }

    // Eases the drawn levels one step toward the levels to show.
    void applyBands(const TessaroWaveSpectrumLiveModel::Bands& incoming);
    // The bars of some levels in the 20 x 20 space.
    static std::array<QRectF, 6> barRects(const std::array<float, 6>& levels);
    // The cover as the bars show it: 64 px wide, more saturated and brighter, blurred.
    static QImage blurredArtwork(const QImage& image);

    void paint(QPainter* painter) override;

signals:
    void changed();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void componentComplete() override;

private:
    void updateClient();
    void updateClient(QQuickWindow* inWindow);
    void refreshBlurredArtwork();

    QPointer<TessaroWaveSpectrumLiveModel> m_spectrum;
    QMetaObject::Connection m_bandsConnection;
    QMetaObject::Connection m_windowConnection;
    std::array<float, 6> m_ramp{};
    bool m_isPlaying = false;
    bool m_hasUsableTrack = true;
    bool m_isClient = false;
    QColor m_fillColor = Qt::white;
    QString m_artworkSource;
    QImage m_blurred;
    quint64 m_blurGeneration = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
