/*
 * These tests hold down how chart text files are split into cells, opened into a workspace's grids
 * and option panel, and written back. Most write a small input into a fresh directory, open it,
 * and then compare grid cells, panel texts and the last memo line with fixed values. The save
 * tests compare raw bytes, so separators, line ends and empty rows all count. The two failed-save
 * tests run in a child process, because they give up rights or set limits that the test program
 * could not get back, and the child reports its result through its exit code.
 */
#include "charts/chart_files.h"
#include "charts/chart_rules.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "jobs/workspace.h"
#include "shell/errors.h"
#include "shared_data.h"
#include "test_support.h"

namespace tarnwell {
namespace {

namespace fs = std::filesystem;

// The test framework builds a new fixture object for each test, so the directory and the workspace
// start fresh every time and no test sees the charts of another.
class ChartFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fresh_test_dir("tarnwell_chart_files_");
    }
    void TearDown() override {
        std::error_code ec;
        // The read-only save test takes write permission off the directory, and entries cannot be
        // removed from a directory without it, so the rights come back before the removal. The
        // error code arguments keep a failed clean-up from throwing.
        fs::permissions(dir, fs::perms::owner_all, ec);
        fs::remove_all(dir, ec);
    }
    std::string write(const std::string& name, const std::string& bytes) {
        std::string path = (dir / name).string();
        write_whole_file(path, bytes);
        return path;
    }
    // Takes the whole grid row from column 0, so an expected list begins with the row's label and
    // also holds the estimated-label column at its end.
    std::vector<std::string> row(const GridModel& g, int r) {
        std::vector<std::string> out;
        for (int c = 0; c < g.col_count(); ++c) out.push_back(g.cell(c, r));
        return out;
    }

    fs::path dir;
    Workspace ws;
};

// Blanks, tabs, commas, slashes, plus signs, parentheses and bytes outside ASCII part the cells,
// while semicolon, point, minus, colon, backslash and underscore stay inside them. A run of
// separators parts two cells once, so it gives no empty cell.
TEST_F(ChartFiles, CellReaderSplitsAtNonWordCharacters) {
    // The literal with the two-byte character is written in two pieces because a hex escape takes
    // in every hex digit that follows: joined, the 8 would become part of the escape.
    struct Case {
        const char* line;
        std::vector<std::string> cells;
        // Columns the line asks for, which can be more than its cells: the comma that ends "1,2,"
        // opens a third column with nothing in it, and ",," has no cell yet still needs 1.
        int needed;
    } cases[] = {
        {"1 2 3 4", {"1", "2", "3", "4"}, 4},
        {"5,6;7 8", {"5", "6;7", "8"}, 3},
        {"A/1 -3.5", {"A", "1", "-3.5"}, 3},
        {"a+b (c) x:\\y_z", {"a", "b", "c", "x:\\y_z"}, 4},
        {"1,,2\t\t3", {"1", "2", "3"}, 3},
        {"1,2,", {"1", "2"}, 3},
        {",,", {}, 1},
        {"7\xC3\xA9"
         "8",
         {"7", "8"},
         2},
    };
    for (const Case& c : cases) {
        // No case expects -1, so a reader that leaves the count unset fails the check.
        int needed = -1;
        EXPECT_EQ(read_chart_line(c.line, needed), c.cells) << c.line;
        EXPECT_EQ(needed, c.needed) << c.line;
    }
}

