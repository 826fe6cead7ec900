// Everything one construction needs, in one object: tree store, KRT work
// arrays, term tables, scratch. One per worker; nothing is program-wide.
#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "partition/compatibility.h"
#include "shell/job_options.h"
#include "shell/memory_budget.h"
#include "shell/parallel.h"
#include "sibgroups/depth_frontier.h"
#include "sibgroups/group_records.h"
#include "sibgroups/krt_store_filter.h"
#include "sibgroups/node_expansion.h"
#include "sibgroups/tree_store.h"

namespace tarnwell {

class JobHost;
class ProgressModel;
class WorkerPool;

// The compatibility test's view of the missing-value options. Converts the
// code when the task honours it (EConvertError for a bad text).
CompatOptions compat_options(const JobOptions& options);

class EstimatorContext {
  public:
    // host may be null: no progress, no cancel, no Output Grid, no memo.
    EstimatorContext(const JobOptions& s, JobHost* host);
    // A worker thread's context: no host; tree memory as given.
    EstimatorContext(const JobOptions& s, int32_t tree_memory);

    JobOptions settings;
    CompatOptions compat;
    JobHost* host;
    // Without a host: memo lines are kept here (when set) for the job's
    // thread to write in order, and the cancel check throws Cancelled when
    // either flag is up.
    std::vector<std::string>* held_lines = nullptr;
    const std::atomic<bool>* cancel_request = nullptr;
    const std::atomic<bool>* abort_request = nullptr;
    // Where a construction splits its work: this pool when set, else the
    // host's when it has more than one thread; none runs it serially.
    WorkerPool* pool = nullptr;
    WorkerPool* split_pool() const;
    // Whether a cancel is asked for; only reads the flags, so any thread may ask.
    bool cancel_requested() const;
    // A piece's poll of its stop flag and of this context's cancel request.
    PiecePoll piece_poll(const std::atomic<bool>& stop) const {
        return PiecePoll(stop, [](const void* c) { return static_cast<const EstimatorContext*>(c)->cancel_requested(); },
                         this);
    }

    // KRT-T's work limit when set; else krt_t_work_limit of the tree memory
    // and the individuals searched.
    int64_t krt_t_work_limit = 0;

    // What this estimate's tables hold, within its own limits; a queued
    // estimate takes it from the job's memory (shell/memory_budget.h).
    MemoryAccount memory;
    // Frees the tables an estimate grew, once it has ended, and gives their
    // room back to the job.
    void release_tables();

    PartitionList partition_list;
    KrtStore krt_store;
    TermTables terms;
    // Where terms are copied from; contexts of one job may share one.
    std::shared_ptr<TermCache> term_cache = std::make_shared<TermCache>();
    KrtStoreFilter krt_filter;
    TreeStore tree;
    ExpansionScratch expansion;  // of the nodes expanded on the job's thread
    DepthFrontier frontier;      // of the tree being built
    CompatScratch compat_scratch;
    GroupScratch group_scratch;

    // The host's progress model, or null.
    ProgressModel* progress() const;
    // The host's cancel check; nothing without a host.
    void cancel_check();
    // For long loops the algorithm gives no cancel check: stops as the cancel
    // check does, but only looks at the request (no events processed), so the
    // checks the algorithm names keep their moments.
    void poll_cancel();
    // Appends to the Output Memo when there is a host.
    void append_line(const std::string& line);
};

// Pieces in the serial order (shell/parallel.h) for a construction: a cancel
// seen in a piece is reported as the serial search's cancel check would.
template <class Work, class Take>
void ordered_pieces(EstimatorContext& ctx, WorkerPool& pool, size_t count, Work&& work, Take&& take) {
    ordered_pieces(pool, count, std::forward<Work>(work), std::forward<Take>(take), [&ctx] { ctx.cancel_check(); });
}

}  // namespace tarnwell
