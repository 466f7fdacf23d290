#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// A cover filling a rounded square (aspect fill, smooth edges), drawn in C++:
// no layer or mask of its own, drawn straight into the notch's window.
class TessaroMusicArtworkImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString artworkSource READ artworkSource WRITE setArtworkSource NOTIFY changed)
    Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY changed)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY changed)
public:
    explicit TessaroMusicArtworkImage(QQuickItem* parent = nullptr);
    QString artworkSource() const { return m_source; }
    void setArtworkSource(const QString& source);
    double cornerRadius() const { return m_radius; }
    void setCornerRadius(double radius);
    bool hasImage() const { return !m_image.isNull(); }
    void paint(QPainter* painter) override;

signals:
    void changed();

private:
    QString m_source;
    QImage m_image;
    double m_radius = 0;
};
