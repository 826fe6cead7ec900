/*
 * Runs go() and the helpers behind it against a Workspace filled through its panel and grids, with
 * times supplied by fake_clock. The results are read back as memo lines, thrown errors and panel
 * state, and whole lines are compared, so spacing counts. Together the cases fix the order inside
 * go(): partition list size and seed are checked before the first memo line, then the header is
 * written, the genotype error options are repaired and the task runs. The completion lines come
 * last, and a cancelled or failed job ends without them.
 */
#include "jobs/go_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "jobs/workspace.h"
#include "shell/errors.h"
#include "test_support.h"

namespace tarnwell {
namespace {

// The numbers and the texts are independent: elapsed time is worked out from day and ms, while the
// memo prints the time text and the fixed date as given. A test that checks both must keep them in
// step itself.
ClockReading at(int64_t day, int32_t ms, const std::string& time = "12:00:00") {
    return ClockReading{day, ms, time, "01/02/27"};
}

// Two families of two at two loci, laid out as opening a file would.
void small_chart(Workspace& ws) {
    // Two columns make one locus, so each row carries two loci. Rows 1 and 2 are identical, as are
    // rows 3 and 4, and the two pairs have no allele in common.
    const char* rows[][4] = {{"1", "2", "3", "4"}, {"1", "2", "3", "4"}, {"5", "6", "7", "8"},
                             {"5", "6", "7", "8"}};
    // Data is written from index 1, which leaves row 0 and column 0 free, so four individuals need
    // a row count of 5. set_cell takes the column first: r = 2, c = 0 puts "5" in column 1, row 3.
    ws.genotype_chart.set_row_count(5);
    ws.genotype_chart.set_col_count(6);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) ws.genotype_chart.set_cell(c + 1, r + 1, rows[r][c]);
    // The ranges count from 1 like the cells and include both ends. A Workspace left as built has
    // 0 to 0 here, and its job stops with a UserError.
    ws.panel.set_text(Opt::GenotypesInRowsFrom, "1");
    ws.panel.set_text(Opt::GenotypesInRowsTo, "4");
    ws.panel.set_text(Opt::GenotypesInColumnsFrom, "1");
    ws.panel.set_text(Opt::GenotypesInColumnsTo, "4");
}

// Turns the outcome of go() into one string that a table of cases can compare. The prefix records
// which of the two error types arrived, an empty string means the job finished, and an exception
// of another type passes through and fails the calling test.
std::string message_of(Workspace& ws) {
    try {
        go(ws, fake_clock({at(1, 0)}));
    } catch (const UserError& e) {
        return std::string("UserError: ") + e.what();
    } catch (const EConvertError& e) {
        return std::string("EConvertError: ") + e.what();
    }
    return "";
}

TEST(GoValidation, MaximumPartitionListSizeChecksComeFirstAndLogNothing) {
    struct Case {
        const char* text;
        const char* message;
    };
    // 10001 is the first value above the limit and has its own message. Zero, empty text and text
    // that is not plain digits share the second one. "99999999999" is all digits but too large for
    // an integer, so it surfaces as a conversion error instead.
    const Case cases[] = {
        {"10001",
         "UserError: Not enough memory allocated for partition list. See Memory Allocation "
         "topic in Help File."},
        {"0", "UserError: Invalid Maximum Partition List Size"},
        {"", "UserError: Invalid Maximum Partition List Size"},
        {"3e3", "UserError: Invalid Maximum Partition List Size"},
        {"-5", "UserError: Invalid Maximum Partition List Size"},
        {"4 2", "UserError: Invalid Maximum Partition List Size"},
        {"99999999999", "EConvertError: '99999999999' is not a valid integer value"},
    };
    for (const Case& c : cases) {
        // No chart is loaded, so getting the size message also shows that this check runs before
        // the chart is looked at.
        Workspace ws;
        ws.panel.set_text(Opt::MaximumPartitionListSize, c.text);
        EXPECT_EQ(message_of(ws), c.message) << "text '" << c.text << "'";
        EXPECT_EQ(ws.memo.size(), 0u) << "text '" << c.text << "'";
    }
}

TEST(GoValidation, TenThousandPassesAndTheJobRuns) {
    Workspace ws;
    small_chart(ws);
    // The limit itself is accepted, and so are blanks around the number, whereas a blank inside
    // it, as in "4 2" above, is refused.
    ws.panel.set_text(Opt::MaximumPartitionListSize, " 10000 ");
    go(ws, fake_clock({at(1, 0)}));
    const auto lines = ws.memo.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "> ============");
    // The clock is given a single reading, which serves as both start and finish, hence a total of
    // 0.
    EXPECT_EQ(lines.back(), "> Total time for job (ms): 0");
}

