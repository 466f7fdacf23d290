#include "Halvana_Tessaro/NotchSurface/TessaroNotchShadowItem.h"

#include "Halvana_Tessaro/NotchSurface/TessaroBlendedColorMaterial.h"

#include <QSGGeometryNode>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The normal distribution's integral, from a table: the grid needs tens of
// thousands of values at each change of the outline.
class NormalIntegral {
public:
    NormalIntegral()
    {
        for (int i = 0; i < steps + 1; ++i)
            m_table[std::size_t(i)] = float(0.5 * std::erfc(-(i / perUnit - limit) / std::sqrt(2.0)));
    }
    float operator()(double z) const
    {
        const double at = (std::clamp(z, -limit, limit) + limit) * perUnit;
        const int i = std::min(steps - 1, int(at));
        const float t = float(at - i);
        return m_table[std::size_t(i)] + (m_table[std::size_t(i) + 1] - m_table[std::size_t(i)]) * t;
    }

private:
    static constexpr double limit = 6;
    static constexpr double perUnit = 32;
    static constexpr int steps = int(2 * limit * perUnit);
    std::array<float, steps + 1> m_table{};
};

// 0-1 as a level of 0-255, rounded half up as std::lround rounds it, without
// its call (tens of thousands of points at each change of the outline).
std::uint8_t roundedLevel(double value)
{
    const double v = std::clamp(value, 0.0, 1.0) * 255;
    const int whole = int(v);
    return std::uint8_t(whole + (v - whole >= 0.5));
}

// Points from `from` to `to`, evenly spaced at most `spacing` apart.
std::vector<float> span(double from, double to, double spacing)
{
    const int intervals = std::max(1, int(std::ceil((to - from) / spacing)));
    std::vector<float> points(std::size_t(intervals) + 1);
    for (int i = 0; i <= intervals; ++i)
        points[std::size_t(i)] = float(from + (to - from) * i / intervals);
    return points;
}

} // namespace

