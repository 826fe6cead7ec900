/*
 * Checks what partition_summary leaves in a workspace: the memo lines, the group numbers written
 * into one chart column, and a warning when the labelled form is skipped. A fixture builds a small
 * chart and fills the panel fields that locate its rows and label columns. The tests then alter
 * some of those fields, call the function with a hand-made partition and compare the results. Memo
 * and chart column are checked separately, because the column is still written when the memo stays
 * empty.
 */
#include "jobs/partition_summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jobs/workspace.h"
#include "test_support.h"

namespace tarnwell {
namespace {

// Five individuals in grid rows 2..6; labels in columns 1..2, genotypes after.
struct SummaryFixture : ::testing::Test {
    Workspace ws;
    void SetUp() override {
        GridModel& g = ws.genotype_chart;
        // Both counts include index 0, so 8 rows and 6 columns make 7 and 5 the last valid
        // indices, the limits quoted in the warning.
        g.set_row_count(8);
        g.set_col_count(6);
        const char* labels[][2] = {{"A", "7"}, {"B", "1"}, {"C", "2"}, {"D", "3"}, {"E", "4"}};
        for (int i = 0; i < 5; ++i) {
            // Individual n sits in row n + 1: individual 4 has D and 3 in row 5.
            g.set_cell(1, i + 2, labels[i][0]);
            g.set_cell(2, i + 2, labels[i][1]);
        }
        ws.panel.set_text(Opt::GenotypesInRowsFrom, "2");
        ws.panel.set_text(Opt::GenotypesInRowsTo, "6");
        ws.panel.set_text(Opt::IndivLabelsInColumnsFrom, "1");
        ws.panel.set_text(Opt::IndivLabelsInColumnsTo, "2");
    }
    // Entry n - 1 of the result belongs to individual n, since the rows start at 2.
    std::vector<std::string> column(int c) {
        std::vector<std::string> out;
        for (int r = 2; r <= 6; ++r) out.push_back(ws.genotype_chart.cell(c, r));
        return out;
    }
};

TEST_F(SummaryFixture, NumberedForm) {
    partition_summary(ws, make_partition({{1, 4}, {2}, {3, 5}, {}}), ws.panel.checked(Opt::UseLabelsForPartitionSummary));
    // The empty fourth group keeps its number, with nothing after it.
    const std::vector<std::string> expected = {"Estimated Partition =", "(1) 1 4", "(2) 2", "(3) 3 5",
                                               "(4)"};
    EXPECT_EQ(ws.memo.lines(), expected);
}

TEST_F(SummaryFixture, LabelledFormJoinsTheLabelCells) {
    ws.panel.set_checked(Opt::UseLabelsForPartitionSummary, true);
    partition_summary(ws, make_partition({{1, 4}, {2}, {3, 5}}), ws.panel.checked(Opt::UseLabelsForPartitionSummary));
    // Label cells of one row are joined without a gap: individual 4 is row 5, D and 3, hence D3.
    const std::vector<std::string> expected = {"Estimated Partition =", "(1) A7 D3", "(2) B1",
                                               "(3) C2 E4"};
    EXPECT_EQ(ws.memo.lines(), expected);
}

TEST_F(SummaryFixture, UnusableLabelFields) {
    struct Case {
        const char* from;
        const char* to;
        const char* rows_to;
        bool numbered;  // else nothing at all
    };
    // A label column that is no positive number gives the numbered form without a warning. Numbers
    // that form a reversed range, or one outside the chart, give no memo text and one warning.
    const Case cases[] = {
        {"x", "2", "6", true},  {"0", "2", "6", true},  {"1", "", "6", true},
        {"3", "2", "6", false}, {"1", "6", "6", false},  // column 6 is past the last (5)
        {"1", "2", "8", false},                          // row 8 is past the last (7)
        {"1", "2", "1", false},                          // last row before the first
    };
    std::vector<std::string> warnings;
    ws.warn = [&warnings](const std::string& w) { warnings.push_back(w); };
    for (const Case& c : cases) {
        Workspace& w = ws;
        // One workspace serves all the cases, so both outputs are emptied and the three varied
        // fields set again in each round.
        w.memo.clear();
        warnings.clear();
        w.panel.set_checked(Opt::UseLabelsForPartitionSummary, true);
        w.panel.set_text(Opt::IndivLabelsInColumnsFrom, c.from);
        w.panel.set_text(Opt::IndivLabelsInColumnsTo, c.to);
        w.panel.set_text(Opt::GenotypesInRowsTo, c.rows_to);
        partition_summary(w, make_partition({{1, 2}}), w.panel.checked(Opt::UseLabelsForPartitionSummary));
        if (c.numbered)
            EXPECT_EQ(w.memo.lines(), (std::vector<std::string>{"Estimated Partition =", "(1) 1 2"}))
                << c.from << " to " << c.to;
        else
            EXPECT_TRUE(w.memo.lines().empty()) << c.from << " to " << c.to << ", rows to " << c.rows_to;
        // The memo alone would leave the user without a partition and without a word why.
        ASSERT_EQ(warnings.size(), c.numbered ? 0u : 1u) << c.from << " to " << c.to;
        if (!c.numbered) {
            EXPECT_EQ(warnings[0], std::string("the labelled partition summary was skipped: \"Indiv labels in "
                                               "columns:\" ") + c.from + " to " + c.to +
                                       " and \"Genotypes in rows:\" 2 to " + c.rows_to +
                                       " must lie within the Genotype Chart (columns 1 to 5, rows 1 to 7)");
        }
    }
}

TEST_F(SummaryFixture, EstimatedLabelColumn) {
    ws.panel.set_text(Opt::EstimatedSgLabelsInColumn, "5");
    ws.genotype_chart.set_cell(5, 3, "old");
    // Individual 2 is in no group: its cell keeps its text.
    partition_summary(ws, make_partition({{1, 4}, {3, 5}}), ws.panel.checked(Opt::UseLabelsForPartitionSummary));
    // Groups count from 1: individuals 1 and 4 get 1, individuals 3 and 5 get 2.
    EXPECT_EQ(column(5), (std::vector<std::string>{"1", "old", "2", "1", "2"}));

    // Also written when the labelled summary is skipped.
    ws.panel.set_checked(Opt::UseLabelsForPartitionSummary, true);
    // Label columns 3 to 2 are reversed, which suppresses the memo text.
    ws.panel.set_text(Opt::IndivLabelsInColumnsFrom, "3");
    ws.memo.clear();
    partition_summary(ws, make_partition({{2, 3}}), ws.panel.checked(Opt::UseLabelsForPartitionSummary));
    EXPECT_TRUE(ws.memo.lines().empty());
    EXPECT_EQ(column(5)[1], "1");
}

TEST_F(SummaryFixture, EstimatedLabelColumnLeftAloneWhenUnusable) {
    // Column 0 is the header column and 6 is past the last one, 5; the other two are not numbers.
    for (const char* c : {"0", "6", "x", ""}) {
        ws.panel.set_text(Opt::EstimatedSgLabelsInColumn, c);
        partition_summary(ws, make_partition({{1, 2, 3, 4, 5}}), ws.panel.checked(Opt::UseLabelsForPartitionSummary));
        for (int col = 3; col <= 5; ++col)
            EXPECT_EQ(column(col), std::vector<std::string>(5)) << "column field '" << c << "'";
    }
    ws.panel.set_text(Opt::EstimatedSgLabelsInColumn, "5");
    // The column field is usable again here, so the first row of 0 is what must prevent the
    // writing.
    ws.panel.set_text(Opt::GenotypesInRowsFrom, "0");
    partition_summary(ws, make_partition({{1, 2, 3, 4, 5}}), ws.panel.checked(Opt::UseLabelsForPartitionSummary));
    EXPECT_EQ(column(5), std::vector<std::string>(5));
}

}  // namespace
}  // namespace tarnwell