TEST(GoSeed, SpecifiedSeedIsAppliedAndBadSeedLogsNothing) {
    Workspace ws;
    // A known starting seed, so that a seed that was never applied would show up as 7.
    ws.random.set_seed(7);
    small_chart(ws);
    ws.panel.set_checked(Opt::SpecifyRandomSeed, true);
    // A negative seed is accepted and wraps into the unsigned 32-bit state: 4294967296 - 12 =
    // 4294967284.
    ws.panel.set_text(Opt::RandomSeedText, "-12");
    go(ws, fake_clock({at(1, 0)}));
    // Estimation draws no random numbers, so the seed is left as Go set it.
    EXPECT_EQ(ws.random.random_seed, static_cast<uint32_t>(-12));

    // The unreadable seed has to stop the job before the header is written and before the
    // generator is touched, so the memo stays empty and the 7 survives.
    Workspace bad;
    bad.panel.set_checked(Opt::SpecifyRandomSeed, true);
    bad.panel.set_text(Opt::RandomSeedText, "12x");
    bad.random.set_seed(7);
    EXPECT_EQ(message_of(bad), "EConvertError: '12x' is not a valid integer value");
    EXPECT_EQ(bad.memo.size(), 0u);
    EXPECT_EQ(bad.random.random_seed, 7u);

    // With the option off, go() must leave the generator alone, so the earlier seed is still there
    // after a complete job.
    Workspace off;
    off.random.set_seed(7);
    small_chart(off);
    go(off, fake_clock({at(1, 0)}));
    EXPECT_EQ(off.random.random_seed, 7u);
}

TEST(GoHeader, DefaultEstimateHeader) {
    // The header is written straight from the panel, so no chart is needed. Only the title and the
    // row range are set; the other values are the panel's defaults, and changing a default means
    // changing this list.
    Workspace ws;
    ws.panel.set_text(Opt::GenotypeGridTitle, "data.txt");
    ws.panel.set_text(Opt::GenotypesInRowsFrom, "1");
    ws.panel.set_text(Opt::GenotypesInRowsTo, "12");
    write_job_log_header(ws, at(3, 0, "09:15:02"));
    const std::vector<std::string> expected = {
        "> ============",
        "> Started at 09:15:02 on 01/02/27",
        "> Task",
        ">    (1) Estimate Partition",
        "> using:",
        ">    data.txt",
        ">    Genotypes in rows:1 to 12",
        ">    Genotypes in columns:0 to 0",
        ">    Indiv labels in columns:0 to 0",
        ">    Group labels in columns:0 to 0",
        ">    Estimated SG labels in column:0",
        "> Algorithm: (1) KRT-G (graph based)",
        ">    Maximum Partition List Size=3000",
        ">    Max Sib Size for Full Search=10",
        ">    Reduced Search Deletion=1",
        ">    Number of Error Iterations=0",
        ">    Maximum Errors Per Locus=0",
        ">    No missing value",
    };
    EXPECT_EQ(ws.memo.lines(), expected);
}

