/*
 * Checks the model that lays out a text as one cell per character and decides which cells roll
 * when the text changes. A change ends in one of three ways: nothing happens, some rows roll under
 * a single dataChanged notice, or the model resets. The tests tell these apart by the model's
 * signals and by a serial per row that grows with each roll. The remaining tests cover the
 * arithmetic that places and shrinks the cells within the view.
 */
#include "HalvanaKit/SlotViews/LiveActivityDigitCells.h"

#include "tests/support/UnevenDigitsMeasurer.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Lives as long as the program, so it outlasts the models built on it.
const TestSupport::UnevenDigitsMeasurer measurer;

TEST(DigitCells, EveryDigitTakesTheWidestDigitsCell)
{
    LiveActivityDigitCells cells(measurer);
    cells.setText(QStringLiteral("1:11"));
    const double ones = cells.contentWidth();
    cells.setText(QStringLiteral("0:08"));
    EXPECT_DOUBLE_EQ(cells.contentWidth(), ones) << "a ticking timer keeps its width";
    // Three digit cells of 6 and a colon of 3 make 21.
    EXPECT_DOUBLE_EQ(ones, 3 * 6 + 3);
}

// The rows that roll are those whose roll count grew; a replaced text resets
// the model. Text and colour go in as one change.
TEST(DigitCells, ChangedDigitsRollInTheirDirectionAndAnyOtherChangeReplacesTheCells)
{
    // "up" and "down" fix the direction beforehand; "withValue" takes it from the old and new
    // numbers.
    enum class Direction { up, down, withValue };
    enum class Outcome { none, roll, replace };
    const QColor white(255, 255, 255), red(255, 0, 0);
    struct Case {
        const char* name;
        Direction direction;
        bool inWindow;
        const char* from;
        QColor fromColor;
        const char* to;
        QColor toColor;
        Outcome outcome;
        std::vector<int> rolled;
        bool up;
    } cases[] = {
        {"a timer counting down", Direction::down, true, "0:10", white, "0:09", white, Outcome::roll, {2, 3}, false},
        {"a number counting up", Direction::up, true, "0:09", white, "0:10", white, Outcome::roll, {2, 3}, true},
        {"another length replaces the cells", Direction::up, true, "9", white, "10", white, Outcome::replace, {}, true},
        {"not shown: no roll", Direction::down, false, "0:10", white, "0:09", white, Outcome::replace, {}, false},
        {"same text and colour", Direction::withValue, true, "12", white, "12", white, Outcome::none, {}, true},
        {"same text, new tint", Direction::withValue, true, "12", white, "12", red, Outcome::replace, {}, true},
        {"text and tint change together", Direction::withValue, true, "12", white, "13", red, Outcome::replace, {}, true},
        {"12 to 13 rolls the second cell up", Direction::withValue, true, "12", white, "13", white, Outcome::roll, {1}, true},
        {"13 to 12 rolls down", Direction::withValue, true, "13", white, "12", white, Outcome::roll, {1}, false},
        {"ab to ac rolls up (both 0)", Direction::withValue, true, "ab", white, "ac", white, Outcome::roll, {1}, true},
        {"1,250 to 1,260", Direction::withValue, true, "1,250", white, "1,260", white, Outcome::roll, {3}, true},
        {"several cells", Direction::withValue, true, "19:59", white, "20:00", white, Outcome::roll, {0, 1, 3, 4}, true},
    };
    for (const auto& c : cases) {
        // A new model for each case, so no serial or text is left over from the one before.
        LiveActivityDigitCells cells(measurer);
        // Following the value, counting down has no say.
        cells.setCountsDown(c.direction != Direction::up);
        cells.setRollsWithValue(c.direction == Direction::withValue);
        cells.setInWindow(c.inWindow);
        // The starting text goes in before the signal spies exist, so its own notices are not
        // counted.
        cells.apply(QString::fromUtf8(c.from), c.fromColor);
        auto serials = [&] {
            std::vector<int> s;
            for (int row = 0; row < cells.rowCount(); ++row)
                s.push_back(cells.data(cells.index(row), LiveActivityDigitCells::RollSerialRole).toInt());
            return s;
        };
        const auto before = serials();
        QSignalSpy reset(&cells, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&cells, &QAbstractItemModel::dataChanged);
        cells.apply(QString::fromUtf8(c.to), c.toColor);
        std::vector<int> rolled;
        const auto after = serials();
        // After a reset the rows are new cells and their serials cannot be compared with the old
        // ones, so nothing is recorded as rolled.
        for (std::size_t row = 0; row < after.size() && reset.count() == 0; ++row)
            if (row < before.size() && after[row] > before[row])
                rolled.push_back(int(row));
        EXPECT_EQ(rolled, c.rolled) << c.name;
        for (int row : rolled) {
            // The direction belongs to the whole text: from 0:09 to 0:10 the last cell goes from 9
            // to 0 and still rolls up. The previous character is the one that leaves the cell,
            // here the 9.
            EXPECT_EQ(cells.data(cells.index(row), LiveActivityDigitCells::RollsUpRole).toBool(), c.up) << c.name;
            EXPECT_EQ(cells.data(cells.index(row), LiveActivityDigitCells::PreviousCharacterRole).toString(),
                      QString::fromUtf8(c.from).mid(row, 1)) << c.name;
        }
        EXPECT_EQ(reset.count(), c.outcome == Outcome::replace ? 1 : 0) << c.name;
        // A view visits its cells once per notice: a roll is one notice over
        // the changed rows only.
        ASSERT_EQ(changed.count(), c.outcome == Outcome::roll ? 1 : 0) << c.name;
        if (c.outcome == Outcome::roll) {
            // The notice spans the first to the last rolled row. From 19:59 to 20:00 that is 0 to
            // 4 and takes in the colon at row 2, whose serial stays as it was.
            EXPECT_EQ(changed[0][0].toModelIndex().row(), c.rolled.front()) << c.name;
            EXPECT_EQ(changed[0][1].toModelIndex().row(), c.rolled.back()) << c.name;
        }
        EXPECT_EQ(cells.characters().join(QString()), QString::fromUtf8(c.to)) << c.name;
        EXPECT_EQ(cells.color(), c.toColor) << c.name;
    }
}

