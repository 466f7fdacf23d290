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
    const std::size_t n = polygon.size();
    for (double top = 0; top < height; top += 1) {
        const double bottom = std::min(height, top + 1), middle = (top + bottom) / 2;
        double left = INFINITY, right = -INFINITY;
        for (std::size_t i = 0; i < n; ++i) {
            const HalvanaPathPoint a = polygon[i], b = polygon[(i + 1) % n];
            if ((a.y < middle) == (b.y < middle))
                continue;
            const double x = a.x + (b.x - a.x) * (middle - a.y) / (b.y - a.y);
            left = std::min(left, x);
            right = std::max(right, x);
        }
        if (right > left)
            rows.push_back({middle, bottom - top, left, right});
    }

    // Each row blurred across, at each column of the grid.
    static const NormalIntegral normal;
    const std::size_t columns = grid.xs.size();
    std::vector<float> across(rows.size() * columns);
    for (std::size_t k = 0; k < rows.size(); ++k)
        for (std::size_t j = 0; j < columns; ++j)
            across[k * columns + j] =
                normal((rows[k].right - grid.xs[j]) / deviation) - normal((rows[k].left - grid.xs[j]) / deviation);

    // Then down: the rows within reach, weighed by the Gaussian cut at the
    // reach (its weights made to add up to one again).
    const double cut = std::max(reach, 1e-3);
    const double total = 2 * double(normal(cut / deviation)) - 1;
    const double scale = 1 / (deviation * std::sqrt(2 * M_PI) * std::max(total, 1e-6));
    grid.alpha.assign(grid.ys.size() * columns, 0);
    std::vector<double> sum(columns);
    for (std::size_t i = 0; i < grid.ys.size(); ++i) {
        std::fill(sum.begin(), sum.end(), 0.0);
        const double y = grid.ys[i];
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const double d = rows[k].middle - y;
            if (std::abs(d) > cut)
                continue;
            const double w = rows[k].weight * std::exp(-d * d / (2 * deviation * deviation)) * scale;
            const float* row = &across[k * columns];
            for (std::size_t j = 0; j < columns; ++j)
                sum[j] += w * row[j];
        }
        for (std::size_t j = 0; j < columns; ++j)
            grid.alpha[i * columns + j] = std::uint8_t(std::lround(std::clamp(sum[j], 0.0, 1.0) * 255));
    }

    // A cell is inside when every row it reaches, a pixel either side, holds it a pixel in from both ends.
    grid.inside.assign((grid.ys.size() - 1) * (columns - 1), false);
    for (std::size_t i = 0; i + 1 < grid.ys.size(); ++i) {
        const double top = grid.ys[i] - 1, bottom = grid.ys[i + 1] + 1;
        if (top < 0 || bottom > height)
            continue;
        double left = -INFINITY, right = INFINITY;
        std::size_t reached = 0;
        for (const Row& row : rows) {
            if (row.middle + 0.5 < top || row.middle - 0.5 > bottom)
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
    const auto quad = [&](std::size_t i0, std::size_t j0, std::size_t i1, std::size_t j1) {
        if (mesh.vertices.size() + 4 > 65535)
            return;
        const auto first = std::uint16_t(mesh.vertices.size());
        mesh.vertices.push_back({xs[j0], ys[i0], at(i0, j0)});
        mesh.vertices.push_back({xs[j1], ys[i0], at(i0, j1)});
        mesh.vertices.push_back({xs[j1], ys[i1], at(i1, j1)});
        mesh.vertices.push_back({xs[j0], ys[i1], at(i1, j0)});
        for (int corner : {0, 1, 2, 0, 2, 3})
            mesh.triangles.push_back(std::uint16_t(first + corner));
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
