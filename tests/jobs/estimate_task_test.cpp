/*
 * Runs the estimate task directly on a workspace, without a script, and checks the memo it writes,
 * the labels it puts in the chart and the estimate it keeps. The fixture fills a small chart and
 * its ranges; a test then changes options, has them read by read_job_options and passes the result
 * to estimate_task. Options and cells therefore have to be set before that call. Tests on the
 * small chart pass a fake clock, so the time line can be predicted, while those on the reference
 * data use the default clock and leave that line unchecked.
 */
#include "jobs/estimate_task.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "charts/chart_files.h"
#include "jobs/workspace.h"
#include "shared_data.h"
#include "shell/errors.h"
#include "test_support.h"

namespace tarnwell {
namespace {

// A reading made of a day number and the milliseconds within that day. The two texts are the same
// in every reading, as no test here looks at them.
ClockReading at(int64_t day, int32_t ms) { return ClockReading{day, ms, "t", "d"}; }

// Two clear families {1, 2, 3} and {4, 5, 6} at two loci, genotypes in
// columns 1..4, an estimated-label column 5.
struct TaskFixture : ::testing::Test {
    // GoogleTest builds a new fixture for each test, so changes to the chart or panel do not carry
    // over.
    Workspace ws;
    void SetUp() override {
        // The first family uses values 1 to 8 and the second 10 to 17, so they share no allele.
        // Within the first, the locus 1 genotypes 1/3, 1/4 and 2/3 fit parents 1/2 and 3/4.
        const char* rows[][4] = {{"1", "3", "5", "7"}, {"1", "4", "5", "8"}, {"2", "3", "6", "7"},
                                 {"10", "12", "14", "16"}, {"10", "13", "14", "17"},
                                 {"11", "12", "15", "16"}};
        GridModel& g = ws.genotype_chart;
        // Cells are filled from row 1 and column 1, so the counts are one larger than the last
        // index used: 6 individuals, and 4 genotype columns plus the label column 5.
        g.set_row_count(7);
        g.set_col_count(6);
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 4; ++c) g.set_cell(c + 1, r + 1, rows[r][c]);
        ws.panel.set_text(Opt::GenotypesInRowsFrom, "1");
        ws.panel.set_text(Opt::GenotypesInRowsTo, "6");
        ws.panel.set_text(Opt::GenotypesInColumnsFrom, "1");
        ws.panel.set_text(Opt::GenotypesInColumnsTo, "4");
        ws.panel.set_text(Opt::EstimatedSgLabelsInColumn, "5");
    }
};

// Both clock readings are equal, which makes the time exactly 0 ms and the whole memo predictable.
TEST_F(TaskFixture, WithoutScreensTheMemoHoldsTimeSummaryAndEnd) {
    estimate_task(ws, read_job_options(ws.panel, ws.limits, ws.threads), fake_clock({at(5, 1000), at(5, 1000)}));
    const auto lines = ws.memo.lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "> Total time for algorithm (ms): 0");
    EXPECT_EQ(lines[1], "Estimated Partition =");
    // The two families tie in score; their order is the assembly's business.
    const bool first_is_123 = lines[2] == "(1) 1 2 3";
    // If the line is not the first family, it has to be the second: any other grouping fails in
    // either case.
    EXPECT_EQ(lines[2], first_is_123 ? "(1) 1 2 3" : "(1) 4 5 6");
    EXPECT_EQ(lines[3], first_is_123 ? "(2) 4 5 6" : "(2) 1 2 3");
    EXPECT_EQ(lines[4], ">end");
    // The label is the group's number in the memo. If {4, 5, 6} came first, rows 1 to 3 must hold
    // "2" and rows 4 to 6 "1".
    const std::string g123 = first_is_123 ? "1" : "2";
    const std::string g456 = first_is_123 ? "2" : "1";
    for (int r = 1; r <= 6; ++r) EXPECT_EQ(ws.genotype_chart.cell(5, r), r <= 3 ? g123 : g456);
}

