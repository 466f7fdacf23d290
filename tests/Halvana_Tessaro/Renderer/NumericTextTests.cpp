/*
 * Checks how a numeric text is split into cells and how a change from one text to the next is
 * shown. Three tests call plain functions on split characters: the value read from a text, the
 * choice between doing nothing, rolling cells and rebuilding, and the cell widths. The last test
 * drives the model through a chain of texts, where a step starts from the state the one before
 * left, and counts the signals a view would act on. The width test and the model share one
 * measurer.
 */
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginNumericText.h"

#include "tests/support/UnevenDigitsMeasurer.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace NumericTextRules;
using Mode = Change::Mode;

namespace {

const TestSupport::UnevenDigitsMeasurer measurer;

QStringList chars(const char* text) { return splitCharacters(QString::fromUtf8(text)); }

TEST(NumericValue, KeepsNumbersAndPointsOnly)
{
    // Percent sign, comma and minus are dropped before reading, so "-4" gives 4 and "1,250" gives
    // 1250. What is left must be one number: "1.2.3" keeps both points and gives 0, as a text
    // without digits does.
    struct Case {
        const char* text;
        double value;
    } cases[] = {{"12", 12}, {"1,250", 1250}, {"12.5%", 12.5}, {"ab", 0}, {"", 0}, {"1.2.3", 0}, {"-4", 4},
                 {".5", 0.5}, {"\u0661\u0662", 0} /* numerals the reader does not take */};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(numericValue(chars(c.text)), c.value) << c.text;
}

TEST(NumericChange, RollsOnlyChangedCellsOfEqualLength)
{
    const QColor white(255, 255, 255), red(255, 0, 0);
    // Cell indices count characters, separators included: in "1,250" the 5 is cell 3, and from
    // "19:59" to "20:00" the colon, cell 2, stays out of the list. Direction compares values, here
    // 1959 and 2000, and equal values count as up.
    struct Case {
        const char* name;
        const char* from;
        QColor fromColor;
        const char* to;
        QColor toColor;
        bool inWindow;
        Change change;
    } cases[] = {
        {"same text and colour", "12", white, "12", white, true, {Mode::none, {}, true}},
        {"same text, new tint", "12", white, "12", red, true, {Mode::rebuild, {}, true}},
        {"12 to 13 rolls the second cell up", "12", white, "13", white, true, {Mode::roll, {1}, true}},
        {"13 to 12 rolls down", "13", white, "12", white, true, {Mode::roll, {1}, false}},
        {"9 to 10 changes the count", "9", white, "10", white, true, {Mode::rebuild, {}, true}},
        {"ab to ac rolls up (both 0)", "ab", white, "ac", white, true, {Mode::roll, {1}, true}},
        {"1,250 to 1,260", "1,250", white, "1,260", white, true, {Mode::roll, {3}, true}},
        {"not in a window", "12", white, "13", white, false, {Mode::rebuild, {}, true}},
        {"text and tint change together", "12", white, "13", red, true, {Mode::rebuild, {}, true}},
        {"several cells", "19:59", white, "20:00", white, true, {Mode::roll, {0, 1, 3, 4}, true}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decide(chars(c.from), c.fromColor, chars(c.to), c.toColor, c.inWindow), c.change) << c.name;
}

TEST(NumericCells, DigitsShareOneWidth)
{
    const auto widths = cellWidths(chars("11:08"), 10, Platform::FontWeight::bold, measurer);
    ASSERT_EQ(widths.size(), 5u);
    // The digits all take 6 and the colon keeps its own 3, so swapping one digit for another moves
    // no neighbour.
    EXPECT_EQ(widths, (std::vector<double>{6, 6, 3, 6, 6}));
    // The string holds four UTF-16 units but two visible characters: the e with its combining
    // accent, and the emoji made of a surrogate pair.
    EXPECT_EQ(splitCharacters(QString::fromUtf8("e\u0301\U0001F600")).size(), 2);
}

TEST(NumericModel, ARollTouchesOnlyTheChangedRowAndARebuildResets)
{
    HalvanaJSONPluginNumericTextModel model(measurer);
    model.setInWindow(true);
    model.setViewWidth(40);
    model.setViewHeight(14);
    model.apply(QStringLiteral("12"), Qt::white);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_DOUBLE_EQ(model.contentWidth(), 12);
    // Two cells of 6 make 12, and (40 - 12) / 2 = 14 centres them.
    EXPECT_DOUBLE_EQ(model.originX(), 14);
    EXPECT_DOUBLE_EQ(model.glyphHeight(), 13);

    // The spies start after the first text, so what filling the model emitted stays out of the
    // counts below.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    auto rollCount = [&](int row) { return model.data(model.index(row), HalvanaJSONPluginNumericTextModel::RollSerialRole).toInt(); };
    const int firstRolls = rollCount(0), secondRolls = rollCount(1);
    model.apply(QStringLiteral("13"), Qt::white);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(rollCount(0), firstRolls) << "the unchanged digit does not roll";
    EXPECT_EQ(rollCount(1), secondRolls + 1);
    EXPECT_EQ(model.data(model.index(1), HalvanaJSONPluginNumericTextModel::PreviousCharacterRole).toString(), QStringLiteral("2"));
    EXPECT_TRUE(model.data(model.index(1), HalvanaJSONPluginNumericTextModel::RollsUpRole).toBool());
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes[0][0].toModelIndex().row(), 1);

    model.apply(QStringLiteral("13"), Qt::white);
    EXPECT_EQ(resets.count(), 0) << "nothing changed, nothing done";
    EXPECT_EQ(changes.count(), 1);

    model.apply(QStringLiteral("13"), Qt::red);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(changes.count(), 1) << "a rebuild, not a roll";

    model.apply(QString(), Qt::red);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_DOUBLE_EQ(model.glyphHeight(), 13) << "an empty text still has a line's height";
}

} // namespace
