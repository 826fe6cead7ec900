/*
 * Checks how the genotype chart is turned into a dna_type: the ordered code table, the list of
 * distinct genotypes per locus, and the links between genotypes and individuals. Tests fill the
 * grid, set the four range boxes and call extract_genotype_table, which either fills the result or
 * throws a UserError whose text is compared exactly. The arrays count from 1 and keep a filler in
 * slot 0. The last test checks the same relations on a real chart instead of fixed values.
 */
#include "charts/genotype_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "charts/chart_files.h"
#include "jobs/workspace.h"
#include "shell/errors.h"
#include "shared_data.h"

namespace tarnwell {
namespace {

// Data starts at column 1 because column 0 holds the row headers. Cells outside the given rows
// keep their earlier text.
void fill(GridModel& g, int first_row, const std::vector<std::vector<std::string>>& rows) {
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c)
            g.set_cell(static_cast<int>(c) + 1, first_row + static_cast<int>(r), rows[r][c]);
}

// Takes the row range first and then the column range, as raw text, so that invalid input can be
// passed too.
void set_ranges(Workspace& ws, const char* r1, const char* r2, const char* c1, const char* c2) {
    ws.panel.set_text(Opt::GenotypesInRowsFrom, r1);
    ws.panel.set_text(Opt::GenotypesInRowsTo, r2);
    ws.panel.set_text(Opt::GenotypesInColumnsFrom, c1);
    ws.panel.set_text(Opt::GenotypesInColumnsTo, c2);
}

// Turns the outcome into a string so that tests can compare messages directly. Exceptions other
// than UserError pass through and fail the test.
std::string extraction_error(Workspace& ws) {
    dna_type t;
    try {
        extract_genotype_table(ws, t);
    } catch (const UserError& e) {
        return e.what();
    }
    return "(no error)";
}

// Three individuals with two loci of two codes each. Several pairs are stored with the larger code
// first, so the ordering step has work to do.
class Extraction : public ::testing::Test {
  protected:
    void SetUp() override {
        fill(ws.genotype_chart, 1,
             {{"7", "3", "5", "5"}, {"3", "7", "5", "9"}, {"12", "4", "9", "5"}});
    }
    Workspace ws;
};

// Codes are ordered within each pair, so 7, 3 and 3, 7 both become {3, 7}. Individuals 1 and 2
// thus share genotype 1 at locus 1, and its member list is {1, 2} after the filler.
TEST_F(Extraction, OrdersCodesAndBuildsTheIndex) {
    set_ranges(ws, "1", "3", "1", "4");
    dna_type t;
    extract_genotype_table(ws, t);
    EXPECT_EQ(t.individual_count, 3);
    EXPECT_EQ(t.locus_count, 2);
    // Three individuals plus the filler slot. The assertion stops the test before the indexing
    // below could run past the end.
    ASSERT_EQ(t.table.size(), 4u);
    EXPECT_EQ(t.table[1], (IntegerArray{0, 3, 7, 5, 5}));
    EXPECT_EQ(t.table[2], (IntegerArray{0, 3, 7, 5, 9}));
    EXPECT_EQ(t.table[3], (IntegerArray{0, 4, 12, 5, 9}));
    EXPECT_EQ(t.genotype_list[1], (PairArray{{}, {3, 7}, {4, 12}}));
    EXPECT_EQ(t.genotype_list[2], (PairArray{{}, {5, 5}, {5, 9}}));
    EXPECT_EQ(t.genotype_members[1][1], (IntegerArray{0, 1, 2}));
    EXPECT_EQ(t.genotype_members[1][2], (IntegerArray{0, 3}));
    EXPECT_EQ(t.genotype_members[2][1], (IntegerArray{0, 1}));
    EXPECT_EQ(t.genotype_members[2][2], (IntegerArray{0, 2, 3}));
    // The first index is the individual and the second the locus.
    EXPECT_EQ(t.genotype_of_individual[2][1], 1);
    EXPECT_EQ(t.genotype_of_individual[2][2], 2);
}

// Grid row 2 becomes individual 1, and columns 3 and 4 become locus 1.
TEST_F(Extraction, RowRangeCountsIndividualsFromItsFirstRow) {
    set_ranges(ws, "2", "3", "3", "4");
    ws.genotype_chart.set_cell(4, 3, "999");  // the missing-value code is a code like any other
    dna_type t;
    extract_genotype_table(ws, t);
    EXPECT_EQ(t.individual_count, 2);
    EXPECT_EQ(t.locus_count, 1);
    EXPECT_EQ(t.table[1], (IntegerArray{0, 5, 9}));
    EXPECT_EQ(t.table[2], (IntegerArray{0, 9, 999}));
    EXPECT_EQ(t.genotype_list[1], (PairArray{{}, {5, 9}, {9, 999}}));
}

struct ErrorCase {
    const char* name;
    const char* rows_from;
    const char* rows_to;
    const char* cols_from;
    const char* cols_to;
    const char* message;
};

// Extraction already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class ExtractionErrors : public Extraction, public ::testing::WithParamInterface<ErrorCase> {};

// A case with two faults shows which check runs first, since a single message is reported.
TEST_P(ExtractionErrors, FirstFailureInOrder) {
    const ErrorCase& tc = GetParam();
    set_ranges(ws, tc.rows_from, tc.rows_to, tc.cols_from, tc.cols_to);
    EXPECT_EQ(extraction_error(ws), tc.message);
}

constexpr char kColumns[] = "Invalid integer in column definition";
constexpr char kRows[] = "Invalid row specification for input grid";

// Column texts are parsed first, then the row texts, then the shape of the column range, then the
// row order, and last the cells. Reversed columns need their own check besides the odd count: 5 to
// 2 gives 2 - 5 + 1 = -2, which is even. In the rows 2 to 11, grid row 4 is the first empty one
// and is reported as row 3. The huge range must end at the blank cell in column 5 instead of being
// worked through.
INSTANTIATE_TEST_SUITE_P(
    Ranges, ExtractionErrors,
    ::testing::Values(
        ErrorCase{"DefaultZeros", "0", "0", "0", "0", kRows},
        ErrorCase{"ColumnNotANumber", "0", "0", "1", "x", kColumns},
        ErrorCase{"NegativeColumn", "1", "3", "-1", "4", kColumns},
        ErrorCase{"RowZero", "0", "3", "1", "4", kRows},
        ErrorCase{"RowDecimal", "1", "2.5", "1", "4", kRows},
        // Ranges the table cannot hold, checked after the rows.
        ErrorCase{"FirstColumnZeroAfterRowCheck", "x", "3", "0", "3", kRows},
        ErrorCase{"FirstColumnZero", "1", "3", "0", "3", kColumns},
        ErrorCase{"OddColumnCount", "1", "3", "1", "3", kColumns},
        ErrorCase{"ColumnsReversed", "1", "3", "4", "3", kColumns},
        ErrorCase{"ColumnsReversedEvenCount", "1", "3", "5", "2", kColumns},
        ErrorCase{"ColumnProblemBeforeRowsReversed", "3", "1", "1", "3", kColumns},
        ErrorCase{"RowsReversed", "3", "1", "1", "4", kRows},
        // Cells: row numbers count within the range, columns are grid columns.
        ErrorCase{"RowsPastTheGrid", "2", "11", "1", "4", "Invalid integer in row 3 column 1"},
        ErrorCase{"ColumnsPastTheGrid", "1", "3", "7", "10", "Invalid integer in row 1 column 7"},
        ErrorCase{"HugeRangeStopsAtFirstMissingCell", "1", "2000000000", "1", "2000000000",
                  "Invalid integer in row 1 column 5"}),
    [](const auto& info) { return std::string(info.param.name); });

// The data begins at grid row 4 to separate the two ways of counting: a bad cell in grid row 5 is
// reported as row 2, while its column keeps the grid number.
TEST_F(Extraction, BadCellsAreReportedRowByRow) {
    struct Cell {
        int col, row;
        const char* text;
        const char* message;
    } cases[] = {
        {3, 5, "", "Invalid integer in row 2 column 3"},
        {2, 5, "-5", "Invalid integer in row 2 column 2"},
        {4, 4, "2.5", "Invalid integer in row 1 column 4"},
        {1, 6, "A", "Invalid integer in row 3 column 1"},
        {2, 4, "2147483648", "Invalid integer in row 1 column 2"},
    };
    for (const Cell& c : cases) {
        // A fresh workspace for each case keeps an earlier bad cell from being reported again.
        Workspace w;
        fill(w.genotype_chart, 4,
             {{"1", "2", "3", "4"}, {"1", "2", "3", "4"}, {"1", "2", "3", "4"}});
        w.genotype_chart.set_cell(c.col, c.row, c.text);
        set_ranges(w, "4", "6", "1", "4");
        EXPECT_EQ(extraction_error(w), c.message) << c.text;
    }
    // Blanks around a number and leading zeros are fine; 2^31 - 1 fits.
    fill(ws.genotype_chart, 1, {{" 07 ", "2147483647", "5", "5"}});
    set_ranges(ws, "1", "1", "1", "4");
    dna_type t;
    extract_genotype_table(ws, t);
    EXPECT_EQ(t.table[1], (IntegerArray{0, 7, 2147483647, 5, 5}));
}

// No ranges are set here, so opening the chart has to set up the boxes that the extraction reads.
TEST(ExtractionInvariants, ReferenceData) {
    REQUIRE_SHARED_DATA("shrimp/offspring.csv");
    Workspace ws;
    open_genotype_chart(ws, TARNWELL_SHARED_DATA "/shrimp/offspring.csv");
    dna_type t;
    extract_genotype_table(ws, t);
    EXPECT_EQ(t.individual_count, 59);
    EXPECT_EQ(t.locus_count, 7);
    for (int32_t k = 1; k <= t.locus_count; ++k) {
        // Counts how often each individual turns up in the member lists of this locus; slot 0 is
        // unused.
        std::vector<int> seen(t.individual_count + 1, 0);
        const PairArray& list = t.genotype_list[k];
        ASSERT_GE(high(list), 1);
        for (int32_t g = 1; g <= high(list); ++g) {
            const IntegerArray& m = t.genotype_members[k][g];
            ASSERT_GE(high(m), 1);
            // Skips the filler in slot 0.
            EXPECT_TRUE(std::is_sorted(m.begin() + 1, m.end()));
            for (int32_t j = 1; j <= high(m); ++j) {
                int32_t i = m[j];
                ++seen[i];
                EXPECT_EQ(t.genotype_of_individual[i][k], g);
                // Locus k uses table columns 2k - 1 and 2k, so locus 3 is in columns 5 and 6.
                EXPECT_EQ(list[g], (Pair{t.table[i][2 * k - 1], t.table[i][2 * k]}));
                EXPECT_LE(t.table[i][2 * k - 1], t.table[i][2 * k]);
            }
            // Compares with the genotypes before it, so no pair may be listed twice for a locus.
            for (int32_t h = 1; h < g; ++h) EXPECT_FALSE(list[h] == list[g]);
        }
        // A count of 0 would mean an individual without a genotype, and 2 one listed twice.
        for (int32_t i = 1; i <= t.individual_count; ++i) EXPECT_EQ(seen[i], 1);
    }
}

}  // namespace
}  // namespace tarnwell
