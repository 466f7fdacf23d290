#pragma once

#include "Halvana_Tessaro/NotchSurface/TessaroNotchShapeItem.h"

#include <QColor>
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
        // 1 where the mesh covers a point in full, falling to 0 across the fringe.
        float coverage = 0;
    };
    std::vector<Vertex> vertices;
    std::vector<std::uint16_t> triangles;

    // The closed polygon filled: its interior, from the inner edge of the
    // fringe, in bands between the polygon's vertex heights (a shape that
    // every horizontal line cuts once, as the notch and the pill are), and
    // the fringe, `fringe` wide and centred on the edge.
    // The interior alone, or the fringe alone, meet on the fringe's inner
    // edge, their vertices there the same.
    enum class Parts { interiorAndFringe, interior, fringe };
    static TessaroOutlineMesh of(std::vector<HalvanaPathPoint> polygon, double fringe = 1,
                                 Parts parts = Parts::interiorAndFringe);
    // What of the box from (0, 0) to (width, height), grown by a pixel, the
    // filled polygon leaves: the same fringe with its coverage inverted, and
    // the rest beyond it covered in full.
    static TessaroOutlineMesh outsideOf(std::vector<HalvanaPathPoint> polygon, double width, double height,
                                        double fringe = 1);
};

class TessaroNotchOutlineItem : public TessaroNotchShapeItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(TessaroNotchOutline)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    // The fringe's width in the item's units: a copy drawn smaller wants a wider one.
    Q_PROPERTY(double fringe READ fringe WRITE setFringe NOTIFY shapeChanged)
    Q_PROPERTY(Blend blend READ blend WRITE setBlend NOTIFY blendChanged)
    Q_PROPERTY(Part part READ part WRITE setPart NOTIFY partChanged)

public:
    // Over what was drawn before; under it (what was drawn first stays in
    // front, as content drawn before its body); or, erasing, what lies in
    // the item's box outside the outline is taken away, the outline's
    // antialiased edge kept in part (the colour is not drawn). An erasing
    // outline is drawn inside a clip to its box. Replace: an opaque colour
    // drawn without reading what lies under it (over it when faded).
    enum class Blend { Over, Under, Erase, Replace };
    Q_ENUM(Blend)
    // The whole outline; only what it covers in full (Inside); or only its
    // antialiased edge (Edge). An Inside and an Edge of the same outline
    // meet without a gap or a pixel drawn twice.
    enum class Part { Whole, Inside, Edge };
    Q_ENUM(Part)

    explicit TessaroNotchOutlineItem(QQuickItem* parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    double fringe() const { return m_fringe; }
    void setFringe(double fringe);
    Blend blend() const { return m_blend; }
    void setBlend(Blend blend);
    Part part() const { return m_part; }
    void setPart(Part part);

signals:
    void colorChanged();
    void blendChanged();
    void partChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

private:
    QColor m_color = Qt::black;
    double m_fringe = 1;
    Blend m_blend = Blend::Over;
    Part m_part = Part::Whole;
    bool m_colorDirty = true;
    bool m_blendDirty = true;
};
