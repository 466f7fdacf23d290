#pragma once

#include "HalvanaKit/LiveActivity/SneakPeekGeometry.h"

#include <QObject>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

// The three-slot layout of a sneak peek for the QML view: the geometry and the
// two side sizings are set from C++, the view reports the size it was given,
// and the slot and content frames come back from the framework's layout.
class SneakPeekSlotLayoutModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal geometryWidth READ geometryWidth NOTIFY layoutChanged)
    Q_PROPERTY(qreal geometryHeight READ geometryHeight NOTIFY layoutChanged)
    Q_PROPERTY(qreal offeredWidth READ offeredWidth WRITE setOfferedWidth NOTIFY layoutChanged)
    Q_PROPERTY(qreal offeredHeight READ offeredHeight WRITE setOfferedHeight NOTIFY layoutChanged)
    Q_PROPERTY(qreal sideSpacing READ sideSpacing WRITE setSideSpacing NOTIFY layoutChanged)
    Q_PROPERTY(qreal fittedWidth READ fittedWidth NOTIFY layoutChanged)
    Q_PROPERTY(qreal fittedHeight READ fittedHeight NOTIFY layoutChanged)
    Q_PROPERTY(QRectF leftSlotFrame READ leftSlotFrame NOTIFY layoutChanged)
    Q_PROPERTY(QRectF centerSlotFrame READ centerSlotFrame NOTIFY layoutChanged)
    Q_PROPERTY(QRectF rightSlotFrame READ rightSlotFrame NOTIFY layoutChanged)
    Q_PROPERTY(QRectF leftContentFrame READ leftContentFrame NOTIFY layoutChanged)
    Q_PROPERTY(QRectF rightContentFrame READ rightContentFrame NOTIFY layoutChanged)

public:
    explicit SneakPeekSlotLayoutModel(QObject* parent = nullptr);

    const SneakPeekGeometry& geometry() const { return m_geometry; }
    void setGeometry(const SneakPeekGeometry& geometry);
    const SneakPeekSlotSizing& leftSlotSizing() const { return m_leftSlotSizing; }
    void setLeftSlotSizing(const SneakPeekSlotSizing& sizing);
    const SneakPeekSlotSizing& rightSlotSizing() const { return m_rightSlotSizing; }
    void setRightSlotSizing(const SneakPeekSlotSizing& sizing);

    qreal geometryWidth() const { return m_geometry.width(); }
    qreal geometryHeight() const { return m_geometry.height(); }
    // The size the view was given; below 0 (the start) means none.
    qreal offeredWidth() const { return m_offeredWidth; }
    void setOfferedWidth(qreal width);
    qreal offeredHeight() const { return m_offeredHeight; }
    void setOfferedHeight(qreal height);
    qreal sideSpacing() const { return m_sideSpacing; }
    void setSideSpacing(qreal spacing);

    // The geometry fitted to the offered size, and its layout.
    SneakPeekGeometry fittedGeometry() const;
    SneakPeekLayoutMetrics metrics() const;
    qreal fittedWidth() const { return fittedGeometry().width(); }
    qreal fittedHeight() const { return fittedGeometry().height(); }
    QRectF leftSlotFrame() const;
    QRectF centerSlotFrame() const;
    QRectF rightSlotFrame() const;
    QRectF leftContentFrame() const;
    QRectF rightContentFrame() const;

    // Where a child of `length` starts inside `available` for a Qt alignment
    // (left/top, centre or right/bottom on the asked axis).
    Q_INVOKABLE qreal alignedOffset(qreal available, qreal length, int alignment, bool horizontal) const;
    // The length a child takes in a frame: its implicit length when it has one
    // (never more than the frame), else the whole frame.
    Q_INVOKABLE qreal childLength(qreal available, qreal implicitLength) const;

signals:
    void layoutChanged();

private:
    SneakPeekGeometry m_geometry;
    SneakPeekSlotSizing m_leftSlotSizing = SneakPeekSlotSizing::empty();
    SneakPeekSlotSizing m_rightSlotSizing = SneakPeekSlotSizing::empty();
    qreal m_offeredWidth = -1;
    qreal m_offeredHeight = -1;
    qreal m_sideSpacing = SneakPeekGeometry::defaultSideSpacing;
};
