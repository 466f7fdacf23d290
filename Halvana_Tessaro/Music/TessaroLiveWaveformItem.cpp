/*
 * Draws a six-bar level meter as a QML item. Band updates from the spectrum model pass through
 * applyBands, which eases the stored ramp one step, and paint turns that ramp into rounded bars
 * filled with the colour or with a blurred copy of the cover. A new cover or track state starts a
 * blur on the thread pool; its result returns to the main queue, where a generation number decides
 * whether it still counts. Scene and visibility changes go through updateClient, which keeps the
 * spectrum's client registration in step with m_isClient.
 */
#include "Halvana_Tessaro/Music/TessaroLiveWaveformItem.h"

#include "Halvana_Tessaro/Music/TessaroMusicArtworkStore.h"
#include "Platform/Dispatch/Scheduler.h"

#include <QPainter>
#include <QQmlEngine>
#include <QPainterPath>
#include <QQuickWindow>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

namespace {

// One horizontal and one vertical box pass, three times: close to a gaussian.
QImage boxBlur(QImage image, int radius)
{
    if (radius < 1 || image.isNull())
        return image;
    // ARGB32 stores one QRgb per pixel, which the scanLine casts below rely on.
    image = image.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width(), h = image.height();
    std::vector<QRgb> line(std::size_t(std::max(w, h)));
    for (int pass = 0; pass < 3; ++pass) {
        for (int horizontal = 0; horizontal < 2; ++horizontal) {
            const int outer = horizontal ? h : w, inner = horizontal ? w : h;
            for (int o = 0; o < outer; ++o) {
                // Reaches pixel i of the current line: a column in the first sweep, a row in the
                // second.
                auto at = [&](int i) -> QRgb& {
                    const int c = std::clamp(i, 0, inner - 1);
                    return horizontal ? reinterpret_cast<QRgb*>(image.scanLine(o))[c]
                                      : reinterpret_cast<QRgb*>(image.scanLine(c))[o];
                };
                // The line is copied first, so each average reads values from before this sweep
                // and not pixels just overwritten.
                for (int i = 0; i < inner; ++i)
                    line[std::size_t(i)] = at(i);
                for (int i = 0; i < inner; ++i) {
                    int a = 0, r = 0, g = 0, b = 0;
                    // Past the ends the edge pixel repeats, so the divisor stays 2 * radius + 1 (7
                    // for radius 3) and borders do not darken.
                    for (int k = -radius; k <= radius; ++k) {
                        const QRgb p = line[std::size_t(std::clamp(i + k, 0, inner - 1))];
                        a += qAlpha(p), r += qRed(p), g += qGreen(p), b += qBlue(p);
                    }
                    const int n = 2 * radius + 1;
                    at(i) = qRgba(r / n, g / n, b / n, a / n);
                }
            }
        }
    }
    return image;
}

} // namespace

TessaroLiveWaveformItem::TessaroLiveWaveformItem(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void TessaroLiveWaveformItem::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    // A spectrum set before completion wins over the engine's.
    if (!m_spectrum)
        if (auto* spectrum = TessaroWaveSpectrumLiveModel::of(qmlEngine(this)))
            setSpectrum(spectrum);
}

TessaroLiveWaveformItem::~TessaroLiveWaveformItem()
{
    // The QPointer is null if the model was destroyed first; otherwise the registration still held
    // is given back.
    if (m_isClient && m_spectrum)
        m_spectrum->removeClient();
}

void TessaroLiveWaveformItem::setSpectrum(TessaroWaveSpectrumLiveModel* spectrum)
{
    // The old model loses its client before the pointer changes. Clearing m_isClient then lets
    // updateClient register a visible item with the new model.
    if (m_isClient && m_spectrum)
        m_spectrum->removeClient();
    m_isClient = false;
    disconnect(m_bandsConnection);
    m_spectrum = spectrum;
    m_bandsConnection = connect(spectrum, &TessaroWaveSpectrumLiveModel::bandsChanged, this,
                                [this] { applyBands(m_spectrum->bands()); });
    updateClient();
}

void TessaroLiveWaveformItem::setIsPlaying(bool playing)
{
    if (m_isPlaying == playing)
        return;
    m_isPlaying = playing;
    // Takes one easing step at once instead of waiting for the next bandsChanged.
    applyBands(m_spectrum ? m_spectrum->bands() : TessaroWaveSpectrumLiveModel::Bands{});
    emit changed();
}

void TessaroLiveWaveformItem::setHasUsableTrack(bool usable)
{
    if (m_hasUsableTrack == usable)
        return;
    m_hasUsableTrack = usable;
    applyBands(m_spectrum ? m_spectrum->bands() : TessaroWaveSpectrumLiveModel::Bands{});
    // The flag gates the cover too, so its blur is made or dropped here.
    refreshBlurredArtwork();
    emit changed();
    update();
}

void TessaroLiveWaveformItem::setFillColor(const QColor& color)
{
    m_fillColor = color;
    emit changed();
    update();
}

void TessaroLiveWaveformItem::setArtworkSource(const QString& source)
{
    if (m_artworkSource == source)
        return;
    m_artworkSource = source;
    refreshBlurredArtwork();
    emit changed();
}

