#include "Halvana_Tessaro/NotchSurface/TessaroNotchOutlineItem.h"

#include "Halvana_Tessaro/NotchSurface/TessaroBlendedColorMaterial.h"

#include <QSGGeometryNode>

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


// The fringe's inner and outer edges, half a fringe either side of the
// polygon's edge; empty for a polygon without an area.
struct Fringe {
    std::vector<Point> inner, outer;
};

Fringe fringeOf(std::vector<Point> polygon, double fringe)
{
    // Repeated points give edges without a direction.
    std::vector<Point> p;
    for (const Point& q : polygon)
        if (p.empty() || length(q - p.back()) > 1e-6)
            p.push_back(q);
    while (p.size() > 1 && length(p.front() - p.back()) <= 1e-6)
        p.pop_back();
    const std::size_t n = p.size();
    if (n < 3 || 2 * n + 4 * n > 65535)
        return {};

    double area = 0;
    for (std::size_t i = 0; i < n; ++i)
        area += p[i].x * p[(i + 1) % n].y - p[(i + 1) % n].x * p[i].y;
    if (std::abs(area) < 1e-9)
        return {};
    const auto outward = [area](Point d) {
        const Point u = unit(d);
        return area > 0 ? Point{u.y, -u.x} : Point{-u.y, u.x};
    };

    Fringe f{std::vector<Point>(n), std::vector<Point>(n)};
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
        f.inner[i] = p[i] - offset * (fringe / 2);
        f.outer[i] = p[i] + offset * (fringe / 2);
    }
    return f;
}

// The bands between neighbouring heights of `levels`, each with the leftmost
// and rightmost edge of the polygon crossing it (at its top and bottom), if any.
struct Band {
    double top = 0, bottom = 0;
    bool crossed = false;
    double leftTop = 0, leftBottom = 0, rightTop = 0, rightBottom = 0;
};

template <typename Visit> void forEachBand(const std::vector<Point>& polygon, std::vector<double> levels, Visit visit)
{
    std::sort(levels.begin(), levels.end());
    levels.erase(std::unique(levels.begin(), levels.end(), [](double a, double b) { return b - a < 1e-7; }), levels.end());
    const auto xAt = [](Point a, Point b, double y) { return a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y); };
    const std::size_t n = polygon.size();
    // A band's middle crosses the edges whose lower end lies above it and
    // whose upper end does not: going down, the edges begun and not yet
    // ended (a few at a time), not every edge of the polygon at each band.
    struct Edge {
        std::size_t index;
        double upper, lower;
    };
    std::vector<Edge> edges;
    edges.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Point a = polygon[i], b = polygon[(i + 1) % n];
        if (a.y != b.y)
            edges.push_back({i, std::min(a.y, b.y), std::max(a.y, b.y)});
    }
    std::sort(edges.begin(), edges.end(), [](const Edge& l, const Edge& r) { return l.upper < r.upper; });
    std::vector<Edge> open;
    std::size_t next = 0;
    for (std::size_t k = 0; k + 1 < levels.size(); ++k) {
        Band band{levels[k], levels[k + 1]};
        const double middle = (band.top + band.bottom) / 2;
        while (next < edges.size() && edges[next].upper < middle)
            open.push_back(edges[next++]);
        open.erase(std::remove_if(open.begin(), open.end(), [middle](const Edge& e) { return e.lower < middle; }),
                   open.end());
        // The leftmost and rightmost crossings, the first edge in the
        // polygon's order where two cross at the same point.
        double leftMid = INFINITY, rightMid = -INFINITY;
        std::size_t leftIndex = n, rightIndex = n;
        for (const Edge& e : open) {
            const Point a = polygon[e.index], b = polygon[(e.index + 1) % n];
            const double x = xAt(a, b, middle);
            band.crossed = true;
            if (x < leftMid || (x == leftMid && e.index < leftIndex)) {
                leftMid = x;
                leftIndex = e.index;
                band.leftTop = xAt(a, b, band.top);
                band.leftBottom = xAt(a, b, band.bottom);
            }
            if (x > rightMid || (x == rightMid && e.index < rightIndex)) {
                rightMid = x;
                rightIndex = e.index;
                band.rightTop = xAt(a, b, band.top);
                band.rightBottom = xAt(a, b, band.bottom);
            }
        }
        visit(band);
    }
}

