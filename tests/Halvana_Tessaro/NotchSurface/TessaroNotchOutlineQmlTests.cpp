// The notch's outline drawn as triangles with a fringe of its own looks as
// the multisampled drawing of the same outline did: the same colour inside,
// each edge pixel as near the part of it the outline covers, for the shapes the notch
// takes (its resting notch, a grown lake with large corners, the pill, a
// shape so small its corners meet) in black and in glass.
#include "Halvana_Tessaro/NotchSurface/TessaroNotchOutlineItem.h"
#include "Halvana_Tessaro/NotchSurface/TessaroNotchShadowItem.h"
#include "tests/support/QmlTestSupport.h"

#include <QImage>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <set>

Q_IMPORT_QML_PLUGIN(Tessaro_NotchSurfacePlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_EffectsPlugin)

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

// An outline the notch takes: its size, its corner radii and whether it is a pill.
struct OutlineShape {
    double width, height, top, bottom;
    bool pill;
};

// The mesh alone, for the outlines the notch takes: a point the interior's
// triangles cover lies inside the outline, a point inside the outline more
// than half a pixel from its edge is covered, and the fringe stays within a
// pixel of the edge (the ears' tips included).
TEST(OutlineMesh, FillsTheOutlineAndFringesOnlyItsEdge)
{
    for (const OutlineShape& shape : {OutlineShape{200, 32, 10, 17, false}, OutlineShape{410, 192, 34, 64, false},
                                      OutlineShape{136, 26, 13, 13, true}, OutlineShape{24, 10, 20, 20, false}}) {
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

// Beside the interior's rectangle each side of the outline is one fan (a
// triangle a band, not two), and so is what the erasure covers beside the
// outline; together the body's interior and the erasure still cover every
// point of the box, grown by a pixel, once: nothing twice, no gap.
TEST(OutlineMesh, EachSideIsOneFanAndBodyAndErasureTileTheBox)
{
    for (const OutlineShape& shape : {OutlineShape{200, 32, 10, 17, false}, OutlineShape{410, 192, 34, 64, false},
                                      OutlineShape{437.25, 188.5, 19.6, 29.1, false}, OutlineShape{136, 26, 13, 13, true},
                                      OutlineShape{24, 10, 20, 20, false}}) {
        TessaroNotchOutlineItem item;
        item.setSize({shape.width, shape.height});
        item.setTopCornerRadius(shape.top);
        item.setBottomCornerRadius(shape.bottom);
        item.setPill(shape.pill);
        const auto polygon = item.polygon();
        const TessaroOutlineMesh interior = TessaroOutlineMesh::of(polygon, 1, TessaroOutlineMesh::Parts::interior);
        const TessaroOutlineMesh fringe = TessaroOutlineMesh::of(polygon, 1, TessaroOutlineMesh::Parts::fringe);
        const TessaroOutlineMesh erasure = TessaroOutlineMesh::outsideOf(polygon, shape.width, shape.height);
        const std::size_t n = polygon.size();
        // The fringe: two triangles an edge, in the erasure as in the body.
        const std::size_t fringeTriangles = fringe.triangles.size() / 3;
        EXPECT_LE(fringeTriangles, 2 * n) << shape.width;
        // A triangle a band each side (the bands were one for each vertex's
        // height, two triangles a band each side).
        EXPECT_LE(interior.triangles.size() / 3, n + 4) << shape.width << "x" << shape.height;
        EXPECT_LE(erasure.triangles.size() / 3 - fringeTriangles, n + 8) << shape.width << "x" << shape.height;

        // How many triangles hold a point well inside them; none if it lies on an edge.
        const auto holding = [](const TessaroOutlineMesh& mesh, double x, double y, bool& onEdge) {
            int count = 0;
            for (std::size_t t = 0; t < mesh.triangles.size(); t += 3) {
                const auto& a = mesh.vertices[mesh.triangles[t]];
                const auto& b = mesh.vertices[mesh.triangles[t + 1]];
                const auto& c = mesh.vertices[mesh.triangles[t + 2]];
                if (x < std::min({a.x, b.x, c.x}) - 0.01 || x > std::max({a.x, b.x, c.x}) + 0.01
                    || y < std::min({a.y, b.y, c.y}) - 0.01 || y > std::max({a.y, b.y, c.y}) + 0.01)
                    continue;
                const auto side = [&](const auto& u, const auto& v) {
                    const double l = std::hypot(v.x - u.x, v.y - u.y);
                    return l > 0 ? ((v.x - u.x) * (y - u.y) - (v.y - u.y) * (x - u.x)) / l : 0.0;
                };
                const double s1 = side(a, b), s2 = side(b, c), s3 = side(c, a);
                const double area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
                if (area == 0)
                    continue;
                const double k = area > 0 ? 1 : -1;
                if (k * s1 >= -1e-5 && k * s2 >= -1e-5 && k * s3 >= -1e-5) {
                    if (std::min({k * s1, k * s2, k * s3}) < 1e-5)
                        onEdge = true;
                    ++count;
                }
            }
            return count;
        };
        int checked = 0;
        // Below the ears' tips, whose fringe folds over itself in the top row.
        for (double y = 1.07; y < shape.height + 0.93; y += 0.731) {
            for (double x = -0.93; x < shape.width + 0.93; x += 0.731) {
                bool onEdge = false;
                const int count = holding(interior, x, y, onEdge) + holding(erasure, x, y, onEdge);
                if (onEdge)
                    continue;
                ++checked;
                EXPECT_EQ(count, 1) << shape.width << "x" << shape.height << " at " << x << "," << y;
            }
        }
        EXPECT_GT(checked, int(shape.width * shape.height)) << shape.width;
    }
}

// Software GL pays for a triangle in every tile it crosses: the interior
// crosses the shape's width in one rectangle, and each thin band of the
// corners covers only its ends beside it (each band crossed the whole width,
// a hundred triangles for a lake). Its area stays the outline's (above).
TEST(OutlineMesh, TheInteriorCrossesTheWidthOnce)
{
    for (const OutlineShape& shape : {OutlineShape{200, 32, 10, 17, false}, OutlineShape{410, 192, 34, 64, false},
                                      OutlineShape{600, 320, 24, 40, false}, OutlineShape{136, 26, 13, 13, true}}) {
        SCOPED_TRACE(shape.width);
        TessaroNotchOutlineItem item;
        item.setSize({shape.width, shape.height});
        item.setTopCornerRadius(shape.top);
        item.setBottomCornerRadius(shape.bottom);
        item.setPill(shape.pill);
        const TessaroOutlineMesh mesh = TessaroOutlineMesh::of(item.path().polygons(16).front());
        int wide = 0, interior = 0;
        double area = 0;
        for (std::size_t t = 0; t < mesh.triangles.size(); t += 3) {
            const auto& a = mesh.vertices[mesh.triangles[t]];
            const auto& b = mesh.vertices[mesh.triangles[t + 1]];
            const auto& c = mesh.vertices[mesh.triangles[t + 2]];
            if (a.coverage < 1 || b.coverage < 1 || c.coverage < 1)
                continue;
            ++interior;
            area += std::abs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
            if (std::max({a.x, b.x, c.x}) - std::min({a.x, b.x, c.x}) > shape.width / 2)
                ++wide;
        }
        EXPECT_GT(interior, 2);
        EXPECT_LE(wide, 2);
        // No triangle over another: the glass colour is translucent.
        double inside = 0;
        for (double y = 0.125; y < shape.height; y += 0.25)
            for (double x = 0.125; x < shape.width; x += 0.25)
                inside += item.path().contains({x, y}) ? 0.0625 : 0;
        EXPECT_LT(area, inside);
        EXPECT_GT(area, inside - 2 * (shape.width + shape.height));
    }
}

} // namespace

namespace {

// A document drawn in a window of `size` and read back, premultiplied; null
// when it does not load.
QImage drawnImage(const QByteArray& document, QSize size)
{
    auto view = HalvanaTest::show(document, size);
    if (!view)
        return {};
    view->renderFrame();
    view->renderFrame();
    return view->grab().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

struct ErasedCase {
    const char* name;
    double width, height, top, bottom;
    bool pill, glass;
    // The content's fade and the notch's hover scale.
    double opacity, scale;
};

// Content larger than its outline, with the body and shadow, drawn twice
// with an extra capsule beside each: as the notch draws it (an opaque body's
// inside first, the content straight into the window inside a clip to the
// box, the box outside the outline erased, the body's edge, or a glass body
// whole, and the shadow drawn under it) and as it was drawn (the
// content in a layer masked by a texture of the outline, over the body over
// the shadow).
QByteArray erasedDocument(const ErasedCase& c)
{
    return QStringLiteral(R"(
import QtQuick
import Tessaro.Effects
import Tessaro.NotchSurface
Item {
    id: root
    readonly property real w: %1
    readonly property real h: %2
    component Content: Rectangle {
        x: -12; y: -12; width: root.w + 24; height: root.h + 24
        gradient: Gradient {
            GradientStop { position: 0; color: "#e07020" }
            GradientStop { position: 1; color: Qt.rgba(0.2, 0.6, 1, 0.7) }
        }
    }
    component Capsule: Rectangle {
        x: 30 + root.w + 13; y: 30 + 2; width: 34; height: 24; radius: 12
        color: Qt.rgba(0.9, 0.2, 0.3, 0.8); antialiasing: true
    }
    component Frame: Item {
        x: 30; y: 30; width: root.w; height: root.h
        transform: Scale { origin.x: root.w / 2; xScale: %8; yScale: %8 }
    }
    Item {
        objectName: "erased"
        width: root.w + 100; height: root.h + 60
        Capsule {}
        Frame {
            TessaroNotchOutline {
                anchors.fill: parent; visible: body.opaque
                part: TessaroNotchOutline.Inside; blend: TessaroNotchOutline.Replace; color: body.color
                topCornerRadius: %3; bottomCornerRadius: %4; pill: %5
            }
            Item {
                width: root.w; height: root.h; clip: true; opacity: %7
                Content {}
                TessaroNotchOutline {
                    anchors.fill: parent; blend: TessaroNotchOutline.Erase
                    topCornerRadius: %3; bottomCornerRadius: %4; pill: %5
                }
            }
            TessaroNotchGlassView {
                id: body
                anchors.fill: parent; blend: TessaroNotchOutline.Under; liquidGlass: %6
                part: opaque ? TessaroNotchOutline.Edge : TessaroNotchOutline.Whole
                topCornerRadius: %3; bottomCornerRadius: %4; pill: %5
            }
            TessaroNotchShadow {
                anchors.fill: parent; blurRadius: 20; opacity: 0.8
                topCornerRadius: %3; bottomCornerRadius: %4; pill: %5
            }
        }
    }
    Item {
        objectName: "masked"
        y: Math.ceil(root.h) + 60
        width: root.w + 100; height: root.h + 60
        Capsule {}
        Frame {
            TessaroNotchShadow {
                anchors.fill: parent; blurRadius: 20; opacity: 0.8
                topCornerRadius: %3; bottomCornerRadius: %4; pill: %5
            }
            TessaroNotchGlassView {
                anchors.fill: parent; liquidGlass: %6
                topCornerRadius: %3; bottomCornerRadius: %4; pill: %5
            }
            TessaroNotchOutline {
                id: mask
                anchors.fill: parent; visible: false
                topCornerRadius: %3; bottomCornerRadius: %4; pill: %5
            }
            ShaderEffectSource { id: maskTexture; anchors.fill: parent; sourceItem: mask; hideSource: true; visible: false }
            Item {
                width: root.w; height: root.h; opacity: %7
                layer.enabled: true
                layer.effect: OpacityMask { maskSource: maskTexture }
                Content {}
            }
        }
    }
}
)")
        .arg(c.width)
        .arg(c.height)
        .arg(c.top)
        .arg(c.bottom)
        .arg(c.pill ? "true" : "false")
        .arg(c.glass ? "true" : "false")
        .arg(c.opacity)
        .arg(c.scale)
        .toUtf8();
}

class ContentErased : public ::testing::TestWithParam<ErasedCase> {};

// Every pixel as the masked layer drew it: nothing of the content outside
// the outline, its edge antialiased in the same measure, the body and shadow
// under it, the capsule beside it untouched.
TEST_P(ContentErased, LooksAsTheMaskedLayerOfTheSameContent)
{
    const ErasedCase c = GetParam();
    const int w = int(std::ceil(c.width)) + 100, h = int(std::ceil(c.height)) + 60;
    const QImage image = drawnImage(erasedDocument(c), QSize(w, 2 * h));
    ASSERT_FALSE(image.isNull());
    int worst = 0, differing = 0, contentOutside = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const QRgb ours = image.pixel(x, y), theirs = image.pixel(x, y + h);
            const int d = std::max({std::abs(qRed(ours) - qRed(theirs)), std::abs(qGreen(ours) - qGreen(theirs)),
                                    std::abs(qBlue(ours) - qBlue(theirs)), std::abs(qAlpha(ours) - qAlpha(theirs))});
            worst = std::max(worst, d);
            differing += d > 3;
            // The content is the only thing drawn in green or blue but for the glass body's and the capsule's faint tint.
            contentOutside += qGreen(theirs) < 40 && qGreen(ours) >= 80;
        }
    }
    // Scaled or off the pixel grid, the layer's texture was resampled to the
    // box: its edges soft and up to half a pixel off the outline. Only the
    // edges may differ then.
    if (c.scale == 1 && c.width == std::floor(c.width) && c.height == std::floor(c.height))
        EXPECT_LE(worst, 3) << c.name << ": " << differing << " pixels differ by more than 3";
    else
        EXPECT_LE(differing, 4 * (c.width + c.height)) << c.name << ", worst " << worst;
    EXPECT_EQ(contentOutside, 0) << c.name;
    // The content showed at all, and the capsule beside it.
    const QRgb middle = image.pixel(30 + int(c.width / 2), 30 + int(c.height / 2));
    EXPECT_GT(qGreen(middle), 25) << c.name;
    const QRgb capsule = image.pixel(30 + int(c.width) + 13 + 17, 30 + 14);
    EXPECT_GT(qRed(capsule), 150) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Shapes, ContentErased,
                         ::testing::Values(ErasedCase{"restingNotch", 200, 32, 10, 17, false, false, 1, 1},
                                           ErasedCase{"lake", 410, 192, 34, 64, false, false, 1, 1},
                                           ErasedCase{"glassLakeFading", 410, 192, 34, 64, false, true, 0.6, 1},
                                           ErasedCase{"offThePixelsGlass", 180.5, 32.25, 10, 17, false, true, 1, 1},
                                           ErasedCase{"hoverGrownGlass", 180.5, 32.25, 10, 17, false, true, 1, 1.1},
                                           ErasedCase{"glassPill", 136, 26, 13, 13, true, true, 1, 1},
                                           ErasedCase{"cornersMeet", 24, 10, 20, 20, false, false, 0.5, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The same content under an opaque body drawn whole under it, and with the
// body's inside drawn first and only its edge under the content: the same
// pixels, to the level, off the pixel grid and scaled too, faded content and
// translucent content included (the one window drawn both ways: software GL's
// gradients round by where they are drawn).
QByteArray twoPartsDocument(const ErasedCase& c)
{
    return QStringLiteral(R"(
import QtQuick
import Tessaro.NotchSurface
Item {
    id: root
    property bool split: false
    readonly property real w: %1
    readonly property real h: %2
    component Content: Item {
        x: -12; y: -12; width: root.w + 24; height: root.h + 24
        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(0.9, 0.45, 0.1, 0.35) }
                GradientStop { position: 1; color: Qt.rgba(0.2, 0.6, 1, 0.7) }
            }
        }
        Rectangle { x: 20; y: 16; width: root.w / 2; height: 9; radius: 4.5; antialiasing: true; color: "#ccffffff" }
        Text { x: 24; y: 30; text: "Row 0  12:34:56"; color: "white"; font.pixelSize: 13 }
    }
    Item {
        id: notch
        readonly property bool split: root.split
        x: 30; y: 30; width: root.w; height: root.h
        transform: Scale { origin.x: root.w / 2; xScale: %6; yScale: %6 }
        TessaroNotchOutline {
            anchors.fill: parent; visible: notch.split
            part: TessaroNotchOutline.Inside; blend: TessaroNotchOutline.Replace; color: "black"
            topCornerRadius: %3; bottomCornerRadius: %4; pill: %5
        }
        Item {
            width: root.w; height: root.h; clip: true; opacity: %7
            Content {}
            TessaroNotchOutline {
                anchors.fill: parent; blend: TessaroNotchOutline.Erase
                topCornerRadius: %3; bottomCornerRadius: %4; pill: %5
            }
        }
        TessaroNotchGlassView {
            anchors.fill: parent; blend: TessaroNotchOutline.Under
            part: notch.split ? TessaroNotchOutline.Edge : TessaroNotchOutline.Whole
            topCornerRadius: %3; bottomCornerRadius: %4; pill: %5
        }
        TessaroNotchShadow {
            anchors.fill: parent; blurRadius: 20; opacity: 0.5; hollow: true
            topCornerRadius: %3; bottomCornerRadius: %4; pill: %5
        }
    }
}
)")
        .arg(c.width)
        .arg(c.height)
        .arg(c.top)
        .arg(c.bottom)
        .arg(c.pill ? "true" : "false")
        .arg(c.scale)
        .arg(c.opacity)
        .toUtf8();
}

class BodyInTwoParts : public ::testing::TestWithParam<ErasedCase> {};

TEST_P(BodyInTwoParts, IsTheWholeBodyUnderTheContent)
{
    const ErasedCase c = GetParam();
    const int w = int(std::ceil(c.width)) + 60, h = int(std::ceil(c.height)) + 60;
    auto view = HalvanaTest::show(twoPartsDocument(c), QSize(w, h));
    ASSERT_TRUE(view);
    const auto drawn = [&] {
        view->renderFrame();
        view->renderFrame();
        return view->grab().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    const QImage wholeImage = drawn();
    view->root->setProperty("split", true);
    const QImage splitImage = drawn();
    int differing = 0, body = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const QRgb whole = wholeImage.pixel(x, y), split = splitImage.pixel(x, y);
            differing += whole != split;
            body += qAlpha(whole) == 255;
            EXPECT_EQ(whole, split) << c.name << " at " << x << "," << y;
            if (differing > 8)
                return;
        }
    }
    // The body and the content showed.
    EXPECT_GT(body, int(c.width * c.height / 2)) << c.name;
    EXPECT_GT(qBlue(wholeImage.pixel(30 + int(c.width / 2), 30 + int(c.height / 2))), 25) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Shapes, BodyInTwoParts,
                         ::testing::Values(ErasedCase{"restingNotch", 200, 32, 10, 17, false, false, 1, 1},
                                           ErasedCase{"lake", 410, 192, 34, 64, false, false, 1, 1},
                                           ErasedCase{"lakeFading", 410, 192, 34, 64, false, false, 0.6, 1},
                                           ErasedCase{"entranceFrame", 437.25, 188.5, 19.6, 29.1, false, false, 0.8, 1},
                                           ErasedCase{"offThePixelsHoverGrown", 180.5, 32.25, 10, 17, false, false, 1, 1.1},
                                           ErasedCase{"pill", 136, 26, 13, 13, true, false, 1, 1},
                                           ErasedCase{"cornersMeet", 24, 10, 20, 20, false, false, 0.5, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

struct ShadowCase {
    const char* name;
    double width, height, top, bottom;
    bool pill;
    // The worst level apart. The reference's blur draws from textures a
    // texel longer than a power of two: at the smallest size that resample
    // moves the reference itself by up to two levels.
    int worst = 6;
};

// The shadow worked out from the outline beside the shadow as it was drawn:
// a quarter-size copy of the outline (its fringe a texel wide), blurred by
// the drop shadow and scaled up four times.
QByteArray shadowDocument(const ShadowCase& c)
{
    return QStringLiteral(R"(
import QtQuick
import Tessaro.Effects
import Tessaro.NotchSurface
Item {
    TessaroNotchShadow {
        objectName: "worked"
        x: 30; y: 30; width: %1; height: %2
        topCornerRadius: %3; bottomCornerRadius: %4; pill: %5; blurRadius: 20
    }
    Item {
        id: blurred
        x: 30; y: %2 + 90
        width: %1 / 4; height: %2 / 4
        scale: 4
        transformOrigin: Item.TopLeft
        TessaroNotchOutline {
            id: outline
            width: %1; height: %2; visible: false; fringe: 4
            topCornerRadius: %3; bottomCornerRadius: %4; pill: %5
        }
        ShaderEffectSource {
            id: copy
            anchors.fill: parent
            sourceItem: outline
            textureSize.width: Math.max(1, Math.ceil(width))
            textureSize.height: Math.max(1, Math.ceil(height))
            visible: false
        }
        DropShadow {
            anchors.fill: parent
            source: copy
            cached: true
            drawsSource: false
            radius: (20 + 2) / 4 - 1
            color: "black"
        }
    }
}
)")
        .arg(c.width)
        .arg(c.height)
        .arg(c.top)
        .arg(c.bottom)
        .arg(c.pill ? "true" : "false")
        .toUtf8();
}

class ShadowLooks : public ::testing::TestWithParam<ShadowCase> {};

// As the blurred copy drew it: a level or two off on the whole (the copy's
// texels, four pixels wide, ripple by a few levels themselves), nothing
// beyond the blur's reach, nothing in another colour.
TEST_P(ShadowLooks, AsTheBlurredCopyOfTheOutline)
{
    const ShadowCase c = GetParam();
    const int w = int(std::ceil(c.width)) + 60, h = int(std::ceil(c.height)) + 60;
    const QImage image = drawnImage(shadowDocument(c), QSize(w, 2 * h));
    ASSERT_FALSE(image.isNull());
    int worst = 0, drawn = 0;
    double total = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int ours = qAlpha(image.pixel(x, y)), theirs = qAlpha(image.pixel(x, y + h));
            const int d = std::abs(ours - theirs);
            worst = std::max(worst, d);
            total += d;
            drawn += theirs > 0;
            if (theirs == 0)
                EXPECT_LE(ours, 1) << c.name << " at " << x << "," << y;
            EXPECT_EQ(qRgb(qRed(image.pixel(x, y)), qGreen(image.pixel(x, y)), qBlue(image.pixel(x, y))), qRgb(0, 0, 0));
        }
    }
    ASSERT_GT(drawn, w * h / 4) << c.name;
    EXPECT_LE(worst, c.worst) << c.name;
    EXPECT_LE(total / drawn, 1.5) << c.name << ", worst " << worst;
}

INSTANTIATE_TEST_SUITE_P(Shapes, ShadowLooks,
                         ::testing::Values(ShadowCase{"restingNotch", 200, 32, 10, 17, false},
                                           ShadowCase{"lake", 410, 192, 34, 64, false},
                                           ShadowCase{"pill", 136, 26, 13, 13, true},
                                           ShadowCase{"cornersMeet", 24, 10, 20, 20, false, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// The shadow's mesh draws its grid as it is, cell by cell, in fewer
// triangles: at the middle of every cell of the grid the mesh's colour is the
// grid's; a cell it leaves out is clear, or inside the outline when hollow.
TEST(ShadowMesh, DrawsTheGridCellByCellInLongQuads)
{
    for (const OutlineShape& shape : {OutlineShape{200, 32, 10, 17, false}, OutlineShape{410, 192, 34, 64, false},
                                      OutlineShape{136, 26, 13, 13, true}}) {
        TessaroNotchOutlineItem item;
        item.setSize({shape.width, shape.height});
        item.setTopCornerRadius(shape.top);
        item.setBottomCornerRadius(shape.bottom);
        item.setPill(shape.pill);
        const auto polygon = item.path().polygons(16).front();
        const TessaroShadowGrid grid = TessaroShadowGrid::of(polygon, shape.width, shape.height, 6.6, 20, 4);
        const std::size_t columns = grid.xs.size(), rows = grid.ys.size();
        ASSERT_EQ(grid.alpha.size(), columns * rows);
        for (bool hollow : {false, true}) {
            const TessaroShadowGrid::Mesh mesh = grid.mesh(hollow);
            // The value the mesh gives a point, if a triangle covers it.
            const auto meshAt = [&](double x, double y) -> std::optional<double> {
                for (std::size_t t = 0; t < mesh.triangles.size(); t += 3) {
                    const auto& a = mesh.vertices[mesh.triangles[t]];
                    const auto& b = mesh.vertices[mesh.triangles[t + 1]];
                    const auto& c = mesh.vertices[mesh.triangles[t + 2]];
                    const double d = (b.y - c.y) * (a.x - c.x) + (c.x - b.x) * (a.y - c.y);
                    if (std::abs(d) < 1e-9)
                        continue;
                    const double u = ((b.y - c.y) * (x - c.x) + (c.x - b.x) * (y - c.y)) / d;
                    const double v = ((c.y - a.y) * (x - c.x) + (a.x - c.x) * (y - c.y)) / d;
                    if (u >= -1e-6 && v >= -1e-6 && u + v <= 1 + 1e-6)
                        return u * a.alpha + v * b.alpha + (1 - u - v) * c.alpha;
                }
                return std::nullopt;
            };
            for (std::size_t i = 0; i + 1 < rows; ++i) {
                for (std::size_t j = 0; j + 1 < columns; ++j) {
                    const auto at = [&](std::size_t r, std::size_t c) { return double(grid.alpha[r * columns + c]); };
                    // A point of the cell's lower-left triangle, as the grid's cells are cut.
                    const double fx = 0.25, fy = 0.6;
                    const double x = grid.xs[j] + fx * (grid.xs[j + 1] - grid.xs[j]);
                    const double y = grid.ys[i] + fy * (grid.ys[i + 1] - grid.ys[i]);
                    const double expected = at(i, j) + fx * (at(i + 1, j + 1) - at(i + 1, j)) + fy * (at(i + 1, j) - at(i, j));
                    const auto drawn = meshAt(x, y);
                    const bool clear = at(i, j) == 0 && at(i, j + 1) == 0 && at(i + 1, j) == 0 && at(i + 1, j + 1) == 0;
                    const bool inside = grid.inside[i * (columns - 1) + j];
                    if (drawn) {
                        EXPECT_NEAR(*drawn, expected, 0.01) << shape.width << " cell " << i << "," << j;
                        EXPECT_FALSE(hollow && inside) << shape.width << " cell " << i << "," << j;
                    } else {
                        EXPECT_TRUE(clear || (hollow && inside)) << shape.width << " cell " << i << "," << j << " left out";
                    }
                    // Inside means inside: the outline holds the cell.
                    if (inside)
                        EXPECT_TRUE(item.path().contains({x, y}));
                }
            }
        }
    }
}

// The quads that meet at a point of the grid share its vertex (software GL
// shades each vertex once for all its triangles): no two vertices at one
// point, and every vertex a point of the grid with the grid's level.
TEST(ShadowMesh, EachPointOfTheGridIsOneVertex)
{
    for (const OutlineShape& shape : {OutlineShape{200, 32, 10, 17, false}, OutlineShape{410, 192, 34, 64, false},
                                      OutlineShape{136, 26, 13, 13, true}}) {
        TessaroNotchShadowItem item;
        item.setSize({shape.width, shape.height});
        item.setTopCornerRadius(shape.top);
        item.setBottomCornerRadius(shape.bottom);
        item.setPill(shape.pill);
        const TessaroShadowGrid grid = TessaroShadowGrid::of(item.polygon(), shape.width, shape.height, 6.6, 20, 4);
        for (bool hollow : {false, true}) {
            const TessaroShadowGrid::Mesh mesh = grid.mesh(hollow);
            ASSERT_GT(mesh.triangles.size(), 30u) << shape.width;
            std::set<std::pair<float, float>> points;
            for (const auto& v : mesh.vertices) {
                EXPECT_TRUE(points.insert({v.x, v.y}).second) << shape.width << " two vertices at " << v.x << "," << v.y;
                const auto j = std::find(grid.xs.begin(), grid.xs.end(), v.x) - grid.xs.begin();
                const auto i = std::find(grid.ys.begin(), grid.ys.end(), v.y) - grid.ys.begin();
                ASSERT_LT(std::size_t(j), grid.xs.size());
                ASSERT_LT(std::size_t(i), grid.ys.size());
                EXPECT_EQ(v.alpha, grid.alpha[std::size_t(i) * grid.xs.size() + std::size_t(j)]);
            }
            // Fewer than one vertex a triangle (four a quad before).
            EXPECT_LT(mesh.vertices.size(), mesh.triangles.size() / 3) << shape.width;
        }
    }
}

} // namespace

namespace {

// The blur worked out the plain way: every pixel row of the outline cut by
// every edge, blurred across at every column and summed down one by one.
TessaroShadowGrid plainShadow(const std::vector<HalvanaPathPoint>& polygon, double width, double height, double deviation,
                              double reach, double spacing)
{
    TessaroShadowGrid grid;
    const auto span = [spacing](double from, double to) {
        const int intervals = std::max(1, int(std::ceil((to - from) / spacing)));
        std::vector<float> points(std::size_t(intervals) + 1);
        for (int i = 0; i <= intervals; ++i)
            points[std::size_t(i)] = float(from + (to - from) * i / intervals);
        return points;
    };
    grid.xs = span(-reach, width + reach);
    grid.ys = span(-reach, height + reach);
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
    const auto normal = [](double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); };
    const double cut = std::max(reach, 1e-3);
    const double scale = 1 / (deviation * std::sqrt(2 * M_PI) * std::max(2 * normal(cut / deviation) - 1, 1e-6));
    const std::size_t columns = grid.xs.size();
    grid.alpha.assign(grid.ys.size() * columns, 0);
    for (std::size_t i = 0; i < grid.ys.size(); ++i) {
        for (std::size_t j = 0; j < columns; ++j) {
            double sum = 0;
            for (const Row& row : rows) {
                const double d = row.middle - grid.ys[i];
                if (std::abs(d) <= cut)
                    sum += row.weight * std::exp(-d * d / (2 * deviation * deviation)) * scale
                           * (normal((row.right - grid.xs[j]) / deviation) - normal((row.left - grid.xs[j]) / deviation));
            }
            grid.alpha[i * columns + j] = std::uint8_t(std::lround(std::clamp(sum, 0.0, 1.0) * 255));
        }
    }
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
        for (std::size_t j = 0; reached && j + 1 < columns; ++j)
            grid.inside[i * (columns - 1) + j] = grid.xs[j] - 1 >= left && grid.xs[j + 1] + 1 <= right;
    }
    return grid;
}

// The shadow a frame draws is the plain blur of its outline, whatever the
// outline: the resting notch, frames of a lake's entrance (sizes, corners and
// blur between whole pixels), the open lake, the pill, corners that meet, a
// faint first blur: the same points, within a level (the plain way's normal
// integral is exact, the shadow's from a table), the same cells inside.
TEST(ShadowGrid, IsThePlainBlurOfItsOutline)
{
    struct Shape {
        double width, height, top, bottom, blur;
        bool pill;
    };
    for (const Shape& s : {Shape{200, 32, 10, 17, 12, false}, Shape{236.4, 61.7, 11.3, 19.9, 3.7, false},
                           Shape{437.25, 188.5, 19.6, 29.1, 14.2, false}, Shape{620, 310, 24, 34, 20, false},
                           Shape{410, 192, 34, 64, 20, false}, Shape{136, 26, 13, 13, 8, true}, Shape{24, 10, 20, 20, 20, false},
                           Shape{300.5, 120.25, 16, 30, 0.4, false}}) {
        TessaroNotchShadowItem item;
        item.setSize({s.width, s.height});
        item.setTopCornerRadius(s.top);
        item.setBottomCornerRadius(s.bottom);
        item.setPill(s.pill);
        item.setBlurRadius(s.blur);
        const auto polygon = item.polygon();
        const TessaroShadowGrid grid = TessaroShadowGrid::of(polygon, s.width, s.height, item.deviation(), item.reach(), 4);
        const TessaroShadowGrid plain = plainShadow(polygon, s.width, s.height, item.deviation(), item.reach(), 4);
        ASSERT_EQ(grid.xs, plain.xs) << s.width;
        ASSERT_EQ(grid.ys, plain.ys) << s.width;
        ASSERT_EQ(grid.alpha.size(), plain.alpha.size()) << s.width;
        int worst = 0, shadowed = 0;
        for (std::size_t i = 0; i < grid.alpha.size(); ++i) {
            worst = std::max(worst, std::abs(int(grid.alpha[i]) - int(plain.alpha[i])));
            shadowed += plain.alpha[i] > 0;
        }
        EXPECT_GT(shadowed, int(plain.alpha.size()) / 4) << s.width;
        EXPECT_LE(worst, 1) << s.width << "x" << s.height;
        EXPECT_EQ(grid.inside, plain.inside) << s.width << "x" << s.height;
    }
}

} // namespace


