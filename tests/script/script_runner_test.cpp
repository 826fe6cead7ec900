/*
 * Feeds small scripts to run_script and checks what they leave in the Workspace, the memo, the
 * reports and the returned outcome. The fixture supplies a test folder, a clock with fixed texts
 * and callbacks that collect job errors and reports; its run() writes the script to a file and
 * runs it on the fixture's Workspace, while the table tests mostly take a fresh one per case. A
 * refused line costs a problem line and can make the next go be skipped, whereas some errors stop
 * the script at once. Either way the memo ends with the completion line.
 */
#include "script/script_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "jobs/workspace.h"
#include "test_support.h"

namespace tarnwell {
namespace {

namespace fs = std::filesystem;

// T and D are the texts the fixture's clock returns, so the line is the same in each run and can
// be compared whole.
const char* kCompletion = ">Script completed at T on D";

// googletest builds a new fixture for each test, so the Workspace and the lists start out fresh
// there. Within one test they carry over from run to run, because run() clears none of them.
struct ScriptFixture : ::testing::Test {
    fs::path dir;
    Workspace ws;
    std::vector<std::string> job_errors;
    std::vector<std::string> reports;  // "N: text"
    ScriptOptions options;

    void SetUp() override {
        dir = fresh_test_dir("tarnwell_script_");
        options.clock = [] { return ClockReading{1, 0, "T", "D"}; };
        options.on_job_error = [this](const std::string& m) { job_errors.push_back(m); };
        options.on_report = [this](const ScriptReport& r) {
            reports.push_back(std::to_string(r.line) + ": " + r.text);
        };
    }
    void TearDown() override { fs::remove_all(dir); }

