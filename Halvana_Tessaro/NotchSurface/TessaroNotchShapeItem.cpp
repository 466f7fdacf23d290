/*
 * Turns the item's size, its two corner radii and the pill flag into the notch's outline, as a
 * path or as one polygon. A setter that changes a value, or a new size, raises m_shapeDirty and
 * asks for a repaint.
 */
#include "Halvana_Tessaro/NotchSurface/TessaroNotchShapeItem.h"

#include "Halvana_Tessaro/NotchSurface/TessaroNotchSurfaceValues.h"

#include <algorithm>

TessaroNotchShapeItem::TessaroNotchShapeItem(QQuickItem* parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

void TessaroNotchShapeItem::setTopCornerRadius(double radius) { replaceShape(m_top, radius); }

void TessaroNotchShapeItem::setBottomCornerRadius(double radius) { replaceShape(m_bottom, radius); }

void TessaroNotchShapeItem::setPill(bool pill) { replaceShape(m_pill, pill); }

void TessaroNotchShapeItem::geometryChange(const QRectF& next, const QRectF& old)
{
    QQuickItem::geometryChange(next, old);
    // A move alone needs no new drawing, since the path starts at (0, 0) in the item's own
    // coordinates.
    if (next.size() != old.size()) {
        m_shapeDirty = true;
        update();
    }
}

HalvanaPath TessaroNotchShapeItem::path() const
{
    return TessaroNotchSurfaceValues::notchShape(m_top, m_bottom, m_pill).path({0, 0, std::max(0.0, width()), std::max(0.0, height())});
}

std::vector<HalvanaPathPoint> TessaroNotchShapeItem::polygon() const
{
    constexpr int segmentsPerCurve = 16;
    auto polygons = path().polygons(segmentsPerCurve);
    return polygons.empty() ? std::vector<HalvanaPathPoint>{} : std::move(polygons.front());
}