void TessaroLiveWaveformItem::applyBands(const TessaroWaveSpectrumLiveModel::Bands& incoming)
{
    static constexpr std::array<float, 6> minimum{};
    // A missing track outranks pausing: the bars then sink to zero, paused ones go to idleBands,
    // and only a playing track follows the spectrum.
    const std::array<float, 6>& target = !m_hasUsableTrack ? minimum : !m_isPlaying ? idleBands : incoming;
    bool moved = false;
    for (std::size_t i = 0; i < m_ramp.size(); ++i) {
        const float c = m_ramp[i];
        const float t = target[i];
        // A step covers 72 % of the gap when rising and 34 % when falling: 0 toward 0.5 gives
        // 0.36, 0.5 toward 0 gives 0.33. One call is one step, so getting near the target takes
        // further calls.
        const float n = c + (t - c) * (t - c > 0 ? 0.72f : 0.34f);
        m_ramp[i] = n;
        // Changes of 0.005 or less are stored but request no repaint.
        moved = moved || std::fabs(n - c) > 0.005f;
    }
    if (moved)
        update();
}

std::array<QRectF, 6> TessaroLiveWaveformItem::barRects(const std::array<float, 6>& levels)
{
    std::array<QRectF, 6> rects;
    // Six bars 2 wide at a pitch of 3 span 17 units, which leaves 1.5 on each side.
    const double x0 = (20.0 - 17.0) * 0.5, yc = 10.0;
    for (std::size_t i = 0; i < 6; ++i) {
        const float v = levels[i];
        // Heights run from 14/6 to 14: a level of 0.5 gives 7, while 0.1 would give 1.4 and is
        // raised to about 2.33. NaN draws a full bar.
        const double h = (v >= 1 || std::isnan(v)) ? 14.0 : v < 0 ? 14.0 / 6.0 : std::max(double(v) * 14.0, 14.0 / 6.0);
        rects[i] = QRectF(x0 + 3.0 * double(i), yc - h / 2, 2, h);
    }
    return rects;
}

QImage TessaroLiveWaveformItem::blurredArtwork(const QImage& source)
{
    if (source.isNull())
        return {};
    // Shrinking first keeps the pixel loop and the blur cheap, and ties the blur radius of 3 to a
    // fixed width.
    QImage image = source.scaledToWidth(64, Qt::SmoothTransformation).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = row[x];
            const double luma = 0.2126 * qRed(p) + 0.7152 * qGreen(p) + 0.0722 * qBlue(p);
            // Pushes a channel away from the luma by 1.4 and adds 30.6. For (200, 100, 100) the
            // luma is 121.26, so red reaches 262 and is clamped to 255, while green and blue
            // become 122.
            auto adjust = [&](int c) { return std::clamp(int(luma + (c - luma) * 1.4 + 0.12 * 255), 0, 255); };
            row[x] = qRgba(adjust(qRed(p)), adjust(qGreen(p)), adjust(qBlue(p)), qAlpha(p));
        }
    }
    return boxBlur(image, 3);
}

void TessaroLiveWaveformItem::refreshBlurredArtwork()
{
    // Counted up even when there is no cover to blur, so a blur still running for the previous one
    // is dropped on arrival.
    const quint64 generation = ++m_blurGeneration;
    const TessaroMusicArtworkStore* store = TessaroMusicArtworkProvider::storeOf(qmlEngine(this));
    const auto source = m_hasUsableTrack && store ? store->image(m_artworkSource) : std::nullopt;
    if (!source || source->isNull()) {
        m_blurred = QImage();
        emit changed();
        update();
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    QImage image = *source;
    QPointer<TessaroLiveWaveformItem> self(this);
    // The worker gets the image and weak handles and leaves the item alone; members are touched
    // only on the main queue, after the check that the item still exists. Until then the previous
    // blur stays on show.
    QThreadPool::globalInstance()->start([image, alive, self, generation] {
        QImage blurred = blurredArtwork(image);
        Platform::MainQueue::async([blurred, alive, self, generation] {
            if (alive.expired() || !self || self->m_blurGeneration != generation)
                return; // a newer cover took over
            self->m_blurred = blurred;
            emit self->changed();
            self->update();
        });
    });
}

void TessaroLiveWaveformItem::paint(QPainter* painter)
{
    const double side = std::min(width(), height());
    if (side <= 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    // Centres the square: a 40 x 30 item has side 30, so it shifts by (5, 0) and scales by 1.5.
    painter->translate((width() - side) / 2, (height() - side) / 2);
    painter->scale(side / 20.0, side / 20.0);
    QPainterPath bars;
    for (const QRectF& r : barRects(m_ramp))
        bars.addRoundedRect(r, 1, 1);
    if (showsArtwork()) {
        painter->setClipPath(bars);
        // Aspect fill of the 20 x 20 space.
        const QSizeF size = QSizeF(m_blurred.size()).scaled(20, 20, Qt::KeepAspectRatioByExpanding);
        // A 64 x 36 blur becomes about 35.6 x 20 and starts at x = -7.8; the clip path hides what
        // falls outside the bars.
        painter->drawImage(QRectF((20 - size.width()) / 2, (20 - size.height()) / 2, size.width(), size.height()), m_blurred);
    } else {
        painter->fillPath(bars, m_fillColor);
    }
}

void TessaroLiveWaveformItem::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemSceneChange) {
        // The window being left must no longer drive this item's registration.
        disconnect(m_windowConnection);
        if (value.window)
            m_windowConnection = connect(value.window, &QWindow::visibleChanged, this, [this] { updateClient(); });
        // The change carries the new window, or null when the item leaves its scene, which ends
        // the registration.
        updateClient(value.window);
    } else if (change == ItemVisibleHasChanged) {
        updateClient();
    }
}

void TessaroLiveWaveformItem::updateClient() { updateClient(window()); }

void TessaroLiveWaveformItem::updateClient(QQuickWindow* inWindow)
{
    const bool shown = inWindow && inWindow->isVisible() && isVisible();
    // Acting only on a change pairs each addClient with one removeClient.
    if (shown == m_isClient || !m_spectrum)
        return;
    m_isClient = shown;
    if (shown)
        m_spectrum->addClient();
    else
        m_spectrum->removeClient();
}
