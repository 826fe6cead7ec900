/*
 * Checks a grid of text cells through resizing, clearing and snapshots. Cells are addressed as
 * (column, row), while a snapshot is indexed [row][column]. Resizing only changes which cells are
 * visible, and reads outside that area give an empty text.
 */
#include "shell/grid_model.h"

#include <gtest/gtest.h>

namespace tarnwell {
namespace {

TEST(GridModel, HiddenCellsKeepTheirTextWhenTheGridShrinks) {
    GridModel g(9, 11);
    g.set_cell(8, 10, "last");
    g.set_cell(0, 0, "corner");
    g.set_row_count(5);
    g.set_col_count(3);
    EXPECT_EQ(g.cell(8, 10), "");
    EXPECT_EQ(g.snapshot().size(), 5u);
    EXPECT_EQ(g.snapshot()[0].size(), 3u);
    g.set_row_count(11);
    g.set_col_count(9);
    EXPECT_EQ(g.cell(8, 10), "last");
    EXPECT_EQ(g.cell(0, 0), "corner");
}

TEST(GridModel, OutsideCountsAndClears) {
    GridModel g(3, 3);
    EXPECT_EQ(g.cell(-1, 0), "");
    EXPECT_EQ(g.cell(3, 0), "");
    g.set_cell(-1, -1, "x");  // ignored
    g.set_cell(0, 1, "r1");
    g.set_cell(1, 0, "c1");
    g.set_cell(1, 1, "v");
    g.set_cell(2, 2, "w");
    // Row 0 and column 0 hold headers, which survive here; clear_all empties them too but keeps
    // the grid's size.
    g.clear_data();
    EXPECT_EQ(g.cell(0, 1), "r1");
    EXPECT_EQ(g.cell(1, 0), "c1");
    EXPECT_EQ(g.cell(1, 1), "");
    EXPECT_EQ(g.cell(2, 2), "");
    g.clear_all();
    EXPECT_EQ(g.cell(0, 1), "");
    EXPECT_EQ(g.col_count(), 3);
    // A count of zero is raised to one row.
    g.set_row_count(0);
    EXPECT_EQ(g.row_count(), 1);
}

TEST(GridModel, SnapshotIsRowMajorAndObserversAreTold) {
    GridModel g(3, 2, 36);
    int calls = 0;
    g.add_observer([&] { ++calls; });
    g.set_cell(2, 1, "b");
    g.set_default_col_width(50);
    EXPECT_EQ(g.default_col_width(), 50);
    auto s = g.snapshot();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[1][2], "b");
    // One call for the cell and one for the column width.
    EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace tarnwell
