/*
 * Checks the rules that tie the option boxes to the genotype and allele charts: typed-text
 * filtering, header labels, grid size, clearing and rotation. Each test builds its own Workspace,
 * writes box texts through ws.panel.set_text and reads the result back from the grid. Some boxes
 * act as soon as their text changes, while others take effect at the next relabel, so the order of
 * the set_text calls is part of what is tested. Cells are addressed as (column, row), with row 0
 * and column 0 holding the headers, so a size box of 10 gives a count of 11.
 */
#include "charts/chart_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jobs/workspace.h"

namespace tarnwell {
namespace {

// Starts at column 1 to leave out the corner cell. A grid whose col_count is 9 therefore yields 8
// strings, and an unlabelled header compares equal to 8 empty strings.
std::vector<std::string> header_row(const GridModel& g) {
    std::vector<std::string> out;
    for (int c = 1; c < g.col_count(); ++c) out.push_back(g.cell(c, 0));
    return out;
}

// The column is fixed at 0 and the rows run below the header, so entry i of the result belongs to
// grid row i + 1.
std::vector<std::string> header_column(const GridModel& g) {
    std::vector<std::string> out;
    for (int r = 1; r < g.row_count(); ++r) out.push_back(g.cell(0, r));
    return out;
}

// The number filter keeps digits and the first decimal point: "12a.5.3" loses the letter and the
// second point and becomes "12.53". The digits filter drops points and signs as well.
TEST(ChartFilters, KeepOnlyWhatTheGridAccepts) {
    EXPECT_EQ(number_filter("12a.5.3"), "12.53");
    EXPECT_EQ(number_filter(".5."), ".5");
    EXPECT_EQ(digits_filter("4.5"), "45");
    EXPECT_EQ(digits_filter("-7 x"), "7");

    // The filter is chosen by which grid of the workspace is passed in. The output grid takes the
    // text unchanged.
    Workspace ws;
    EXPECT_EQ(filter_typed_text(ws, ws.genotype_chart, "12a.5.3"), "12.53");
    EXPECT_EQ(filter_typed_text(ws, ws.allele_chart, "0.2x"), "0.2");
    EXPECT_EQ(filter_typed_text(ws, ws.sibling_group_sizes, "4.5"), "45");
    EXPECT_EQ(filter_typed_text(ws, ws.output_grid, "a.b"), "a.b");
    // Each chart has its own validation switch, and turning it off lets the raw text through. The
    // sibling group sizes depend on neither switch, so "4.5" still becomes "45" with both off.
    ws.panel.set_checked(Opt::NumericalValidationGenotypeChart, false);
    EXPECT_EQ(filter_typed_text(ws, ws.genotype_chart, "12a.5.3"), "12a.5.3");
    ws.panel.set_checked(Opt::NumericalValidationAlleleChart, false);
    EXPECT_EQ(filter_typed_text(ws, ws.allele_chart, "A/1"), "A/1");
    EXPECT_EQ(filter_typed_text(ws, ws.sibling_group_sizes, "4.5"), "45");
}

// Counts include the header line, so the boxes show 10 rows and 8 columns while the grid reports
// 11 and 9. Box texts and grid sizes have to agree from the start.
TEST(ChartRules, StartUpLayout) {
    Workspace ws;
    EXPECT_EQ(ws.genotype_chart.row_count(), 11);
    EXPECT_EQ(ws.genotype_chart.col_count(), 9);
    EXPECT_EQ(ws.allele_chart.row_count(), 11);
    EXPECT_EQ(ws.allele_chart.col_count(), 9);
    EXPECT_EQ(ws.genotype_chart.default_col_width(), 45);
    EXPECT_EQ(ws.allele_chart.default_col_width(), 45);
    for (Opt id : {Opt::GenotypeRows, Opt::AlleleRows}) EXPECT_EQ(ws.panel.text(id), "10");
    for (Opt id : {Opt::GenotypeColumns, Opt::AlleleColumns}) EXPECT_EQ(ws.panel.text(id), "8");
    for (Opt id : {Opt::GenotypeColWidth, Opt::AlleleColWidth}) EXPECT_EQ(ws.panel.text(id), "45");
    // All range boxes 0: nothing to label.
    EXPECT_EQ(header_row(ws.genotype_chart), std::vector<std::string>(8));
    // Ten empty strings, one for each data row.
    EXPECT_EQ(header_column(ws.genotype_chart), std::vector<std::string>(10));
}

// One layout of the range boxes with the headers it must produce. The expected header_row has nine
// entries because the test widens the grid to nine data columns; numbered_rows says whether rows 1
// to 10 carry their numbers or stay blank.
struct RelabelCase {
    const char* name;
    const char* loci_from;
    const char* loci_to;
    const char* rows_to;
    std::vector<std::string> header_row;
    bool numbered_rows;
};

class GenotypeRelabel : public ::testing::TestWithParam<RelabelCase> {};

// The grid is widened first so that column 9 exists for the estimated-group label. The explicit
// relabel at the end matters because the rows boxes and the estimated-label box do not trigger one
// themselves.
TEST_P(GenotypeRelabel, HeadersFollowTheRangeBoxes) {
    const RelabelCase& tc = GetParam();
    Workspace ws;
    ws.panel.set_text(Opt::GenotypeColumns, "9");
    ws.panel.set_text(Opt::IndivLabelsInColumnsFrom, "7");
    ws.panel.set_text(Opt::IndivLabelsInColumnsTo, "7");
    ws.panel.set_text(Opt::GroupLabelsInColumnsFrom, "8");
    ws.panel.set_text(Opt::GroupLabelsInColumnsTo, "8");
    ws.panel.set_text(Opt::EstimatedSgLabelsInColumn, "9");
    ws.panel.set_text(Opt::GenotypesInRowsFrom, "1");
    ws.panel.set_text(Opt::GenotypesInRowsTo, tc.rows_to);
    ws.panel.set_text(Opt::GenotypesInColumnsFrom, tc.loci_from);
    ws.panel.set_text(Opt::GenotypesInColumnsTo, tc.loci_to);
    relabel_genotype_chart(ws);
    EXPECT_EQ(header_row(ws.genotype_chart), tc.header_row);
    std::vector<std::string> numbers(10);
    if (tc.numbered_rows)
        for (int r = 0; r < 10; ++r) numbers[r] = std::to_string(r + 1);
    EXPECT_EQ(header_column(ws.genotype_chart), numbers);
}

// A locus takes two columns, so 1 to 6 gives L 1 to L 3, while 1 to 5 is an odd count and labels
// no locus. Zeros in the locus boxes also blank the Id and GrId labels, but EGrID stays. Loci are
// written over the other labels: 5 to 8 replaces Id1 and GrId1 in columns 7 and 8, and numbering
// starts at L 1 wherever the range begins. A row range ending at 12 in a ten-row grid numbers no
// row at all, yet leaves the column labels intact.
INSTANTIATE_TEST_SUITE_P(
    Layouts, GenotypeRelabel,
    ::testing::Values(
        RelabelCase{"EvenLoci",
                    "1",
                    "6",
                    "10",
                    {"L 1a", "L 1b", "L 2a", "L 2b", "L 3a", "L 3b", "Id1", "GrId1", "EGrID"},
                    true},
        RelabelCase{"OddCountLabelsNoLocus",
                    "1",
                    "5",
                    "10",
                    {"", "", "", "", "", "", "Id1", "GrId1", "EGrID"},
                    true},
        RelabelCase{"DefaultZerosEmptyTheRowButEGrID",
                    "0",
                    "0",
                    "10",
                    {"", "", "", "", "", "", "", "", "EGrID"},
                    true},
        RelabelCase{"LociOverwriteIdLabels",
                    "5",
                    "8",
                    "10",
                    {"", "", "", "", "L 1a", "L 1b", "L 2a", "L 2b", "EGrID"},
                    true},
        RelabelCase{"RowsPastTheGrid",
                    "1",
                    "6",
                    "12",
                    {"L 1a", "L 1b", "L 2a", "L 2b", "L 3a", "L 3b", "Id1", "GrId1", "EGrID"},
                    false},
        RelabelCase{"DigitStringBeyond32BitsNamesNoCell",
                    "1",
                    "99999999999",
                    "10",
                    {"", "", "", "", "", "", "Id1", "GrId1", "EGrID"},
                    true}),
    [](const auto& info) { return std::string(info.param.name); });

// The six boxes are the from and to boxes for genotypes, individual labels and group labels in
// columns. A change to one of them redraws the headers without a call to relabel_genotype_chart.
TEST(ChartRules, RangeBoxRuleRelabelsOnlyForTheSixColumnBoxes) {
    Workspace ws;
    ws.panel.set_text(Opt::GenotypesInColumnsFrom, "1");
    ws.panel.set_text(Opt::GenotypesInColumnsTo, "2");
    EXPECT_EQ(ws.genotype_chart.cell(1, 0), "L 1a");
    EXPECT_EQ(ws.genotype_chart.cell(2, 0), "L 1b");
    ws.panel.set_text(Opt::IndivLabelsInColumnsFrom, "3");
    ws.panel.set_text(Opt::IndivLabelsInColumnsTo, "4");
    // Numbering counts from the start of the range, so column 4 in the range 3 to 4 is the second
    // label, Id2.
    EXPECT_EQ(ws.genotype_chart.cell(4, 0), "Id2");

    // The rows box and the estimated-label box wait for the next relabel.
    ws.panel.set_text(Opt::GenotypesInRowsFrom, "1");
    ws.panel.set_text(Opt::GenotypesInRowsTo, "3");
    ws.panel.set_text(Opt::EstimatedSgLabelsInColumn, "8");
    EXPECT_EQ(ws.genotype_chart.cell(0, 1), "");
    EXPECT_EQ(ws.genotype_chart.cell(8, 0), "");
    // The matching "to" box is still 0, so no group label is due, but the change alone triggers
    // the relabel that brings out the pending row numbers and EGrID.
    ws.panel.set_text(Opt::GroupLabelsInColumnsFrom, "5");
    EXPECT_EQ(ws.genotype_chart.cell(0, 3), "3");
    EXPECT_EQ(ws.genotype_chart.cell(8, 0), "EGrID");
}

// Labels count from the start of the range rather than from the grid position: rows 2 to 4 show L
// 1 to L 3, and columns 3 to 5 show 1 to 3.
TEST(ChartRules, AlleleRelabel) {
    Workspace ws;
    ws.panel.set_text(Opt::LociInRowsFrom, "2");
    ws.panel.set_text(Opt::LociInRowsTo, "4");
    ws.panel.set_text(Opt::AlleleFreqInColumnsFrom, "3");
    ws.panel.set_text(Opt::AlleleFreqInColumnsTo, "5");
    EXPECT_EQ(ws.allele_chart.cell(0, 2), "");  // allele boxes trigger nothing
    relabel_allele_chart(ws);
    EXPECT_EQ(header_column(ws.allele_chart),
              (std::vector<std::string>{"", "L 1", "L 2", "L 3", "", "", "", "", "", ""}));
    EXPECT_EQ(header_row(ws.allele_chart),
              (std::vector<std::string>{"", "", "1", "2", "3", "", "", ""}));
    // The range 3 to 9 is rejected as a whole rather than cut at column 8, and the labels from the
    // earlier relabel are wiped.
    ws.panel.set_text(Opt::AlleleFreqInColumnsTo, "9");  // past the last column
    relabel_allele_chart(ws);
    EXPECT_EQ(header_row(ws.allele_chart), std::vector<std::string>(8));
}

// Size boxes change how much of the grid is visible, not what it stores. The corner cell in column
// 8, row 10 is followed through shrinking and growing to show this.
TEST(ChartRules, SizeRules) {
    Workspace ws;
    GridModel& g = ws.genotype_chart;
    ws.panel.set_text(Opt::GenotypesInColumnsFrom, "1");
    ws.panel.set_text(Opt::GenotypesInColumnsTo, "2");
    g.set_cell(8, 10, "corner");

    // A number below 2 leaves the current size alone, unlike text that is not a number, which is
    // tested further down.
    ws.panel.set_text(Opt::GenotypeColumns, "1");  // below the minimum
    EXPECT_EQ(g.col_count(), 9);
    ws.panel.set_text(Opt::GenotypeRows, "4");
    EXPECT_EQ(g.row_count(), 5);
    ws.panel.set_text(Opt::GenotypeColumns, "3");
    EXPECT_EQ(g.col_count(), 4);
    // A cell outside the visible size reads as empty although its text is kept.
    EXPECT_EQ(g.cell(8, 10), "");
    // Growing again shows the hidden cell with its text.
    ws.panel.set_text(Opt::GenotypeRows, "10");
    ws.panel.set_text(Opt::GenotypeColumns, "8");
    EXPECT_EQ(g.cell(8, 10), "corner");

    // Text that is not an integer counts as the minimum, 2.
    ws.panel.set_text(Opt::GenotypeRows, "x");
    EXPECT_EQ(g.row_count(), 3);

    // A size change relabels: the rows box set earlier shows now.
    ws.panel.set_text(Opt::GenotypesInRowsFrom, "1");
    ws.panel.set_text(Opt::GenotypesInRowsTo, "2");
    // The value 1 is refused as a size, so the grid keeps its nine columns, but the relabel still
    // runs. The row range 1 to 2 fits the two data rows left by the "x" above.
    ws.panel.set_text(Opt::GenotypeColumns, "1");
    EXPECT_EQ(header_column(g), (std::vector<std::string>{"1", "2"}));

    // A width of 0 is ignored and the previous width stays in force.
    ws.panel.set_text(Opt::GenotypeColWidth, "0");
    EXPECT_EQ(g.default_col_width(), 45);
    ws.panel.set_text(Opt::GenotypeColWidth, "60");
    EXPECT_EQ(g.default_col_width(), 60);

    // The allele boxes resize the allele chart alone.
    ws.panel.set_text(Opt::AlleleColumns, "3");
    EXPECT_EQ(ws.allele_chart.col_count(), 4);
    EXPECT_EQ(g.col_count(), 9);
}

// Covers the three outcomes of a confirmed clear: nobody to ask, a refusal and a consent. The
// first two must leave cells and title untouched.
TEST(ChartRules, ClearAsksThroughTheWorkspaceAndResetsTheLayout) {
    Workspace ws;
    GridModel& g = ws.genotype_chart;
    g.set_cell(3, 8, "9");
    ws.panel.set_text(Opt::GenotypeRows, "5");  // row 8 hidden
    g.set_cell(1, 1, "7");
    ws.panel.set_text(Opt::GenotypesInColumnsFrom, "1");
    ws.panel.set_text(Opt::GenotypesInColumnsTo, "4");
    ws.panel.set_text(Opt::GenotypesInRowsFrom, "1");
    ws.panel.set_text(Opt::GenotypesInRowsTo, "4");
    ws.panel.set_text(Opt::EstimatedSgLabelsInColumn, "5");
    ws.panel.set_text(Opt::GenotypeGridTitle, "data.txt");

    // No asker counts as No.
    clear_chart(ws, "GenotypeGrid", true);
    EXPECT_EQ(g.cell(1, 1), "7");

    std::string question;
    bool answer = false;
    // Captures by reference, so setting answer later changes the reply without installing a new
    // callback, and question keeps the text that was asked.
    ws.confirm = [&](const std::string& q) {
        question = q;
        return answer;
    };
    clear_chart(ws, "GenotypeGrid", true);
    EXPECT_EQ(question, "Do you really want to clear the grid?");
    EXPECT_EQ(g.cell(1, 1), "7");
    EXPECT_EQ(ws.panel.text(Opt::GenotypeGridTitle), "data.txt");

    answer = true;
    clear_chart(ws, "GenotypeGrid", true);
    EXPECT_EQ(g.cell(1, 1), "");
    // Clearing keeps the size: five data rows plus the header, and eight data columns plus the
    // header.
    EXPECT_EQ(g.row_count(), 6);
    EXPECT_EQ(g.col_count(), 9);
    // The range boxes go back to "0", which is also why the headers checked below are blank.
    for (Opt id :
         {Opt::GenotypesInColumnsFrom, Opt::GenotypesInColumnsTo, Opt::IndivLabelsInColumnsFrom,
          Opt::GroupLabelsInColumnsTo, Opt::GenotypesInRowsFrom, Opt::GenotypesInRowsTo,
          Opt::EstimatedSgLabelsInColumn})
        EXPECT_EQ(ws.panel.text(id), "0");
    EXPECT_EQ(ws.panel.text(Opt::GenotypeGridTitle), "");
    EXPECT_EQ(header_row(g), std::vector<std::string>(8));
    EXPECT_EQ(header_column(g), std::vector<std::string>(5));

    // A cell hidden by shrinking is cleared too: Clear means all the data.
    ws.panel.set_text(Opt::GenotypeRows, "10");
    EXPECT_EQ(g.cell(3, 8), "");
}

// The callback records a failure if it is called at all, so passing false must bypass it entirely.
TEST(ChartRules, ClearWithoutConfirmationAsksNothing) {
    Workspace ws;
    ws.confirm = [](const std::string&) -> bool {
        ADD_FAILURE() << "asked";
        return false;
    };
    ws.allele_chart.set_cell(2, 2, "0.5");
    ws.panel.set_text(Opt::LociInRowsFrom, "1");
    ws.panel.set_text(Opt::LociInRowsTo, "2");
    ws.panel.set_text(Opt::AlleleGridTitle, "freq.txt");
    clear_chart(ws, "AlleleFrequencyGrid", false);
    EXPECT_EQ(ws.allele_chart.cell(2, 2), "");
    EXPECT_EQ(ws.panel.text(Opt::LociInRowsTo), "0");
    // The title survives here, whereas the confirmed clear in the test above empties it.
    EXPECT_EQ(ws.panel.text(Opt::AlleleGridTitle), "freq.txt");

    ws.genotype_chart.set_cell(1, 1, "3");
    // A name that belongs to another grid must not touch the genotype chart.
    clear_chart(ws, "OutputGrid", false);
    EXPECT_EQ(ws.genotype_chart.cell(1, 1), "3");
}

// Rotation moves the cell at (c, r) to (r, c), swaps the two sizes and writes the new sizes back
// to their boxes. The row range 1 to 8 is set beforehand because it fits the eight data rows that
// exist after the turn.
TEST(ChartRules, RotateTransposesAndResizes) {
    Workspace ws;
    GridModel& g = ws.genotype_chart;
    g.set_cell(3, 5, "x");
    g.set_cell(8, 10, "corner");
    g.set_cell(1, 1, "a");
    g.set_cell(2, 1, "b");
    ws.panel.set_text(Opt::GenotypesInRowsFrom, "1");
    ws.panel.set_text(Opt::GenotypesInRowsTo, "8");
    rotate_genotype_chart(ws);
    EXPECT_EQ(g.row_count(), 9);
    EXPECT_EQ(g.col_count(), 11);
    EXPECT_EQ(ws.panel.text(Opt::GenotypeRows), "8");
    EXPECT_EQ(ws.panel.text(Opt::GenotypeColumns), "10");
    EXPECT_EQ(g.cell(5, 3), "x");
    EXPECT_EQ(g.cell(3, 5), "");
    EXPECT_EQ(g.cell(10, 8), "corner");
    EXPECT_EQ(g.cell(1, 2), "b");
    EXPECT_EQ(ws.panel.text(Opt::GenotypesInRowsTo), "8");  // range boxes stay
    EXPECT_EQ(header_column(g), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8"}));

    // A hidden cell turns with the rest and shows at its transposed place.
    ws.panel.set_text(Opt::GenotypeRows, "3");
    g.set_cell(4, 6, "hidden");  // row 6 is hidden now
    rotate_genotype_chart(ws);
    // Three data rows become three data columns, so the hidden cell, now at column 6, stays out of
    // view until the columns box is raised to 8.
    EXPECT_EQ(g.row_count(), 11);
    EXPECT_EQ(g.col_count(), 4);
    ws.panel.set_text(Opt::GenotypeColumns, "8");
    EXPECT_EQ(g.cell(6, 4), "hidden");
    // Two turns bring a cell back to where it started.
    EXPECT_EQ(g.cell(3, 5), "x");

    rotate_allele_chart(ws);
    EXPECT_EQ(ws.allele_chart.row_count(), 9);
    EXPECT_EQ(ws.panel.text(Opt::AlleleColumns), "10");
}

}  // namespace
}  // namespace tarnwell
