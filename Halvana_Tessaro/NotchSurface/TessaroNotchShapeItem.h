#pragma once

#include "HalvanaKit/Shape/HalvanaPath.h"

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <vector>

// An item drawn from the notch's outline at its size: the shape's values and
// a flag telling when the drawing must be made anew.
class TessaroNotchShapeItem : public QQuickItem {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(double topCornerRadius READ topCornerRadius WRITE setTopCornerRadius NOTIFY shapeChanged)
    Q_PROPERTY(double bottomCornerRadius READ bottomCornerRadius WRITE setBottomCornerRadius NOTIFY shapeChanged)
    Q_PROPERTY(bool pill READ pill WRITE setPill NOTIFY shapeChanged)

public:
    explicit TessaroNotchShapeItem(QQuickItem* parent = nullptr);

    double topCornerRadius() const { return m_top; }
    void setTopCornerRadius(double radius);
    double bottomCornerRadius() const { return m_bottom; }
    void setBottomCornerRadius(double radius);
    bool pill() const { return m_pill; }
    void setPill(bool pill);

    // The outline at the item's size, as the surface's outline builds it.
    HalvanaPath path() const;
    // That outline as one polygon, its curves cut finely enough that the
    // chords stay within a tenth of a pixel of the largest corner the notch
    // draws; empty for an empty item.
    std::vector<HalvanaPathPoint> polygon() const;

signals:
    void shapeChanged();

protected:
    void geometryChange(const QRectF& next, const QRectF& old) override;
    template <typename T> void replaceShape(T& field, T value)
    {
        if (field == value)
            return;
        field = value;
        m_shapeDirty = true;
        update();
        emit shapeChanged();
    }

    bool m_shapeDirty = true;

private:
    double m_top = 0;
    double m_bottom = 0;
    bool m_pill = false;
};
