// Estimates of replicates and trials, run on the worker pool while the job's
// thread makes every draw in its fixed order. Whatever the thread count, the
// job sees the serial run: units are taken up in order (memo lines, then the
// unit's done step, then the cancel check), an error or a cancel stops at the
// first unit it hit, and the generator is left where the serial run leaves it.
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "resample/portable_unit.h"
#include "shell/memory_budget.h"
#include "sibgroups/estimator_context.h"

namespace tarnwell {

class Workspace;

class EstimateQueue {
public:
    using Work = std::function<void(EstimatorContext&)>;
    using Done = std::function<void()>;

    EstimateQueue(Workspace& ws, const JobOptions& settings);
    // Stops and waits for the units still running.
    ~EstimateQueue();
    EstimateQueue(const EstimateQueue&) = delete;
    EstimateQueue& operator=(const EstimateQueue&) = delete;

    // Queues a unit whose draws the job's thread has just made; returns its
    // number. With one thread the unit runs at once on the workspace's own
    // context (progress, cancel check and memo as in any estimate).
    // A cancel seen after one unit is taken up stops the job only once the next
    // unit's draws are made (or at drain), so a cancel always leaves the
    // generator after the draws of the first unit not completed.
    // An urgent unit (one the next draws wait for) runs before queued ones.
    int64_t submit(Work work, Done done = {}, bool urgent = false);
    // The same for a unit in portable form, which may run in another process
    // when the workspace has some; apply gets its answer before done runs.
    using Apply = std::function<void(PortableAnswer&&)>;
    int64_t submit(std::shared_ptr<const PortableUnit> unit, Apply apply, Done done = {},
                   bool urgent = false);
    // Waits until unit u has run, so that what it computed may be read (not
    // yet taken up). Throws as the serial run would if it or an earlier unit failed.
    void wait_run(int64_t u);
    // Keeps the number of units not yet run within bounds (memory).
    void throttle();
    // Runs and takes up every unit, then the last cancel check.
    void drain();
    // Units kept: those not yet taken up.
    int64_t units_kept() const { return static_cast<int64_t>(units_.size()); }
    // The job's memory shared by the units on the pool; null on one thread.
    const JobMemory* job_memory() const { return job_memory_.get(); }

private:
    struct Unit {
        Work work;
        Done done;
        uint32_t seed = 0;  // the generator after the unit's draws
        int64_t number = 0;
        std::vector<std::string> lines;
        std::exception_ptr error;
        bool cancelled = false;
        std::atomic<bool> ran{false};
        // Sent to another process; its outcome comes back through collect.
        bool remote = false;
        Apply apply;
    };

    void run_on_worker(Unit& unit, int worker);
    // Takes up the units that have run, in order.
    void take_up_ready();
    [[noreturn]] void stop_cancelled(uint32_t seed);
    void check_after_take_up(bool at_end = false);
    int64_t not_run() const;
    Unit& unit(int64_t u) { return *units_[static_cast<size_t>(u - first_)]; }
    // Drops the units taken up.
    void drop_taken();
    // Queues a unit that runs on the pool or elsewhere (remote), then takes up
    // what has run; returns its number.
    int64_t queue_unit(std::unique_ptr<Unit> unit, bool urgent);
    // Takes up the outcomes that came back from other processes.
    void collect_remote();
    // help_until that also looks for outcomes from other processes.
    void help_until(const std::function<bool()>& done);

    Workspace& ws_;
    JobOptions settings_;
    RemoteEstimates* remote_;
    bool serial_;
    std::unique_ptr<EstimatorContext> own_context_;
    std::vector<std::unique_ptr<EstimatorContext>> contexts_;  // one per pool thread
    // What the units running at once hold between them: a unit whose tables
    // would take the job past its total waits for the older ones.
    std::unique_ptr<JobMemory> job_memory_;
    // The workers' term tables, worked out once for all of them.
    std::shared_ptr<TermCache> term_cache_ = std::make_shared<TermCache>();
    // The units not yet taken up (and those the serial run is on), from unit
    // number first_; a unit taken up is dropped, so a long job keeps nothing
    // per finished unit.
    std::deque<std::unique_ptr<Unit>> units_;
    int64_t first_ = 0;
    int64_t submitted_ = 0;
    int64_t taken_ = 0;          // units taken up
    bool check_pending_ = false; // a cancel check owed after the last take-up
    std::atomic<int64_t> ran_count_{0};
    std::atomic<bool> abort_{false};
};

}  // namespace tarnwell