// A plug-in's numeric text: centred on whole points, a line high even when empty.
TEST(DigitCells, CentredCellsSitOnWholePointsAndKeepALineHeight)
{
    LiveActivityDigitCells cells(measurer);
    cells.setCentered(true);
    // Set as well to show that centring wins: a trailing text would start at 41 - 12 = 29.
    cells.setTrailing(true);
    cells.setViewWidth(41);
    cells.setViewHeight(16);
    cells.setText(QStringLiteral("12"));
    EXPECT_DOUBLE_EQ(cells.contentWidth(), 12);
    // (41 - 12) / 2 is 14.5 and goes down to 14; the vertical origin, (16 - 13) / 2 = 1.5, goes
    // down to 1.
    EXPECT_DOUBLE_EQ(cells.originX(), 14) << "centred, not trailing, rounded down";
    EXPECT_DOUBLE_EQ(cells.lineHeight(), 13);
    EXPECT_DOUBLE_EQ(cells.originY(), 1);
    cells.setText(QString());
    EXPECT_EQ(cells.rowCount(), 0);
    EXPECT_DOUBLE_EQ(cells.lineHeight(), 13) << "an empty text still has a line's height";
}

// The scale is the view's width over the text's, at most 1 and at least the floor. 24 / 27 is
// about 0.89. The floor of 0.8 needs 21.6, so 21 keeps that scale and no longer fits.
TEST(DigitCells, ShrinksToTheFloorThenLeavesTheTextToTruncate)
{
    LiveActivityDigitCells cells(measurer);
    cells.setText(QStringLiteral("00:00")); // 4 x 6 + 3 = 27
    cells.setMinimumScale(0.8);
    cells.setTrailing(true);
    struct Case {
        double width;
        double scale;
        bool fits;
    } cases[] = {{40, 1, true}, {27, 1, true}, {24, 24 / 27.0, true}, {21.6, 0.8, true}, {21, 0.8, false}};
    for (const auto& c : cases) {
        // The same model is used throughout, so a new width alone must bring the scale and the fit
        // up to date.
        cells.setViewWidth(c.width);
        EXPECT_NEAR(cells.scale(), c.scale, 1e-9) << c.width;
        EXPECT_EQ(cells.fits(), c.fits) << c.width;
        // The origin allows for the shrunken width: at 40 the text starts at 13, at 24 it starts
        // at 0. Where the text does not fit, no position is expected.
        if (c.fits)
            EXPECT_NEAR(cells.originX() + cells.contentWidth() * cells.scale(), c.width, 1e-9) << "against the right edge";
    }
}

} // namespace
