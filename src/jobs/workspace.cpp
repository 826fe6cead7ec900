#include "jobs/workspace.h"

#include <thread>

#include "shell/errors.h"
#include "shell/parallel.h"

namespace tarnwell {

namespace {
ProgressRow row_of(Opt id, bool& is_row) {
    is_row = true;
    switch (id) {
        case Opt::OnKrtListConstruction: return ProgressRow::KrtListConstruction;
        case Opt::OnKrtListTrim: return ProgressRow::KrtListTrim;
        case Opt::OnPartition: return ProgressRow::Partition;
        case Opt::OnBootstrapReplications: return ProgressRow::BootstrapReplications;
        case Opt::OnSimulationTrials: return ProgressRow::SimulationTrials;
        default: is_row = false; return ProgressRow::Partition;
    }
}
}  // namespace

Workspace::Workspace() {
    // The "On" boxes live in the panel; the hot loops read their atomic mirror.
    panel.add_observer([this](Opt id) {
        bool is_row = false;
        ProgressRow r = row_of(id, is_row);
        if (is_row) progress.set_on(r, panel.checked(id));
    });

    set_limits(limits);

    random.seed_from_clock();
    run_record.set_start_seed(random.random_seed, true);
}

void Workspace::set_limits(const MemoryLimits& l) {
    limits = l;
    panel.set_text(Opt::TreeMem, std::to_string(limits.tree_memory));
    panel.set_text(Opt::MaxKrt, std::to_string(limits.max_krt));
    panel.set_text(Opt::MaxPartitionList, std::to_string(limits.max_partition));
    panel.set_text(Opt::KrtTWorkLimit, krt_t_work_limit_text(limits.tree_memory));
}

int Workspace::default_thread_count() {
    return available_cpus();
}

WorkerPool& Workspace::pool() {
    const int n = threads < 1 ? 1 : threads;
    if (!pool_ || pool_->requested() != n) {
        pool_.reset();  // its threads go before the new ones are asked for
        pool_ = std::make_unique<WorkerPool>(n);
        if (pool_->threads() < n)
            append_line(">Only " + std::to_string(pool_->threads()) + " of " + std::to_string(n) +
                        " threads could be started; the job runs on " + std::to_string(pool_->threads()));
    }
    return *pool_;
}

void Workspace::request_cancel() {
    // The caption first: a job that sees the request puts "Cancel" back, and
    // must not do so before "<Cancel>" was shown, or it would stay.
    panel.set_text(Opt::CancelCaption, "<Cancel>");
    cancel_.store(true);
}

void Workspace::request_stop() {
    stop_.store(true);
    request_cancel();
}

void Workspace::clear_cancel() {
    if (stop_.load()) return;
    cancel_.store(false);
    panel.set_text(Opt::CancelCaption, "Cancel");
}

void Workspace::cancel_check() {
    if (process_events) process_events();
    if (!cancel_.load(std::memory_order_relaxed)) return;
    clear_cancel();
    memo.append(">Task Cancelled");
    throw Cancelled();
}

}  // namespace tarnwell
