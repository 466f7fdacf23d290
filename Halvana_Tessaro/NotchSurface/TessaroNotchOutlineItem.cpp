#include "Halvana_Tessaro/NotchSurface/TessaroNotchOutlineItem.h"

#include "Halvana_Tessaro/NotchSurface/TessaroNotchSurfaceValues.h"

#include <QSGGeometryNode>
#include <QSGVertexColorMaterial>

#include <algorithm>
#include <cmath>

namespace {

using Point = HalvanaPathPoint;

Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point operator*(Point a, double k) { return {a.x * k, a.y * k}; }
double dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
double length(Point a) { return std::hypot(a.x, a.y); }
Point unit(Point a)
{
    const double l = length(a);
    return l > 0 ? a * (1 / l) : Point{};
}

// How far a corner's fringe may reach along its bisector, in fringe halves:
// the ears' sharp tips would otherwise send it far out.
constexpr double miterLimit = 2;
// Curves are cut finely enough that the chords stay within a tenth of a
// pixel of the largest corner the notch draws.
constexpr int segmentsPerCurve = 16;

} // namespace

TessaroOutlineMesh TessaroOutlineMesh::of(std::vector<HalvanaPathPoint> polygon, double fringe)
{
    TessaroOutlineMesh mesh;
    // Repeated points give edges without a direction.
    std::vector<Point> p;
    for (const Point& q : polygon)
        if (p.empty() || length(q - p.back()) > 1e-6)
            p.push_back(q);
    while (p.size() > 1 && length(p.front() - p.back()) <= 1e-6)
        p.pop_back();
    const std::size_t n = p.size();
    if (n < 3 || 2 * n + 4 * n > 65535)
        return mesh;

    double area = 0;
    for (std::size_t i = 0; i < n; ++i)
        area += p[i].x * p[(i + 1) % n].y - p[(i + 1) % n].x * p[i].y;
    if (std::abs(area) < 1e-9)
        return mesh;
    const auto outward = [area](Point d) {
        const Point u = unit(d);
        return area > 0 ? Point{u.y, -u.x} : Point{-u.y, u.x};
    };

    // The fringe's inner and outer edges, half a fringe either side.
    std::vector<Point> inner(n), outer(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Point before = p[i] - p[(i + n - 1) % n];
        const Point after = p[(i + 1) % n] - p[i];
        const Point a = outward(before), b = outward(after);
        const double c = 1 + dot(a, b);
        Point offset;
        if (c < 2 / (miterLimit * miterLimit)) {
            // A tip (the ears end in one): out past it, between the edges.
            const Point tip = unit(unit(before) - unit(after));
            offset = (length(tip) > 0 ? tip : a) * miterLimit;
        } else {
            offset = (a + b) * (1 / c);
        }
        inner[i] = p[i] - offset * (fringe / 2);
        outer[i] = p[i] + offset * (fringe / 2);
    }

    // The interior: one band between each pair of neighbouring vertex
    // heights, bounded by the leftmost and rightmost edges crossing it.
    std::vector<double> levels;
    levels.reserve(n);
    for (const Point& q : inner)
        levels.push_back(q.y);
    std::sort(levels.begin(), levels.end());
    levels.erase(std::unique(levels.begin(), levels.end(), [](double a, double b) { return b - a < 1e-7; }), levels.end());
    const auto xAt = [](Point a, Point b, double y) { return a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y); };
    for (std::size_t k = 0; k + 1 < levels.size(); ++k) {
        const double top = levels[k], bottom = levels[k + 1], middle = (top + bottom) / 2;
        double leftMid = INFINITY, rightMid = -INFINITY;
        double leftTop = 0, leftBottom = 0, rightTop = 0, rightBottom = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const Point a = inner[i], b = inner[(i + 1) % n];
            if ((a.y < middle) == (b.y < middle))
                continue;
            const double x = xAt(a, b, middle);
            if (x < leftMid) {
                leftMid = x;
                leftTop = xAt(a, b, top);
                leftBottom = xAt(a, b, bottom);
            }
            if (x > rightMid) {
                rightMid = x;
                rightTop = xAt(a, b, top);
                rightBottom = xAt(a, b, bottom);
            }
        }
        // Where the shape is thinner than its fringe the inner edge crosses itself.
        if (!(rightMid > leftMid) || mesh.vertices.size() + 4 > 65535)
            continue;
        const auto first = std::uint16_t(mesh.vertices.size());
        mesh.vertices.push_back({float(leftTop), float(top), 1});
        mesh.vertices.push_back({float(std::max(leftTop, rightTop)), float(top), 1});
        mesh.vertices.push_back({float(std::max(leftBottom, rightBottom)), float(bottom), 1});
        mesh.vertices.push_back({float(leftBottom), float(bottom), 1});
        for (int corner : {0, 1, 2, 0, 2, 3})
            mesh.triangles.push_back(std::uint16_t(first + corner));
    }

    // The fringe: a strip from the inner edge (covered) to the outer (clear).
    if (mesh.vertices.size() + 2 * n > 65535)
        return mesh;
    const auto base = std::uint16_t(mesh.vertices.size());
    for (std::size_t i = 0; i < n; ++i) {
        mesh.vertices.push_back({float(inner[i].x), float(inner[i].y), 1});
        mesh.vertices.push_back({float(outer[i].x), float(outer[i].y), 0});
    }
    for (std::size_t i = 0; i < n; ++i) {
        const auto a = std::uint16_t(base + 2 * i), b = std::uint16_t(base + 2 * ((i + 1) % n));
        for (std::uint16_t v : {a, std::uint16_t(a + 1), std::uint16_t(b + 1), a, std::uint16_t(b + 1), b})
            mesh.triangles.push_back(v);
    }
    return mesh;
}