TEST(GoHeader, SimulationBootstrapHeaderWithEveryOptionalSection) {
    Workspace ws;
    PanelModel& p = ws.panel;
    // Choices count from 0 but the memo numbers them from 1: Task 3 prints as (4), algorithm 2 as
    // (3) and simulation type 2 as (3).
    p.set_choice(Opt::Task, 3);
    p.set_choice(Opt::SimulationType, 2);
    p.set_choice(Opt::SelectEnumerationAlgorithm, 2);
    // With suggested settings off, the header spells out the three KRT values instead of the
    // single "Use Suggested Settings" line.
    p.set_checked(Opt::UseSuggestedSettings, false);
    p.set_checked(Opt::ConditionOnGenotypes, true);
    p.set_checked(Opt::UnconditionalBootstrap, true);
    p.set_checked(Opt::SpecifyRandomSeed, true);
    p.set_checked(Opt::UseMissingValue, true);
    p.set_text(Opt::MissingValueCode, "0");
    // Flag 4 is off for task (4) without a single trial, flag 8 is on.
    p.set_checked(Opt::OutputGenotypeErrorScreen, true);
    p.set_checked(Opt::OutputBootstrapPlotXyData, true);
    p.set_spin_value(Opt::ReducedSearchDeletion, 2);
    // Column 1 holds the number of groups and the later columns their sizes. Row 1 gives "3 x 4,
    // 2", passing over the empty column 3. Row 3 passes over "x" and prints its count with the
    // blanks it was typed with, hence the extra spaces around the 2.
    GridModel& g = ws.sibling_group_sizes;
    g.set_cell(1, 1, "3");
    g.set_cell(2, 1, "4");
    g.set_cell(4, 1, "2");
    g.set_cell(2, 2, "9");  // no N: not listed
    g.set_cell(1, 3, " 2 ");
    g.set_cell(2, 3, "x");
    g.set_cell(3, 3, "5");
    write_job_log_header(ws, at(3, 0));
    const std::vector<std::string> expected = {
        "> ============",
        "> Started at 12:00:00 on 01/02/27",
        "> Task",
        ">    (4) Evaluate Bootstrap with Simulations",
        "> Algorithm: (3) KRT-MG (large SG modification)",
        "> KRT Algorithm Options",
        ">    Minimum KRT Size=3",
        ">    Number of KRT Iterations=1",
        ">    Min KRT Size Increment=5",
        ">    Maximum Partition List Size=3000",
        ">    Max Sib Size for Full Search=10",
        ">    Reduced Search Deletion=2",
        ">    Number of Error Iterations=0",
        ">    Maximum Errors Per Locus=0",
        "> Bootstrap Options",
        ">    Number of Bootstrap Replications=200",
        ">    Condition on Alleles",
        ">    Condition on Genotypes",
        ">    Unconditional Bootstrap",
        ">    Specify Random Seed = 1234567890",
        ">    Output Bootstrap Plot XY Data ",
        ">    Use missing value 0",
        "> Simulation Type",
        ">    N Repeated Trials =50",
        ">    (3) Uniform Allele Frequencies",
        ">    Frequency Properties",
        ">       Number of Loci=6",
        ">       Alleles per Locus=8",
        ">    Sibling Group Sizes",
        ">       3 x 4, 2",
        ">        2  x 5",
    };
    EXPECT_EQ(ws.memo.lines(), expected);
}

TEST(GoHeader, AlgorithmAndSimulationVariants) {
    struct Case {
        int task, algorithm, sim_type;
        bool suggested, unlimited, single;
        std::vector<std::string> expected_subset;  // lines that must appear, in order
        std::vector<std::string> absent;
    };
    // The simulation rows show what decides "> using:": type 0 samples the genotype chart and
    // lists it, type 1 does not. The last row keeps a simulation type set, yet task 1 must leave
    // the simulation section out.
    const Case cases[] = {
        {0, 1, 2, true, true, false,
         {"> Algorithm: (2) KRT-T (triplet enumeration)", "> Triplet Enumeration Options",
          "> Unlimited Triplet Iterations", ">    Maximum Partition List Size=3000"},
         {">    Maximum Triplet Iterations=100"}},
        {0, 1, 2, true, false, false,
         {"> Triplet Enumeration Options", ">    Maximum Triplet Iterations=100"},
         {"> Unlimited Triplet Iterations"}},
        {0, 2, 2, true, true, false,
         {"> KRT Algorithm Options", ">    Use Suggested Settings"}, {">    Minimum KRT Size=3"}},
        {2, 0, 0, true, true, true,
         {"> using:", "> Simulation Type", ">    Single Trial ",
          ">    (1) Sample from Individuals from Genotype Chart", ">    N Indiv in Sample=10"},
         {"> Bootstrap Options", ">    Sibling Group Sizes", ">    Frequency Properties"}},
        {2, 0, 1, true, true, false,
         {">    N Repeated Trials =50", ">    (2) Use Allele Frequencies from Allele Chart",
          ">    Sibling Group Sizes"},
         {"> using:", ">    Frequency Properties"}},
        {1, 0, 2, true, true, false,
         {"> using:", "> Bootstrap Options", ">    Condition on Alleles"}, {"> Simulation Type"}},
    };
    for (const Case& c : cases) {
        Workspace ws;
        ws.panel.set_choice(Opt::Task, c.task);
        ws.panel.set_choice(Opt::SelectEnumerationAlgorithm, c.algorithm);
        ws.panel.set_choice(Opt::SimulationType, c.sim_type);
        ws.panel.set_checked(Opt::UseSuggestedSettings, c.suggested);
        ws.panel.set_checked(Opt::UnlimitedTripletIterations, c.unlimited);
        ws.panel.set_checked(Opt::SingleTrial, c.single);
        write_job_log_header(ws, at(3, 0));
        const auto lines = ws.memo.lines();
        // The position carries over from one wanted line to the next and never moves back, which
        // is what enforces the order. A line that is missing leaves it at the end, so the wanted
        // lines after it are reported as well.
        size_t pos = 0;
        for (const auto& want : c.expected_subset) {
            while (pos < lines.size() && lines[pos] != want) ++pos;
            EXPECT_LT(pos, lines.size()) << "missing or out of order: '" << want << "' (task "
                                         << c.task << ", algorithm " << c.algorithm << ")";
        }
        for (const auto& no : c.absent)
            EXPECT_EQ(std::count(lines.begin(), lines.end(), no), 0) << "unexpected: '" << no << "'";
    }
}