// Covers the part of a band between the lines x = a(y) and x = b(y) where b
// lies right of a (the lines may cross inside the band).
void addSpan(TessaroOutlineMesh& mesh, double top, double bottom, double aTop, double aBottom, double bTop, double bBottom)
{
    const double dTop = bTop - aTop, dBottom = bBottom - aBottom;
    if ((dTop <= 0 && dBottom <= 0) || mesh.vertices.size() + 4 > 65535)
        return;
    const auto first = std::uint16_t(mesh.vertices.size());
    const auto add = [&](double x, double y) { mesh.vertices.push_back({float(x), float(y), 1}); };
    if (dTop >= 0 && dBottom >= 0) {
        add(aTop, top);
        add(bTop, top);
        add(bBottom, bottom);
        add(aBottom, bottom);
        for (int corner : {0, 1, 2, 0, 2, 3})
            mesh.triangles.push_back(std::uint16_t(first + corner));
        return;
    }
    const double s = dTop / (dTop - dBottom);
    const double yCross = top + s * (bottom - top), xCross = aTop + s * (aBottom - aTop);
    if (dTop > 0) {
        add(aTop, top);
        add(bTop, top);
    } else {
        add(bBottom, bottom);
        add(aBottom, bottom);
    }
    add(xCross, yCross);
    for (int corner : {0, 1, 2})
        mesh.triangles.push_back(std::uint16_t(first + corner));
}

// One side's edge down consecutive bands, from the first band's top to the last's bottom.
std::vector<Point> sideOf(const std::vector<Band>& bands, bool left)
{
    std::vector<Point> chain;
    chain.reserve(bands.size() + 1);
    for (const Band& b : bands)
        chain.push_back({left ? b.leftTop : b.rightTop, b.top});
    chain.push_back({left ? bands.back().leftBottom : bands.back().rightBottom, bands.back().bottom});
    return chain;
}

// Covers what lies between the line x = `at` and `chain` (a side's edge down
// consecutive bands) as a fan from the line's end beside the chain's first
// point: a triangle a band where the bands took two, the same region.
// Software GL pays for each triangle. False, and nothing added, when some of
// the chain lies across the line or out of the fan's sight (the region is not
// covered in one sweep from there).
bool addFan(TessaroOutlineMesh& mesh, const std::vector<Point>& chain, double at)
{
    if (chain.size() < 2 || mesh.vertices.size() + chain.size() + 2 > 65535)
        return false;
    const Point apex{at, chain.front().y}, foot{at, chain.back().y};
    std::vector<Point> ring{apex};
    ring.insert(ring.end(), chain.begin(), chain.end());
    ring.push_back(foot);
    const auto cross = [&](Point a, Point b) { return (a.x - apex.x) * (b.y - apex.y) - (a.y - apex.y) * (b.x - apex.x); };
    double side = 0, turn = 0;
    for (std::size_t i = 1; i < ring.size(); ++i) {
        // On the line to within rounding (the ears' tips reach the box's side).
        const double d = std::abs(ring[i].x - at) < 1e-4 ? 0 : ring[i].x - at;
        if (d != 0 && side != 0 && (d > 0) != (side > 0))
            return false;
        if (d != 0)
            side = d;
        if (i + 1 < ring.size()) {
            const double c = cross(ring[i], ring[i + 1]);
            if (c != 0 && turn != 0 && (c > 0) != (turn > 0))
                return false;
            if (c != 0)
                turn = c;
        }
    }
    if (turn == 0)
        return true;
    const auto first = std::uint16_t(mesh.vertices.size());
    for (const Point& q : ring)
        mesh.vertices.push_back({float(q.x), float(q.y), 1});
    for (std::size_t i = 1; i + 1 < ring.size(); ++i) {
        if (cross(ring[i], ring[i + 1]) == 0)
            continue;
        for (std::size_t v : {std::size_t(0), i, i + 1})
            mesh.triangles.push_back(std::uint16_t(first + v));
    }
    return true;
}

// From the line's top or, failing that, from its bottom (the ears, seen from
// outside the outline, hide some of the edge from the top); failing both, as
// two fans split where the chain comes nearest the line (beside a pill's round
// end each half is in sight of its own end).
bool addFanFromEitherEnd(TessaroOutlineMesh& mesh, std::vector<Point> chain, double at)
{
    if (addFan(mesh, chain, at))
        return true;
    std::reverse(chain.begin(), chain.end());
    if (addFan(mesh, chain, at))
        return true;
    std::size_t nearest = 0;
    for (std::size_t i = 1; i < chain.size(); ++i)
        if (std::abs(chain[i].x - at) < std::abs(chain[nearest].x - at))
            nearest = i;
    if (nearest == 0 || nearest + 1 >= chain.size())
        return false;
    const std::size_t vertices = mesh.vertices.size(), triangles = mesh.triangles.size();
    std::vector<Point> upper(chain.begin(), chain.begin() + std::ptrdiff_t(nearest) + 1);
    std::vector<Point> lower(chain.begin() + std::ptrdiff_t(nearest), chain.end());
    std::reverse(lower.begin(), lower.end());
    if (addFan(mesh, upper, at) && addFan(mesh, lower, at))
        return true;
    mesh.vertices.resize(vertices);
    mesh.triangles.resize(triangles);
    return false;
}