TessaroNotchOutlineItem::TessaroNotchOutlineItem(QQuickItem* parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

void TessaroNotchOutlineItem::setTopCornerRadius(double radius) { replaceShape(m_top, radius); }

void TessaroNotchOutlineItem::setBottomCornerRadius(double radius) { replaceShape(m_bottom, radius); }

void TessaroNotchOutlineItem::setPill(bool pill) { replaceShape(m_pill, pill); }

void TessaroNotchOutlineItem::setFringe(double fringe)
{
    if (fringe > 0)
        replaceShape(m_fringe, fringe);
}

void TessaroNotchOutlineItem::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    m_colorDirty = true;
    update();
    emit colorChanged();
}

template <typename T> void TessaroNotchOutlineItem::replaceShape(T& field, T value)
{
    if (field == value)
        return;
    field = value;
    m_shapeDirty = true;
    update();
    emit shapeChanged();
}

void TessaroNotchOutlineItem::geometryChange(const QRectF& next, const QRectF& old)
{
    QQuickItem::geometryChange(next, old);
    if (next.size() != old.size()) {
        m_shapeDirty = true;
        update();
    }
}

HalvanaPath TessaroNotchOutlineItem::path() const
{
    return TessaroNotchSurfaceValues::notchShape(m_top, m_bottom, m_pill).path({0, 0, std::max(0.0, width()), std::max(0.0, height())});
}

QSGNode* TessaroNotchOutlineItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    auto* node = static_cast<QSGGeometryNode*>(old);
    if (width() <= 0 || height() <= 0 || m_color.alpha() == 0) {
        delete node;
        m_shapeDirty = m_colorDirty = true;
        return nullptr;
    }
    if (!node) {
        node = new QSGGeometryNode;
        auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0, 0, QSGGeometry::UnsignedShortType);
        geometry->setDrawingMode(QSGGeometry::DrawTriangles);
        node->setGeometry(geometry);
        node->setMaterial(new QSGVertexColorMaterial);
        node->setFlags(QSGNode::OwnsGeometry | QSGNode::OwnsMaterial);
        m_shapeDirty = true;
    }
    if (!m_shapeDirty && !m_colorDirty)
        return node;

    const auto polygons = path().polygons(segmentsPerCurve);
    const TessaroOutlineMesh mesh = polygons.empty() ? TessaroOutlineMesh{} : TessaroOutlineMesh::of(polygons.front(), m_fringe);
    QSGGeometry* geometry = node->geometry();
    geometry->allocate(int(mesh.vertices.size()), int(mesh.triangles.size()));
    // Premultiplied, as the material blends.
    const float r = float(m_color.redF()), g = float(m_color.greenF()), b = float(m_color.blueF()), a = float(m_color.alphaF());
    auto* vertices = geometry->vertexDataAsColoredPoint2D();
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
        const auto& v = mesh.vertices[i];
        const float alpha = a * v.coverage;
        const auto channel = [](float value) { return uchar(std::lround(std::clamp(value, 0.0f, 1.0f) * 255)); };
        vertices[i].set(v.x, v.y, channel(r * alpha), channel(g * alpha), channel(b * alpha), channel(alpha));
    }
    std::copy(mesh.triangles.begin(), mesh.triangles.end(), geometry->indexDataAsUShort());
    node->markDirty(QSGNode::DirtyGeometry);
    m_shapeDirty = m_colorDirty = false;
    return node;
}