TEST(GoHeader, OutputOptionsNeedTheirEnableFlag) {
    Workspace ws;
    // Seven options are checked but task (1) lists only six: the bootstrap plot line, which the
    // bootstrap simulation header does print, must not appear among them.
    for (Opt id : {Opt::OutputGenotypeErrorScreen, Opt::OutputAlternativeSgAssignments,
                   Opt::OutputNonexcludedHsgs, Opt::OutputNonexcludedParents,
                   Opt::OutputBootstrapPlotXyData, Opt::OutputKrtList,
                   Opt::UseLabelsForPartitionSummary})
        ws.panel.set_checked(id, true);
    write_job_log_header(ws, at(3, 0));
    auto lines = ws.memo.lines();
    // The last seven lines are the six listed output options and the closing missing value line.
    const std::vector<std::string> task1(lines.end() - 7, lines.end());
    const std::vector<std::string> expected = {
        ">    Output Genotype Error Screen", ">    Output Alternative SG Assignments",
        ">    Output Nonexcluded HSGs",      ">    Output Nonexcluded Parents",
        ">    Output KRT List",              ">    Use Labels for Partition Summary",
        ">    No missing value"};
    EXPECT_EQ(task1, expected);
}

TEST(GoRepair, InconsistentGenotypeErrorOptions) {
    struct Case {
        const char* iterations;
        bool use_missing;
        const char* code;
        const char* max_errors;
        std::vector<std::string> lines;
        const char* code_after;
        const char* max_after;
    };
    // A repair needs an iteration count above zero: with "0" or "two" even the unreadable "abc"
    // and "x" stay as typed. Otherwise an unreadable code becomes 999 and a blank or negative
    // maximum becomes 1, while "0" is kept in both fields.
    const Case cases[] = {
        {"2", false, "999", "0",
         {">    Warning. Genotype Error Iterations selected with invalid option:",
          ">       Missing Value option has been turned on."},
         "999", "0"},
        {"1", true, "x", " ",
         {">    Warning. Genotype Error Iterations selected with invalid option:",
          ">       Missing Value Code set to 999. Is this value OK?",
          ">       Maximum Errors Per Locus set to 1. Is this value OK?"},
         "999", "1"},
        {"3", true, "0", "-1",
         {">    Warning. Genotype Error Iterations selected with invalid option:",
          ">       Maximum Errors Per Locus set to 1. Is this value OK?"},
         "0", "1"},
        {"0", false, "abc", "x", {}, "abc", "x"},
        {"two", false, "abc", "x", {}, "abc", "x"},
        {"1", true, "5", "2", {}, "5", "2"},
    };
    for (const Case& c : cases) {
        Workspace ws;
        ws.panel.set_text(Opt::NumberOfErrorIterations, c.iterations);
        ws.panel.set_checked(Opt::UseMissingValue, c.use_missing);
        ws.panel.set_text(Opt::MissingValueCode, c.code);
        ws.panel.set_text(Opt::MaximumErrorsPerLocus, c.max_errors);
        repair_genotype_error_options(ws);
        EXPECT_EQ(ws.memo.lines(), c.lines) << "iterations " << c.iterations;
        // A case with warning lines must end with the missing value option on, whether it was on
        // already or the repair switched it. A case without them keeps the option as it was.
        const bool repaired = !c.lines.empty();
        EXPECT_EQ(ws.panel.checked(Opt::UseMissingValue), c.use_missing || repaired);
        EXPECT_EQ(ws.panel.text(Opt::MissingValueCode), c.code_after);
        EXPECT_EQ(ws.panel.text(Opt::MaximumErrorsPerLocus), c.max_after);
    }
}

