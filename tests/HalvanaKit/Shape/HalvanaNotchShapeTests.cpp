/*
 * Checks the notch and pill outlines against coordinates worked out by hand, then checks the path
 * class that carries them. The constructor keeps radii as given, and the limits are applied for a
 * particular rectangle by notchMetrics() or pillMetrics(). path() turns the same rules into
 * drawing elements, whose order the tests rely on by index. Hit testing and the SVG text are read
 * from the finished path. The last test changes the locale and an environment variable for the
 * whole process, so number formatting elsewhere in the process is affected while it runs.
 */
#include "HalvanaKit/Shape/HalvanaNotchShape.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>

#include <unistd.h>

namespace {

using Kind = HalvanaPathElement::Kind;
constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = std::nan("");

// Placed at the origin, so a coordinate in an expectation is also the distance from the left or
// top edge.
HalvanaPathRect rect(double w, double h) { return {0, 0, w, h}; }

// The outline runs down the left side, along the bottom and up the right: move, left ear, left
// side, bottom-left corner, bottom edge, bottom-right corner, right side, right ear, close. Here x
// runs from 100 to 300 and y from 50 to 82.
TEST(HalvanaNotchShape, NotchOutlineFollowsTheEarsAndBottomCorners)
{
    const HalvanaNotchShape shape(10, 17, 0.5, false, 48);
    const HalvanaPath path = shape.path({100, 50, 200, 32});
    const auto& e = path.elements();
    // An assertion, because the indexed reads below would run past the end of a shorter list.
    ASSERT_EQ(e.size(), 9u);
    EXPECT_EQ(e[0].kind, Kind::moveTo);
    EXPECT_EQ(e[0].to, (HalvanaPathPoint{100, 50}));
    // Left ear: from the top-left corner to (x0+t, y0+t) about (x0+t, y0).
    EXPECT_EQ(e[1].kind, Kind::cubicTo);
    EXPECT_EQ(e[1].to, (HalvanaPathPoint{110, 60}));
    // Smoothness 0.5 puts a control point halfway from its end point to the sharp corner (110,
    // 50): (100, 50) moves to (105, 50), and (110, 60) moves to (110, 55).
    EXPECT_EQ(e[1].control1, (HalvanaPathPoint{105, 50}));
    EXPECT_EQ(e[1].control2, (HalvanaPathPoint{110, 55}));
    // Bottom radius is limited by H - t = 22 and W/2 - t = 90: 17 stands.
    EXPECT_EQ(e[2].to, (HalvanaPathPoint{110, 82 - 17}));
    EXPECT_EQ(e[3].to, (HalvanaPathPoint{127, 82}));
    EXPECT_EQ(e[4].to, (HalvanaPathPoint{300 - 10 - 17, 82}));
    EXPECT_EQ(e[5].to, (HalvanaPathPoint{290, 65}));
    // The right side stops at y 60, an ear's height below the top, and the ear then flares out to
    // the rectangle's own corner at x 300.
    EXPECT_EQ(e[6].to, (HalvanaPathPoint{290, 60}));
    EXPECT_EQ(e[7].to, (HalvanaPathPoint{300, 50}));
    EXPECT_EQ(e[8].kind, Kind::close);
}

// The first four values are the input; the last two are the radii expected after clamping.
struct ClampCase {
    double top, bottom, w, h;
    double ear, bottomRadius;
};

class NotchClamp : public ::testing::TestWithParam<ClampCase> {};

// The ear is settled first, because the bottom radius is limited by what the ear leaves. For 100
// and 0 in 200 x 32 the ear is min(100, 16, 50) = 16. With both infinite the ear is again 16, so
// the bottom radius gets min(32 - 16, 100 - 16) = 16. Negative and NaN radii count as 0.
TEST_P(NotchClamp, RadiiAreClampedWhenThePathIsMade)
{
    const auto c = GetParam();
    const HalvanaNotchShape shape(c.top, c.bottom, 0.9, false, 48);
    const auto m = shape.notchMetrics(rect(c.w, c.h));
    EXPECT_DOUBLE_EQ(m.ear, c.ear);
    EXPECT_DOUBLE_EQ(m.bottomRadius, c.bottomRadius);
    // The stored values are never changed.
    EXPECT_TRUE(std::isnan(c.top) ? std::isnan(shape.topCornerRadius) : shape.topCornerRadius == c.top);
}

INSTANTIATE_TEST_SUITE_P(Cases, NotchClamp,
                         ::testing::Values(ClampCase{10, 17, 200, 32, 10, 17},
                                           ClampCase{100, 0, 200, 32, 16, 0},     // ear <= H/2
                                           ClampCase{100, 0, 40, 100, 10, 0},     // ear <= W/4
                                           ClampCase{10, 100, 200, 32, 10, 22},   // bottom <= H - t
                                           ClampCase{10, 100, 60, 200, 10, 20},   // bottom <= W/2 - t
                                           ClampCase{-5, -5, 200, 32, 0, 0},
                                           ClampCase{nan, nan, 200, 32, 0, 0},
                                           ClampCase{inf, inf, 200, 32, 16, 16},
                                           ClampCase{-inf, 5, 200, 32, 0, 5}));

// Without ears the two ear steps stay in the list as lines to where the pen already is, so the
// later elements keep their indexes. The left side then runs at x 0 and stops at 30 - 10 = 20.
TEST(HalvanaNotchShape, NoEarsMeansZeroLengthStraightFirstAndLastSteps)
{
    const HalvanaPath path = HalvanaNotchShape(0, 10, 0.9, false, 48).path(rect(100, 30));
    const auto& e = path.elements();
    ASSERT_EQ(e.size(), 9u);
    EXPECT_EQ(e[1].kind, Kind::lineTo);
    EXPECT_EQ(e[1].to, (HalvanaPathPoint{0, 0}));
    EXPECT_EQ(e[7].kind, Kind::lineTo);
    EXPECT_EQ(e[7].to, (HalvanaPathPoint{100, 0}));
    // The body is the full width.
    EXPECT_EQ(e[2].to, (HalvanaPathPoint{0, 20}));
}

TEST(HalvanaNotchShape, SmoothnessMovesControlPointsTowardsTheSharpCorner)
{
    // Taken by value, so the elements outlive the temporary shape and path they come from.
    const auto chamfer = HalvanaNotchShape(10, 10, 0, false, 48).path(rect(100, 30)).elements();
    EXPECT_EQ(chamfer[3].control1, chamfer[2].to); // control points on the end points: a straight diagonal
    EXPECT_EQ(chamfer[3].control2, chamfer[3].to);
    // At 1 both control points meet in the corner itself, (10, 30): the ear's x and the bottom's
    // y.
    const auto sharp = HalvanaNotchShape(10, 10, 1, false, 48).path(rect(100, 30)).elements();
    EXPECT_EQ(sharp[3].control1, (HalvanaPathPoint{10, 30}));
    EXPECT_EQ(sharp[3].control2, (HalvanaPathPoint{10, 30}));
}

// The body spans x 10 to 190, and the ears reach 0 and 200 only at the top edge. At x 5 the left
// flare is about a quarter of a point deep, so y 0.5 is already below it, while at x 9 it is still
// inside. A NaN coordinate is outside.
TEST(HalvanaNotchShape, NotchHitTestUsesTheOutline)
{
    const HalvanaPath path = HalvanaNotchShape(10, 17, 0.9, false, 48).path(rect(200, 32));
    struct Probe {
        double x, y;
        bool inside;
    };
    for (const Probe p : {Probe{100, 16, true}, Probe{9, 0.5, true},   // in the flare near the top edge
                          Probe{5, 0.5, false}, Probe{3, 8, false},     // under the flare
                          Probe{11, 31.5, false},                       // beyond the rounded bottom corner
                          Probe{100, 31.5, true}, Probe{195, 20, false}, Probe{100, 33, false},
                          Probe{nan, 10, false}}) {
        EXPECT_EQ(path.contains({p.x, p.y}), p.inside) << p.x << "," << p.y;
    }
}

TEST(HalvanaNotchShape, PillIsInsetAndCapped)
{
    // 300 x 40: inset min(max(8, 22.5), 130, 18, 72) = 18, width 264, radii at most 20.
    const HalvanaNotchShape shape(30, 30, 0.9, true, 48);
    // The limit of 18 is the smallest of the four terms, and 300 - 2 x 18 leaves the width of 264.
    // The requested radii of 30 come down to half the height.
    const auto m = shape.pillMetrics(rect(300, 40));
    EXPECT_DOUBLE_EQ(m.inset, 18);
    EXPECT_EQ(m.rect, (HalvanaPathRect{18, 0, 264, 40}));
    EXPECT_DOUBLE_EQ(m.topRadius, 20);
    EXPECT_DOUBLE_EQ(m.bottomRadius, 20);
    // Bounds of the control points are enough here: they lie between the end points and the sharp
    // corners, so they cannot stick out of the pill.
    const HalvanaPathRect b = shape.path(rect(300, 40)).controlBounds();
    EXPECT_NEAR(b.minX(), 18, 1e-9);
    EXPECT_NEAR(b.maxX(), 282, 1e-9);
}

// Size, two radii and the cap go in; the inset and the two final radii come out.
struct PillCase {
    double w, h, top, bottom, cap;
    double inset, topRadius, bottomRadius;
};

class PillRules : public ::testing::TestWithParam<PillCase> {};

// A final radius is the smallest of the request, the cap and half of either side. With 300 x 40, a
// request of 30 and a cap of 10, that is 10. A cap that is infinite or NaN acts as 48. An infinite
// radius becomes 0 here, unlike in the notch, where it takes the largest radius that fits.
TEST_P(PillRules, InsetAndRadii)
{
    const auto c = GetParam();
    const auto m = HalvanaNotchShape(c.top, c.bottom, 0.9, true, c.cap).pillMetrics(rect(c.w, c.h));
    EXPECT_DOUBLE_EQ(m.inset, c.inset);
    EXPECT_DOUBLE_EQ(m.topRadius, c.topRadius);
    EXPECT_DOUBLE_EQ(m.bottomRadius, c.bottomRadius);
}

INSTANTIATE_TEST_SUITE_P(Cases, PillRules,
                         ::testing::Values(PillCase{40, 40, 10, 10, 48, 0, 10, 10},      // square: no inset
                                           PillCase{30, 80, 50, 50, 48, 0, 15, 15},      // tall: no inset, r <= w/2
                                           PillCase{1000, 200, 200, 200, inf, 72, 48, 48}, // inset capped at 72
                                           PillCase{1000, 200, 200, 200, nan, 72, 48, 48},
                                           PillCase{300, 40, 30, 30, 10, 18, 10, 10},
                                           PillCase{300, 40, 30, -3, 48, 18, 20, 0},    // square bottom corners
                                           PillCase{300, 40, inf, nan, 48, 18, 0, 0},
                                           PillCase{100, 20, 10, 10, -4, 8, 0, 0},      // negative cap caps at 0
                                           PillCase{0, 0, 10, 10, 48, 0, 0.5, 0.5}));   // sizes raised to 1

// The pill covers x 18 to 282, so a point can be within the shape's rectangle and still miss it.
TEST(HalvanaNotchShape, PillHitTestPassesBesideTheInset)
{
    const HalvanaPath path = HalvanaNotchShape(20, 20, 0.9, true, 48).path(rect(300, 40));
    EXPECT_TRUE(path.contains({150, 20}));
    EXPECT_FALSE(path.contains({10, 20}));  // inside the rectangle, left of the pill
    EXPECT_FALSE(path.contains({19, 1}));   // the rounded top-left corner
    EXPECT_TRUE(path.contains({40, 20}));
}

TEST(HalvanaNotchShape, AnimatableDataCarriesTheRadiiAndTheCapOnly)
{
    HalvanaNotchShape shape(1, 2, 0.3, true, 4);
    EXPECT_EQ(shape.animatableData(), (HalvanaNotchShape::AnimatableData{1, 2, 4}));
    shape.setAnimatableData({5, 6, 7});
    // Comparing whole shapes also shows that the smoothness of 0.3 and the pill flag, which are
    // not in the animated data, came through unchanged.
    EXPECT_EQ(shape, HalvanaNotchShape(5, 6, 0.3, true, 7));
}

// The squares cover x 0 to 10 and 5 to 15. So x 7 lies in both, x 2 in the first alone and x 16 in
// neither.
TEST(HalvanaPath, NonZeroWindingCountsOverlappingSubpathsOnce)
{
    HalvanaPath path;
    for (double offset : {0.0, 5.0}) { // two overlapping squares with the same orientation
        path.moveTo({offset, 0});
        path.lineTo({offset + 10, 0});
        path.lineTo({offset + 10, 10});
        path.lineTo({offset, 10});
        path.close();
    }
    EXPECT_TRUE(path.contains({7, 5})); // winding 2: still inside (even-odd would say outside)
    EXPECT_TRUE(path.contains({2, 5}));
    EXPECT_FALSE(path.contains({16, 5}));
}

TEST(HalvanaPath, SvgTextIsCompact)
{
    HalvanaPath path;
    path.moveTo({0, 0});
    path.lineTo({10.5, -0.0});
    path.cubicTo({1, 2}, {3, 4.25}, {5, 6});
    path.close();
    // Negative zero is written as plain 0, and numbers carry no trailing zeros.
    EXPECT_EQ(path.svg(), "M 0 0 L 10.5 0 C 1 2 3 4.25 5 6 Z");
}

// A process locale with a decimal comma, built for the test with localedef
// (the system may have none installed); the previous locale returns after.
class DecimalCommaLocale {
public:
    // Each early return leaves m_active false, so a failed set-up shows through active() and not
    // as an exception.
    DecimalCommaLocale()
    {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array.
        char pattern[] = "/tmp/halvana-locale-XXXXXX";
        if (!mkdtemp(pattern))
            return;
        m_dir = pattern;
        const std::string command = "localedef -i de_DE -f UTF-8 " + m_dir + "/de_DE.UTF-8 >/dev/null 2>&1";
        if (std::system(command.c_str()) > 1) // 1: built with warnings
            return;
        ::setenv("LOCPATH", m_dir.c_str(), 1);
        // Asked for before the switch and copied into a string, because a later setlocale call may
        // overwrite the text it returned.
        m_previous = std::setlocale(LC_ALL, nullptr);
        m_active = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }
    ~DecimalCommaLocale()
    {
        std::setlocale(LC_ALL, m_previous.c_str());
        ::unsetenv("LOCPATH");
        // With an error code remove_all reports a failure without throwing, which matters in a
        // destructor.
        std::error_code ignored;
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir, ignored);
    }
    // A locale that loads but keeps a decimal point would prove nothing, so the separator is
    // checked too.
    bool active() const { return m_active && std::string(std::localeconv()->decimal_point) == ","; }

private:
    std::string m_dir;
    std::string m_previous = "C";
    bool m_active = false;
};

TEST(HalvanaPath, SvgNumbersKeepTheirPointUnderADecimalCommaLocale)
{
    DecimalCommaLocale locale;
    ASSERT_TRUE(locale.active()) << "could not make a de_DE locale with localedef";
    char formatted[16];
    std::snprintf(formatted, sizeof formatted, "%.1f", 0.5);
    // Shows that plain formatting really does write a comma in this process; without that, the
    // checks below would pass under any locale.
    ASSERT_STREQ(formatted, "0,5"); // the fault this guards against
    HalvanaPath path;
    path.moveTo({0, 0});
    path.lineTo({10.5, 0.125});
    EXPECT_EQ(path.svg(), "M 0 0 L 10.5 0.125");
    // A width of 190.5 puts the right edge on a fraction, so the outline is certain to hold a
    // number with a decimal separator.
    const std::string outline = HalvanaNotchShape(10, 17, 0.9, false, 48).path(rect(190.5, 32)).svg();
    EXPECT_EQ(outline.find(','), std::string::npos) << outline;
    EXPECT_NE(outline.find("190.5"), std::string::npos) << outline;
}

} // namespace
