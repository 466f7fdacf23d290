// The notch's outline drawn as triangles with a fringe of its own looks as
// the multisampled drawing of the same outline did: the same colour inside,
// each edge pixel as near the part of it the outline covers, for the shapes the notch
// takes (its resting notch, a grown lake with large corners, the pill, a
// shape so small its corners meet) in black and in glass.
#include "Halvana_Tessaro/NotchSurface/TessaroNotchOutlineItem.h"
#include "tests/support/QmlTestSupport.h"

#include <QImage>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <cmath>

Q_IMPORT_QML_PLUGIN(Tessaro_NotchSurfacePlugin)

namespace {

struct Case {
    const char* name;
    double width, height, top, bottom;
    bool pill, glass;
};

// The outline as it was drawn: shapes of the outline's path in a 4×
// multisampled texture; glass three fills of it, material, tint, material.
QByteArray document(const Case& c)
{
    return QStringLiteral(R"(
import QtQuick
import QtQuick.Shapes
import Tessaro.NotchSurface
Item {
    id: root
    property string path
    readonly property color material: Qt.rgba(0.22, 0.22, 0.26, 0.55)
    TessaroNotchGlassView {
        objectName: "drawn"
        x: 4; y: 4; width: %1; height: %2
        topCornerRadius: %3; bottomCornerRadius: %4; pill: %5; liquidGlass: %6
    }
    Item {
        id: shapes
        x: 4; y: %2 + 12; width: %1; height: %2
        Shape {
            anchors.fill: parent; visible: %6
            ShapePath { fillColor: root.material; strokeWidth: -1; PathSvg { path: root.path } }
        }
        Shape {
            anchors.fill: parent
            ShapePath { fillColor: %6 ? Qt.rgba(0, 0, 0, 0.58) : "black"; strokeWidth: -1; PathSvg { path: root.path } }
        }
        Shape {
            anchors.fill: parent; visible: %6; opacity: 0.6
            ShapePath { fillColor: root.material; strokeWidth: -1; PathSvg { path: root.path } }
        }
    }
    ShaderEffectSource { x: shapes.x; y: shapes.y; width: %1; height: %2; sourceItem: shapes; hideSource: true; samples: 4 }
}
)")
        .arg(c.width)
        .arg(c.height)
        .arg(c.top)
        .arg(c.bottom)
        .arg(c.pill ? "true" : "false")
        .arg(c.glass ? "true" : "false")
        .toUtf8();
}

class OutlineLooks : public ::testing::TestWithParam<Case> {};

TEST_P(OutlineLooks, AsTheMultisampledDrawingOfTheSameOutline)
{
    const Case c = GetParam();
    const int w = int(std::ceil(c.width)), h = int(std::ceil(c.height));
    auto view = HalvanaTest::show(document(c), QSize(w + 8, 2 * h + 20));
    ASSERT_TRUE(view);
    auto* drawn = qobject_cast<TessaroNotchOutlineItem*>(view->find("drawn"));
    ASSERT_TRUE(drawn);
    view->root->setProperty("path", QString::fromStdString(drawn->path().svg()));
    view->renderFrame();
    view->renderFrame();
    const QImage image = view->grab().convertToFormat(QImage::Format_ARGB32_Premultiplied);

    // The fill's own alpha (glass is translucent), from the old drawing's centre.
    const int fill = qAlpha(image.pixel(4 + w / 2, h + 12 + h / 2));
    ASSERT_GT(fill, 100) << c.name;
    // How much of a pixel the outline covers, from 8 × 8 points in it.
    const HalvanaPath path = drawn->path();
    const auto coverage = [&](int x, int y) {
        int inside = 0;
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 8; ++j)
                inside += path.contains({x - 4 + (i + 0.5) / 8, y - 4 + (j + 0.5) / 8}) ? 1 : 0;
        return inside / 64.0;
    };
    int edgePixels = 0;
    double oursError = 0, theirsError = 0, worst = 0;
    for (int y = 0; y < h + 8; ++y) {
        for (int x = 0; x < w + 8; ++x) {
            const QRgb ours = image.pixel(x, y);
            const QRgb theirs = image.pixel(x, y + h + 8);
            if (qAlpha(ours) >= fill - 1 && qAlpha(theirs) >= fill - 1) {
                // Inside: the same colour.
                EXPECT_LE(std::abs(qRed(ours) - qRed(theirs)), 3) << c.name << " at " << x << "," << y;
                EXPECT_LE(std::abs(qBlue(ours) - qBlue(theirs)), 3) << c.name << " at " << x << "," << y;
                EXPECT_LE(std::abs(qAlpha(ours) - qAlpha(theirs)), 2) << c.name << " at " << x << "," << y;
            } else if (qAlpha(ours) > 0 || qAlpha(theirs) > 0) {
                const double exact = coverage(x, y);
                const double error = std::abs(qAlpha(ours) / double(fill) - exact);
                ++edgePixels;
                oursError += error;
                theirsError += std::abs(qAlpha(theirs) / double(fill) - exact);
                EXPECT_LT(error, 0.3) << c.name << " at " << x << "," << y << ": " << qAlpha(ours) << " for " << exact;
                worst = std::max(worst, error);
            }
        }
    }
    // Straight edges on the pixel grid are sharp in both; the corners are not.
    ASSERT_GT(edgePixels, 8) << c.name << ": no softened edge";
    // On the whole as true to the outline as four samples a pixel were.
    EXPECT_LE(oursError / edgePixels, theirsError / edgePixels + 0.02)
        << c.name << " over " << edgePixels << " edge pixels, worst " << worst;
}