// The simulated reference data with typing errors: the construction leaves
// 17 families, the refinement finds the 14 true ones.
void open_colony_sim(Workspace& ws) {
    open_genotype_chart(ws, shared_data("colony_sim/offspring.csv"));
    ws.panel.set_text(Opt::GenotypesInRowsFrom, "1");
    ws.panel.set_text(Opt::GenotypesInRowsTo, "61");
    ws.panel.set_text(Opt::GenotypesInColumnsFrom, "1");
    ws.panel.set_text(Opt::GenotypesInColumnsTo, "40");
}

// Without a search for errors the memo ends by suggesting one; with the
// refinement on, it does not.
TEST(EstimateTask, GuideSuggestsAnErrorSearchWhereManyFitButForOneLocus) {
    REQUIRE_SHARED_DATA("colony_sim/offspring.csv");
    Workspace ws;
    open_colony_sim(ws);
    estimate_task(ws, read_job_options(ws.panel, ws.limits, ws.threads));
    const auto lines = ws.memo.lines();
    ASSERT_GE(lines.size(), 2u);
    // The guide is the last line but one. 7 of 61 is about 11.5 %, well above the 5 % it names.
    EXPECT_EQ(lines[lines.size() - 2],
              "Guide: 7 of 61 individuals fit another SG except at one locus, more than 5 %: genotyping "
              "errors are likely; try \"Refine by Likelihood\", or \"Number of Error Iterations\" with "
              "\"Maximum Errors Per Locus\" above 0");
}

TEST(EstimateTask, RefinementShowsTheEstimateThenTheRefinedPartition) {
    REQUIRE_SHARED_DATA("colony_sim/offspring.csv");
    Workspace ws;
    open_colony_sim(ws);
    ws.panel.set_checked(Opt::RefineByLikelihood, true);
    estimate_task(ws, read_job_options(ws.panel, ws.limits, ws.threads));
    const auto lines = ws.memo.lines();
    // Returns an iterator, so the distance between two lines can be checked. Both headings are
    // asserted to exist before their distance is used.
    auto at = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l); };
    ASSERT_NE(at("Estimated Partition ="), lines.end());
    ASSERT_NE(at("Refined Partition ="), lines.end());
    EXPECT_EQ(at("Refined Partition =") - at("Estimated Partition ="), 18);  // 17 groups
    // The heading and 14 refined groups come before this line, three groups fewer than in the
    // estimate.
    EXPECT_EQ(at("Log-Likelihood Before Refinement = -2437.31") - at("Refined Partition ="), 15);
    EXPECT_NE(at("Ind 34 from SG 15 to SG 11, +29.97"), lines.end());
    ASSERT_GE(lines.size(), 2u);
    // Refinement must raise the likelihood, here from -2437.31 by 121.01; the single move checked
    // above accounts for 29.97 of it.
    EXPECT_EQ(lines[lines.size() - 2], "Log-Likelihood After Refinement = -2316.30");
    EXPECT_EQ(lines.back(), ">end");
    // The export holds the refined partition: families of consecutive rows.
    ASSERT_TRUE(ws.last_estimate);
    const partition_type& p = ws.last_estimate->partition;
    // Families are counted from 1, so the highest index is also their number.
    ASSERT_EQ(high(p), 14);
    for (int32_t g = 1; g <= 14; ++g) {
        // Members start at index 1 as well. For distinct members in ascending order, last minus
        // first equals the count minus 1 only without gaps: rows 5 to 8 give 3 for 4 members.
        const arctype& m = p[static_cast<size_t>(g)].members;
        EXPECT_EQ(m.back() - m[1], high(m) - 1);
    }
}

// A rate of 1.5 is refused while the options are read, so the error comes before the task is
// started.
TEST_F(TaskFixture, BadRefinementSettingsAreNamed) {
    ws.panel.set_checked(Opt::RefineByLikelihood, true);
    ws.panel.set_text(Opt::GenotypeErrorRate, "1.5");
    EXPECT_THROW(read_job_options(ws.panel, ws.limits, ws.threads), UserError);
}