// The strip from the inner edge to the outer, with a coverage at each.
void addFringe(TessaroOutlineMesh& mesh, const Fringe& f, float innerCoverage, float outerCoverage)
{
    const std::size_t n = f.inner.size();
    if (mesh.vertices.size() + 2 * n > 65535)
        return;
    const auto base = std::uint16_t(mesh.vertices.size());
    for (std::size_t i = 0; i < n; ++i) {
        mesh.vertices.push_back({float(f.inner[i].x), float(f.inner[i].y), innerCoverage});
        mesh.vertices.push_back({float(f.outer[i].x), float(f.outer[i].y), outerCoverage});
    }
    for (std::size_t i = 0; i < n; ++i) {
        const auto a = std::uint16_t(base + 2 * i), b = std::uint16_t(base + 2 * ((i + 1) % n));
        for (std::uint16_t v : {a, std::uint16_t(a + 1), std::uint16_t(b + 1), a, std::uint16_t(b + 1), b})
            mesh.triangles.push_back(v);
    }
}

std::vector<double> heightsOf(const std::vector<Point>& points)
{
    std::vector<double> heights;
    heights.reserve(points.size() + 2);
    for (const Point& q : points)
        heights.push_back(q.y);
    return heights;
}

} // namespace

TessaroOutlineMesh TessaroOutlineMesh::of(std::vector<HalvanaPathPoint> polygon, double fringe, Parts parts)
{
    TessaroOutlineMesh mesh;
    const Fringe f = fringeOf(std::move(polygon), fringe);
    if (f.inner.empty())
        return mesh;
    if (parts == Parts::fringe) {
        addFringe(mesh, f, 1, 0);
        return mesh;
    }
    // The interior: one band between each pair of neighbouring vertex
    // heights, bounded by the leftmost and rightmost edges crossing it.
    std::vector<Band> bands;
    forEachBand(f.inner, heightsOf(f.inner), [&](const Band& band) {
        // Where the shape is thinner than its fringe the inner edge crosses itself.
        if (band.crossed && band.rightTop + band.rightBottom > band.leftTop + band.leftBottom)
            bands.push_back(band);
    });
    // The columns every band covers are one rectangle, and each band only
    // its ends beside it: software GL pays for each triangle in every tile it
    // crosses, and the corners' many thin bands each crossed the whole width.
    double from = -INFINITY, to = INFINITY;
    for (std::size_t i = 0; i < bands.size(); ++i) {
        const Band& b = bands[i];
        from = std::max({from, b.leftTop, b.leftBottom});
        to = std::min({to, b.rightTop, b.rightBottom});
        if (i > 0 && b.top != bands[i - 1].bottom)
            from = INFINITY;
    }
    const bool column = !bands.empty() && from < to;
    // Each side beside the rectangle as one fan where it can be.
    const bool leftFan = column && addFanFromEitherEnd(mesh, sideOf(bands, true), from);
    const bool rightFan = column && addFanFromEitherEnd(mesh, sideOf(bands, false), to);
    for (const Band& band : bands) {
        if (column) {
            if (!leftFan)
                addSpan(mesh, band.top, band.bottom, band.leftTop, band.leftBottom, from, from);
            if (!rightFan)
                addSpan(mesh, band.top, band.bottom, to, to, band.rightTop, band.rightBottom);
            continue;
        }
        if (mesh.vertices.size() + 4 > 65535)
            break;
        const auto first = std::uint16_t(mesh.vertices.size());
        mesh.vertices.push_back({float(band.leftTop), float(band.top), 1});
        mesh.vertices.push_back({float(std::max(band.leftTop, band.rightTop)), float(band.top), 1});
        mesh.vertices.push_back({float(std::max(band.leftBottom, band.rightBottom)), float(band.bottom), 1});
        mesh.vertices.push_back({float(band.leftBottom), float(band.bottom), 1});
        for (int corner : {0, 1, 2, 0, 2, 3})
            mesh.triangles.push_back(std::uint16_t(first + corner));
    }
    if (column)
        addSpan(mesh, bands.front().top, bands.back().bottom, from, from, to, to);
    // The fringe: a strip from the inner edge (covered) to the outer (clear).
    if (parts == Parts::interiorAndFringe)
        addFringe(mesh, f, 1, 0);
    return mesh;
}