TEST(GoRepair, HeaderShowsTheOptionsBeforeTheRepair) {
    Workspace ws;
    small_chart(ws);
    // Missing values are off by default, so asking for error iterations is enough to trigger the
    // repair.
    ws.panel.set_text(Opt::NumberOfErrorIterations, "2");
    go(ws, fake_clock({at(1, 0)}));
    const auto lines = ws.memo.lines();
    auto it = std::find(lines.begin(), lines.end(), ">    No missing value");
    ASSERT_NE(it, lines.end());
    // The warning directly follows the header's last line, so the header was complete before the
    // panel was changed. The memo therefore says "No missing value" although the option is on
    // afterwards.
    EXPECT_EQ(*(it + 1), ">    Warning. Genotype Error Iterations selected with invalid option:");
    EXPECT_EQ(*(it + 2), ">       Missing Value option has been turned on.");
    EXPECT_TRUE(ws.panel.checked(Opt::UseMissingValue));
}

TEST(GoCancel, ARequestMadeBeforeTheJobIsForgotten) {
    Workspace ws;
    small_chart(ws);
    // The request also changes the caption, so go() has two things to reset: the pending flag and
    // the button text.
    ws.request_cancel();
    EXPECT_EQ(ws.panel.text(Opt::CancelCaption), "<Cancel>");
    go(ws, fake_clock({at(1, 0)}));
    EXPECT_FALSE(ws.cancel_pending());
    EXPECT_EQ(ws.panel.text(Opt::CancelCaption), "Cancel");
    // Searching backwards from position 0 can only match at the start of the line, so a result of
    // 0 means the line has this prefix.
    EXPECT_EQ(ws.memo.lines().back().rfind("> Total time for job (ms): ", 0), 0u);
}

TEST(GoCancel, ACancelDuringTheJobEndsItWithoutCompletionLines) {
    Workspace ws;
    small_chart(ws);
    // Limits the hook to one request. It has to come from inside the job, because go() drops
    // whatever was requested before it started.
    bool asked = false;
    // The first event pass after Go cleared the request delivers a click.
    ws.process_events = [&] {
        if (!asked) ws.request_cancel();
        asked = true;
    };
    EXPECT_THROW(go(ws, fake_clock({at(1, 0)})), Cancelled);
    const auto lines = ws.memo.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), ">Task Cancelled"), 1);
    for (const auto& l : lines) EXPECT_EQ(l.rfind("> Job completed at ", 0), std::string::npos);
}

TEST(GoClock, ElapsedTimeAcrossMidnight) {
    // 500 ms remain before midnight and 250 follow it, giving 750. The day number is what keeps
    // the difference from turning negative.
    EXPECT_EQ(elapsed_ms(at(10, 86399500), at(11, 250)), 750);
    EXPECT_EQ(elapsed_ms(at(10, 1000), at(10, 1000)), 0);
    EXPECT_EQ(elapsed_ms(at(10, 0), at(12, 5)), 2 * 86400000LL + 5);

    Workspace ws;
    small_chart(ws);
    // Only the first and last readings may reach the memo. Taking one of the middle ones as the
    // end would give a total of 100 or 200 instead of 750.
    go(ws, fake_clock({at(10, 86399500, "23:59:59"), at(10, 86399600), at(10, 86399700),
                       at(11, 250, "00:00:00")}));
    const auto lines = ws.memo.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "> Job completed at 00:00:00 on 01/02/27");
    EXPECT_EQ(lines.back(), "> Total time for job (ms): 750");
    EXPECT_EQ(lines[1], "> Started at 23:59:59 on 01/02/27");
}

TEST(GoClock, SystemClockGivesTimeAndDateTexts) {
    const ClockReading r = read_system_clock();
    EXPECT_FALSE(r.time_text.empty());
    EXPECT_FALSE(r.date_text.empty());
    EXPECT_GE(r.ms_of_day, 0);
    EXPECT_LT(r.ms_of_day, 86400000);
    // 20000 days are about 54.8 years, so the bound suits a day count that starts in 1970.
    EXPECT_GT(r.day, 20000);  // after 2024
}