// The first reading is 10 ms before midnight and the second 15 ms after it, which makes 25. The
// difference of the milliseconds alone would be negative, so the day has to count.
TEST_F(TaskFixture, AlgorithmTimeAcrossMidnight) {
    estimate_task(ws, read_job_options(ws.panel, ws.limits, ws.threads), fake_clock({at(5, 86399990), at(6, 15)}));
    EXPECT_EQ(ws.memo.lines().front(), "> Total time for algorithm (ms): 25");
}

TEST_F(TaskFixture, ScreensInTheirOrder) {
    for (Opt id : {Opt::OutputGenotypeErrorScreen, Opt::OutputAlternativeSgAssignments,
                   Opt::OutputNonexcludedHsgs, Opt::OutputNonexcludedParents})
        ws.panel.set_checked(id, true);
    estimate_task(ws, read_job_options(ws.panel, ws.limits, ws.threads), fake_clock({at(5, 0)}));
    const auto lines = ws.memo.lines();
    // A line that is absent gets the memo's size as its index, larger than that of any line
    // present.
    auto index = [&](const std::string& l) {
        return std::find(lines.begin(), lines.end(), l) - lines.begin();
    };
    const auto n = static_cast<long>(lines.size());
    const long errors = index("No Genotype Error Screen Findings");
    const long alternatives = index("No Alternative SG Assignments Detected");
    // Either of two lines can open this screen. The absent one has index n, so the minimum picks
    // the one written.
    const long hsg = std::min(index("No FSG pairs compatible as HSG"), index("FSG pairs compatible as HSG:"));
    const long parents = index("Nonexcluded Parents =");
    EXPECT_LT(index("Estimated Partition ="), errors);
    // The heading and the two families take three lines, so the first screen follows the partition
    // directly.
    EXPECT_EQ(errors, index("Estimated Partition =") + 3);
    EXPECT_LT(errors, alternatives);
    EXPECT_LT(alternatives, hsg);
    EXPECT_LT(hsg, parents);
    // Together with the chain of comparisons above, this also proves that each of the lines was
    // found, as an absent one would have index n.
    EXPECT_LT(parents, n);
    EXPECT_EQ(lines.back(), ">end");
}

// The half-sib and the parent screens are separate options: switching on the first must not bring
// the output of the second.
TEST_F(TaskFixture, HsgScreenAloneDoesNotWriteTheParentLists) {
    ws.panel.set_checked(Opt::OutputNonexcludedHsgs, true);
    estimate_task(ws, read_job_options(ws.panel, ws.limits, ws.threads), fake_clock({at(5, 0)}));
    const auto lines = ws.memo.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Nonexcluded Parents ="), 0);
    EXPECT_EQ(lines.back(), ">end");
}

TEST_F(TaskFixture, ScreensReadMaximumErrorsPerLocusAsANumber) {
    ws.panel.set_checked(Opt::OutputAlternativeSgAssignments, true);
    ws.panel.set_text(Opt::MaximumErrorsPerLocus, "one");
    EXPECT_THROW(estimate_task(ws, read_job_options(ws.panel, ws.limits, ws.threads), fake_clock({at(5, 0)})), EConvertError);
    // The error comes after the task has begun to write, so the memo has lines but lacks its end
    // line.
    EXPECT_NE(ws.memo.lines().back(), ">end");
}

TEST_F(TaskFixture, ExtractionErrorsEndTheTaskBeforeAnyLine) {
    // Column 2, row 3. The message names the row first, the reverse of the argument order here.
    ws.genotype_chart.set_cell(2, 3, "x");
    try {
        estimate_task(ws, read_job_options(ws.panel, ws.limits, ws.threads), fake_clock({at(5, 0)}));
        FAIL() << "no error";
    } catch (const UserError& e) {
        EXPECT_STREQ(e.what(), "Invalid integer in row 3 column 2");
    }
    // The genotypes are read before the first line is written, so a bad cell leaves the memo
    // empty.
    EXPECT_TRUE(ws.memo.lines().empty());
}

}  // namespace
}  // namespace tarnwell