TessaroShadowGrid TessaroShadowGrid::of(const std::vector<HalvanaPathPoint>& polygon, double width, double height,
                                        double deviation, double reach, double spacing)
{
    TessaroShadowGrid grid;
    if (!(width > 0) || !(height > 0) || !(deviation > 0) || polygon.size() < 3)
        return grid;
    grid.xs = span(-reach, width + reach, spacing);
    grid.ys = span(-reach, height + reach, spacing);

    // The outline's rows, a pixel high (the last one what is left): each
    // one interval, taken at the row's middle.
    struct Row {
        double middle, weight, left, right;
    };
    std::vector<Row> rows;
    // The edges by their upper end; going down, those a row's middle cuts
    // are among the ones begun above it and not yet ended.
    struct Edge {
        HalvanaPathPoint a, b;
        double upper, lower;
    };
    std::vector<Edge> edges;
    const std::size_t n = polygon.size();
    for (std::size_t i = 0; i < n; ++i) {
        const HalvanaPathPoint a = polygon[i], b = polygon[(i + 1) % n];
        if (a.y != b.y)
            edges.push_back({a, b, std::min(a.y, b.y), std::max(a.y, b.y)});
    }
    std::sort(edges.begin(), edges.end(), [](const Edge& e, const Edge& f) { return e.upper < f.upper; });
    std::vector<const Edge*> open;
    std::size_t next = 0;
    for (double top = 0; top < height; top += 1) {
        const double bottom = std::min(height, top + 1), middle = (top + bottom) / 2;
        for (; next < edges.size() && edges[next].upper < middle; ++next)
            open.push_back(&edges[next]);
        std::erase_if(open, [middle](const Edge* e) { return e->lower < middle; });
        double left = INFINITY, right = -INFINITY;
        // Cut where one end lies above the middle and the other not.
        for (const Edge* e : open) {
            const HalvanaPathPoint a = e->a, b = e->b;
            const double x = a.x + (b.x - a.x) * (middle - a.y) / (b.y - a.y);
            left = std::min(left, x);
            right = std::max(right, x);
        }
        if (right > left)
            rows.push_back({middle, bottom - top, left, right});
    }

    // Each row blurred across, at each column of the grid. Rows with the same
    // ends (down the outline's straight sides, most of them) blur across
    // alike: each run of them is worked out once.
    static const NormalIntegral normal;
    const std::size_t columns = grid.xs.size();
    std::vector<std::size_t> runStarts;
    for (std::size_t k = 0; k < rows.size(); ++k)
        if (k == 0 || rows[k].left != rows[k - 1].left || rows[k].right != rows[k - 1].right)
            runStarts.push_back(k);
    runStarts.push_back(rows.size());
    const std::size_t runs = runStarts.size() - 1;
    std::vector<float> across(runs * columns);
    for (std::size_t r = 0; r < runs; ++r) {
        const Row& row = rows[runStarts[r]];
        for (std::size_t j = 0; j < columns; ++j)
            across[r * columns + j] = normal((row.right - grid.xs[j]) / deviation) - normal((row.left - grid.xs[j]) / deviation);
    }

    // Then down: the rows within reach, weighed by the Gaussian cut at the
    // reach (its weights made to add up to one again); a run's weights are
    // summed first and its row added once.
    const double cut = std::max(reach, 1e-3);
    const double total = 2 * double(normal(cut / deviation)) - 1;
    const double scale = 1 / (deviation * std::sqrt(2 * M_PI) * std::max(total, 1e-6));
    grid.alpha.assign(grid.ys.size() * columns, 0);
    // The runs a point of the grid reaches, with their summed weights.
    std::vector<std::pair<const float*, double>> reached;
    std::size_t firstRun = 0;
    for (std::size_t i = 0; i < grid.ys.size(); ++i) {
        const double y = grid.ys[i];
        // The rows go down the outline and so do the grid's: runs wholly above
        // this point's reach (with a row to spare) are above every later one's.
        while (firstRun < runs && rows[runStarts[firstRun + 1] - 1].middle < y - cut - 1)
            ++firstRun;
        reached.clear();
        for (std::size_t r = firstRun; r < runs && rows[runStarts[r]].middle <= y + cut + 1; ++r) {
            // Within a long run, from a row before the reach to the first past it.
            const auto begin = rows.begin() + std::ptrdiff_t(runStarts[r]), end = rows.begin() + std::ptrdiff_t(runStarts[r + 1]);
            auto k = std::lower_bound(begin, end, y - cut - 1, [](const Row& row, double at) { return row.middle < at; });
            double weight = 0;
            for (; k != end && k->middle - y <= cut + 1; ++k) {
                const double d = k->middle - y;
                if (std::abs(d) > cut)
                    continue;
                weight += k->weight * std::exp(-d * d / (2 * deviation * deviation)) * scale;
            }
            if (weight != 0)
                reached.push_back({&across[r * columns], weight});
        }
        // Four columns at a time, each summed over the runs in order.
        std::uint8_t* out = &grid.alpha[i * columns];
        std::size_t j = 0;
        for (; j + 4 <= columns; j += 4) {
            double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
            for (const auto& [row, weight] : reached) {
                s0 += weight * row[j];
                s1 += weight * row[j + 1];
                s2 += weight * row[j + 2];
                s3 += weight * row[j + 3];
            }
            out[j] = roundedLevel(s0);
            out[j + 1] = roundedLevel(s1);
            out[j + 2] = roundedLevel(s2);
            out[j + 3] = roundedLevel(s3);
        }
        for (; j < columns; ++j) {
            double sum = 0;
            for (const auto& [row, weight] : reached)
                sum += weight * row[j];
            out[j] = roundedLevel(sum);
        }
    }

    // A cell is inside when every row it reaches, a pixel either side, holds it a pixel in from both ends.
    grid.inside.assign((grid.ys.size() - 1) * (columns - 1), false);
    for (std::size_t i = 0; i + 1 < grid.ys.size(); ++i) {
        const double top = grid.ys[i] - 1, bottom = grid.ys[i + 1] + 1;
        if (top < 0 || bottom > height)
            continue;
        double left = -INFINITY, right = INFINITY;
        std::size_t reached = 0;
        // The rows go down: from a row above the cell's reach to the first below it.
        auto first = std::lower_bound(rows.begin(), rows.end(), top - 2, [](const Row& row, double at) { return row.middle < at; });
        for (auto k = first; k != rows.end() && !(k->middle - 0.5 > bottom); ++k) {
            const Row& row = *k;
            if (row.middle + 0.5 < top)
                continue;
            ++reached;
            left = std::max(left, row.left);
            right = std::min(right, row.right);
        }
        if (reached == 0)
            continue;
        for (std::size_t j = 0; j + 1 < columns; ++j)
            grid.inside[i * (columns - 1) + j] = grid.xs[j] - 1 >= left && grid.xs[j + 1] + 1 <= right;
    }
    return grid;
}

