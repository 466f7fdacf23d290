/*
 * Checks how a text is split into characters, read as a number and given cell widths in which
 * digits line up.
 */
#include "HalvanaKit/SlotViews/NumericTextRules.h"

#include "tests/support/UnevenDigitsMeasurer.h"

#include <gtest/gtest.h>

using namespace NumericTextRules;

namespace {

const TestSupport::UnevenDigitsMeasurer measurer;

QStringList chars(const char* text) { return splitCharacters(QString::fromUtf8(text)); }

// Other characters are dropped before parsing, so "-4" gives 4 and "1,250" gives 1250; what still
// does not parse, such as "1.2.3", gives 0.
TEST(NumericValue, KeepsNumbersAndPointsOnly)
{
    struct Case {
        const char* text;
        double value;
    } cases[] = {{"12", 12}, {"1,250", 1250}, {"12.5%", 12.5}, {"ab", 0}, {"", 0}, {"1.2.3", 0}, {"-4", 4},
                 {".5", 0.5}, {"\u0661\u0662", 0} /* numerals the reader does not take */};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(numericValue(chars(c.text)), c.value) << c.text;
}

TEST(NumericCells, DigitsShareOneWidth)
{
    const auto widths = cellWidths(chars("11:08"), 10, Platform::FontWeight::bold, measurer);
    ASSERT_EQ(widths.size(), 5u);
    EXPECT_EQ(widths, (std::vector<double>{6, 6, 3, 6, 6}));
    // Four UTF-16 units but two characters: the accent stays with its letter, and the surrogate
    // pair stays whole.
    EXPECT_EQ(splitCharacters(QString::fromUtf8("e\u0301\U0001F600")).size(), 2);
}

} // namespace
