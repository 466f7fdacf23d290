// The baked effects drawn for real (OpenGL under Xvfb) and read back: what a
// mask keeps, where a shadow falls and how far it reaches, how a blur spreads
// an edge and keeps the light, and what brightness does to a colour.
#include "../../support/QmlTestSupport.h"

#include <QImage>
#include <QQmlExtensionPlugin>

#include <gtest/gtest.h>

#include <cmath>

Q_IMPORT_QML_PLUGIN(Tessaro_EffectsPlugin)

namespace {

// Everything is drawn white or coloured over black, so a channel reads as coverage.
std::unique_ptr<HalvanaTest::TestWindow> draw(const QByteArray& body, QSize size)
{
    const QByteArray qml = "import QtQuick\nimport Tessaro.Effects\nRectangle {\n  color: \"black\"\n  width: "
        + QByteArray::number(size.width()) + "; height: " + QByteArray::number(size.height()) + "\n" + body + "\n}\n";
    auto view = HalvanaTest::show(qml, size);
    if (view)
        view->renderFrame();
    return view;
}

double red(const QImage& image, int x, int y) { return qRed(image.pixel(x, y)) / 255.0; }
double green(const QImage& image, int x, int y) { return qGreen(image.pixel(x, y)) / 255.0; }

// A source given as a plain item (the effect copies it) or as a texture
// (used as it is, with nothing around its edges).
QByteArray source(const QByteArray& content, bool asTexture)
{
    if (!asTexture)
        return "Item { id: src; x: 60; y: 60; width: 80; height: 80; visible: false\n" + content + "}\n";
    return "Item { id: item; x: 60; y: 60; width: 80; height: 80; visible: false\n" + content + "}\n"
           "ShaderEffectSource { id: src; x: 60; y: 60; width: 80; height: 80; sourceItem: item; visible: false }\n";
}

struct MaskCase {
    const char* name;
    double maskAlpha;
    bool invert;
    double kept;
};

class OpacityMaskCases : public ::testing::TestWithParam<MaskCase> {};

TEST_P(OpacityMaskCases, KeepsTheSourceInProportionToTheMask)
{
    const MaskCase c = GetParam();
    // The mask's left half has the case's alpha, its right half is clear.
    const QByteArray body = source("Rectangle { anchors.fill: parent; color: \"#ff8000\" }", false)
        + "Item { id: mask; x: 60; y: 60; width: 80; height: 80; visible: false\n"
          "  Rectangle { width: 40; height: 80; color: Qt.rgba(0, 0, 0, " + QByteArray::number(c.maskAlpha) + ") } }\n"
          "OpacityMask { x: 60; y: 60; width: 80; height: 80; source: src; maskSource: mask; invert: "
        + (c.invert ? "true" : "false") + " }";
    auto view = draw(body, QSize(200, 200));
    ASSERT_TRUE(view);
    const QImage image = view->grab();
    const double clearKept = c.invert ? 1.0 : 0.0;
    EXPECT_NEAR(red(image, 80, 100), c.kept, 0.02) << c.name;
    EXPECT_NEAR(green(image, 80, 100), c.kept * 128 / 255.0, 0.02) << c.name << ": the colour is kept";
    EXPECT_NEAR(red(image, 120, 100), clearKept, 0.02) << c.name;
    EXPECT_NEAR(red(image, 30, 100), 0, 0.01) << c.name << ": nothing outside the item";
}

INSTANTIATE_TEST_SUITE_P(Effects, OpacityMaskCases,
                         ::testing::Values(MaskCase{"opaque", 1.0, false, 1.0}, MaskCase{"half", 0.5, false, 0.5},
                                           MaskCase{"clear", 0.0, false, 0.0}, MaskCase{"inverted opaque", 1.0, true, 0.0},
                                           MaskCase{"inverted half", 0.5, true, 0.5}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (ch == ' ')
                                     ch = '_';
                             return name;
                         });

// How far along row `y` a shadow reaches from `centre` towards `direction`:
// to its farthest pixel that has not faded below `floor`.
int reach(const QImage& image, int y, int centre, int direction, double floor)
{
    int x = direction > 0 ? image.width() - 1 : 0;
    while (x != centre && red(image, x, y) <= floor)
        x -= direction;
    return std::abs(x - centre);
}

struct ShadowCase {
    double radius;
    int dx;
    int dy;
    bool asTexture;
    // Drawn once into a texture and shown from there, as the notch's is.
    bool cached;
    // The source over its shadow; the notch's body draws itself instead.
    bool drawsSource = true;
};

class DropShadowCases : public ::testing::TestWithParam<ShadowCase> {};

TEST_P(DropShadowCases, FallsOffsetInItsColourFadesAndReachesAsFarAsTheRadius)
{
    const ShadowCase c = GetParam();
    // A 40-pixel green square in the middle of the source; the shadow is red.
    const QByteArray body = source("Rectangle { x: 20; y: 20; width: 40; height: 40; color: \"#00ff00\" }", c.asTexture)
        + "DropShadow { x: 60; y: 60; width: 80; height: 80; source: src; color: \"red\"; radius: "
        + QByteArray::number(c.radius) + "; horizontalOffset: " + QByteArray::number(c.dx)
        + "; verticalOffset: " + QByteArray::number(c.dy) + "; cached: " + (c.cached ? "true" : "false") + "; drawsSource: " + (c.drawsSource ? "true" : "false") + " }";
    auto view = draw(body, QSize(200, 200));
    ASSERT_TRUE(view);
    const QImage image = view->grab();

    if (c.drawsSource) {
        // The source over the shadow, where it was.
        EXPECT_NEAR(green(image, 100, 100), 1.0, 0.01);
        EXPECT_NEAR(red(image, 100, 100), 0.0, 0.01);
        EXPECT_NEAR(green(image, 81, 81), 1.0, 0.01);
    } else {
        // Only the shadow, its core as dense as the square.
        EXPECT_NEAR(green(image, 100 + c.dx, 100 + c.dy), 0.0, 0.01);
        EXPECT_GT(red(image, 100 + c.dx, 100 + c.dy), 0.95);
    }

    // Beside the square on the offset side: the shadow's colour only.
    const int side = c.dx < 0 ? -1 : 1;
    const int edge = 100 + side * 20; // the square's edge on that side
    const int sx = edge + side * std::max(1, std::abs(c.dx) / 2);
    const int sy = 100 + c.dy;
    EXPECT_GT(red(image, sx, sy), 0.2);
    EXPECT_NEAR(green(image, sx, sy), 0.0, 0.01);
    EXPECT_NEAR(qBlue(image.pixel(sx, sy)), 0, 2);

    // It fades with the distance from the square's edge.
    for (int d = std::max(1, std::abs(c.dx) + 1); d < std::abs(c.dx) + int(c.radius); ++d)
        EXPECT_GE(red(image, edge + side * d, sy), red(image, edge + side * (d + 1), sy) - 0.005) << "distance " << d;

    // Reach each side of the shadow's centre: as far as the radius from the
    // moved square, no further, the same on both sides.
    const double floor = 2.5 / 255;
    const int right = reach(image, sy, 100 + c.dx, 1, floor);
    const int left = reach(image, sy, 100 + c.dx, -1, floor);
    EXPECT_NEAR(right, left, 1.0);
    EXPECT_LE(right, 20 + c.radius + 1);
    EXPECT_GE(right, 20 + c.radius / 2);
}

INSTANTIATE_TEST_SUITE_P(Effects, DropShadowCases,
                         ::testing::Values(ShadowCase{6, 0, 3, false, false}, ShadowCase{10, 0, 0, true, true},
                                           ShadowCase{10, 6, 4, false, true}, ShadowCase{10, -5, 0, false, false},
                                           ShadowCase{24, 0, 12, true, false}, ShadowCase{10, 0, 0, true, true, false}));

TEST(DropShadow, ReachesFurtherWithALargerRadius)
{
    std::vector<int> reaches;
    for (const double radius : {3.0, 6.0, 10.0, 16.0}) {
        const QByteArray body = source("Rectangle { x: 20; y: 20; width: 40; height: 40; color: \"white\" }", false)
            + "DropShadow { x: 60; y: 60; width: 80; height: 80; source: src; color: \"red\"; radius: "
            + QByteArray::number(radius) + " }";
        auto view = draw(body, QSize(200, 200));
        ASSERT_TRUE(view);
        reaches.push_back(reach(view->grab(), 100, 100, 1, 2.5 / 255));
    }
    for (size_t i = 1; i < reaches.size(); ++i)
        EXPECT_GT(reaches[i], reaches[i - 1]) << "radius step " << i;
}

struct BlurCase {
    double radius;
    bool asTexture;
};

class FastBlurCases : public ::testing::TestWithParam<BlurCase> {};

// A white bar 20 pixels wide as tall as the source, and a white block
// filling the source's lower half up to its edges.
TEST_P(FastBlurCases, SpreadsAnEdgeOverAboutTheRadiusAndKeepsTheLight)
{
    const BlurCase c = GetParam();
    const QByteArray body =
        source("Rectangle { x: 30; width: 20; height: 40; color: \"white\" }\n"
               "Rectangle { y: 40; width: 80; height: 40; color: \"white\" }",
               c.asTexture)
        + "FastBlur { x: 60; y: 60; width: 80; height: 80; source: src; radius: " + QByteArray::number(c.radius) + " }";
    auto view = draw(body, QSize(200, 200));
    ASSERT_TRUE(view);
    const QImage image = view->grab();

    // Row 20 of the source crosses the bar only.
    const int y = 80;
    double light = 0, moment = 0;
    for (int x = 0; x < image.width(); ++x) {
        light += red(image, x, y);
        moment += red(image, x, y) * (x + 0.5);
    }
    EXPECT_NEAR(light, 20, 0.3) << "the bar's light is kept";
    EXPECT_NEAR(moment / light, 100, 0.3) << "and not moved";

    if (c.radius == 0) {
        for (int x = 85; x < 95; ++x)
            EXPECT_NEAR(red(image, x, y), x < 90 ? 0.0 : 1.0, 0.01) << "x " << x;
        EXPECT_NEAR(red(image, 100, 130), 1.0, 0.01);
        EXPECT_NEAR(red(image, 100, 139), 1.0, 0.01);
        EXPECT_NEAR(red(image, 100, 140), 0.0, 0.01);
        return;
    }

    // The bar's left edge: from 5 % to 95 % over about half the radius (the
    // deviation is a sixth of it).
    int low = 0, high = 0;
    for (int x = 70; x < 100; ++x) {
        if (red(image, x, y) < 0.05)
            low = x;
        if (red(image, x, y) < 0.95)
            high = x;
    }
    const int spread = high - low;
    EXPECT_GE(spread, c.radius * 0.4);
    EXPECT_LE(spread, c.radius * 0.7 + 1);

    // The block's bottom edge is the source's own edge: outside is clear, so
    // the blur halves it there and spreads it beyond, below the item.
    EXPECT_NEAR(red(image, 100, 140) + red(image, 100, 139), 1.0, 0.08);
    EXPECT_GT(red(image, 100, 141), 0.0);
    EXPECT_NEAR(red(image, 100, 141 + int(c.radius)), 0.0, 0.02);
    double column = 0;
    for (int yy = 0; yy < image.height(); ++yy)
        column += red(image, 75, yy);
    EXPECT_NEAR(column, 40, 0.3) << "the block's light is kept, the part blurred past its edge too";
}

INSTANTIATE_TEST_SUITE_P(Effects, FastBlurCases,
                         ::testing::Values(BlurCase{0, false}, BlurCase{5, false}, BlurCase{8, true}, BlurCase{12, false},
                                           BlurCase{14, true}, BlurCase{12, true}));

bool powerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

struct SideCase {
    const char* name;
    QSize source;
    double radius;
};

class BlurTextureSideCases : public ::testing::TestWithParam<SideCase> {};

// Software GL builds its code anew for a texture with a power-of-two side, at
// the frame it first draws one (60-90 ms): a blur whose source grows with the
// notch must draw from no such texture at any size, nor lose the light.
TEST_P(BlurTextureSideCases, DrawsFromNoTextureWithAPowerOfTwoSide)
{
    const SideCase c = GetParam();
    const QByteArray w = QByteArray::number(c.source.width()), h = QByteArray::number(c.source.height());
    const QByteArray body = "Item { id: src; x: 20; y: 20; width: " + w + "; height: " + h + "; visible: false\n"
                            "  Rectangle { x: 10; width: 20; height: " + h + "; color: \"white\" } }\n"
                            "FastBlur { x: 20; y: 20; width: " + w + "; height: " + h + "; source: src; radius: "
                            + QByteArray::number(c.radius) + " }";
    auto view = draw(body, QSize(300, 200));
    ASSERT_TRUE(view);
    const auto sizes = view->drawnTextureSizes();
    EXPECT_GE(sizes.size(), 2u) << c.name << ": the copy and the pass between";
    for (const QSize size : sizes)
        EXPECT_FALSE(powerOfTwo(size.width()) || powerOfTwo(size.height()))
            << c.name << ": a texture of " << size.width() << "x" << size.height();
    const QImage image = view->grab();
    double light = 0;
    for (int x = 0; x < image.width(); ++x)
        light += red(image, x, 20 + c.source.height() / 2);
    EXPECT_NEAR(light, 20, 0.5) << c.name << ": the bar's light is kept";
}

INSTANTIATE_TEST_SUITE_P(Effects, BlurTextureSideCases,
                         ::testing::Values(SideCase{"height_a_power_of_two", QSize(150, 64), 8},
                                           SideCase{"width_a_power_of_two", QSize(128, 50), 8},
                                           SideCase{"both_powers_of_two", QSize(64, 32), 8},
                                           SideCase{"the_pass_with_its_border", QSize(112, 48), 16},
                                           SideCase{"neither", QSize(150, 50), 8}),
                         [](const auto& info) { return std::string(info.param.name); });

// A view's blur radius as the views mean it: the deviation itself. A white
// block's edge, blurred by radius 5, rises from 5 % to 95 % over about
// 3.3 deviations (16 pixels); FastBlur's 5 rose over about 3.
class GaussianBlurCases : public ::testing::TestWithParam<double> {};

TEST_P(GaussianBlurCases, SpreadsAnEdgeOverThreeDeviationsAndKeepsTheLight)
{
    const double radius = GetParam();
    const QByteArray body = source("Rectangle { x: 40; width: 40; height: 80; color: \"white\" }", false)
        + "GaussianBlur { x: 60; y: 60; width: 80; height: 80; source: src; radius: " + QByteArray::number(radius) + " }";
    auto view = draw(body, QSize(200, 200));
    ASSERT_TRUE(view);
    const QImage image = view->grab();
    const int y = 100;
    int low = 0, high = 0;
    double light = 0;
    for (int x = 0; x < image.width(); ++x) {
        light += red(image, x, y);
        if (x < 120 && red(image, x, y) < 0.05)
            low = x;
        if (x < 120 && red(image, x, y) < 0.95)
            high = x;
    }
    EXPECT_NEAR(light, 40, 0.5) << "the block's light is kept";
    EXPECT_NEAR(high - low, 3.29 * radius, radius * 0.4 + 1) << "from " << low << " to " << high;
}

INSTANTIATE_TEST_SUITE_P(Effects, GaussianBlurCases, ::testing::Values(2.0, 5.0));

struct BrightnessCase {
    double grey;
    double brightness;
    double expected;
};

class BrightnessCases : public ::testing::TestWithParam<BrightnessCase> {};

TEST_P(BrightnessCases, MovesTheColourTowardsWhiteOrBlack)
{
    const BrightnessCase c = GetParam();
    const QByteArray body = source("Rectangle { anchors.fill: parent; color: Qt.rgba(" + QByteArray::number(c.grey) + ", "
                                       + QByteArray::number(c.grey) + ", " + QByteArray::number(c.grey) + ", 1) }",
                                   false)
        + "BrightnessContrast { x: 60; y: 60; width: 80; height: 80; source: src; brightness: "
        + QByteArray::number(c.brightness) + " }";
    auto view = draw(body, QSize(200, 200));
    ASSERT_TRUE(view);
    const QImage image = view->grab();
    EXPECT_NEAR(red(image, 100, 100), c.expected, 0.015);
    EXPECT_NEAR(red(image, 30, 30), 0.0, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Effects, BrightnessCases,
                         ::testing::Values(BrightnessCase{0.5, 0, 0.5}, BrightnessCase{0.5, 0.5, 0.75},
                                           BrightnessCase{0.5, -0.5, 0.25}, BrightnessCase{0.2, 1.0, 1.0},
                                           BrightnessCase{0.8, -1.0, 0.0}));

} // namespace

// The edge fade of a layer draws what a mask of two gradients drew through
// OpacityMask (the lake list's fade before): each edge at its own alpha,
// rising to full over the fade's length, the middle as it is.
TEST(EdgeFade, DrawsWhatTheGradientMaskDrew)
{
    const struct {
        double top, bottom;
    } cases[] = {{0, 0}, {0, 1}, {1, 0}, {0.4, 0.7}, {1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "top " << c.top << ", bottom " << c.bottom);
        const QByteArray top = QByteArray::number(c.top), bottom = QByteArray::number(c.bottom);
        const QByteArray content = "Rectangle { anchors.fill: parent; color: \"#ff8000\" }\n";
        const QByteArray body =
            // Before: the list in a layer, masked by an item of gradients.
            "Item { id: masked; x: 10; y: 20; width: 80; height: 120\n"
            "  layer.enabled: true; layer.effect: OpacityMask { maskSource: mask }\n" + content + "}\n"
            "Item { id: mask; x: 10; y: 20; width: 80; height: 120; visible: false\n"
            "  Rectangle { width: 80; height: 18; gradient: Gradient {\n"
            "    GradientStop { position: 0; color: Qt.rgba(0, 0, 0, " + top + ") } GradientStop { position: 1; color: \"black\" } } }\n"
            "  Rectangle { y: 18; width: 80; height: 84; color: \"black\" }\n"
            "  Rectangle { y: 102; width: 80; height: 18; gradient: Gradient {\n"
            "    GradientStop { position: 0; color: \"black\" } GradientStop { position: 1; color: Qt.rgba(0, 0, 0, " + bottom + ") } } }\n"
            "}\n"
            // Now: the layer's own effect.
            "Item { x: 110; y: 20; width: 80; height: 120\n"
            "  layer.enabled: true; layer.effect: EdgeFade { topAlpha: " + top + "; bottomAlpha: " + bottom + "; fadeLength: 18 }\n"
            + content + "}\n";
        auto view = draw(body, QSize(200, 160));
        ASSERT_TRUE(view);
        const QImage image = view->grab();
        double largest = 0;
        for (int y = 20; y < 140; ++y)
            for (const int x : {12, 50, 88}) {
                largest = std::max(largest, std::abs(red(image, x, y) - red(image, x + 100, y)));
                largest = std::max(largest, std::abs(green(image, x, y) - green(image, x + 100, y)));
            }
        EXPECT_LE(largest, 3 / 255.0);
        EXPECT_NEAR(red(image, 150, 80), 1, 0.01) << "the middle as it is";
        EXPECT_NEAR(red(image, 150, 20), c.top, 0.04) << "the top edge";
        EXPECT_NEAR(red(image, 150, 139), c.bottom, 0.04) << "the bottom edge";
    }
}
