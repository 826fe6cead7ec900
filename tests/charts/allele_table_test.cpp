/*
 * Checks how grid cells become allele frequency tables and group size partitions, and how the
 * Allele Chart is estimated from genotypes. The tests write text into the grids of a fresh
 * Workspace, run an extraction or the estimate, and compare whole results or exact error texts.
 * Expected arrays carry a 0 in slot 0 because loci, codes, groups and individuals count from 1.
 * The genotype test alone reuses one workspace throughout, so its later steps depend on cells and
 * options left by the earlier ones.
 */
#include "charts/allele_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jobs/workspace.h"
#include "shell/errors.h"

namespace tarnwell {
namespace {

// Cells are addressed column first and from 1, so rows[0][2] lands in cell (3, 1). Rows may differ
// in length; cells past a row's end are left untouched.
void fill(GridModel& g, const std::vector<std::vector<std::string>>& rows) {
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c)
            g.set_cell(static_cast<int>(c) + 1, static_cast<int>(r) + 1, rows[r][c]);
}

// Bounds are passed as text so that a test can also give a blank one, as an option field can hold.
void set_ranges(Workspace& ws, const char* r1, const char* r2, const char* c1, const char* c2) {
    ws.panel.set_text(Opt::LociInRowsFrom, r1);
    ws.panel.set_text(Opt::LociInRowsTo, r2);
    ws.panel.set_text(Opt::AlleleFreqInColumnsFrom, c1);
    ws.panel.set_text(Opt::AlleleFreqInColumnsTo, c2);
}

// Only UserError is turned into text. Any other exception leaves the helper and fails the test,
// and a call that succeeds yields "(no error)", which matches no expected message.
template <class F>
std::string error_of(F f) {
    try {
        f();
    } catch (const UserError& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(AlleleTable, CodesAreColumnPositionsAndGapsAreSkipped) {
    Workspace ws;
    // The blank in row 2 leaves code 2 out without shifting code 3, and the blanks around the last
    // 0.5 are ignored.
    fill(ws.allele_chart, {{"0.2", "0.3", "0.5"}, {"0.5", "", " 0.5 "}});
    set_ranges(ws, "1", "2", "1", "3");
    AlleleFrequencyTable t = extract_allele_frequency_table(ws);
    ASSERT_EQ(t.locus_count(), 2);
    EXPECT_EQ(t.codes[1], (IntegerArray{0, 1, 2, 3}));
    EXPECT_EQ(t.frequencies[1], (std::vector<double>{0, 0.2, 0.3, 0.5}));
    EXPECT_EQ(t.codes[2], (IntegerArray{0, 1, 3}));
    EXPECT_EQ(t.frequencies[2], (std::vector<double>{0, 0.5, 0.5}));

    // A range starting further in renumbers the codes; frequencies stay unscaled.
    Workspace w2;
    // The "x" lies left of the range and must not matter. Columns 2 to 4 become codes 1 to 3, and
    // their sum of 7.5 is not scaled to 1.
    fill(w2.allele_chart, {{"x", ".5", "5.", "2"}});
    set_ranges(w2, "1", "1", "2", "4");
    t = extract_allele_frequency_table(w2);
    EXPECT_EQ(t.codes[1], (IntegerArray{0, 1, 2, 3}));
    EXPECT_EQ(t.frequencies[1], (std::vector<double>{0, 0.5, 5, 2}));
}

// The first and third cases break both the row and the column rule, so they pin that rows are
// reported first. The last case spans far more cells than could be visited or stored, yet must end
// with the ordinary message, which its row 3 already earns.
TEST(AlleleTable, MessagesInTheOrderOfTheChecks) {
    struct Case {
        const char *r1, *r2, *c1, *c2, *message;
    } cases[] = {
        {"0", "2", "0", "3", "Invalid row specifications for Allele Chart"},
        {"1", "2", "1", "", "Invalid column specifications for Allele Chart"},
        {"3", "2", "4", "3", "Start Row > End Row for Allele Chart"},
        {"1", "2", "4", "3", "Start Column > End Column for Allele Chart"},
        {"1", "3", "1", "3", "Invalid allele frequencies in Allele Chart"},  // row 3 all zeros
        {"4", "4", "1", "3", "Invalid allele frequencies in Allele Chart"},  // empty row
        {"5", "5", "1", "3", "Invalid allele frequencies in Allele Chart"},  // a lone "."
        {"1", "2000000000", "1", "2000000000", "Invalid allele frequencies in Allele Chart"},
    };
    for (const Case& c : cases) {
        Workspace ws;
        fill(ws.allele_chart,
             {{"0.2", "0.3", "0.5"}, {"1", "1", "1"}, {"0", "0.0", "0"}, {}, {"0.5", ".", "0.5"}});
        set_ranges(ws, c.r1, c.r2, c.c1, c.c2);
        EXPECT_EQ(error_of([&] { extract_allele_frequency_table(ws); }), c.message)
            << c.r1 << ".." << c.r2 << " " << c.c1 << ".." << c.c2;
    }
}

void fill_sizes(Workspace& ws, const std::vector<std::vector<std::string>>& rows) {
    fill(ws.sibling_group_sizes, rows);
}

// Column 1 says how many families share the row's shape and the cells after it are group sizes.
// Row 1 gives two families of 3 and 2, row 2 has no count and gives none, and row 3 gives one
// group of 4, its "0" and "x" being skipped: 2 x 5 + 4 = 14 individuals, numbered on from group to
// group.
TEST(GroupSizes, FamiliesRepeatTheirRowsShape) {
    Workspace ws;
    fill_sizes(ws, {{"2", "3", "2"}, {"", "5", "5"}, {"1", "4", "0", "x"}});
    GroupSizePartition p = extract_group_size_partition(ws.sibling_group_sizes, ws.limits);
    ASSERT_EQ(high(p.groups), 5);
    const std::vector<IntegerArray> expected = {
        {0, 1, 2, 3}, {0, 4, 5}, {0, 6, 7, 8}, {0, 9, 10}, {0, 11, 12, 13, 14}};
    for (int g = 1; g <= 5; ++g) {
        EXPECT_EQ(p.groups[g].members, expected[g - 1]);
        EXPECT_EQ(p.groups[g].score, 0.0L);
    }
    EXPECT_EQ(p.families, (IntegerArray{0, 1, 1, 2, 2, 3}));
    EXPECT_EQ(p.individual_count, 14);
}

TEST(GroupSizes, FamilyNumbersCountFamiliesWithoutGroups) {
    Workspace ws;
    // Row 1 makes families 1 and 2 without groups, so the only group belongs to family 3. The
    // blanks before the "3" do not end the row.
    fill_sizes(ws, {{"2"}, {"1", "", "", "", "", "3"}});
    GroupSizePartition p = extract_group_size_partition(ws.sibling_group_sizes, ws.limits);
    ASSERT_EQ(high(p.groups), 1);
    EXPECT_EQ(p.groups[1].members, (IntegerArray{0, 1, 2, 3}));
    EXPECT_EQ(p.families, (IntegerArray{0, 3}));
}

TEST(GroupSizes, NothingCountedIsAnError) {
    const char* msg = "Invalid partition in Sibling Group Sizes grid";
    Workspace empty;
    EXPECT_EQ(error_of([&] { extract_group_size_partition(empty.sibling_group_sizes, empty.limits); }), msg);
    Workspace no_n;
    // One row for each way to count nothing: no family count, a count of zero, and families
    // without a group size.
    fill_sizes(no_n, {{"", "3", "2"}, {"0", "4"}, {"2"}});
    EXPECT_EQ(error_of([&] { extract_group_size_partition(no_n.sibling_group_sizes, no_n.limits); }), msg);
    // More individuals than 32-bit numbers can hold.
    Workspace huge;
    // Each size fits in 32 bits, but 1 + 2147483647 is one past the largest signed value.
    fill_sizes(huge, {{"1", "1", "2147483647"}});
    EXPECT_EQ(error_of([&] { extract_group_size_partition(huge.sibling_group_sizes, huge.limits); }), msg);
}

// Frequencies from the genotype columns equal a hand count: each allele's
// share in the column of its code, the missing code left out when it is in use.
TEST(AlleleTable, FrequenciesEstimatedFromTheGenotypeChart) {
    Workspace ws;
    // A label column, then two loci; individual 2 misses locus 2.
    fill(ws.genotype_chart, {{"a", "1", "2", "3", "3"},
                             {"b", "1", "1", "999", "999"},
                             {"c", "4", "2", "5", "3"}});
    for (auto [id, text] : {std::pair{Opt::GenotypesInRowsFrom, "1"}, {Opt::GenotypesInRowsTo, "3"},
                            {Opt::GenotypesInColumnsFrom, "2"}, {Opt::GenotypesInColumnsTo, "5"}})
        ws.panel.set_text(id, text);
    // With 999 left out, locus 1 has codes 1, 1, 1, 2, 2, 4, giving 3/6, 2/6 and 1/6, while locus
    // 2 divides by the 4 alleles seen, not 6: 3/4 and 1/4.
    ws.panel.set_checked(Opt::UseMissingValue, true);
    // A leftover outside the 2 by 5 result, to show that the estimate clears the old chart and
    // does not merely overwrite it.
    ws.allele_chart.set_cell(7, 7, "old");
    estimate_allele_frequencies(ws);
    const std::vector<std::vector<std::string>> want{
        {"0.5", "0.3333333333333333", "", "0.16666666666666666", ""},
        {"", "", "0.75", "", "0.25"}};
    for (int r = 1; r <= 2; ++r)
        for (int c = 1; c <= 5; ++c)
            EXPECT_EQ(ws.allele_chart.cell(c, r), want[r - 1][c - 1]) << r << "," << c;
    EXPECT_EQ(ws.allele_chart.cell(7, 7), "");
    EXPECT_EQ(ws.panel.text(Opt::LociInRowsTo), "2");
    EXPECT_EQ(ws.panel.text(Opt::AlleleFreqInColumnsTo), "5");
    EXPECT_EQ(ws.memo.lines(),
              (std::vector<std::string>{
                  ">Allele Chart estimated from the Genotype Chart: 2 loci, 3 individuals",
                  ">    Missing alleles left out: 2"}));
    // No ranges are set here: the extraction has to work with those the estimate left in the
    // panel.
    const AlleleFrequencyTable t = extract_allele_frequency_table(ws);
    EXPECT_EQ(t.codes[1], (IntegerArray{0, 1, 2, 4}));
    EXPECT_EQ(t.codes[2], (IntegerArray{0, 3, 5}));

    // Without Use Missing Value, 999 is an allele, and beyond the chart's columns.
    ws.panel.set_checked(Opt::UseMissingValue, false);
    // Columns 2 and 3 leave just locus 1, where the 12000 of the first individual exceeds the
    // highest code.
    ws.panel.set_text(Opt::GenotypesInColumnsTo, "3");
    ws.genotype_chart.set_cell(2, 1, "12000");
    EXPECT_EQ(error_of([&] { estimate_allele_frequencies(ws); }),
              "Allele code 12000 of locus 1 has no column in the Allele Chart (codes 1 to 10000)");
    ws.panel.set_checked(Opt::UseMissingValue, true);
    // The former second locus is now the only one, so the message calls it locus 1. Individual 2
    // already lacks it, and the four cells below make it missing for the other two.
    ws.panel.set_text(Opt::GenotypesInColumnsFrom, "4");
    ws.panel.set_text(Opt::GenotypesInColumnsTo, "5");
    ws.genotype_chart.set_cell(4, 1, "999");
    ws.genotype_chart.set_cell(4, 3, "999");
    ws.genotype_chart.set_cell(5, 1, "999");
    ws.genotype_chart.set_cell(5, 3, "999");
    EXPECT_EQ(error_of([&] { estimate_allele_frequencies(ws); }),
              "No allele observed at locus 1: every genotype there is missing");
    // A failed estimate leaves the Allele Chart as it was.
    EXPECT_EQ(ws.allele_chart.cell(1, 1), "0.5");
}

}  // namespace
}  // namespace tarnwell
