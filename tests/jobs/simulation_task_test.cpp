// Tasks (3) and (4) through Go: the memo and the generator after the job are
// the same for every thread count, in every simulation type and both trial forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "jobs/workspace.h"
#include "script/script_runner.h"
#include "jobs/go_command.h"
#include "shell/option_table.h"
#include "test_support.h"

namespace tarnwell {
namespace {

// Start, end and duration lines differ between runs, so each is cut to its fixed beginning before
// memos are compared.
std::vector<std::string> masked(std::vector<std::string> lines) {
    for (auto& l : lines)
        for (const char* head : {"> Started at", "> Job completed at", "> Total time for", ">Script completed at"})
            if (l.rfind(head, 0) == 0) l = head;
    return lines;
}

// The example chart with each individual's true family in column 14.
std::string labelled_chart(const std::filesystem::path& dir) {
    std::ifstream genotypes(TARNWELL_EXAMPLES "/example_genotypes.txt"), truth(TARNWELL_EXAMPLES "/example_truth.txt");
    std::string row, fam;
    // The truth file has a heading and the genotype file has none; dropping it here keeps row n of
    // one beside row n of the other.
    std::getline(truth, fam);  // heading
    std::ostringstream out;
    while (std::getline(genotypes, row) && std::getline(truth, fam)) {
        // The family is appended to this row, so a carriage return left from the file would end up
        // in the middle of the line.
        if (!row.empty() && row.back() == '\r') row.pop_back();
        // The family is the text after the first comma. Without a comma, find gives npos, adding 1
        // wraps to 0, and the whole line is used.
        out << row << "," << fam.substr(fam.find(',') + 1) << "\n";
    }
    write_whole_file(dir / "chart.txt", out.str());
    return "open_genotype_chart " + (dir / "chart.txt").string() +
           "\nindiv_labels_in_columns 1 to 1\ngenotypes_in_columns 2 to 13\ngroup_labels_in_columns 14 to 14\n";
}

// What two runs of a job are compared by: the memo, the first data row of the chart, the
// generator's seed and one output cell.
struct JobResult {
    std::vector<std::string> memo;
    std::vector<std::string> chart_row_1;
    uint32_t seed_after = 0;
    std::string output_grid_cell;
};

// Runs one job in a new workspace with a fixed seed, so the thread count is the only thing that
// differs between two calls with the same settings. The helper that builds the chart also writes
// it to the directory, which must therefore exist first.
JobResult run_job(int threads, const std::string& settings) {
    const auto dir = fresh_test_dir("simulation_task");
    write_whole_file(dir / "job.txt", labelled_chart(dir) +
                                          "add_sibling_group_sizes 3 5\nadd_sibling_group_sizes 2 4 3 2\n"
                                          "specify_random_seed true\nrandom_seed_text 777\n" +
                                          settings + "go\n");
    Workspace ws;
    ws.threads = threads;
    ws.output_grid.set_cell(1, 1, "3");  // as a KRT list of an earlier job leaves it
    const ScriptOutcome outcome = run_script(ws, (dir / "job.txt").string());
    EXPECT_EQ(outcome.end, ScriptEnd::Completed) << outcome.message;
    JobResult r{masked(ws.memo.lines()), {}, ws.random.random_seed, ws.output_grid.cell(1, 1)};
    for (int c = 0; c < ws.genotype_chart.col_count(); ++c) r.chart_row_1.push_back(ws.genotype_chart.cell(c, 1));
    return r;
}

struct SimulationCase {
    const char* name;
    std::string settings;
    const char* expect_line;  // a line the serial memo must hold
};

TEST(SimulationTask, SameMemoAndGeneratorForEveryThreadCount) {
    const SimulationCase cases[] = {
        {"task 3, type 3", "task 3\nsimulation_type 3\nn_repeated_trials 12\n", "> Simulation Summary"},
        {"task 3, type 1", "task 3\nsimulation_type 1\nsample_size 30\nn_repeated_trials 12\n",
         "> Simulation Summary"},
        {"task 4, type 4, two modes, XY listing",
         "task 4\nsimulation_type 4\nn_repeated_trials 4\nnumber_of_bootstrap_replications 6\n"
         "condition_on_genotypes true\nunconditional_bootstrap true\noutput_bootstrap_plot_xy_data true\n",
         ">Boostrap Evaluation XY coordinates:"},
        {"task 4, KRT-T", "task 4\nselect_enumeration_algorithm 2\nn_repeated_trials 3\nnumber_of_bootstrap_replications 5\n",
         "> Simulation Summary"},
        {"task 4, single trial, type 3", "task 4\nsingle_trial true\nnumber_of_bootstrap_replications 8\n",
         "True Partition ="},
        {"task 3, refined trials", "task 3\nsimulation_type 4\nn_repeated_trials 6\nrefine_by_likelihood true\n",
         "> Simulation Summary"},
        {"task 3, single trial, refined", "task 3\nsingle_trial true\nrefine_by_likelihood true\n",
         "Refined Partition ="},
        {"task 3, single trial, type 1, whole chart",
         "task 3\nsingle_trial true\nsimulation_type 1\nsample_size 40\noutput_genotype_error_screen true\n",
         "True Partition ="},
    };
    for (const auto& c : cases) {
        const JobResult serial = run_job(1, c.settings);
        // Equal memos prove little if both lack the part under test, so each case names a line
        // that the one-thread memo must contain.
        EXPECT_NE(std::find(serial.memo.begin(), serial.memo.end(), c.expect_line), serial.memo.end()) << c.name;
        const JobResult parallel = run_job(8, c.settings);
        EXPECT_EQ(parallel.memo, serial.memo) << c.name;
        EXPECT_EQ(parallel.chart_row_1, serial.chart_row_1) << c.name;
        EXPECT_EQ(parallel.seed_after, serial.seed_after) << c.name;
        EXPECT_EQ(parallel.output_grid_cell, serial.output_grid_cell) << c.name;
        // The cell held 3 before the job; an empty one shows that the job cleared the grid.
        EXPECT_EQ(serial.output_grid_cell, "") << c.name;
    }
}

TEST(SimulationTask, SingleTrialReport) {
    const JobResult r = run_job(2, "task 3\nsingle_trial true\nsimulation_type 3\n");
    const auto& m = r.memo;
    const auto it = std::find(m.begin(), m.end(), "True Partition =");
    ASSERT_NE(it, m.end());
    // Three families of one group of 5, then two families of groups 4, 3, 2 sharing a parent.
    EXPECT_EQ(*(it + 1), "(1) 1 2 3 4 5 HSG 1");
    // Three groups of 5 take individuals 1 to 15, so the first group of 4 starts at 16 and the
    // group of 3 at 20. Both carry family 4, the first one with several groups.
    EXPECT_EQ(*(it + 4), "(4) 16 17 18 19 HSG 4");
    EXPECT_EQ(*(it + 5), "(5) 20 21 22 HSG 4");
    // The heading is 20 characters long, so index 20 is the first one after the equals sign. It
    // must exist and be no space, which means that the value follows directly.
    EXPECT_TRUE(std::any_of(m.begin(), m.end(), [](const std::string& l) { return l.rfind("Partition Distance =", 0) == 0 && l.size() > 20 && l[20] != ' '; }));
    // No end line after a single trial of task (3); the chart holds the simulated data.
    EXPECT_EQ(std::count(m.begin(), m.end(), "> end"), 0);
    // One label column, 12 for the 6 loci, two group columns and one for the estimate make 16,
    // which puts the group at index 13 and the family at 14.
    ASSERT_GE(r.chart_row_1.size(), 16u);
    EXPECT_EQ(r.chart_row_1[13], "1");  // true group of individual 1, after 6 loci
    EXPECT_EQ(r.chart_row_1[14], "1");  // its family
}

// A type 1 sample writes its estimate into the chart only when its rows are the
// chart's own rows: everyone taken, in chart order.
TEST(SimulationTask, SingleSampleAddressesTheChartOnlyWhenItIsTheChart) {
    struct Case {
        const char* name;
        std::string chart;
        bool writes;
    };
    // Created once, before the cases: the second case writes its chart here while the array is
    // built, and the job files written later must leave it in place.
    const auto dir = fresh_test_dir("simulation_sample");
    const Case cases[] = {
        {"unlabelled: each individual its own group, in order",
         "open_genotype_chart " TARNWELL_EXAMPLES "/example_genotypes.txt\n"
         "indiv_labels_in_columns 1 to 1\ngenotypes_in_columns 2 to 13\n",
         true},
        {"labelled families in shuffled rows", labelled_chart(dir), false},
    };
    for (const auto& c : cases) {
        write_whole_file(dir / "job.txt", c.chart +
                                              "task 3\nsingle_trial true\nsimulation_type 1\nsample_size 40\n"
                                              "go\n");
        Workspace ws;
        const ScriptOutcome outcome = run_script(ws, (dir / "job.txt").string());
        ASSERT_EQ(outcome.end, ScriptEnd::Completed) << outcome.message;
        // Opening a chart points the estimated-label column just past its data.
        const int column = std::stoi(ws.panel.text(Opt::EstimatedSgLabelsInColumn));
        int written = 0;
        // Each filled cell adds 1, so a complete estimate gives 40 and an untouched column 0; a
        // partly written column fails either way.
        for (int r = 1; r <= 40; ++r) written += !ws.genotype_chart.cell(column, r).empty();
        EXPECT_EQ(written, c.writes ? 40 : 0) << c.name;
        EXPECT_EQ(ws.panel.text(Opt::GenotypeGridTitle), "Simulated Data") << c.name;
    }
}

TEST(SimulationTask, NoTrialGivesTheTitleAlone) {
    for (const char* task : {"task 3\n", "task 4\n"}) {
        Workspace ws;
        const auto dir = fresh_test_dir("simulation_none");
        // The script has no go command and only fills the workspace. The trial count is then set
        // to 0 on the panel and the job started directly.
        write_whole_file(dir / "job.txt", std::string(task) + "add_sibling_group_sizes 3 5\n");
        run_script(ws, (dir / "job.txt").string());
        ws.panel.set_text(Opt::NRepeatedTrials, "0");
        go(ws);
        const auto m = ws.memo.lines();
        const auto it = std::find(m.begin(), m.end(), "> Simulation Summary");
        ASSERT_NE(it, m.end());
        // The end line follows the title at once, so no summary row is written for zero trials.
        EXPECT_EQ(*(it + 1), "> end");
    }
}

}  // namespace
}  // namespace tarnwell
