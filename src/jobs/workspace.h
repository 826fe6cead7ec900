// Everything a job touches, as plain data the windows only display.
// A task driver takes Workspace&; nothing is program-wide. Only the top
// layer (jobs/), the script runner and the front ends include it.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "charts/chart_models.h"
#include "partition/random.h"
#include "partition/family_support.h"
#include "plots/canvas.h"
#include "plots/coverage_plot.h"
#include "plots/plot_picture.h"
#include "shell/job_host.h"
#include "shell/memory_settings.h"
#include "shell/parallel.h"
#include "shell/partition_records.h"
#include "shell/progress_model.h"
#include "shell/run_record.h"
#include "shell/worker_pool.h"

namespace tarnwell {

class RemoteEstimates;

// The charts, the panel and the memo come from ChartModels. JobHost comes
// first, so that the estimator's calls through it need no adjusting thunk.
class Workspace : public JobHost, public ChartModels {
public:
    // Runs the start-up steps that set models: the chart rules, chart layouts
    // and Sibling Group Sizes headers (ChartModels), the On boxes' mirror in
    // the progress rows, the System boxes, the clock seed.
    Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    GridModel output_grid{20, 20, 36};
    ProgressModel progress;
    Random random;
    // The limits in force; set them with set_limits, which shows them in the System boxes.
    MemoryLimits limits;
    void set_limits(const MemoryLimits& l);
    // The two plot images; the front end supplies them, none means nothing is drawn.
    std::unique_ptr<Canvas> coverage_image;   // "Bootstrap Coverage Display"
    std::unique_ptr<Canvas> histogram_image;  // "Histogram Display"
    // What each image shows, to draw again as a figure; empty before its first plot.
    PictureSlot coverage_picture, histogram_picture;
    // The program, the script, the charts read and each job's seed, for a rerun.
    RunRecord run_record;
    // Threads for replicates, trials and the constructions; 1 runs every
    // estimate on the job's thread. Set between jobs only (the window's
    // Threads box is off while one runs).
    int threads = default_thread_count();
    static int default_thread_count();
    // The worker pool, made (again) with the current thread count when asked
    // for; only the job's thread asks, so a new count takes effect at the
    // next job's first use, when the old pool is idle.
    WorkerPool& pool();
    // Other processes that take replicates and trials (a cluster run); none here.
    RemoteEstimates* remote = nullptr;

    // Threads of the pool made last; 0 before any.
    int pool_threads() const { return pool_ ? pool_->threads() : 0; }

    // Cancel request: an atomic flag; the "Cancel"/"<Cancel>" caption is its view.
    void request_cancel();
    void clear_cancel();
    // A cancel that stays: no later Go or cancel check clears it, so the
    // running job and every later one stop (a signal in batch mode).
    void request_stop();
    bool stop_requested() const { return stop_.load(std::memory_order_relaxed); }
    bool cancel_pending() const override { return cancel_.load(std::memory_order_relaxed); }
    // For worker threads, whose cancel check only reads the request.
    const std::atomic<bool>& cancel_request() const { return cancel_; }
    // Lets pending events through, then throws Cancelled (after ">Task Cancelled")
    // when a request is pending.
    void cancel_check() override;

    // Set by the window: processes pending events during a job (may be empty).
    std::function<void()> process_events;
    // Set by the window or batch mode: shows a warning.
    std::function<void(const std::string&)> warn;

    void append_line(const std::string& line) override { memo.append(line); }

    // JobHost, for the estimates of a job.
    ProgressModel& job_progress() override { return progress; }
    WorkerPool* split_pool() override { return runs_in_parallel(threads) ? split_on(&pool()) : nullptr; }
    GridModel& job_output_grid() override { return output_grid; }
    const GridModel& job_genotype_chart() const override { return genotype_chart; }
    const PanelModel& job_panel() const override { return panel; }
    int32_t tree_memory() const override { return limits.tree_memory; }

    // The last partition that task (1) or a single trial reported, with the
    // label of each individual 1..N as the chart held it then (no labels when
    // the chart had no usable label columns). Read by the exports.
    struct EstimateRecord {
        partition_type partition;
        int32_t individuals = 0;
        StringArray labels;  // empty, or one-based 1..individuals
    };
    std::optional<EstimateRecord> last_estimate;
    // The last job ended with an error or a cancel (and so cleared last_estimate).
    bool last_job_incomplete = false;
    // The tables the exports write. Go numbers the jobs; a job's first table
    // of a kind replaces the tables of that kind an earlier job left.
    int64_t job_number = 0;
    template <class T>
    struct JobTables {
        int64_t job = -1;
        std::vector<T> tables;
        void add(int64_t of_job, T table) {
            if (of_job != job) tables.clear();
            job = of_job;
            tables.push_back(std::move(table));
        }
        bool empty() const { return tables.empty(); }
    };
    // Each list of partition distances reported, with its title (a mode's
    // caption or "Simulation Summary"), in the memo's order.
    struct DistanceRecord {
        std::string title;
        IntegerArray distances;  // one-based
    };
    JobTables<DistanceRecord> distance_tables;
    // Each mode's support of the families it bootstrapped ("Output Family
    // Support"), with the labels of the individuals as for EstimateRecord.
    struct SupportRecord {
        std::string mode;
        std::shared_ptr<const FamilySupport> support;
        StringArray labels;
    };
    JobTables<SupportRecord> support_tables;
    // The coverage curves of the last coverage plot, one per mode drawn.
    JobTables<ModeCurve> coverage_tables;

private:
    std::atomic<bool> cancel_{false};
    std::atomic<bool> stop_{false};
    std::unique_ptr<WorkerPool> pool_;
};

}  // namespace tarnwell