// The widest line sets the width: a shorter last line cuts no column off the
// others, and the estimated-label column comes after every row's data.
TEST_F(ChartFiles, OpenGenotypeChartTakesTheLayoutFromTheWidestLine) {
    // All three line-end styles must give the same chart. The middle line holds three blanks and
    // makes no row, so two data rows remain.
    for (const char* end : {"\r\n", "\n", "\r"}) {
        Workspace w;
        w.genotype_chart.set_cell(12, 20, "old");  // even hidden cells go
        std::string path =
            write("geno.txt", std::string("1 2 3 4") + end + "   " + end + "\t5,6;7 8  " + end);
        open_genotype_chart(w, path);
        const GridModel& g = w.genotype_chart;
        EXPECT_EQ(g.row_count(), 3) << end;
        // Six columns are the label column 0, four data columns from the widest line, and the
        // estimated-label column 5. The panel's column count leaves out column 0 and therefore
        // shows 5.
        EXPECT_EQ(g.col_count(), 6);
        EXPECT_EQ(row(g, 0), (std::vector<std::string>{"", "L 1a", "L 1b", "L 2a", "L 2b", "EGrID"}));
        EXPECT_EQ(row(g, 1), (std::vector<std::string>{"1", "1", "2", "3", "4", ""}));
        // The shorter line fills three cells and leaves column 4 empty; its last data cell does
        // not move the estimated-label column to the left.
        EXPECT_EQ(row(g, 2), (std::vector<std::string>{"2", "5", "6;7", "8", "", ""}));
        EXPECT_EQ(w.panel.text(Opt::GenotypesInColumnsFrom), "1");
        EXPECT_EQ(w.panel.text(Opt::GenotypesInColumnsTo), "4");
        EXPECT_EQ(w.panel.text(Opt::GenotypesInRowsFrom), "1");
        EXPECT_EQ(w.panel.text(Opt::GenotypesInRowsTo), "2");
        EXPECT_EQ(w.panel.text(Opt::EstimatedSgLabelsInColumn), "5");
        // A 0 in a label range means that no column holds labels: the reader takes each data
        // column as genotypes.
        EXPECT_EQ(w.panel.text(Opt::IndivLabelsInColumnsTo), "0");
        EXPECT_EQ(w.panel.text(Opt::GroupLabelsInColumnsFrom), "0");
        EXPECT_EQ(w.panel.text(Opt::GenotypeColumns), "5");
        EXPECT_EQ(w.panel.text(Opt::GenotypeRows), "2");
        EXPECT_EQ(w.panel.text(Opt::GenotypeGridTitle), path);
        EXPECT_EQ(w.memo.lines().back(), ">File " + path + " read.");
        EXPECT_EQ(g.cell(12, 20), "");
        // Growing the grid to 30 by 30 brings column 12, row 20 into view. It is still empty, so
        // opening the file really cleared the old cell and did not just hide it.
        w.panel.set_text(Opt::GenotypeRows, "30");
        w.panel.set_text(Opt::GenotypeColumns, "30");
        EXPECT_EQ(g.cell(12, 20), "");
    }
}

// Lines of equal length get the same headers as uneven ones, and the line end after the last line
// adds no row: three rows are the header and two individuals.
TEST_F(ChartFiles, OpenGenotypeChartLabelsAnEvenFile) {
    open_genotype_chart(ws, write("g.txt", "1,2,3,4\r\n5,6,7,8\r\n"));
    EXPECT_EQ(row(ws.genotype_chart, 0),
              (std::vector<std::string>{"", "L 1a", "L 1b", "L 2a", "L 2b", "EGrID"}));
    EXPECT_EQ(ws.genotype_chart.row_count(), 3);
}

// Saving ends a row at its first empty cell, so the two cells that pad the last row come back as
// nothing and not as trailing commas. The input uses CR LF because that is what saving writes.
TEST_F(ChartFiles, AShortLastLineSavesBackAsItWasRead) {
    const std::string text = "1,2,3,4\r\n5,6,7,8\r\n9,10\r\n";
    open_genotype_chart(ws, write("short.txt", text));
    EXPECT_EQ(ws.panel.text(Opt::EstimatedSgLabelsInColumn), "5");
    save_genotype_chart(ws, (dir / "saved.txt").string());
    EXPECT_EQ(read_whole_file(dir / "saved.txt"), text);
}

// Where a spin edit's maximum meets more data than it shows, nothing is cut.
TEST_F(ChartFiles, CountsBeyondTheSpinMaximumKeepEveryRowAndColumn) {
    // Builds a line of the numbers 1 to 10005, so that a cell's text tells which column it came
    // from.
    std::string wide = "1";
    for (int c = 2; c <= 10005; ++c) {
        wide += ',';
        wide += std::to_string(c);
    }
    open_genotype_chart(ws, write("wide.txt", wide + "\r\n" + wide + "\r\n"));
    // Turning the chart swaps rows and columns: the cell at column 10005, row 1 must land at
    // column 1, row 10005. The 10007 rows are the header, the 10005 data columns and one more.
    rotate_genotype_chart(ws);
    EXPECT_EQ(ws.genotype_chart.row_count(), 10007);  // the estimated-label column too
    EXPECT_EQ(ws.genotype_chart.cell(1, 10005), "10005");

    std::string lines;
    // 10001 lines are one more than the largest row count that can be typed; with the header row
    // the grid must have 10002.
    for (int r = 1; r <= 10001; ++r) lines += "0.5,0.5\r\n";
    open_allele_chart(ws, write("alleles.txt", lines));
    EXPECT_EQ(ws.allele_chart.row_count(), 10002);
    save_allele_chart(ws, (dir / "alleles_saved.txt").string());
    EXPECT_EQ(read_whole_file(dir / "alleles_saved.txt"), lines);
}

