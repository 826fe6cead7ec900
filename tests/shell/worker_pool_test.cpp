/*
 * Exercises a pool in which the waiting thread works too: it has index 0, and a pool of n threads
 * starts n - 1 workers with indexes from 1. Tasks enter through submit and are run by workers or
 * by a thread inside help_until, while run_all and ordered_pieces spread numbered pieces over the
 * pool. The tests cover order, indexes, nested waits, exceptions and threads that fail to start.
 * The final ones check how cgroup quotas and the affinity mask limit the CPU count.
 */
#include "shell/worker_pool.h"

#include <gtest/gtest.h>
#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <new>
#include <numeric>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "shell/errors.h"
#include "shell/parallel.h"

namespace tarnwell {
namespace {

// Waits on this thread without helping the pool, for at most ten seconds.
template <class Done>
bool spin_until(Done&& done) {
    // The steady clock does not jump when the system time is set, and the time limit turns a stuck
    // pool into a failed check instead of a hang.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done())
        if (std::chrono::steady_clock::now() > end) return false;
    return true;
}

TEST(WorkerPool, QueuedTasksRunInSubmissionOrderAndAnUrgentOneFirst) {
    WorkerPool pool(1);  // no workers: the waiting thread runs everything, in queue order
    std::vector<int> order;
    std::vector<int> index;
    for (int i = 0; i < 4; ++i)
        pool.submit([&, i](int worker) {
            order.push_back(i);
            index.push_back(worker);
        });
    pool.submit([&](int worker) {
        order.push_back(99);
        index.push_back(worker);
    }, true);
    // Nothing has run before this call, so all five tasks are queued and 99, submitted last,
    // overtakes the other four. The plain vectors need no lock, as this thread alone touches them.
    pool.help_until([&] { return order.size() == 5; });
    EXPECT_EQ(order, (std::vector<int>{99, 0, 1, 2, 3}));
    EXPECT_EQ(index, std::vector<int>(5, 0));  // the helping thread is index 0
}

TEST(WorkerPool, EachWorkerRunsItsTasksUnderItsOwnIndex) {
    WorkerPool pool(4);
    ASSERT_EQ(pool.threads(), 4);
    std::atomic<int> started{0}, finished{0};
    // Each task writes only its own slot, so the tasks do not race; -1 would show a slot that was
    // not filled.
    std::vector<int> index(3, -1);
    for (int i = 0; i < 3; ++i)
        pool.submit([&, i](int worker) {
            index[i] = worker;
            // Held until all three run at once: one on each worker.
            started.fetch_add(1);
            // Without this hold a quick worker could finish one task and take another, and its
            // index would appear twice.
            spin_until([&] { return started.load() == 3; });
            finished.fetch_add(1);
        });
    // help_until would not do here: this thread could then take a task itself and record index 0.
    ASSERT_TRUE(spin_until([&] { return finished.load() == 3; }));
    // Which worker gets which task is left to chance, so only the set of indexes is compared.
    std::sort(index.begin(), index.end());
    EXPECT_EQ(index, (std::vector<int>{1, 2, 3}));
}

TEST(WorkerPool, NestedWaitsHelpInsteadOfBlocking) {
    for (int threads : {1, 2, 5}) {
        WorkerPool pool(threads);
        // Twelve outer pieces are more than the threads of any of these pools. If waiting merely
        // blocked, every thread could sit in an outer piece with none left for the inner ones.
        std::vector<int64_t> sums(12, 0);
        // Each outer piece waits for inner pieces of its own on the same pool.
        run_all(&pool, sums.size(), [&](size_t r) {
            std::vector<int64_t> part(10, 0);
            run_all(&pool, part.size(), [&](size_t q) { part[q] = static_cast<int64_t>(r * 100 + q); });
            sums[r] = std::accumulate(part.begin(), part.end(), int64_t{0});
        });
        // The ten inner values are r * 100 plus 0 to 9. For r = 3 they run from 300 to 309 and sum
        // to 3045.
        for (size_t r = 0; r < sums.size(); ++r) EXPECT_EQ(sums[r], static_cast<int64_t>(r * 1000 + 45)) << threads;
    }
}

TEST(WorkerPool, AnExceptionFromAPieceReachesTheWaitingThreadAsItself) {
    WorkerPool pool(4);
    std::vector<std::atomic<int>> ran(16);
    // The first failing piece by index wins, whatever finishes first, and
    // every piece still runs.
    try {
        // Pieces 5 and 9 both throw, with different types, so the type caught tells which one was
        // passed on: 5 has the lower index.
        run_all(&pool, ran.size(), [&](size_t r) {
            ran[r].store(1);
            if (r == 9) throw UserError("piece nine");
            if (r == 5) throw std::bad_alloc();
        });
        FAIL() << "no exception";
    } catch (const std::bad_alloc&) {
    }
    for (auto& r : ran) EXPECT_EQ(r.load(), 1);

    // In serial order: the pieces before the failing one are taken, no later one.
    std::vector<size_t> taken;
    try {
        // The second function receives the pieces in index order. Pieces 4 and 5 may well have run
        // by the time piece 3 fails, but they must not be handed over.
        ordered_pieces(
            pool, 6,
            [](size_t r, const std::atomic<bool>&) {
                if (r == 3) throw UserError("piece three");
            },
            [&](size_t r) { taken.push_back(r); }, [] {});
        FAIL() << "no exception";
    } catch (const UserError& e) {
        EXPECT_STREQ(e.what(), "piece three");
    }
    EXPECT_EQ(taken, (std::vector<size_t>{0, 1, 2}));

    // A cancel in a piece stops the rest and runs the cancel step once.
    int cancels = 0;
    // Pieces after 1 that have begun hold until the stop flag is raised, so the cancel meets work
    // still under way. The cancel step must run once, however many pieces are stopped.
    EXPECT_THROW(ordered_pieces(
                     pool, 6,
                     [](size_t r, const std::atomic<bool>& stop) {
                         if (r == 1) throw Cancelled();
                         if (r > 1) spin_until([&] { return stop.load(); });
                     },
                     [](size_t) {}, [&] { ++cancels; }),
                 Cancelled);
    EXPECT_EQ(cancels, 1);

    // A bare task that throws does not end the process: the wait rethrows it.
    std::atomic<bool> never{false};
    pool.submit([](int) { throw UserError("stray"); });
    // The condition does not come true, so the wait can end only by the rethrow, whichever thread
    // ran the task.
    EXPECT_THROW(pool.help_until([&] { return never.load(); }), UserError);
}

TEST(WorkerPool, ThreadsThatCannotStartAreDoneWithout) {
    int starts = 0;
    // Stands in for the pool's way of starting threads. The third start fails with the error
    // std::thread itself raises when the system has no more threads to give.
    auto two_then_fail = [&](std::function<void()> body) {
        if (++starts > 2) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::thread(std::move(body));
    };
    WorkerPool some(8, two_then_fail);
    EXPECT_EQ(some.requested(), 8);
    // Two workers started, plus the waiting thread, make 3; requested() still reports the 8 asked
    // for.
    EXPECT_EQ(some.threads(), 3);
    std::vector<int> out(40, 0);
    run_all(&some, out.size(), [&](size_t i) { out[i] = static_cast<int>(i); });
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], static_cast<int>(i));