INSTANTIATE_TEST_SUITE_P(Shapes, OutlineLooks,
                         ::testing::Values(Case{"restingNotch", 200, 32, 10, 17, false, false},
                                           Case{"lake", 410, 192, 34, 64, false, false},
                                           Case{"glassLake", 410, 192, 34, 64, false, true},
                                           Case{"pill", 136, 26, 13, 13, true, false},
                                           Case{"glassPill", 136, 26, 13, 13, true, true},
                                           Case{"cornersMeet", 24, 10, 20, 20, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The mesh alone, for the outlines the notch takes: a point the interior's
// triangles cover lies inside the outline, a point inside the outline more
// than half a pixel from its edge is covered, and the fringe stays within a
// pixel of the edge (the ears' tips included).
TEST(OutlineMesh, FillsTheOutlineAndFringesOnlyItsEdge)
{
    struct Shape {
        double width, height, top, bottom;
        bool pill;
    };
    for (const Shape& shape : {Shape{200, 32, 10, 17, false}, Shape{410, 192, 34, 64, false}, Shape{136, 26, 13, 13, true},
                               Shape{24, 10, 20, 20, false}}) {
        TessaroNotchOutlineItem item;
        item.setSize({shape.width, shape.height});
        item.setTopCornerRadius(shape.top);
        item.setBottomCornerRadius(shape.bottom);
        item.setPill(shape.pill);
        const HalvanaPath path = item.path();
        const auto polygon = path.polygons(16).front();
        const TessaroOutlineMesh mesh = TessaroOutlineMesh::of(polygon);
        ASSERT_EQ(mesh.triangles.size() % 3, 0u);
        const auto distanceToEdge = [&](HalvanaPathPoint p) {
            double best = INFINITY;
            for (std::size_t i = 0; i < polygon.size(); ++i) {
                const HalvanaPathPoint a = polygon[i], b = polygon[(i + 1) % polygon.size()];
                const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
                const double t = l2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, 0.0, 1.0) : 0;
                best = std::min(best, std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy));
            }
            return best;
        };
        const auto interiorCovers = [&](HalvanaPathPoint p) {
            for (std::size_t t = 0; t < mesh.triangles.size(); t += 3) {
                const auto& a = mesh.vertices[mesh.triangles[t]];
                const auto& b = mesh.vertices[mesh.triangles[t + 1]];
                const auto& c = mesh.vertices[mesh.triangles[t + 2]];
                if (a.coverage < 1 || b.coverage < 1 || c.coverage < 1)
                    continue;
                const auto side = [&](const auto& u, const auto& v) { return (v.x - u.x) * (p.y - u.y) - (v.y - u.y) * (p.x - u.x); };
                const double s1 = side(a, b), s2 = side(b, c), s3 = side(c, a);
                if ((s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0))
                    return true;
            }
            return false;
        };
        for (double y = 0.25; y < shape.height; y += 0.5) {
            for (double x = 0.25; x < shape.width; x += 0.5) {
                const HalvanaPathPoint p{x, y};
                const double d = distanceToEdge(p);
                if (interiorCovers(p))
                    EXPECT_TRUE(path.contains(p) || d < 0.55) << shape.width << "x" << shape.height << " at " << x << "," << y;
                else if (path.contains(p))
                    EXPECT_LT(d, 0.55) << shape.width << "x" << shape.height << " at " << x << "," << y;
            }
        }
        for (const auto& v : mesh.vertices)
            if (v.coverage == 0)
                EXPECT_LT(distanceToEdge({v.x, v.y}), 1.01) << shape.width << "x" << shape.height;
    }
}

} // namespace
