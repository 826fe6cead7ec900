/*
 * Checks how the output grid and the memo are saved as text files. The grid becomes one
 * comma-separated line per data row, and the memo is written line by line. Saving the grid adds a
 * log line to the memo after the file is written, while save_memo_with_log adds its line first so
 * that the file contains it. A failed save throws UserError.
 */
#include "shell/output_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "jobs/workspace.h"
#include "shell/errors.h"
#include "test_support.h"

namespace tarnwell {
namespace {

namespace fs = std::filesystem;

struct OutputFilesFixture : ::testing::Test {
    fs::path dir;
    Workspace ws;
    void SetUp() override {
        dir = fresh_test_dir("tarnwell_output_files_");
    }
    void TearDown() override { fs::remove_all(dir); }
};

TEST_F(OutputFilesFixture, GridRowsStopAtTheFirstEmptyOrBlankCell) {
    GridModel& g = ws.output_grid;
    g.set_cell(0, 0, "head");  // headers are never written
    g.set_cell(0, 1, "1");
    g.set_cell(1, 1, "a");
    g.set_cell(2, 1, "b");
    g.set_cell(3, 1, "c");
    g.set_cell(1, 3, "x");
    g.set_cell(2, 3, "y");
    g.set_cell(4, 3, "z");
    g.set_cell(1, 4, "p");
    g.set_cell(2, 4, "  ");
    g.set_cell(3, 4, "q");
    g.set_cell(2, 5, "lost");  // column 1 empty: an empty line
    g.set_cell(19, 19, "last");
    const auto lines = output_grid_lines(g);
    // The grid has 20 rows, and row 0 is the header, so lines[0] is row 1.
    ASSERT_EQ(lines.size(), 19u);
    EXPECT_EQ(lines[0], "a,b,c");
    EXPECT_EQ(lines[1], "");
    // Column 3 of this row is empty, so the "z" in column 4 is dropped.
    EXPECT_EQ(lines[2], "x,y");
    EXPECT_EQ(lines[3], "p");
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[18], "");

    g.set_cell(1, 19, "1");
    // With columns 1 to 18 filled there is no gap left, and the "last" in column 19 is reached.
    for (int c = 2; c <= 18; ++c) g.set_cell(c, 19, std::to_string(c));
    EXPECT_EQ(output_grid_lines(g)[18], "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,last");
}

TEST_F(OutputFilesFixture, SavingTheGridWritesEveryRowThenLogs) {
    const fs::path file = dir / "grid out.dat";
    save_output_grid(ws.output_grid, ws.memo, file.string());
    // An empty row still gives its newline.
    EXPECT_EQ(read_whole_file(file), std::string(19, '\n'));
    EXPECT_EQ(ws.memo.lines(), std::vector<std::string>{">Save KRT to file " + file.string()});
}

TEST_F(OutputFilesFixture, FailedSavesKeepTheOldFileAndLogNothing) {
    const fs::path missing_dir = dir / "no such dir" / "grid.dat";
    EXPECT_THROW(save_output_grid(ws.output_grid, ws.memo, missing_dir.string()), UserError);
    EXPECT_TRUE(ws.memo.lines().empty());

    // A directory in the way of the target: the save fails and the directory stays.
    const fs::path blocked = dir / "blocked";
    // The directory is given content so that it cannot be replaced or removed as an empty one
    // could.
    fs::create_directories(blocked / "inside");
    ws.memo.append("line");
    EXPECT_THROW(save_memo(ws.memo, blocked.string()), UserError);
    EXPECT_TRUE(fs::is_directory(blocked / "inside"));
}

TEST_F(OutputFilesFixture, MemoSavedAsItIsOrWithItsLogLine) {
    ws.memo.append("> first");
    ws.memo.append("");
    ws.memo.append("Estimated Partition =");
    const fs::path plain = dir / "memo.txt";
    save_memo(ws.memo, plain.string());
    EXPECT_EQ(read_whole_file(plain), "> first\n\nEstimated Partition =\n");
    // Still three lines: this form of saving logs nothing.
    EXPECT_EQ(ws.memo.size(), 3u);

    const fs::path logged = dir / "memo2.txt";
    save_memo_with_log(ws.memo, logged.string());
    EXPECT_EQ(read_whole_file(logged),
              "> first\n\nEstimated Partition =\n>Save output to file " + logged.string() + "\n");
}

}  // namespace
}  // namespace tarnwell