TEST_F(ChartFiles, GenotypeFileLongerThanTheRowsSpinKeepsEveryRow) {
    // The Rows spin edit stops at 10000 for typing; a file of more
    // individuals must still show and extract all of them.
    std::string text;
    // Both cells of a line hold its own number, so a row that was lost or moved shows up as a
    // wrong number in row 10003.
    for (int i = 1; i <= 10003; ++i) text += std::to_string(i) + " " + std::to_string(i) + "\n";
    open_genotype_chart(ws, write("long.txt", text));
    const GridModel& g = ws.genotype_chart;
    EXPECT_EQ(g.row_count(), 10004);
    EXPECT_EQ(g.cell(1, 10003), "10003");
    EXPECT_EQ(g.cell(0, 10003), "10003");
    EXPECT_EQ(ws.panel.text(Opt::GenotypesInRowsTo), "10003");

    // Typed values are still held at the spin edit's maximum.
    ws.panel.set_text(Opt::AlleleRows, "50000");
    // 50000 is held at 10000, and the header row makes 10001. The limit applies to typed values,
    // not to sizes that come from a file.
    EXPECT_EQ(ws.allele_chart.row_count(), 10001);
}

// Lines of nothing but blanks and tabs count as no data. The old cell and the old ranges must go,
// or a job would read columns that the chart no longer has.
TEST_F(ChartFiles, EmptyGenotypeFileGivesAnEmptyChart) {
    ws.genotype_chart.set_cell(1, 1, "5");
    ws.panel.set_text(Opt::GenotypesInColumnsFrom, "1");
    ws.panel.set_text(Opt::GenotypesInColumnsTo, "2");
    ws.panel.set_text(Opt::EstimatedSgLabelsInColumn, "3");
    std::string path = write("empty.txt", "\r\n  \r\n\t\n");
    open_genotype_chart(ws, path);
    // The header row and the label column remain even in an empty chart, so the smallest size is 1
    // by 1 and not 0 by 0.
    EXPECT_EQ(ws.genotype_chart.row_count(), 1);
    EXPECT_EQ(ws.genotype_chart.col_count(), 1);
    EXPECT_EQ(ws.genotype_chart.cell(1, 1), "");
    for (Opt id : {Opt::GenotypesInColumnsFrom, Opt::GenotypesInColumnsTo, Opt::GenotypesInRowsFrom,
                   Opt::GenotypesInRowsTo, Opt::IndivLabelsInColumnsFrom,
                   Opt::GroupLabelsInColumnsTo, Opt::EstimatedSgLabelsInColumn})
        EXPECT_EQ(ws.panel.text(id), "0");
    EXPECT_EQ(ws.memo.lines().back(), ">File " + path + " read.");
}

TEST_F(ChartFiles, OpenAlleleChartTakesTheWidestLine) {
    for (bool trailing_comma : {false, true}) {
        Workspace w;
        w.panel.set_text(Opt::AlleleGridTitle, "before");
        // The trailing comma asks for one more column, so the same six numbers make a chart of
        // seven columns. The widest line stands in the middle, which shows that neither the first
        // nor the last line sets the width.
        std::string six = trailing_comma ? "1,2,3,4,5,6," : "1,2,3,4,5,6";
        std::string path = write("a.txt", "0.1 0.2 0.3 0.4\r\n" + six + "\r\n\r\na b c d e\r\n");
        open_allele_chart(w, path);
        const GridModel& g = w.allele_chart;
        const int cols = trailing_comma ? 7 : 6;
        // Four rows are the header and three loci: the blank line in the file makes no row and
        // takes no locus number.
        EXPECT_EQ(g.row_count(), 4);
        EXPECT_EQ(g.col_count(), cols + 1);
        EXPECT_EQ(w.panel.text(Opt::LociInRowsFrom), "1");
        EXPECT_EQ(w.panel.text(Opt::LociInRowsTo), "3");
        EXPECT_EQ(w.panel.text(Opt::AlleleFreqInColumnsTo), std::to_string(cols));
        EXPECT_EQ(w.panel.text(Opt::AlleleColumns), std::to_string(cols));
        EXPECT_EQ(w.panel.text(Opt::AlleleRows), "3");
        EXPECT_EQ(g.cell(4, 1), "0.4");
        EXPECT_EQ(g.cell(5, 1), "");
        EXPECT_EQ(g.cell(6, 2), "6");
        EXPECT_EQ(g.cell(5, 3), "e");
        EXPECT_EQ(g.cell(6, 3), "");
        EXPECT_EQ(g.cell(0, 3), "L 3");
        EXPECT_EQ(g.cell(cols, 0), std::to_string(cols));
        EXPECT_EQ(w.panel.text(Opt::AlleleGridTitle), path);
        EXPECT_EQ(w.memo.lines().back(), ">File " + path + " read.");
    }
}

