// The job's memory shared by the estimates that run at once: the oldest never
// waits, the others wait rather than take the job past its total, and what a
// job computes is the same whether its estimates waited or not.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "jobs/estimate_queue.h"
#include "jobs/go_command.h"
#include "script/script_runner.h"
#include "shell/errors.h"
#include "shell/memory_budget.h"
#include "shell/memory_settings.h"
#include "jobs/workspace.h"
#include "test_support.h"

namespace tarnwell {
namespace {

constexpr uint64_t kMB = uint64_t{1} << 20;

TEST(JobMemory, TheOldestGoesOnAndAYoungerOneWaitsForItsRoom) {
    JobMemory job(10 * kMB, 6 * kMB);
    job.begin(0);
    job.begin(1);
    job.take(1, 4 * kMB, {});  // 4 + the 6 kept for the oldest: just fits
    std::atomic<bool> taken{false};
    std::thread younger([&] {
        job.take(1, kMB, {});
        taken.store(true);
    });
    job.take(0, 6 * kMB, {});  // the oldest reaches its own limit beside it
    EXPECT_EQ(job.held(), 10 * kMB);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_FALSE(taken.load());
    job.end(0);  // its room goes back; the younger is now the oldest
    younger.join();
    EXPECT_TRUE(taken.load());
    EXPECT_EQ(job.held(), 5 * kMB);
    EXPECT_EQ(job.waits(), 1);
    EXPECT_LE(job.peak(), 10 * kMB);
    job.end(1);
    EXPECT_EQ(job.held(), 0u);
}

TEST(JobMemory, AWaitEndsWhenThePollThrows) {
    JobMemory job(4 * kMB, 4 * kMB);
    job.begin(0);
    job.begin(1);
    EXPECT_THROW(job.take(1, kMB, [] { throw Cancelled(); }), Cancelled);
    job.take(0, 4 * kMB, {});
    EXPECT_EQ(job.held(), 4 * kMB);
}

TEST(MemoryAccount, HoldsByTableAndGivesBackToTheJob) {
    JobMemory job(8 * kMB, 8 * kMB);
    job.begin(3);
    MemoryAccount a;
    a.job = &job;
    a.ticket = 3;
    a.hold(MemoryAccount::TreeTables, 3 * kMB);
    a.hold(MemoryAccount::KrtStore, kMB);
    a.hold(MemoryAccount::TreeTables, 2 * kMB);
    EXPECT_EQ(a.held(), 3 * kMB);
    EXPECT_EQ(job.held(), 3 * kMB);
    a.release_all();
    EXPECT_EQ(job.held(), 0u);
    job.end(3);
}

TEST(MemorySettings, TheJobTotalIsTwiceTheTreeMemoryUnlessSetAndNeverLessThanOneEstimate) {
    MemoryLimits l;
    EXPECT_EQ(job_total_bytes(l), 2000 * kMB);
    EXPECT_GT(estimate_memory_bytes(l), 1000 * kMB);
    l.job_memory = 5000;
    EXPECT_EQ(job_total_bytes(l), 5000 * kMB);
    l.job_memory = 1;
    EXPECT_EQ(job_total_bytes(l), estimate_memory_bytes(l));
    const auto dir = fresh_test_dir("job_memory_settings");
    write_whole_file(dir / "settings.txt", "tree_memory 300\njob_memory 700\n");
    std::vector<std::string> warnings;
    const MemoryLimits read =
        check_memory_settings([&](const std::string& w) { warnings.push_back(w); }, (dir / "settings.txt").string());
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(read.job_memory, 700);
    EXPECT_EQ(memory_limits_line(read),
              ">    Memory limits from krt_proj_memory_settings.txt: Tree Mem (MB) 300, Max KRT 3000, "
              "Max Partition List 6000, Job Mem (MB) 700");
}

// Units that each hold 8 MB for a while, with a job total that fits the oldest's
// own limit and one more: no more than two hold at once, the others wait, and
// every unit is taken up in order.
TEST(EstimateQueue, UnitsWaitRatherThanPassTheJobTotal) {
    Workspace ws;
    ws.threads = 4;
    MemoryLimits limits;
    limits.tree_memory = 10;
    limits.max_krt = 1;
    limits.job_memory = 25;
    ws.limits = limits;
    JobOptions settings;
    settings.threads = 4;
    std::atomic<int> holding{0}, most{0};
    std::vector<int> order;
    uint64_t peak = 0, total = 0;
    int64_t waits = 0;
    {
        EstimateQueue queue(ws, settings);
        for (int u = 0; u < 12; ++u) {
            queue.throttle();
            queue.submit(
                [&](EstimatorContext& ctx) {
                    ctx.memory.hold(MemoryAccount::TreeTables, 8 * kMB);
                    const int now = holding.fetch_add(1) + 1;
                    int seen = most.load();
                    while (now > seen && !most.compare_exchange_weak(seen, now)) {
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(15));
                    holding.fetch_sub(1);
                    ctx.memory.hold(MemoryAccount::TreeTables, 0);
                },
                [&order, u] { order.push_back(u); });
        }
        queue.drain();
        ASSERT_NE(queue.job_memory(), nullptr);
        peak = queue.job_memory()->peak();
        total = queue.job_memory()->total();
        waits = queue.job_memory()->waits();
    }
    EXPECT_LE(most.load(), 2);
    EXPECT_GT(waits, 0);
    EXPECT_LE(peak, total);
    std::vector<int> want(12);
    for (int u = 0; u < 12; ++u) want[static_cast<size_t>(u)] = u;
    EXPECT_EQ(order, want);
}

// A finished unit is dropped once taken up: a long job keeps only the units
// still to come, however many it has run, on one thread and on several.
TEST(EstimateQueue, KeepsNothingOfTheUnitsTakenUp) {
    for (int threads : {1, 4}) {
        Workspace ws;
        ws.threads = threads;
        JobOptions settings;
        settings.threads = threads;
        EstimateQueue queue(ws, settings);
        int64_t done = 0, kept = 0;
        for (int u = 0; u < 500; ++u) {
            queue.throttle();
            const int64_t unit = queue.submit([](EstimatorContext&) {}, [&done] { ++done; });
            queue.wait_run(unit);  // it and every unit before it are taken up
            kept = std::max(kept, queue.units_kept());
        }
        queue.drain();
        EXPECT_EQ(done, 500);
        EXPECT_EQ(kept, 0) << threads << " threads";
    }
}

std::vector<std::string> masked(std::vector<std::string> lines) {
    for (auto& l : lines)
        for (const char* head : {"> Started at", "> Job completed at", "> Total time for", ">Script completed at"})
            if (l.rfind(head, 0) == 0) l = head;
    return lines;
}

std::vector<std::string> bootstrap_memo(int threads, const MemoryLimits& limits) {
    const auto dir = fresh_test_dir("job_memory_bootstrap");
    write_whole_file(dir / "job.txt",
                     "open_genotype_chart " TARNWELL_EXAMPLES "/example_genotypes.txt\n"
                     "indiv_labels_in_columns 1 to 1\ngenotypes_in_columns 2 to 13\n"
                     "task 2\nspecify_random_seed true\nrandom_seed_text 99\n"
                     "number_of_bootstrap_replications 10\ncondition_on_alleles true\n"
                     "select_enumeration_algorithm 2\n"
                     "unconditional_bootstrap true\n");
    Workspace ws;
    ws.threads = threads;
    ws.limits = limits;
    const ScriptOutcome outcome = run_script(ws, (dir / "job.txt").string());
    EXPECT_EQ(outcome.end, ScriptEnd::Completed) << outcome.message;
    go(ws);
    return masked(ws.memo.lines());
}


// Families of ten at ten loci of ten alleles, as the limits benchmark has them.
std::string family_chart(int32_t n, uint32_t seed) {
    uint32_t x = seed;
    auto next = [&x](uint32_t below) {
        x = x * 1664525u + 1013904223u;
        return 1 + (x >> 8) % below;
    };
    std::string out;
    for (int32_t i = 0; i < n; i += 10) {
        uint32_t parents[2][10][2];
        for (auto& p : parents)
            for (auto& l : p)
                for (auto& a : l) a = next(10);
        for (int32_t c = 0; c < 10 && i + c < n; ++c) {
            for (int k = 0; k < 10; ++k) {
                uint32_t a = parents[0][k][next(2) - 1], b = parents[1][k][next(2) - 1];
                if (a > b) std::swap(a, b);
                out += (k ? "," : "") + std::to_string(a) + "," + std::to_string(b);
            }
            out += "\n";
        }
    }
    return out;
}

struct JobEnd {
    std::vector<std::string> memo;
    std::string message;
};

JobEnd run_job(int threads, const MemoryLimits& limits, const std::string& settings, bool snp = false) {
    const auto dir = fresh_test_dir("job_memory_limits");
    std::string chart = family_chart(600, 11);
    if (snp) {
        // Two loci of alleles 1 and 2 (1 to 5 read as 1): biallelic loci exclude nothing.
        std::string two;
        int field = 0;
        std::string number;
        for (char ch : chart) {
            if (ch == ',' || ch == '\n') {
                if (field < 4) two += (field ? "," : "") + std::string(std::stoi(number) <= 5 ? "1" : "2");
                number.clear();
                field = ch == '\n' ? 0 : field + 1;
                if (ch == '\n') two += '\n';
            } else {
                number += ch;
            }
        }
        chart = two;
    }
    write_whole_file(dir / "chart.csv", chart);
    write_whole_file(dir / "job.txt", "open_genotype_chart " + (dir / "chart.csv").string() +
                                          "\ngenotypes_in_columns 1 to " + (snp ? "4" : "20") +
                                          "\nspecify_random_seed true\n"
                                          "random_seed_text 5\n" + settings);
    Workspace ws;
    ws.threads = threads;
    ws.limits = limits;
    const ScriptOutcome outcome = run_script(ws, (dir / "job.txt").string());
    EXPECT_EQ(outcome.end, ScriptEnd::Completed) << outcome.message;
    JobEnd end;
    try {
        go(ws);
    } catch (const UserError& e) {
        end.message = e.what();
    }
    end.memo = masked(ws.memo.lines());
    return end;
}

// Inputs whose tables pass a small Tree Mem: KRT-G's tree on one estimate and
// on a bootstrap's, the KRT-G tree with an error iteration, and the refinement's
// square table on SNP-like data; each job stops with its limit's message, the
// same on one thread and on four.
TEST(MemoryLimits, TablesPastASmallTreeMemoryStopTheJobWithTheirMessage) {
    const std::string tree = "Memory allocated to tree not sufficient. See Memory Allocation topic in Help File.";
    struct Case {
        const char* name;
        std::string settings;
        std::string message;
        bool snp = false;
    } cases[] = {
        {"KRT-G", "select_enumeration_algorithm 1\n", tree},
        {"KRT-G, one error iteration",
         "select_enumeration_algorithm 1\nnumber_of_error_iterations 1\nuse_missing_value T\n"
         "maximum_errors_per_locus 1\n",
         tree},
        {"bootstrap", "select_enumeration_algorithm 1\ntask 2\nnumber_of_bootstrap_replications 6\n", tree},
        {"refinement", "select_enumeration_algorithm 3\nrefine_by_likelihood T\n",
         "The likelihood refinement's tables would need 3 MB, more than Tree Mem (MB) 2.", true},
    };
    MemoryLimits small;
    small.tree_memory = 2;
    for (const Case& c : cases) {
        const JobEnd one = run_job(1, small, c.settings, c.snp);
        EXPECT_NE(one.message.find(c.message), std::string::npos) << c.name << ": " << one.message;
        const JobEnd four = run_job(4, small, c.settings, c.snp);
        EXPECT_EQ(four.message, one.message) << c.name;
        EXPECT_EQ(four.memo, one.memo) << c.name;
    }
}

// A job total of one estimate's room: the replicates take turns at their
// tables, and the memo is the one thread's, byte for byte.
TEST(BootstrapTask, SameMemoOnEveryThreadCountWithATightJobTotal) {
    MemoryLimits tight;
    tight.job_memory = 1;
    const std::vector<std::string> serial = bootstrap_memo(1, tight);
    ASSERT_GT(serial.size(), 40u);
    for (int threads : {3, 6}) EXPECT_EQ(bootstrap_memo(threads, tight), serial) << threads << " threads";
}

}  // namespace
}  // namespace tarnwell
