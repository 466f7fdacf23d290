#pragma once

#include "Halvana_Tessaro/NotchSurface/TessaroNotchShapeItem.h"

#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <vector>

// The Gaussian blur of the notch's outline, worked out from the shape (each
// row of the outline is one interval, whose blur across is a difference of
// error functions; the rows are summed with the blur's weights down the
// column) at the points of a grid a few pixels apart, the colour between them
// interpolated: no texture, no blur pass. Drawn under what is already there
// (the body and its content are drawn before it).
struct TessaroShadowGrid {
    // The points' x, then y, and the shadow's alpha at each (0-255), row by row.
    std::vector<float> xs, ys;
    std::vector<std::uint8_t> alpha;
    // For each cell between four points, row by row: whether it lies inside
    // the outline, a pixel clear of its edge.
    std::vector<bool> inside;

    // The blur of `polygon` (a shape every horizontal line cuts once) with
    // `deviation`, cut at `reach`, over its box from (0, 0) to (width,
    // height) grown by `reach`, at points at most `spacing` apart.
    static TessaroShadowGrid of(const std::vector<HalvanaPathPoint>& polygon, double width, double height,
                                double deviation, double reach, double spacing);

    // The grid as quads, each two triangles of points (x, y, alpha): no
    // quad where the shadow is clear, and one long quad wherever the shadow
    // stays the same along a row (the blur's core, along the bottom edge) or
    // down a column (along the sides). Software GL pays for each triangle.
    // Without the cells inside the outline when `hollow` (an opaque body
    // over the shadow hides them).
    struct Vertex {
        float x = 0, y = 0;
        std::uint8_t alpha = 0;
    };
    struct Mesh {
        std::vector<Vertex> vertices;
        std::vector<std::uint16_t> triangles;
    };
    Mesh mesh(bool hollow) const;
};

class TessaroNotchShadowItem : public TessaroNotchShapeItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(TessaroNotchShadow)
    // The blur radius the shadow is drawn with (its deviation a third of it, as a drop shadow's).
    Q_PROPERTY(double blurRadius READ blurRadius WRITE setBlurRadius NOTIFY shapeChanged)
    // What lies inside the outline is not drawn: an opaque body covers it.
    Q_PROPERTY(bool hollow READ hollow WRITE setHollow NOTIFY shapeChanged)

public:
    explicit TessaroNotchShadowItem(QQuickItem* parent = nullptr);

    double blurRadius() const { return m_blurRadius; }
    void setBlurRadius(double radius);
    bool hollow() const { return m_hollow; }
    void setHollow(bool hollow);

    // The blur's deviation and how far it reaches beyond the outline.
    double deviation() const;
    double reach() const;

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

private:
    double m_blurRadius = 0;
    bool m_hollow = false;
};