    WorkerPool none(4, [](std::function<void()>) -> std::thread { throw std::bad_alloc(); });
    EXPECT_EQ(none.threads(), 1);
    EXPECT_EQ(split_on(&none), nullptr);  // one thread: nothing is shared out
    int done = 0;
    // Storing the index plus one keeps 0 free to mean "not run yet", so a result of 1 shows that
    // the waiting thread, index 0, ran the task.
    none.submit([&](int worker) { done = worker + 1; });
    none.help_until([&] { return done != 0; });
    EXPECT_EQ(done, 1);
}

// Lays out a make-believe cgroup mount in a temporary folder. Both the mount's root and the
// process's cgroup text are passed in, so the results do not depend on the machine's own quota.
// The process id and test name in the folder's name keep parallel runs apart.
class CgroupFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() /
                ("tarnwell_cgroup_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root_);
    }
    void TearDown() override { std::filesystem::remove_all(root_); }
    // Creates the missing folders and replaces an existing file, so a test can change a quota step
    // by step.
    void write(const std::string& relative, const std::string& text) {
        const std::filesystem::path p = root_ / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << text << "\n";
    }
    int quota(const std::string& proc_self_cgroup) { return cpus_allowed_by_quota(root_.string(), proc_self_cgroup); }
    std::filesystem::path root_;
};

TEST_F(CgroupFiles, AQuotaGivesItsCpusRoundedUpAndTheTightestAncestorHolds) {
    EXPECT_EQ(quota("0::/job/step\n"), 0);  // no files: no quota
    write("job/step/cpu.max", "max 100000");
    EXPECT_EQ(quota("0::/job/step\n"), 0);
    // The two numbers are quota and period: 250000 / 100000 is 2.5 CPUs, rounded up to 3.
    write("job/step/cpu.max", "250000 100000");
    EXPECT_EQ(quota("0::/job/step\n"), 3);
    // The parent allows half a CPU, which rounds up to 1 and is tighter than the step's own 3.
    write("job/cpu.max", "50000 100000");
    EXPECT_EQ(quota("0::/job/step\n"), 1);
    // Text that cannot be read as a quota counts as none, so the result is 0.
    write("cpu.max", "garbage");
    EXPECT_EQ(quota("0::/\n"), 0);

    // cgroup v1: the cpu controller's cfs quota, the group or the mount's root.
    write("cpu,cpuacct/slurm/cpu.cfs_quota_us", "-1");
    // A quota of -1 means no limit, whatever the period says.
    write("cpu,cpuacct/slurm/cpu.cfs_period_us", "100000");
    EXPECT_EQ(quota("5:memory:/slurm\n4:cpu,cpuacct:/slurm\n"), 0);
    write("cpu,cpuacct/slurm/cpu.cfs_quota_us", "400000");
    EXPECT_EQ(quota("5:memory:/slurm\n4:cpu,cpuacct:/slurm\n"), 4);
    write("cpu/cpu.cfs_quota_us", "200000");
    write("cpu/cpu.cfs_period_us", "100000");
    // The mount has no folder for this group, so the files at the controller's root decide: 200000
    // / 100000 is 2.
    EXPECT_EQ(quota("4:cpu:/elsewhere\n"), 2);
    EXPECT_EQ(quota("4:cpuacct:/slurm\n"), 0);  // not the cpu controller
}

#if defined(__linux__)
TEST(AvailableCpus, FollowsTheAffinityMask) {
    cpu_set_t old;
    ASSERT_EQ(sched_getaffinity(0, sizeof old, &old), 0);
    // CPU 0 may be outside the mask this process was given, so the first allowed one is looked up.
    int first = 0;
    while (!CPU_ISSET(first, &old)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const int with_one = available_cpus();
    // The old mask is put back before the result is checked, because later code on this thread
    // would otherwise stay on one CPU.
    sched_setaffinity(0, sizeof old, &old);
    EXPECT_EQ(with_one, 1);
    // The mask is only an upper bound here, so the count may be lower, but not below 1.
    EXPECT_LE(available_cpus(), CPU_COUNT(&old));
    EXPECT_GE(available_cpus(), 1);
}
#endif

}  // namespace
}  // namespace tarnwell
