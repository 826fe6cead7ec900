// Task (2) through Go: the memo and the generator after the job are the same
// for every thread count, also when the job is cancelled.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "jobs/workspace.h"
#include "script/script_runner.h"
#include "shared_data.h"
#include "jobs/go_command.h"
#include "shell/option_table.h"
#include "sibgroups/krt_t.h"
#include "test_support.h"

namespace tarnwell {
namespace {

struct JobResult {
    std::vector<std::string> memo;
    uint32_t seed_after = 0;
};

// The lines that carry clock readings are the same text for every run here.
std::vector<std::string> masked(std::vector<std::string> lines) {
    for (auto& l : lines)
        for (const char* head : {"> Started at", "> Job completed at", "> Total time for", ">Script completed at"})
            if (l.rfind(head, 0) == 0) l = head;
    return lines;
}

const std::string kExampleChart =
    "open_genotype_chart " TARNWELL_EXAMPLES "/example_genotypes.txt\n"
    "indiv_labels_in_columns 1 to 1\n"
    "genotypes_in_columns 2 to 13\n";

JobResult run_bootstrap(int threads, const std::string& settings, int cancel_after = -1,
                        const std::vector<std::pair<Opt, std::string>>& texts = {},
                        const std::string& chart = kExampleChart) {
    const auto dir = fresh_test_dir("bootstrap_task");
    write_whole_file(dir / "job.txt",
                     chart +
                     "task 2\n"
                     "specify_random_seed true\n"
                     "random_seed_text 4242\n" +
                         settings);
    Workspace ws;
    ws.threads = threads;
    if (cancel_after >= 0) {
        ws.process_events = [&ws, cancel_after] {
            if (ws.progress.position(Bar::BootstrapReplications) >= cancel_after && !ws.cancel_pending())
                ws.request_cancel();
        };
    }
    const ScriptOutcome outcome = run_script(ws, (dir / "job.txt").string());
    EXPECT_EQ(outcome.end, ScriptEnd::Completed) << outcome.message;
    for (const auto& [id, text] : texts) ws.panel.set_text(id, text);
    go(ws);
    return JobResult{masked(ws.memo.lines()), ws.random.random_seed};
}

// KRT-T writes a memo line per estimate, so the replicates' lines must come in order.
TEST(BootstrapTask, SameMemoAndGeneratorForEveryThreadCount) {
    const std::string settings =
        "number_of_bootstrap_replications 12\nselect_enumeration_algorithm 2\n"
        "condition_on_alleles true\ncondition_on_genotypes true\nunconditional_bootstrap true\n";
    const JobResult serial = run_bootstrap(1, settings);
    EXPECT_EQ(std::count_if(serial.memo.begin(), serial.memo.end(),
                            [](const std::string& l) { return l.rfind(">Triplet enumeration", 0) == 0; }),
              3 * 13);
    for (int threads : {2, 8}) {
        const JobResult parallel = run_bootstrap(threads, settings);
        EXPECT_EQ(parallel.memo, serial.memo) << threads << " threads";
        EXPECT_EQ(parallel.seed_after, serial.seed_after) << threads << " threads";
    }
    // Three reports, then the end line and the completion lines.
    int titles = 0;
    for (const auto& l : serial.memo)
        titles += l == "> Condition on Alleles" || l == "> Condition on Genotypes" || l == "> Unconditional Bootstrap";
    EXPECT_EQ(titles, 3);
    ASSERT_GE(serial.memo.size(), 3u);
    EXPECT_EQ(serial.memo[serial.memo.size() - 3], "> end");
}

// Genotyping errors in the data: distances vary, error iterations write missing codes.
TEST(BootstrapTask, ReferenceDataWithErrorIterationsAlikeForEveryThreadCount) {
    REQUIRE_SHARED_DATA("colony_sim/offspring.csv");
    const std::string path = shared_data("colony_sim/offspring.csv");
    const std::string chart = "open_genotype_chart " + path +
                              "\ngenotypes_in_columns 1 to 40\ngenotypes_in_rows 1 to 61\n";
    const std::string settings =
        "number_of_bootstrap_replications 8\nunconditional_bootstrap true\n"
        "use_missing_value true\nnumber_of_error_iterations 1\nmaximum_errors_per_locus 1\n";
    const JobResult serial = run_bootstrap(1, settings, -1, {}, chart);
    EXPECT_NE(std::find(serial.memo.begin(), serial.memo.end(), "(value,count,cumulative frequency)"),
              serial.memo.end());
    const JobResult parallel = run_bootstrap(6, settings, -1, {}, chart);
    EXPECT_EQ(parallel.memo, serial.memo);
    EXPECT_EQ(parallel.seed_after, serial.seed_after);
}

// Every replicate's estimate refined by likelihood, its moves scored on the pool.
TEST(BootstrapTask, RefinedEstimatesAlikeForEveryThreadCount) {
    REQUIRE_SHARED_DATA("colony_sim/offspring.csv");
    const std::string chart = "open_genotype_chart " + shared_data("colony_sim/offspring.csv") +
                              "\ngenotypes_in_columns 1 to 40\ngenotypes_in_rows 1 to 61\n";
    const std::string settings = "number_of_bootstrap_replications 6\nrefine_by_likelihood true\n";
    const JobResult serial = run_bootstrap(1, settings, -1, {}, chart);
    EXPECT_NE(std::find(serial.memo.begin(), serial.memo.end(), ">    Refine by Likelihood"), serial.memo.end());
    const JobResult parallel = run_bootstrap(5, settings, -1, {}, chart);
    EXPECT_EQ(parallel.memo, serial.memo);
    EXPECT_EQ(parallel.seed_after, serial.seed_after);
}

TEST(BootstrapTask, CancelReportsTheReplicatesDoneAlikeForEveryThreadCount) {
    const std::string settings = "number_of_bootstrap_replications 30\nmissing_value_code 999\n";
    const JobResult serial = run_bootstrap(1, settings, 5);
    const auto& m = serial.memo;
    const auto it = std::find(m.begin(), m.end(), ">Task Cancelled");
    ASSERT_NE(it, m.end());
    ASSERT_GE(m.end() - it, 4);
    EXPECT_EQ(*(it + 1), "Cancelled, 5 result(s) available");
    EXPECT_EQ(*(it + 2), "> Condition on Alleles");
    EXPECT_EQ(*(m.end() - 3), ">end");
    for (int threads : {2, 8}) {
        const JobResult parallel = run_bootstrap(threads, settings, 5);
        EXPECT_EQ(parallel.memo, serial.memo) << threads << " threads";
        EXPECT_EQ(parallel.seed_after, serial.seed_after) << threads << " threads";
    }
}

TEST(BootstrapTask, CancelDuringTheFirstEstimateReportsNoResult) {
    const JobResult serial = run_bootstrap(1, "number_of_bootstrap_replications 5\n", 0);
    const auto& m = serial.memo;
    const auto it = std::find(m.begin(), m.end(), ">Task Cancelled");
    ASSERT_NE(it, m.end());
    ASSERT_EQ(m.end() - it, 6);
    EXPECT_EQ(*(it + 1), "Cancelled, 0 result(s) available");
    EXPECT_EQ(*(it + 2), "> Condition on Alleles");
    EXPECT_EQ(*(it + 3), ">end");
    const JobResult parallel = run_bootstrap(4, "number_of_bootstrap_replications 5\n", 0);
    EXPECT_EQ(parallel.memo, serial.memo);
    EXPECT_EQ(parallel.seed_after, serial.seed_after);
}

// 18 individuals whose replicates' merge passes ran for minutes: a replicate
// meets KRT-T's work limit, with the limits a job has, and the job ends with
// its message within a second, alike for every thread count.
TEST(BootstrapTask, ARunawayReplicateEndsAtTheWorkLimit) {
    REQUIRE_SHARED_DATA("slow/bootstrap_krt_t/data.csv");
    std::vector<std::vector<std::string>> memos;
    for (int threads : {1, 3}) {
        const auto dir = fresh_test_dir("bootstrap_runaway");
        write_whole_file(dir / "job.txt",
                         "open_genotype_chart " + shared_data("slow/bootstrap_krt_t/data.csv") +
                             "\ngenotypes_in_columns 1 to 6\ntask 2\nselect_enumeration_algorithm 2\n"
                             "unlimited_triplet_iterations F\nmaximum_triplet_iterations 4\n"
                             "use_missing_value T\nnumber_of_error_iterations 2\n"
                             "maximum_errors_per_locus 2\nnumber_of_bootstrap_replications 5\n"
                             "condition_on_alleles F\ncondition_on_genotypes T\n"
                             "specify_random_seed T\nrandom_seed_text 1325173014\ngo\n");
        Workspace ws;
        ws.threads = threads;
        std::vector<std::string> errors;
        ScriptOptions options;
        options.on_job_error = [&errors](const std::string& m) { errors.push_back(m); };
        const ScriptOutcome outcome = run_script(ws, (dir / "job.txt").string(), options);
        EXPECT_EQ(outcome.failed_jobs, 1);
        EXPECT_EQ(errors, std::vector<std::string>{kKrtTStoppedMessage});
        memos.push_back(masked(ws.memo.lines()));
    }
    EXPECT_EQ(memos[0], memos[1]);
}

TEST(BootstrapTask, NoReplicateGivesTheTitleAlone) {
    const JobResult r =
        run_bootstrap(3, "", -1, {{Opt::NumberOfBootstrapReplications, "0"}});
    const auto it = std::find(r.memo.begin(), r.memo.end(), "> Condition on Alleles");
    ASSERT_NE(it, r.memo.end());
    EXPECT_EQ(*(it + 1), "> end");
}

}  // namespace
}  // namespace tarnwell
