#pragma once

#include "HalvanaKit/Shape/HalvanaPath.h"

#include <QColor>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <vector>

// The notch's outline filled as triangles with an antialiased fringe of its
// own, a pixel wide across the edge (as Qt's antialiased rectangles are).
// A multisampled texture of the same shape cost software GL a pass and a
// resolve at every frame of a motion; this draws straight into its target.
struct TessaroOutlineMesh {
    struct Vertex {
        float x = 0;
        float y = 0;
        // 1 inside, falling to 0 across the fringe.
        float coverage = 0;
    };
    std::vector<Vertex> vertices;
    std::vector<std::uint16_t> triangles;

    // The closed polygon filled: its interior, from the inner edge of the
    // fringe, in bands between the polygon's vertex heights (a shape that
    // every horizontal line cuts once, as the notch and the pill are), and
    // the fringe, `fringe` wide and centred on the edge.
    static TessaroOutlineMesh of(std::vector<HalvanaPathPoint> polygon, double fringe = 1);
};

class TessaroNotchOutlineItem : public QQuickItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(TessaroNotchOutline)
    Q_PROPERTY(double topCornerRadius READ topCornerRadius WRITE setTopCornerRadius NOTIFY shapeChanged)
    Q_PROPERTY(double bottomCornerRadius READ bottomCornerRadius WRITE setBottomCornerRadius NOTIFY shapeChanged)
    Q_PROPERTY(bool pill READ pill WRITE setPill NOTIFY shapeChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    // The fringe's width in the item's units: a copy drawn smaller wants a wider one.
    Q_PROPERTY(double fringe READ fringe WRITE setFringe NOTIFY shapeChanged)

public:
    explicit TessaroNotchOutlineItem(QQuickItem* parent = nullptr);

    double topCornerRadius() const { return m_top; }
    void setTopCornerRadius(double radius);
    double bottomCornerRadius() const { return m_bottom; }
    void setBottomCornerRadius(double radius);
    bool pill() const { return m_pill; }
    void setPill(bool pill);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    double fringe() const { return m_fringe; }
    void setFringe(double fringe);

    // The outline at the item's size, as the surface's outline builds it.
    HalvanaPath path() const;

signals:
    void shapeChanged();
    void colorChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
    void geometryChange(const QRectF& next, const QRectF& old) override;

private:
    template <typename T> void replaceShape(T& field, T value);

    double m_top = 0;
    double m_bottom = 0;
    bool m_pill = false;
    QColor m_color = Qt::black;
    double m_fringe = 1;
    bool m_shapeDirty = true;
    bool m_colorDirty = true;
};
