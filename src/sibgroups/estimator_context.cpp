/*
 * Sets an estimate's memory limits and connects it to whatever runs it. Both constructors turn a
 * megabyte figure into a node capacity and a byte limit. Afterwards the cancel, progress and
 * output calls go to the host if there is one; without it the two cancel flags and held_lines
 * stand in. release_tables belongs at the end, when nothing reads the tree, the partition list or
 * the KRT store any more.
 */
#include "sibgroups/estimator_context.h"

#include <algorithm>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "shell/errors.h"
#include "shell/job_host.h"
#include "shell/memory_settings.h"
#include "shell/parallel.h"
#include "shell/worker_pool.h"

namespace tarnwell {

CompatOptions compat_options(const JobOptions& s) {
    CompatOptions c;
    c.use_missing_box = s.use_missing_value;
    // Tasks (3) and (4) never read the code, so a bad text must not end them.
    if (const std::optional<int32_t> code = s.missing_code()) {
        // missing_mode is set only together with a code, so the two always agree; without a code
        // just the state of the box is passed on.
        c.missing_mode = true;
        c.code = *code;
    }
    return c;
}

EstimatorContext::EstimatorContext(const JobOptions& s, JobHost* h)
    : settings(s), compat(compat_options(s)), host(h) {
    const int32_t tree_memory = h ? h->tree_memory() : MemoryLimits{}.tree_memory;
    tree.capacity = static_cast<int64_t>(tree_memory) * kNodesPerTreeMegabyte;
    // Raised to at least 1 before the shift, so that a zero or negative setting cannot become a
    // huge unsigned limit; 512 gives 536870912 bytes.
    memory.tree_limit = static_cast<uint64_t>(std::max(tree_memory, 1)) << 20;
}

EstimatorContext::EstimatorContext(const JobOptions& s, int32_t tree_memory)
    : settings(s), compat(compat_options(s)), host(nullptr) {
    tree.capacity = static_cast<int64_t>(tree_memory) * kNodesPerTreeMegabyte;
    memory.tree_limit = static_cast<uint64_t>(std::max(tree_memory, 1)) << 20;
}

void EstimatorContext::release_tables() {
    release_tree(tree);
    tree.leaf_start = {};
    tree.leaf_members = {};
    tree.leaves_valid = false;
    partition_list = PartitionList();
    krt_store = KrtStore();
#if defined(__GLIBC__)
    // The tables' blocks go back to the system: kept in this thread's arena
    // they would count against no limit and the job would hold them anyway.
    malloc_trim(0);
#endif
    // Comes after the frees, so that the room is not handed on while the blocks are still held.
    memory.release_all();
}

WorkerPool* EstimatorContext::split_pool() const {
    if (pool) return split_on(pool);
    return host ? host->split_pool() : nullptr;
}

bool EstimatorContext::cancel_requested() const {
    if (host) return host->cancel_pending();
    // Relaxed loads are enough: a flag seen late only moves the stop to a later poll.
    return (cancel_request && cancel_request->load(std::memory_order_relaxed)) ||
           (abort_request && abort_request->load(std::memory_order_relaxed));
}

ProgressModel* EstimatorContext::progress() const {
    return host ? &host->job_progress() : nullptr;
}

void EstimatorContext::cancel_check() {
    if (host) {
        host->cancel_check();
        return;
    }
    if ((cancel_request && cancel_request->load(std::memory_order_relaxed)) ||
        (abort_request && abort_request->load(std::memory_order_relaxed)))
        throw Cancelled();
}

void EstimatorContext::poll_cancel() {
    if (host) {
        if (host->cancel_pending()) host->cancel_check();
        return;
    }
    cancel_check();
}

// With neither a host nor held_lines the line is dropped.
void EstimatorContext::append_line(const std::string& line) {
    if (host)
        host->append_line(line);
    else if (held_lines)
        held_lines->push_back(line);
}

}  // namespace tarnwell
