/*
 * Checks the row heights container against a plain list of heights that receives the same edits.
 * After each of 400 random steps the sizes, heights, tops, total and position lookups are compared
 * with sums built up row by row. A short fixed case at the end covers reset and a row without
 * height.
 */
#include <ui/session/TimelineRowHeights.h>

#include <QRandomGenerator>
#include <gtest/gtest.h>

// Random appends, inserts, removals and height changes, each followed by every row's top and the row at
// every position checked against a plain walk over the heights.
TEST(TimelineRowHeights, TopsAndRowsAtPositionsMatchAPlainWalk)
{
    // The fixed seed repeats the same steps on each run, so a step number in a failure can be
    // reached again.
    QRandomGenerator random(37);
    TimelineRowHeights rows;
    QList<int> plain;
    // About one row in four gets height 0, which makes neighbouring rows share a top.
    const auto height = [&] { return random.bounded(4) == 0 ? 0 : int(random.bounded(1, 300)); };
    for (int step = 0; step < 400; ++step) {
        const int kind = int(random.bounded(10));
        // Kind 0 inserts at a random row, 1 to 3 append, 4 removes and 5 to 9 change a height. An
        // empty list can only grow, since bounded needs a row to choose from.
        if (kind < 4 || plain.isEmpty()) {
            QList<int> added;
            for (int i = int(random.bounded(1, 6)); i > 0; --i)
                added.append(height());
            const int at =
                kind == 0 && !plain.isEmpty() ? int(random.bounded(plain.size())) : int(plain.size());
            rows.insert(at, added);
            for (int i = 0; i < added.size(); ++i)
                plain.insert(at + i, added.at(i));
        } else if (kind < 5) {
            const int at = int(random.bounded(plain.size()));
            // Cut to the rows that remain: at row 8 of 10, a drawn 3 becomes 2.
            const int count = std::min<int>(int(random.bounded(1, 4)), int(plain.size()) - at);
            rows.remove(at, count);
            plain.remove(at, count);
        } else {
            const int at = int(random.bounded(plain.size()));
            const int h = height();
            rows.setHeight(at, h);
            plain[at] = h;
        }
        ASSERT_EQ(rows.size(), plain.size()) << "step " << step;
        qint64 top = 0;
        for (int row = 0; row < plain.size(); ++row) {
            ASSERT_EQ(rows.height(row), plain.at(row)) << "step " << step;
            ASSERT_EQ(rows.top(row), top) << "step " << step << ", row " << row;
            // The loop body never runs for a row of height 0, so such a row is not expected from
            // any lookup.
            for (qint64 y = top; y < top + plain.at(row); y += 37)
                ASSERT_EQ(rows.rowAt(y), row) << "step " << step << ", y " << y;
            top += plain.at(row);
        }
        ASSERT_EQ(rows.total(), top) << "step " << step;
        // The end of the last row belongs to no row and answers the row count, while a negative
        // position answers row 0.
        ASSERT_EQ(rows.rowAt(top), rows.size()) << "step " << step;
        ASSERT_EQ(rows.rowAt(-5), 0) << "step " << step;
    }
    // The tops are 0, 5 and 5, so position 5 skips row 1 and belongs to row 2.
    rows.reset({5, 0, 7});
    EXPECT_EQ(rows.top(2), 5);
    EXPECT_EQ(rows.rowAt(5), 2) << "a row of no height holds no position";
}