TEST(GoDispatch, ErrorsOfTheTaskEndTheJobWithoutCompletionLines) {
    Workspace ws;  // empty chart: the extraction refuses the row range
    EXPECT_THROW(go(ws, fake_clock({at(1, 0)})), UserError);
    const auto lines = ws.memo.lines();
    ASSERT_FALSE(lines.empty());
    // The header's last line is still the last one, so the error came after the header and nothing
    // was logged on the way out.
    EXPECT_EQ(lines.back(), ">    No missing value");
}

}  // namespace
}  // namespace tarnwell

namespace tarnwell {
namespace {

// Counts whose results a job could not keep are refused before anything is
// sized, naming the field and the largest value that fits; they once
// committed gigabytes or ended in std::bad_alloc.
TEST(GoCounts, CountsBeyondTheJobsMemoryAreRefusedBeforeAnythingIsSized) {
    struct Case {
        const char* name;
        int task;
        std::vector<std::pair<Opt, std::string>> texts;
        const char* message;
    };
    // 2147483647 is the largest 32-bit signed integer, so it converts without error and has to be
    // caught by the count check. In the third case neither number is too large alone; the limit of
    // 4347 equals 873813 / 201 rounded down, which fits a trial being counted together with its
    // 200 replicates.
    const Case cases[] = {
        {"replications", 1,
         {{Opt::NumberOfBootstrapReplications, "2147483647"}},
         "UserError: Number of Bootstrap Replications 2147483647 is more than this job can keep: "
         "at most 873813 with Tree Mem (MB) 10"},
        {"trials", 2,
         {{Opt::NRepeatedTrials, "900000"}},
         "UserError: N Repeated Trials  900000 is more than this job can keep: at most 873813 "
         "with Tree Mem (MB) 10"},
        {"trials with their replicates", 3,
         {{Opt::NRepeatedTrials, "5000"}, {Opt::NumberOfBootstrapReplications, "200"}},
         "UserError: N Repeated Trials  5000 is more than this job can keep: at most 4347 with "
         "Tree Mem (MB) 10"},
    };
    for (const Case& c : cases) {
        Workspace ws;
        // The first value is the Tree Mem of 10 MB that the messages quote; the largest counts
        // allowed depend on it.
        ws.set_limits(MemoryLimits{10, 3000, 6000});
        small_chart(ws);
        ws.panel.set_choice(Opt::Task, c.task);
        for (const auto& [id, text] : c.texts) ws.panel.set_text(id, text);
        EXPECT_EQ(message_of(ws), c.message) << c.name;
    }
    // A Sibling Group Sizes row of 2147483647, and rows that pass the limit together.
    struct Sizes {
        std::vector<std::vector<const char*>> rows;
        const char* message;
    };
    // Individuals are groups times size, added up row by row. In the second case 3 x 4 = 12 and
    // 100000 x 1 bring the sum to 100012, which passes 81920 at row 2, so the message stops there
    // and row 3 is not counted.
    const Sizes sizes[] = {
        {{{"1", "2147483647"}},
         "UserError: Sibling Group Sizes: the 2147483647 individuals of rows 1 to 1 are more "
         "than this job can keep: at most 81920 with Tree Mem (MB) 10"},
        {{{"3", "4"}, {"100000", "1"}, {"1", "1"}},
         "UserError: Sibling Group Sizes: the 100012 individuals of rows 1 to 2 are more than "
         "this job can keep: at most 81920 with Tree Mem (MB) 10"},
    };
    for (const Sizes& c : sizes) {
        Workspace ws;
        ws.set_limits(MemoryLimits{10, 3000, 6000});
        // Task 2 with simulation type 2 does not read the genotype chart, so none is set up here.
        ws.panel.set_choice(Opt::Task, 2);
        ws.panel.set_choice(Opt::SimulationType, 2);
        for (size_t r = 0; r < c.rows.size(); ++r)
            for (size_t k = 0; k < c.rows[r].size(); ++k)
                ws.sibling_group_sizes.set_cell(static_cast<int>(k) + 1, static_cast<int>(r) + 1,
                                                c.rows[r][k]);
        EXPECT_EQ(message_of(ws), c.message);
    }
}

}  // namespace
}  // namespace tarnwell