TessaroShadowGrid::Mesh TessaroShadowGrid::mesh(bool hollow) const
{
    Mesh mesh;
    const std::size_t columns = xs.size(), rows = ys.size();
    if (columns < 2 || rows < 2 || alpha.size() != columns * rows)
        return mesh;
    const auto at = [&](std::size_t i, std::size_t j) { return alpha[i * columns + j]; };
    std::vector<bool> done((rows - 1) * (columns - 1), false);
    if (hollow && inside.size() == done.size())
        done = inside;
    // Each point of the grid is one vertex, whatever quads meet at it: software
    // GL shades a vertex once for all the triangles that share it.
    std::vector<std::int32_t> vertexOf(rows * columns, -1);
    const auto vertex = [&](std::size_t i, std::size_t j) {
        std::int32_t& v = vertexOf[i * columns + j];
        if (v < 0) {
            v = std::int32_t(mesh.vertices.size());
            mesh.vertices.push_back({xs[j], ys[i], at(i, j)});
        }
        return std::uint16_t(v);
    };
    const auto quad = [&](std::size_t i0, std::size_t j0, std::size_t i1, std::size_t j1) {
        if (mesh.vertices.size() + 4 > 65535)
            return;
        const std::uint16_t corners[4] = {vertex(i0, j0), vertex(i0, j1), vertex(i1, j1), vertex(i1, j0)};
        for (int corner : {0, 1, 2, 0, 2, 3})
            mesh.triangles.push_back(corners[corner]);
    };
    // Along the rows: runs of cells whose top and bottom stay the same.
    for (std::size_t i = 0; i + 1 < rows; ++i) {
        for (std::size_t j = 0; j + 1 < columns;) {
            const std::uint8_t top = at(i, j), bottom = at(i + 1, j);
            std::size_t end = j;
            while (end + 1 < columns && !done[i * (columns - 1) + end] && at(i, end + 1) == top && at(i + 1, end + 1) == bottom)
                ++end;
            if (end == j) {
                ++j;
                continue;
            }
            if (top != 0 || bottom != 0)
                quad(i, j, i + 1, end);
            for (std::size_t k = j; k < end; ++k)
                done[i * (columns - 1) + k] = true;
            j = end;
        }
    }
    // Down the columns: runs of the cells left whose sides stay the same.
    for (std::size_t j = 0; j + 1 < columns; ++j) {
        for (std::size_t i = 0; i + 1 < rows;) {
            if (done[i * (columns - 1) + j]) {
                ++i;
                continue;
            }
            const std::uint8_t left = at(i, j), right = at(i, j + 1);
            std::size_t end = i + 1;
            const bool along = at(end, j) == left && at(end, j + 1) == right;
            while (along && end + 1 < rows && !done[end * (columns - 1) + j] && at(end + 1, j) == left && at(end + 1, j + 1) == right)
                ++end;
            if (left != 0 || right != 0 || at(end, j) != 0 || at(end, j + 1) != 0)
                quad(i, j, end, j + 1);
            for (std::size_t k = i; k < end; ++k)
                done[k * (columns - 1) + j] = true;
            i = end;
        }
    }
    return mesh;
}

TessaroNotchShadowItem::TessaroNotchShadowItem(QQuickItem* parent) : TessaroNotchShapeItem(parent) {}

void TessaroNotchShadowItem::setBlurRadius(double radius) { replaceShape(m_blurRadius, std::max(0.0, radius)); }

void TessaroNotchShadowItem::setHollow(bool hollow) { replaceShape(m_hollow, hollow); }

double TessaroNotchShadowItem::deviation() const { return (m_blurRadius + 2) / 3.3333; }

double TessaroNotchShadowItem::reach() const { return m_blurRadius; }

QSGNode* TessaroNotchShadowItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    auto* node = static_cast<QSGGeometryNode*>(old);
    if (width() <= 0 || height() <= 0) {
        delete node;
        m_shapeDirty = true;
        return nullptr;
    }
    if (!node) {
        node = TessaroBlendedColorMaterial::newNode(TessaroBlendedColorMaterial::Blend::under);
        m_shapeDirty = true;
    }
    if (!m_shapeDirty)
        return node;

    // A grid of 4 pixels: so soft a blur bends little between its points.
    const TessaroShadowGrid grid = TessaroShadowGrid::of(polygon(), width(), height(), deviation(), reach(), 4);
    const TessaroShadowGrid::Mesh mesh = grid.mesh(m_hollow);
    QSGGeometry* geometry = node->geometry();
    geometry->allocate(int(mesh.vertices.size()), int(mesh.triangles.size()));
    auto* vertices = geometry->vertexDataAsColoredPoint2D();
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i)
        vertices[i].set(mesh.vertices[i].x, mesh.vertices[i].y, 0, 0, 0, mesh.vertices[i].alpha);
    std::copy(mesh.triangles.begin(), mesh.triangles.end(), geometry->indexDataAsUShort());
    node->markDirty(QSGNode::DirtyGeometry);
    m_shapeDirty = false;
    return node;
}