TessaroOutlineMesh TessaroOutlineMesh::outsideOf(std::vector<HalvanaPathPoint> polygon, double width, double height, double fringe)
{
    TessaroOutlineMesh mesh;
    if (!(width > 0) || !(height > 0))
        return mesh;
    const Fringe f = fringeOf(std::move(polygon), fringe);
    if (f.inner.empty()) {
        addSpan(mesh, -1, height + 1, -1, -1, width + 1, width + 1);
        return mesh;
    }
    // Beyond the outer edge, band by band: from the box's left side to the
    // leftmost edge and from the rightmost edge to the box's right side; a
    // band the outline does not reach, across. A pixel past the box's sides:
    // a clip to a box off the pixel grid keeps the pixels it half covers.
    const double left = -1, right = width + 1, top = -1, bottom = height + 1;
    std::vector<double> levels;
    for (double y : heightsOf(f.outer))
        levels.push_back(std::clamp(y, top, bottom));
    levels.push_back(top);
    levels.push_back(bottom);
    std::vector<Band> crossed;
    forEachBand(f.outer, std::move(levels), [&](const Band& band) {
        if (!band.crossed) {
            addSpan(mesh, band.top, band.bottom, left, left, right, right);
            return;
        }
        crossed.push_back(band);
    });
    // Beside the outline, each side as one fan where it can be.
    bool contiguous = !crossed.empty();
    for (std::size_t i = 1; i < crossed.size(); ++i)
        contiguous = contiguous && crossed[i].top == crossed[i - 1].bottom;
    const bool leftFan = contiguous && addFanFromEitherEnd(mesh, sideOf(crossed, true), left);
    const bool rightFan = contiguous && addFanFromEitherEnd(mesh, sideOf(crossed, false), right);
    for (const Band& band : crossed) {
        if (!leftFan)
            addSpan(mesh, band.top, band.bottom, left, left, band.leftTop, band.leftBottom);
        if (!rightFan)
            addSpan(mesh, band.top, band.bottom, band.rightTop, band.rightBottom, right, right);
    }
    addFringe(mesh, f, 0, 1);
    return mesh;
}

TessaroNotchOutlineItem::TessaroNotchOutlineItem(QQuickItem* parent) : TessaroNotchShapeItem(parent) {}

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

void TessaroNotchOutlineItem::setPart(Part part)
{
    if (part == m_part)
        return;
    m_part = part;
    // Another mesh, and a material of its own matrix or not.
    m_blendDirty = true;
    update();
    emit partChanged();
}

void TessaroNotchOutlineItem::setBlend(Blend blend)
{
    if (blend == m_blend)
        return;
    m_blend = blend;
    m_blendDirty = true;
    update();
    emit blendChanged();
}

QSGNode* TessaroNotchOutlineItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    auto* node = static_cast<QSGGeometryNode*>(old);
    const bool erasing = m_blend == Blend::Erase;
    if (width() <= 0 || height() <= 0 || (!erasing && m_color.alpha() == 0)) {
        delete node;
        m_shapeDirty = m_colorDirty = m_blendDirty = true;
        return nullptr;
    }
    const auto blend = m_blend == Blend::Under     ? TessaroBlendedColorMaterial::Blend::under
                       : erasing                   ? TessaroBlendedColorMaterial::Blend::erase
                       : m_blend == Blend::Replace ? TessaroBlendedColorMaterial::Blend::replace
                                                   : TessaroBlendedColorMaterial::Blend::over;
    // Moved on the GPU alike, the body's parts and the erasure meet on their
    // shared edges to the bit (merged, one was moved on the CPU and the other not).
    const bool ownMatrix = true;
    if (!node) {
        node = TessaroBlendedColorMaterial::newNode(blend, ownMatrix);
        m_shapeDirty = true;
    } else if (m_blendDirty) {
        node->setMaterial(new TessaroBlendedColorMaterial(blend, ownMatrix));
        node->markDirty(QSGNode::DirtyMaterial);
        // The erasing mesh is another mesh.
        m_shapeDirty = true;
    }
    m_blendDirty = false;
    if (!m_shapeDirty && !m_colorDirty)
        return node;

    const auto outline = polygon();
    const TessaroOutlineMesh mesh = erasing ? TessaroOutlineMesh::outsideOf(outline, width(), height(), m_fringe)
                                            : TessaroOutlineMesh::of(outline, m_fringe,
                                                                     m_part == Part::Inside ? TessaroOutlineMesh::Parts::interior
                                                                     : m_part == Part::Edge ? TessaroOutlineMesh::Parts::fringe
                                                                                            : TessaroOutlineMesh::Parts::interiorAndFringe);
    QSGGeometry* geometry = node->geometry();
    geometry->allocate(int(mesh.vertices.size()), int(mesh.triangles.size()));
    // Premultiplied, as the material blends; an erasure needs only its alpha.
    const QColor color = erasing ? QColor(Qt::black) : m_color;
    const float r = float(color.redF()), g = float(color.greenF()), b = float(color.blueF()), a = float(color.alphaF());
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
