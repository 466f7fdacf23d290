/*
 * Checks the Qt-backed text measurer against the font Qt resolves and against its own results for
 * other texts, sizes and weights. Widths and heights are mostly compared with each other, so the
 * tests don't depend on exact glyph metrics. Fonts and Qt weights come from static calls, while
 * measuring goes through an instance. The installing test changes the process-wide current
 * measurer and clears it again.
 */
#include "Platform/Text/QtTextMeasurer.h"

#include <QFontInfo>

#include <gtest/gtest.h>

#include <cmath>

using namespace Platform;

namespace {

TEST(QtTextMeasurer, ResolvesTheInterFamilyAtEveryWeight)
{
    ASSERT_TRUE(QtTextMeasurer::ensureFontLoaded());
    for (FontWeight w : {FontWeight::ultraLight, FontWeight::regular, FontWeight::semibold, FontWeight::black}) {
        // QFontInfo describes the font Qt matched, not the one requested, so a silent fallback to
        // another family fails here.
        const QFontInfo info(QtTextMeasurer::font(13, w));
        EXPECT_EQ(info.family(), QStringLiteral("Inter"));
        EXPECT_EQ(info.pixelSize(), 13);
    }
}

TEST(QtTextMeasurer, WeightsFollowTheSystemsOrder)
{
    const FontWeight order[] = {FontWeight::ultraLight, FontWeight::thin, FontWeight::light,
                                FontWeight::regular, FontWeight::medium, FontWeight::semibold,
                                FontWeight::bold, FontWeight::heavy, FontWeight::black};
    // Starts at 1 to compare each weight with the one before it. Two weights sharing a Qt value
    // also fail, as the comparison is strict.
    for (std::size_t i = 1; i < std::size(order); ++i)
        EXPECT_LT(QtTextMeasurer::qtWeight(order[i - 1]), QtTextMeasurer::qtWeight(order[i])) << i;
    EXPECT_EQ(QtTextMeasurer::qtWeight(FontWeight::regular), QFont::Normal);
    EXPECT_EQ(QtTextMeasurer::qtWeight(FontWeight::bold), QFont::Bold);
}

TEST(QtTextMeasurer, WidthGrowsWithTextSizeAndWeight)
{
    const QtTextMeasurer m;
    const std::string text = "Now Playing";
    double previous = 0;
    // The prefixes run from "N" to the whole text. Cutting by bytes can't split a character
    // because the text is ASCII.
    for (std::size_t n = 1; n <= text.size(); ++n) {
        const double w = m.width(text.substr(0, n), 13, FontWeight::regular);
        EXPECT_GT(w, previous) << n;
        previous = w;
    }
    double smaller = 0;
    for (double size : {8.0, 11.0, 12.0, 13.0, 17.0, 30.0}) {
        const double w = m.width(text, size, FontWeight::medium);
        EXPECT_GT(w, smaller) << size;
        smaller = w;
    }
    EXPECT_GT(m.width(text, 13, FontWeight::bold), m.width(text, 13, FontWeight::regular));
    EXPECT_GT(m.lineHeight(17, FontWeight::regular), m.lineHeight(13, FontWeight::regular));
}

TEST(QtTextMeasurer, FractionalSizesMeasureAtTheWholePixelSizeQtDraws)
{
    const QtTextMeasurer m;
    // Pairs of requested and drawn size: 12.5 rounds up to 13, 12.49 down to 12, and 0.3 is raised
    // to 1 rather than dropping to 0.
    const std::pair<double, double> cases[] = {{12.5, 13}, {12.49, 12}, {11.6, 12}, {0.3, 1}};
    for (const auto& [size, drawn] : cases) {
        EXPECT_EQ(m.width("Sneak peek", size, FontWeight::regular), m.width("Sneak peek", drawn, FontWeight::regular))
            << size;
        EXPECT_EQ(QFontInfo(QtTextMeasurer::font(size, FontWeight::regular)).pixelSize(), drawn) << size;
    }
}

TEST(QtTextMeasurer, CountsCharactersNotBytes)
{
    const QtTextMeasurer m;
    // Two glyphs in four bytes measure like two glyphs.
    EXPECT_LT(m.width("éé", 13, FontWeight::regular), m.width("eeee", 13, FontWeight::regular));
}

TEST(QtTextMeasurer, UnusableSizesAndEmptyTextMeasureZero)
{
    const QtTextMeasurer m;
    for (double size : {0.0, -4.0, std::nan(""), double(INFINITY)}) {
        EXPECT_EQ(m.width("text", size, FontWeight::regular), 0) << size;
        EXPECT_EQ(m.lineHeight(size, FontWeight::regular), 0) << size;
    }
    EXPECT_EQ(m.width("", 13, FontWeight::regular), 0);
}

TEST(QtTextMeasurer, InstallingMakesItCurrent)
{
    QtTextMeasurer& installed = installQtTextMeasurer();
    EXPECT_EQ(&TextMeasurer::current(), &installed);
    TextMeasurer::setCurrent(nullptr);
}

} // namespace