TEST_F(ChartFiles, OneLineAlleleFileGetsAnExtraEmptyRow) {
    // The spin edit shows 2 already, yet the size rule still makes the room.
    ws.panel.set_text(Opt::AlleleRows, "2");
    open_allele_chart(ws, write("one.txt", "0.5 0.5\n"));
    // The grid keeps room for at least two data rows and two data columns, hence 3 with the
    // header. The range set for the loci still ends at the one line that was read.
    EXPECT_EQ(ws.allele_chart.row_count(), 3);
    EXPECT_EQ(ws.allele_chart.col_count(), 3);
    EXPECT_EQ(ws.panel.text(Opt::LociInRowsTo), "1");
    EXPECT_EQ(ws.panel.text(Opt::AlleleRows), "2");

    // The same minimum across: one data column still gives a grid of three columns, with the
    // frequency range ending at 1.
    open_allele_chart(ws, write("col.txt", "0.5\n0.5\n0.5\n"));
    EXPECT_EQ(ws.allele_chart.col_count(), 3);
    EXPECT_EQ(ws.panel.text(Opt::AlleleFreqInColumnsTo), "1");
}

// A reader must have the whole file before it touches the workspace: after the error the cells,
// the grid size and the memo are as they were.
TEST_F(ChartFiles, FileThatCannotBeReadChangesNothing) {
    ws.genotype_chart.set_cell(1, 1, "7");
    ws.allele_chart.set_cell(1, 1, "0.5");
    const std::string missing = (dir / "missing.txt").string();
    try {
        open_genotype_chart(ws, missing);
        FAIL() << "no error";
    } catch (const UserError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot open file " + missing + ": No such file or directory");
    }
    // A directory exists and can be opened on some systems, so this takes another path to failure
    // than a missing file and must end in the same error type.
    EXPECT_THROW(open_allele_chart(ws, dir.string()), UserError);  // a directory
    EXPECT_EQ(ws.genotype_chart.cell(1, 1), "7");
    EXPECT_EQ(ws.allele_chart.cell(1, 1), "0.5");
    EXPECT_EQ(ws.genotype_chart.col_count(), 9);
    EXPECT_EQ(ws.memo.size(), 0u);
}

TEST_F(ChartFiles, SaveStopsAtTheFirstEmptyCell) {
    GridModel& g = ws.genotype_chart;
    g.set_cell(0, 1, "1");  // headers are never written
    g.set_cell(1, 0, "L 1a");
    g.set_cell(1, 1, "1");
    g.set_cell(2, 1, "2");
    // Column 3 of this row is empty, so the row saves as "1,2" and this 4 is not written.
    g.set_cell(4, 1, "4");
    g.set_cell(2, 2, "x");  // row whose first cell is empty
    g.set_cell(1, 3, "A");
    // A cell of blanks counts as empty, so the row saves as "A" and the C behind it is left out.
    g.set_cell(2, 3, "  ");
    g.set_cell(3, 3, "C");
    for (int c = 1; c <= 8; ++c) g.set_cell(c, 4, std::to_string(c));
    // The grid shows data columns 1 to 8, and a cell outside them is not saved.
    g.set_cell(9, 4, "hidden");
    const std::string path = (dir / "out.dat").string();
    save_genotype_chart(ws, path);
    auto empty_lines = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += "\r\n";
        return s;
    };
    // Row 2 has text in column 2 but an empty first cell, so it becomes an empty line. The new
    // grid has ten data rows; the last six hold nothing and still get a line each.
    EXPECT_EQ(read_whole_file(path), "1,2\r\n\r\nA\r\n1,2,3,4,5,6,7,8\r\n" + empty_lines(6));
    EXPECT_EQ(ws.memo.lines().back(), ">Save Genotype Chart to file " + path);

    save_allele_chart(ws, path);
    EXPECT_EQ(read_whole_file(path), empty_lines(10));  // the old file is replaced
    EXPECT_EQ(ws.memo.lines().back(), ">Save Allele Chart to file " + path);
}

