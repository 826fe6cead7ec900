// What a running estimate reaches of the program: the progress bars, the
// cancel check, the memo, the Output Grid and the chart it labels rows from,
// and the pool a construction may split its work on. The workspace is one;
// the estimator sees nothing else of it.
#pragma once
#include <cstdint>
#include <string>

namespace tarnwell {

class GridModel;
class PanelModel;
class ProgressModel;
class WorkerPool;

class JobHost {
public:
    virtual ~JobHost() = default;

    virtual ProgressModel& job_progress() = 0;
    virtual void append_line(const std::string& line) = 0;
    // Lets pending events through, then throws Cancelled (after ">Task
    // Cancelled") when a request is pending.
    virtual void cancel_check() = 0;
    virtual bool cancel_pending() const = 0;
    // The pool a construction splits its work on; null when it runs on one thread.
    virtual WorkerPool* split_pool() = 0;
    // The Output Grid, and what the KRT list reads to label its members.
    virtual GridModel& job_output_grid() = 0;
    virtual const GridModel& job_genotype_chart() const = 0;
    virtual const PanelModel& job_panel() const = 0;
    virtual int32_t tree_memory() const = 0;
};

}  // namespace tarnwell
