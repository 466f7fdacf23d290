/*
 * Draws a stored cover clipped to a rounded rectangle. Setting the source looks the image up once
 * in the engine's artwork store and keeps it, and paint uses only that kept image.
 */
#include "Halvana_Tessaro/Music/TessaroMusicArtworkImage.h"

#include "Halvana_Tessaro/Music/TessaroMusicArtworkStore.h"

#include <QPainter>
#include <QQmlEngine>
#include <QPainterPath>

TessaroMusicArtworkImage::TessaroMusicArtworkImage(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void TessaroMusicArtworkImage::setArtworkSource(const QString& source)
{
    if (m_source == source)
        return;
    m_source = source;
    const TessaroMusicArtworkStore* store = TessaroMusicArtworkProvider::storeOf(qmlEngine(this));
    // An unknown address or a missing store clears the image, so the previous cover does not
    // linger.
    m_image = store ? store->image(source).value_or(QImage()) : QImage();
    emit changed();
    update();
}

void TessaroMusicArtworkImage::setCornerRadius(double radius)
{
    if (m_radius == radius)
        return;
    m_radius = radius;
    emit changed();
    update();
}

void TessaroMusicArtworkImage::paint(QPainter* painter)
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, width(), height()), m_radius, m_radius);
    // The clip must be set before drawing: it rounds the corners and cuts the overhang. A 200 x
    // 100 cover in a 100 x 100 item is drawn from x = -50.
    painter->setClipPath(path);
    const QSizeF size = QSizeF(m_image.size()).scaled(QSizeF(width(), height()), Qt::KeepAspectRatioByExpanding);
    painter->drawImage(QRectF((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height()), m_image);
}