TEST_F(ChartFiles, RoundTripKeepsTheChart) {
    REQUIRE_SHARED_DATA("shrimp/offspring.csv");
    // Reference data in, out, and in again: same cells, same bytes.
    open_genotype_chart(ws, TARNWELL_SHARED_DATA "/shrimp/offspring.csv");
    const auto before = ws.genotype_chart.snapshot();
    const std::string first = (dir / "first.dat").string(), second = (dir / "second.dat").string();
    save_genotype_chart(ws, first);
    Workspace again;
    open_genotype_chart(again, first);
    EXPECT_EQ(again.genotype_chart.snapshot(), before);
    save_genotype_chart(again, second);
    EXPECT_EQ(read_whole_file(first), read_whole_file(second));

    // An empty row in the middle saves as an empty line; reading moves the rest up.
    Workspace w;
    open_genotype_chart(w, write("gap.txt", "1,2\n3,4\n5,6\n"));
    // Clears both cells of the middle row. The saved empty line makes no row on reading, so the 5
    // moves from row 3 to row 2.
    w.genotype_chart.set_cell(1, 2, "");
    w.genotype_chart.set_cell(2, 2, "");
    save_genotype_chart(w, first);
    EXPECT_EQ(read_whole_file(first), "1,2\r\n\r\n5,6\r\n");
    open_genotype_chart(w, first);
    EXPECT_EQ(w.genotype_chart.row_count(), 3);
    EXPECT_EQ(w.genotype_chart.cell(1, 2), "5");
}

// A failed save must leave the previous file exactly as it was, report the
// error naming the file, write no log line and leave no temporary file.
void expect_failed_save_keeps_old_file(Workspace& ws, const fs::path& dir, const std::string& path,
                                       const std::string& old_bytes) {
    bool threw = false;
    std::string message;
    try {
        save_genotype_chart(ws, path);
    } catch (const UserError& e) {
        threw = true;
        message = e.what();
    }
    // All results are gathered before the first exit, and each check has its own code, so the exit
    // status tells which rule was broken. Leaving through _exit skips the fixture's clean-up in
    // the child.
    const std::string bytes = read_whole_file(path);
    int entries = 0;
    // The directory held one file before the save; a temporary file left behind would make it two.
    for (auto it = fs::directory_iterator(dir); it != fs::directory_iterator(); ++it) ++entries;
    if (!threw) _exit(2);
    // Only the start of the message is compared, because the system's reason after the colon
    // differs between the two callers.
    if (message.rfind("Cannot write file " + path + ": ", 0) != 0) _exit(3);
    if (bytes != old_bytes) _exit(4);
    if (entries != 1) _exit(5);
    if (ws.memo.size() != 0) _exit(6);
    _exit(0);
}

TEST_F(ChartFiles, SaveOntoReadOnlyLocationKeepsTheOldFile) {
    const std::string old_bytes = "1,2\r\n3,4\r\n";
    const std::string path = write("keep.dat", old_bytes);
    // The chart differs from the old file, so a save that got through or stopped halfway would
    // show in the bytes.
    for (int c = 1; c <= 8; ++c) ws.genotype_chart.set_cell(c, 1, "9");
    // In this style the child starts the test program again and runs this test up to the exit
    // check, so the lines above run in the child too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto child = [&] {
        // The group is changed before the user, because a process that has given up root may no
        // longer change its group. Code 10 means that the set-up failed, not the save.
        if (geteuid() == 0) {
            // Root writes anywhere: drop to an unprivileged user instead.
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
        } else {
            // Without write permission no entry can be made in the directory, but the checks can
            // still list it and read the old file.
            fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
        }
        expect_failed_save_keeps_old_file(ws, dir, path, old_bytes);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

TEST_F(ChartFiles, SaveOntoFullLocationKeepsTheOldFile) {
    const std::string old_bytes = "1,2\r\n3,4\r\n";
    const std::string path = write("keep.dat", old_bytes);
    // Ten rows of eight six-character cells give lines of 8 * 6 + 7 commas + 2 = 57 bytes, 570 in
    // all, far past the limit set below.
    for (int r = 1; r <= 10; ++r)
        for (int c = 1; c <= 8; ++c) ws.genotype_chart.set_cell(c, r, "123456");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto child = [&] {
        // The file-size limit stands in for a full disk: writes past it fail.
        signal(SIGXFSZ, SIG_IGN);
        // The first line of 57 bytes fits into 64 and the second does not, so the save fails
        // partway. The signal is ignored because its default action would end the process;
        // ignored, the write returns an error that can be reported.
        rlimit lim{64, 64};
        if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(10);
        expect_failed_save_keeps_old_file(ws, dir, path, old_bytes);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tarnwell
