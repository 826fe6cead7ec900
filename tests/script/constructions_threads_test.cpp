// The reference data sets estimated through a script with each construction:
// the memo and the estimated labels are the same for one, two and all threads.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "jobs/workspace.h"
#include "script/script_runner.h"
#include "shared_data.h"
#include "test_support.h"

namespace tarnwell {
namespace {

// Runs the same estimation job as a script with one, two and at least three threads and requires
// equal results, for two data sets and algorithms 1 to 3. estimate() writes the script, runs it in
// a Workspace of its own and returns the memo, with its time lines masked, and the label column.
// The one-thread run is the baseline for the others, so no state passes from one run to the next.
struct Estimate {
    std::vector<std::string> memo;
    std::vector<std::string> labels;
};

std::vector<std::string> masked(std::vector<std::string> lines) {
    // A line with a clock time is cut back to its head, not dropped, so its position in the memo
    // is still compared.
    for (auto& l : lines)
        for (const char* head : {"> Started at", "> Job completed at", "> Total time for", ">Script completed at"})
            if (l.rfind(head, 0) == 0) l = head;
    return lines;
}

Estimate estimate(const std::string& chart, int rows, int columns, int algorithm, int threads) {
    const auto dir = fresh_test_dir("constructions_threads");
    // The labels go one column past the genotypes, 15 for 14 columns, so no genotype is
    // overwritten.
    const int labels = columns + 1;
    write_whole_file(dir / "job.txt",
                     "open_genotype_chart " + shared_data(chart) + "\ngenotypes_in_rows 1 to " +
                         std::to_string(rows) + "\ngenotypes_in_columns 1 to " + std::to_string(columns) +
                         "\nestimated_sg_labels_in_column " + std::to_string(labels) +
                         "\nuse_missing_value true\nmissing_value_code 999\ntask 1\n"
                         "select_enumeration_algorithm " + std::to_string(algorithm) + "\ngo\n");
    Workspace ws;
    // The thread count is set here and not in the script, so the script text is the same for each
    // count.
    ws.threads = threads;
    const ScriptOutcome outcome = run_script(ws, (dir / "job.txt").string());
    EXPECT_EQ(outcome.end, ScriptEnd::Completed) << outcome.message;
    Estimate e{masked(ws.memo.lines()), {}};
    // cell() takes the column first; row 1 lands in labels[0].
    for (int r = 1; r <= rows; ++r) e.labels.push_back(ws.genotype_chart.cell(labels, r));
    return e;
}

TEST(Constructions, ReferenceDataAlikeForOneTwoAndAllThreads) {
    struct Set {
        const char* chart;
        int rows, columns;
    };
    // hardware_concurrency() may return 0; the floor of 3 keeps this run distinct from those with
    // one and two threads.
    const int all = std::max(3, static_cast<int>(std::thread::hardware_concurrency()));
    for (const Set& set : {Set{"shrimp/offspring.csv", 59, 14}, Set{"colony_sim/offspring.csv", 61, 40}}) {
        REQUIRE_SHARED_DATA(set.chart);
        for (int algorithm : {1, 2, 3}) {
            const Estimate serial = estimate(set.chart, set.rows, set.columns, algorithm, 1);
            // Runs that wrote no labels would compare equal, so the baseline must have some.
            EXPECT_FALSE(serial.labels.front().empty()) << set.chart << " " << algorithm;
            for (int threads : {2, all}) {
                const Estimate parallel = estimate(set.chart, set.rows, set.columns, algorithm, threads);
                const std::string where = std::string(set.chart) + " algorithm " +
                                          std::to_string(algorithm) + " threads " + std::to_string(threads);
                EXPECT_EQ(parallel.memo, serial.memo) << where;
                EXPECT_EQ(parallel.labels, serial.labels) << where;
            }
        }
    }
}

}  // namespace
}  // namespace tarnwell
