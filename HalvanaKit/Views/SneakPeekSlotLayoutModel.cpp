/*
 * Holds the inputs of a sneak peek's layout and works the frames out afresh on each read. A setter
 * stores a changed value and emits layoutChanged, the one signal behind all the properties, so
 * bindings read again. A read fits the geometry to the offered size, lays out the three slots with
 * the sizings and spacing, and converts the asked frame to a QRectF. Nothing is cached, so no
 * frame can lag behind its inputs.
 */
#include "HalvanaKit/Views/SneakPeekSlotLayoutModel.h"

#include <algorithm>
#include <cmath>

namespace {
QRectF toQt(const Halvana::Rect& rect) { return QRectF(rect.x, rect.y, rect.width, rect.height); }

// A placeholder until the owner sets a geometry; given a notch so that
// creating it measures no screen.
SneakPeekGeometry emptyGeometry()
{
    return SneakPeekGeometry(1, 1,
                             LiveActivityGeometry(LiveActivitySize::small, 1, 1, 1.0, false, LiveActivitySlotInsets::standard,
                                                  LiveActivitySlotVisualFit::proportional(), LiveActivityScreenKind::notch()),
                             0.0, 0.0, 0, 0);
}
} // namespace

SneakPeekSlotLayoutModel::SneakPeekSlotLayoutModel(QObject* parent) : QObject(parent), m_geometry(emptyGeometry()) {}

void SneakPeekSlotLayoutModel::setGeometry(const SneakPeekGeometry& geometry)
{
    // An equal value emits nothing, which keeps bindings from being evaluated again for no change;
    // the other setters do the same.
    if (geometry == m_geometry)
        return;
    m_geometry = geometry;
    emit layoutChanged();
}

void SneakPeekSlotLayoutModel::setLeftSlotSizing(const SneakPeekSlotSizing& sizing)
{
    if (sizing == m_leftSlotSizing)
        return;
    m_leftSlotSizing = sizing;
    emit layoutChanged();
}

void SneakPeekSlotLayoutModel::setRightSlotSizing(const SneakPeekSlotSizing& sizing)
{
    if (sizing == m_rightSlotSizing)
        return;
    m_rightSlotSizing = sizing;
    emit layoutChanged();
}

void SneakPeekSlotLayoutModel::setOfferedWidth(qreal width)
{
    if (width == m_offeredWidth)
        return;
    m_offeredWidth = width;
    emit layoutChanged();
}

void SneakPeekSlotLayoutModel::setOfferedHeight(qreal height)
{
    if (height == m_offeredHeight)
        return;
    m_offeredHeight = height;
    emit layoutChanged();
}

void SneakPeekSlotLayoutModel::setSideSpacing(qreal spacing)
{
    if (spacing == m_sideSpacing)
        return;
    m_sideSpacing = spacing;
    emit layoutChanged();
}

SneakPeekGeometry SneakPeekSlotLayoutModel::fittedGeometry() const
{
    // A negative length becomes "no offer" on that axis alone, while 0 is passed on as a real
    // size.
    auto offered = [](qreal length) { return length >= 0 ? std::optional<double>(length) : std::nullopt; };
    return m_geometry.fitting(offered(m_offeredWidth), offered(m_offeredHeight));
}

SneakPeekLayoutMetrics SneakPeekSlotLayoutModel::metrics() const
{
    return fittedGeometry().layout(m_leftSlotSizing, m_rightSlotSizing, m_sideSpacing);
}

QRectF SneakPeekSlotLayoutModel::leftSlotFrame() const { return toQt(metrics().left.frame); }
QRectF SneakPeekSlotLayoutModel::centerSlotFrame() const { return toQt(metrics().center.frame); }
QRectF SneakPeekSlotLayoutModel::rightSlotFrame() const { return toQt(metrics().right.frame); }
// The sizing places its content inside the slot's frame, so the result is in the same coordinates
// as that frame.
QRectF SneakPeekSlotLayoutModel::leftContentFrame() const { return toQt(m_leftSlotSizing.contentFrame(metrics().left.frame)); }
QRectF SneakPeekSlotLayoutModel::rightContentFrame() const { return toQt(m_rightSlotSizing.contentFrame(metrics().right.frame)); }

qreal SneakPeekSlotLayoutModel::alignedOffset(qreal available, qreal length, int alignment, bool horizontal) const
{
    // The mask drops the other axis, so one combined alignment value can be asked about twice,
    // once for each axis.
    const int flags = horizontal ? (alignment & Qt::AlignHorizontal_Mask) : (alignment & Qt::AlignVertical_Mask);
    const bool leading = horizontal ? (flags & (Qt::AlignLeft | Qt::AlignLeading)) : (flags & Qt::AlignTop);
    const bool trailing = horizontal ? (flags & (Qt::AlignRight | Qt::AlignTrailing)) : (flags & Qt::AlignBottom);
    if (leading)
        return 0;
    if (trailing)
        return available - length;
    // Reached for centre flags and also when no flag is set on this axis. With 100 available and a
    // length of 40 the offsets are 0, 60 and 30; a length of 120 gives -10 here, so the child
    // sticks out equally on both sides.
    return (available - length) / 2;
}

qreal SneakPeekSlotLayoutModel::childLength(qreal available, qreal implicitLength) const
{
    const qreal room = std::max<qreal>(0, available);
    // With 50 available, an implicit length of 30 gives 30, 80 gives 50 and 0 gives 50. A negative
    // available length gives 0.
    return implicitLength > 0 ? std::min(implicitLength, room) : room;
}