    ScriptOutcome run(const std::string& text) {
        const fs::path file = dir / "script.txt";
        write_whole_file(file, text);
        return run_script(ws, file.string(), options);
    }
    std::vector<std::string> memo() { return ws.memo.lines(); }
    // A chart file in the test folder, opened by the script's first line.
    std::string chart(const std::string& text) {
        write_whole_file(dir / "chart.txt", text);
        return "open_genotype_chart " + (dir / "chart.txt").string() + "\n";
    }
};

std::string problem(const std::string& tokens) { return ">Problem with command:  " + tokens; }

TEST_F(ScriptFixture, SettingsAcceptedOrProblemLines) {
    struct Case {
        const char* line;
        Opt field;
        const char* text;  // field text after the line; "" with problem: unchanged default
        bool problem;
    };
    // Ranges are checked by kind. For genotype columns, 3 to 14 is 12 columns and passes, 3 to 13
    // is 11 and fails for being odd, and 0 to 11 is 12 but starts below 1. Rows and label columns
    // may be a single one, such as 4 to 4. An accepted value is kept as typed, so 007 does not
    // become 7.
    const Case cases[] = {
        {"maximum_partition_list_size 007", Opt::MaximumPartitionListSize, "007", false},
        {"maximum_partition_list_size 0", Opt::MaximumPartitionListSize, "3000", true},
        {"maximum_partition_list_size 5 6", Opt::MaximumPartitionListSize, "3000", true},
        {"maximum_partition_list_size", Opt::MaximumPartitionListSize, "3000", true},
        {"tree_mem_(MB) 200", Opt::TreeMem, "200", false},
        {"random_seed_text 42", Opt::RandomSeedText, "42", false},
        {"random_seed_text -42", Opt::RandomSeedText, "1234567890", true},
        {"maximum_errors_per_locus 0", Opt::MaximumErrorsPerLocus, "0", false},
        {"missing_value_code 999", Opt::MissingValueCode, "999", false},
        {"missing_value_code -1", Opt::MissingValueCode, "999", true},
        {"missing_value_code 1.5", Opt::MissingValueCode, "999", true},
        {"estimated_sg_labels_in_column=14", Opt::EstimatedSgLabelsInColumn, "14", false},
        // Too large for a number, but this field only needs digits: set as text.
        {"number_of_error_iterations 99999999999", Opt::NumberOfErrorIterations, "99999999999", false},
        {"reduced_search_deletion 2", Opt::ReducedSearchDeletion, "2", false},
        {"reduced_search_deletion 3", Opt::ReducedSearchDeletion, "1", true},
        {"genotypes_in_rows 2 to 50", Opt::GenotypesInRowsTo, "50", false},
        {"genotypes_in_rows 2 TO 50", Opt::GenotypesInRowsTo, "0", true},
        {"genotypes_in_rows 5 to 4", Opt::GenotypesInRowsTo, "0", true},
        {"genotypes_in_rows 4 to 4", Opt::GenotypesInRowsFrom, "4", false},
        {"genotypes_in_columns 3 to 14", Opt::GenotypesInColumnsFrom, "3", false},
        {"genotypes_in_columns 3 to 13", Opt::GenotypesInColumnsFrom, "0", true},
        {"genotypes_in_columns 0 to 11", Opt::GenotypesInColumnsFrom, "0", true},
        {"genotypes_in_columns 3 to 3", Opt::GenotypesInColumnsFrom, "0", true},
        {"indiv_labels_in_columns 1 to 1", Opt::IndivLabelsInColumnsTo, "1", false},
        {"group_labels_in_columns 2 to 1", Opt::GroupLabelsInColumnsTo, "0", true},
        {"loci_in_rows 1 to 6", Opt::LociInRowsTo, "6", false},
        {"allele_freq_in_columns 1 to", Opt::AlleleFreqInColumnsTo, "0", true},
    };
    for (const Case& c : cases) {
        Workspace fresh;
        const fs::path file = dir / "one.txt";
        std::ofstream(file) << c.line << "\n";
        const ScriptOutcome out = run_script(fresh, file.string(), options);
        EXPECT_EQ(out.end, ScriptEnd::Completed) << c.line;
        const auto lines = fresh.memo.lines();
        if (c.problem) {
            // Problem line and completion line; an accepted line leaves just the completion line.
            // ASSERT ends the test on another count, before lines[0] is read.
            ASSERT_EQ(lines.size(), 2u) << c.line;
            EXPECT_EQ(lines[0].rfind(">Problem with command:  ", 0), 0u) << c.line;
        } else {
            EXPECT_EQ(lines.size(), 1u) << c.line;
        }
        EXPECT_EQ(lines.back(), kCompletion);
        EXPECT_EQ(fresh.panel.text(c.field), c.text) << c.line;
    }
}

TEST_F(ScriptFixture, CheckBoxesAndChoices) {
    // A check box value is judged by its beginning, so true, t and True turn it on while yes is
    // refused, as is a box word without a value.
    const auto out = run(
        "use_missing_value true\n"
        "output_krt_list t\n"
        "specify_random_seed True\n"
        "use_suggested_settings False\n"
        "use_missing_value yes\n"
        "output_nonexcluded_hsgs\n"
        "task 2\n"
        "select_enumeration_algorithm 3\n"
        "simulation_type 4\n"
        "task 5\n"
        "Task 1\n"
        "select_enumeration_algorithm 0\n");
    EXPECT_EQ(out.end, ScriptEnd::Completed);
    EXPECT_TRUE(ws.panel.checked(Opt::UseMissingValue));
    EXPECT_TRUE(ws.panel.checked(Opt::OutputKrtList));
    EXPECT_TRUE(ws.panel.checked(Opt::SpecifyRandomSeed));
    EXPECT_FALSE(ws.panel.checked(Opt::UseSuggestedSettings));
    // Choices count from 0 while scripts count from 1, so task 2 is stored as 1, algorithm 3 as 2
    // and simulation type 4 as 3.
    EXPECT_EQ(ws.panel.choice(Opt::Task), 1);
    EXPECT_EQ(ws.panel.choice(Opt::SelectEnumerationAlgorithm), 2);
    EXPECT_EQ(ws.panel.choice(Opt::SimulationType), 3);
    // The enabling rule ran: task (2) enables the bootstrap options.
    EXPECT_TRUE(ws.panel.enable_flags()[1]);
    const std::vector<std::string> expected = {
        problem("use_missing_value yes"), problem("output_nonexcluded_hsgs"), problem("task 5"),
        problem("Task 1"), problem("select_enumeration_algorithm 0"), kCompletion};
    EXPECT_EQ(memo(), expected);
}

TEST_F(ScriptFixture, BootstrapModeRuleRunsForScriptSettings) {
    // The box starts on, and without unconditional_bootstrap the false does not last: it is on
    // again when the script ends.
    run("condition_on_alleles false\n");
    EXPECT_TRUE(ws.panel.checked(Opt::ConditionOnAlleles));
    // Same Workspace, but now unconditional_bootstrap is on before the second line is carried out,
    // so the false holds.
    run("unconditional_bootstrap true\ncondition_on_alleles false\n");
    EXPECT_FALSE(ws.panel.checked(Opt::ConditionOnAlleles));
    EXPECT_TRUE(ws.panel.checked(Opt::UnconditionalBootstrap));
}

TEST_F(ScriptFixture, CommentsBlankLinesAndUnknownWords) {
    // Blanks before a command, words after clear_memo and a carriage return at the end are
    // tolerated. A star makes a comment when a blank follows it, so *run is taken for a command
    // and refused.
    const auto out = run("* run 1 of 3\n   \n\t\n*run\n* \n  clear_memo extra words\r\n");
    EXPECT_EQ(out.end, ScriptEnd::Completed);
    // clear_memo removed the problem line of "*run".
    EXPECT_EQ(memo(), std::vector<std::string>{kCompletion});
    run("*run\n");
    EXPECT_EQ(memo()[1], problem("*run"));
}

TEST_F(ScriptFixture, SkipFlagSuppressesOnlyTheNextGo) {
    // A job that fails at once shows whether it ran: ">Unable to complete job".
    const auto out = run(
        "maximum_partition_list_size 10000\n"
        "maximum_partition_list_size 10001\n"
        "task 5\n"
        "go\n"
        "go\n"
        "go\n");
    EXPECT_EQ(out.end, ScriptEnd::Completed);
    // 10001 is accepted as a setting and fails later, when a job starts. The refused task 5 makes
    // the first go be skipped, which uses up the flag, so the second and third go run and fail:
    // two memo lines and two job errors.
    const std::vector<std::string> expected = {problem("task 5"), ">Unable to complete job",
                                               ">Unable to complete job", kCompletion};
    EXPECT_EQ(memo(), expected);
    ASSERT_EQ(job_errors.size(), 2u);
    EXPECT_EQ(job_errors[0],
              "Not enough memory allocated for partition list. See Memory Allocation topic in Help File.");
}

TEST_F(ScriptFixture, CancelledJobIsReportedAndTheScriptGoesOn) {
    bool clicked = false;
    // Just the first call asks for a cancel, so the first job is stopped and the second go is left
    // to finish.
    ws.process_events = [&] {
        if (!clicked) ws.request_cancel();
        clicked = true;
    };
    const auto out = run(std::string("open_genotype_chart ") + TARNWELL_EXAMPLES +
                         "/example_genotypes.txt\ngenotypes_in_columns 2 to 13\ngo\ngo\n");
    EXPECT_EQ(out.end, ScriptEnd::Completed) << out.message;
    const auto lines = memo();
    auto cancelled = std::find(lines.begin(), lines.end(), ">Task Cancelled");
    ASSERT_NE(cancelled, lines.end());
    EXPECT_EQ(*(cancelled + 1), ">Unable to complete job");
    // A cancel reaches on_job_error like a failure, yet the outcome is still Completed, as a job's
    // failure does not end the script.
    EXPECT_EQ(job_errors, std::vector<std::string>{"Task Cancelled"});
    // The second job runs to its end.
    EXPECT_EQ(lines[lines.size() - 2].rfind("> Total time for job (ms): ", 0), 0u);
}

TEST_F(ScriptFixture, SiblingGroupSizes) {
    const auto out = run(
        "add_sibling_group_sizes 10 3 3\n"
        "add_sibling_group_sizes 10\n"
        "add_sibling_group_sizes 2 1 2 3 4 5\n"
        "add_sibling_group_sizes 2 1 2 3 4 5 6\n"
        "add_sibling_group_sizes 2 0\n"
        "add_sibling_group_sizes 4 007\n");
    EXPECT_EQ(out.end, ScriptEnd::Completed);
    const GridModel& g = ws.sibling_group_sizes;
    EXPECT_EQ(g.cell(1, 1), "10");
    EXPECT_EQ(g.cell(2, 1), "3");
    EXPECT_EQ(g.cell(3, 1), "3");
    EXPECT_EQ(g.cell(6, 2), "5");
    EXPECT_EQ(g.cell(1, 3), "4");
    EXPECT_EQ(g.cell(2, 3), "007");
    EXPECT_EQ(g.cell(1, 4), "");
    const std::vector<std::string> expected = {problem("add_sibling_group_sizes 10"),
                                               problem("add_sibling_group_sizes 2 1 2 3 4 5 6"),
                                               problem("add_sibling_group_sizes 2 0"), kCompletion};
    EXPECT_EQ(memo(), expected);

    // A row whose N fails the check counts as free; a full grid is a problem.
    std::string fill;
    // Rows 1 to 3 are taken, so 97 lines fill rows 4 to 100. The first line with size 9 then finds
    // no room; clear_memo drops its problem line and those of earlier runs, which puts the second
    // one's at index 0.
    for (int r = 4; r <= 100; ++r) fill += "add_sibling_group_sizes 1 2\n";
    fill += "add_sibling_group_sizes 1 9\nclear_memo\nadd_sibling_group_sizes 1 9\n";
    run(fill);
    EXPECT_EQ(memo()[0], problem("add_sibling_group_sizes 1 9"));
    run("clear_sibling_group_sizes\n");
    EXPECT_EQ(g.cell(1, 1), "");
    EXPECT_EQ(g.cell(2, 100), "");
    // Row 0 and column 0 hold headings, which clearing must leave alone: the row number 100 and
    // the N above column 1.
    EXPECT_EQ(g.cell(0, 100), "100");
    EXPECT_EQ(g.cell(1, 0), "N");
}

TEST_F(ScriptFixture, ErrorsOutsideGoEndTheScriptNamingTheLine) {
    struct Case {
        const char* script;
        const char* message_part;
    };
    const Case cases[] = {
        {"* start\n\n========\nclear_memo\n", "line 3 (========): the line holds no command"},
        {"* x\nsave_memo\nclear_memo\n", "line 2 (save_memo): save_memo needs a file name"},
        {"open_genotype_chart no_such_file.txt\nclear_memo\n", "line 1 (open_genotype_chart"},
        {"maximum_partition_list_size 99999999999\nclear_memo\n",
         "line 1 (maximum_partition_list_size 99999999999): '99999999999' is not a valid integer"},
        {"task 99999999999\nclear_memo\n", "line 1 (task 99999999999)"},
        {"genotypes_in_rows 1 to 99999999999\nclear_memo\n", "line 1 (genotypes_in_rows"},
        {"reduced_search_deletion 99999999999\nclear_memo\n", "line 1 (reduced_search_deletion"},
    };
    for (const Case& c : cases) {
        ws.memo.clear();
        ws.memo.append("before");
        const auto out = run(c.script);
        EXPECT_EQ(out.end, ScriptEnd::Stopped) << c.script;
        EXPECT_NE(out.message.find(c.message_part), std::string::npos) << out.message;
        // The script stopped before its clear_memo; the completion line is still written.
        EXPECT_EQ(memo().front(), "before") << c.script;
        EXPECT_EQ(memo().back(), kCompletion) << c.script;
    }
}

TEST_F(ScriptFixture, UnreadableScriptStillWritesTheCompletionLine) {
    // Called directly because run() would create the script file first.
    const auto out = run_script(ws, (dir / "missing.txt").string(), options);
    EXPECT_EQ(out.end, ScriptEnd::Unreadable);
    EXPECT_NE(out.message.find("missing.txt"), std::string::npos);
    EXPECT_EQ(memo(), std::vector<std::string>{kCompletion});
}

TEST_F(ScriptFixture, FileNamesTakeTheRestOfTheLine) {
    fs::create_directories(dir / "My Data");
    const std::string target = (dir / "My Data" / "memo, first.txt").string();
    // Blanks around a file name are dropped, while the blanks and the comma inside it belong to
    // the name.
    const auto out = run("* saving\nsave_memo   " + target + "  \nsave_output_grid " +
                         (dir / "My Data" / "grid.dat").string() + "\n");
    EXPECT_EQ(out.end, ScriptEnd::Completed) << out.message;
    // The completion line comes after the file was written, so it is not in it.
    EXPECT_EQ(read_whole_file(target), "");
    EXPECT_TRUE(fs::exists(dir / "My Data" / "grid.dat"));
    EXPECT_EQ(memo().front(), ">Save KRT to file " + (dir / "My Data" / "grid.dat").string());
}

TEST_F(ScriptFixture, ChartRoundTripThroughTheScript) {
    const fs::path chart = dir / "chart in.txt";
    // Blanks and commas both part cells, so the second row gives 5, 6, 7 and 8 and its first value
    // is at column 1, row 2.
    std::ofstream(chart) << "1 2 3 4\n5,6 7 8\n";
    const auto out = run("open_genotype_chart " + chart.string() + "\nsave_genotype_chart " +
                         (dir / "chart out.txt").string() + "\n");
    EXPECT_EQ(out.end, ScriptEnd::Completed) << out.message;
    EXPECT_EQ(ws.genotype_chart.cell(1, 2), "5");
    EXPECT_TRUE(fs::exists(dir / "chart out.txt"));
}

// Each refused line is reported with its physical line number and the reason;
// the memo gets exactly its problem line, as before.
TEST_F(ScriptFixture, RefusedLinesAreReportedWithTheirReason) {
    const auto out = run(
        "* blank line 2 still counts\n"
        "\n"
        "genotypes_in_columns 1 to 13\n"
        "genotypes_in_columns 0 to 11\n"
        "genotypes_in_columns 4 to 4\n"
        "genotypes_in_rows 2 TO 50\n"
        "genotypes_in_rows 5 to 4\n"
        "genotypes_in_rows 1 to x\n"
        "Task 1\n"
        "*run\n"
        "tusk 1\n"
        "task 5\n"
        "task\n"
        "use_missing_value yes\n"
        "use_missing_value\n"
        "maximum_partition_list_size 0\n"
        "missing_value_code -1\n"
        "reduced_search_deletion 3\n"
        "add_sibling_group_sizes 10\n"
        "add_sibling_group_sizes 2 1 2 3 4 5 6\n"
        "add_sibling_group_sizes 2 0\n"
        "task 1\n");
    EXPECT_EQ(out.end, ScriptEnd::Completed);
    EXPECT_EQ(out.refused_lines, 19);
    EXPECT_FALSE(out.clean());
    // The first rule broken is the one named. 1 to 13 is 13 columns, hence odd; 0 to 11 is an even
    // 12, so its start is at fault; 4 to 4 is one column, also odd, but is reported for its order,
    // so that check must come before the parity one.
    const std::vector<std::string> expected = {
        "3: genotypes_in_columns 1 to 13: the genotype columns must be an even number of columns",
        "4: genotypes_in_columns 0 to 11: the first genotype column must be 1 or more",
        "5: genotypes_in_columns 4 to 4: the last genotype column must come after the first",
        "6: genotypes_in_rows 2 TO 50: takes FIRST to LAST, with the word to in lower case",
        "7: genotypes_in_rows 5 to 4: LAST must not be below FIRST",
        "8: genotypes_in_rows 1 to x: FIRST and LAST must be whole numbers (0 or more)",
        "9: Task 1: unknown command (commands are lower case: task)",
        "10: *run: unknown command (a comment is * followed by a blank)",
        "11: tusk 1: unknown command",
        "12: task 5: '5' is not a whole number from 1 to 4",
        "13: task: takes one argument, a whole number from 1 to 4",
        "14: use_missing_value yes: 'yes' does not begin with T or F",
        "15: use_missing_value: takes one argument, T or F",
        "16: maximum_partition_list_size 0: '0' is not a whole number of at least 1",
        "17: missing_value_code -1: '-1' is not a whole number (0 or more)",
        "18: reduced_search_deletion 3: '3' is not a whole number from 0 to 2",
        "19: add_sibling_group_sizes 10: takes N and at least one group size",
        "20: add_sibling_group_sizes 2 1 2 3 4 5 6: takes at most 6 numbers: N and up to 5 group "
        "sizes",
        "21: add_sibling_group_sizes 2 0: '0' is not a whole number of at least 1",
    };
    EXPECT_EQ(reports, expected);
    const auto lines = memo();
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(lines[0], problem("genotypes_in_columns 1 to 13"));
    EXPECT_EQ(lines[18], problem("add_sibling_group_sizes 2 0"));
}

TEST_F(ScriptFixture, SkippedGoNamesTheLinesThatFailedAndFailedJobsAreCounted) {
    const auto out = run(
        "task 5\n"
        "go\n"
        "task 9\n"
        "clear_memo\n"
        "task 0\n"
        "maximum_partition_list_size x\n"
        "go\n"
        "go\n");
    EXPECT_EQ(out.end, ScriptEnd::Completed);
    EXPECT_EQ(out.refused_lines, 4);
    EXPECT_EQ(out.skipped_jobs, 2);
    // The last go runs: the empty chart makes its job fail.
    EXPECT_EQ(out.failed_jobs, 1);
    EXPECT_EQ(reports[1], "2: go skipped: line 1 failed");
    EXPECT_EQ(reports[5], "7: go skipped: lines 3, 5 and 6 failed");
    EXPECT_EQ(reports[6], "8: job not completed: Invalid row specification for input grid");
    EXPECT_EQ(reports[7].rfind("8: hint: the Genotype Chart is empty", 0), 0u) << reports[7];

    reports.clear();
    const auto clean = run("* nothing but settings\ntask 1\nclear_memo\n");
    EXPECT_TRUE(clean.clean());
    EXPECT_TRUE(reports.empty());
}

TEST_F(ScriptFixture, MissingValueCodeWithoutUseMissingValueWarnsAtTheNextJob) {
    const std::string data = chart("1,3,5,7\n1,4,5,8\n2,3,6,7\n");
    const std::string warning =
        ": warning: missing_value_code is set but use_missing_value is off: the code is read as an "
        "allele";
    struct Case {
        const char* settings;
        bool warns;
    };
    // The warning needs both a code set by the script and the box still off at go; the last case
    // sets the box off without a code and gets none.
    const Case cases[] = {
        {"missing_value_code 0\n", true},
        {"missing_value_code 999\nuse_missing_value true\n", false},
        // Go turns the box on for error iterations.
        {"missing_value_code 999\nnumber_of_error_iterations 1\n", false},
        {"use_missing_value false\n", false},
    };
    for (const Case& c : cases) {
        Workspace fresh;
        reports.clear();
        write_whole_file(dir / "s.txt", data + c.settings + "go\ngo\n");
        const auto out = run_script(fresh, (dir / "s.txt").string(), options);
        // A warning alone does not count against clean().
        EXPECT_TRUE(out.clean()) << c.settings << out.message;
        const auto settings_lines =
            std::count(c.settings, c.settings + std::strlen(c.settings), '\n');
        const int go_line = 2 + static_cast<int>(settings_lines);
        // Once, at the first job after the setting.
        const std::vector<std::string> expected =
            c.warns ? std::vector<std::string>{std::to_string(go_line) + warning}
                    : std::vector<std::string>{};
        EXPECT_EQ(reports, expected) << c.settings;
    }
}

// A job that cannot read the Genotype Chart comes with advice on what to change.
TEST_F(ScriptFixture, FailedJobsHintAtTheChartFault) {
    struct Case {
        const char* name;
        std::string chart_text;  // "" leaves the chart as a fresh workspace has it
        const char* settings;
        const char* hint;  // "" for none
    };
    // An empty chart_text and two bare line breaks are different faults: no chart opened, and a
    // chart without rows. In the short row case row 2 has three values where the others have four,
    // so column 4 is the gap. The last two cases, text below the first row and a list size that
    // fails the job, expect no hint.
    const Case cases[] = {
        {"never opened", "", "", "the Genotype Chart is empty: open a chart file with "
                                 "open_genotype_chart FILE before go"},
        {"empty file", "\n\n", "", "holds no rows; a chart file has one individual per line"},
        {"short row", "1,3,5,7\n1,4,5\n2,3,6,7\n", "",
         "chart row 2, column 4 is empty: every individual needs two alleles at every locus; "
         "write the missing-value code there (see missing_value_code) and turn use_missing_value "
         "on, or leave the row out of genotypes_in_rows"},
        {"header row", "A1,A2,B1,B2\n1,3,5,7\n1,4,5,8\n", "",
         "chart row 1 is not numbers (a header row?): point genotypes_in_rows past it, "
         "genotypes_in_rows 2 to 3"},
        {"label column", "i1,1,3,5,7\ni2,1,4,5,8\n", "genotypes_in_columns 1 to 4\n",
         "column 1 holds text (labels?): point genotypes_in_columns past it and "
         "indiv_labels_in_columns or group_labels_in_columns at it"},
        {"rows past the data", "1,3,5,7\n1,4,5,8\n", "genotypes_in_rows 1 to 5\n",
         "genotypes_in_rows 1 to 5 goes past chart row 2, the last that holds data"},
        {"columns past the data", "1,3,5,7\n1,4,5,8\n", "genotypes_in_columns 5 to 6\n",
         "genotypes_in_columns 5 to 6 starts past column 4, the last that holds data"},
        {"text further down", "1,3,5,7\n1,x,5,8\n", "", ""},
        {"not the chart", "1,3,5,7\n1,4,5,8\n", "maximum_partition_list_size 10001\n", ""},
    };
    for (const Case& c : cases) {
        Workspace fresh;
        reports.clear();
        const std::string open = c.chart_text.empty() ? "" : chart(c.chart_text);
        write_whole_file(dir / "s.txt", open + c.settings + "go\n");
        const auto out = run_script(fresh, (dir / "s.txt").string(), options);
        EXPECT_EQ(out.failed_jobs, 1) << c.name;
        ASSERT_GE(reports.size(), 1u) << c.name;
        const std::string hint = reports.size() > 1 ? reports[1] : "";
        if (*c.hint == '\0') {
            EXPECT_EQ(reports.size(), 1u) << c.name << ": " << hint;
        } else {
            EXPECT_NE(hint.find(": hint: "), std::string::npos) << c.name << ": " << hint;
            EXPECT_NE(hint.find(c.hint), std::string::npos) << c.name << ": " << hint;
        }
    }
}

}  // namespace
}  // namespace tarnwell
