#include "HalvanaKit/SlotViews/LiveActivityDigitCells.h"

#include "tests/support/UnevenDigitsMeasurer.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

const TestSupport::UnevenDigitsMeasurer measurer;

TEST(DigitCells, EveryDigitTakesTheWidestDigitsCell)
{
    LiveActivityDigitCells cells(measurer);
    cells.setText(QStringLiteral("1:11"));
    const double ones = cells.contentWidth();
    cells.setText(QStringLiteral("0:08"));
    EXPECT_DOUBLE_EQ(cells.contentWidth(), ones) << "a ticking timer keeps its width";
    EXPECT_DOUBLE_EQ(ones, 3 * 6 + 3);
}

TEST(DigitCells, ChangedDigitsRollInTheCountingDirection)
{
    struct Case {
        const char* name;
        bool countsDown;
        bool inWindow;
        const char* from;
        const char* to;
        std::vector<int> rolled;
        bool up;
    } cases[] = {
        {"a timer counting down", true, true, "0:10", "0:09", {2, 3}, false},
        {"a number counting up", false, true, "0:09", "0:10", {2, 3}, true},
        {"another length replaces the cells", false, true, "9", "10", {}, true},
        {"not shown: no roll", true, false, "0:10", "0:09", {}, false},
    };
    for (const auto& c : cases) {
        LiveActivityDigitCells cells(measurer);
        cells.setCountsDown(c.countsDown);
        cells.setInWindow(c.inWindow);
        cells.setText(QString::fromUtf8(c.from));
        auto serials = [&] {
            std::vector<int> s;
            for (int row = 0; row < cells.rowCount(); ++row)
                s.push_back(cells.data(cells.index(row), LiveActivityDigitCells::RollSerialRole).toInt());
            return s;
        };
        const auto before = serials();
        QSignalSpy reset(&cells, &QAbstractItemModel::modelReset);
        cells.setText(QString::fromUtf8(c.to));
        // The rows that roll are those whose roll count grew.
        std::vector<int> rolled;
        const auto after = serials();
        for (std::size_t row = 0; row < after.size() && reset.count() == 0; ++row)
            if (row < before.size() && after[row] > before[row])
                rolled.push_back(int(row));
        EXPECT_EQ(rolled, c.rolled) << c.name;
        for (int row : rolled) {
            EXPECT_EQ(cells.data(cells.index(row), LiveActivityDigitCells::RollsUpRole).toBool(), c.up) << c.name;
            EXPECT_EQ(cells.data(cells.index(row), LiveActivityDigitCells::PreviousCharacterRole).toString(),
                      QString::fromUtf8(c.from).mid(row, 1)) << c.name;
        }
        EXPECT_EQ(reset.count(), c.rolled.empty() ? 1 : 0) << c.name;
        EXPECT_EQ(cells.characters().join(QString()), QString::fromUtf8(c.to)) << c.name;
    }
}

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
        cells.setViewWidth(c.width);
        EXPECT_NEAR(cells.scale(), c.scale, 1e-9) << c.width;
        EXPECT_EQ(cells.fits(), c.fits) << c.width;
        if (c.fits)
            EXPECT_NEAR(cells.originX() + cells.contentWidth() * cells.scale(), c.width, 1e-9) << "against the right edge";
    }
}

} // namespace
