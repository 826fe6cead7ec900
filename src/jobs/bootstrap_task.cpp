/*
 * Bootstraps the estimated partition once per chosen mode: estimate the chart's table, draw
 * replicates from that estimate, estimate them through an EstimateQueue, and report their
 * distances. Draws and done steps run on the job's thread, while the estimates may run on pool
 * threads or in another process. Results, estimate and support live in run_bootstrap_task and are
 * filled by reference, so a cancel during a mode still leaves the completed part to report.
 */
#include "jobs/bootstrap_task.h"

#include "jobs/estimate_task.h"
#include "jobs/reports.h"
#include "partition/partition_distance.h"
#include "shell/errors.h"
#include "jobs/workspace.h"
#include "sibgroups/pipeline.h"

namespace tarnwell {

int64_t submit_replicate(EstimateQueue& queue, std::shared_ptr<const ReplicateSource> source,
                         dna_type offspring, std::shared_ptr<ReplicateSlot> slot, bool keep_estimate,
                         EstimateQueue::Done done) {
    auto unit = std::make_shared<PortableUnit>();
    unit->kind = PortableUnit::Kind::Replicate;
    unit->table = std::make_shared<dna_type>(std::move(offspring));
    unit->needs_index = true;
    unit->reference = source->estimate;
    unit->return_estimate = keep_estimate;
    // The first callback runs wherever the answer arrives, perhaps on a pool thread; done runs on
    // the job's thread once the queue has seen the unit finish. That order is why the slot needs
    // no lock.
    return queue.submit(
        std::move(unit),
        [slot](PortableAnswer&& answer) {
            slot->distance = answer.distance;
            slot->estimate = std::move(answer.estimate);
        },
        std::move(done));
}

void reset_construction_bars(ProgressModel& progress) {
    for (Bar b : {Bar::KrtListConstruction, Bar::KrtListTrim, Bar::PartitionLeft, Bar::PartitionRight})
        progress.set_position(b, 0);
}

void queue_replicates(Workspace& ws, EstimateQueue& queue,
                      const std::shared_ptr<const ReplicateSource>& source, int32_t count,
                      std::vector<int32_t>& distances, FamilySupport* support) {
    dna_type resampled = source->parents;
    for (int32_t r = 1; r <= count; ++r) {
        // Waiting before the draw bounds how many drawn tables sit in memory for estimates that
        // have not run.
        queue.throttle();
        reset_construction_bars(ws.progress);
        // The draw must come before the submit, on this thread: the queue records random_seed at
        // submission and goes back to that value if the job stops at this replicate.
        dna_type o = draw_replicate(ws.random, *source, resampled);
        auto slot = std::make_shared<ReplicateSlot>();
        // The done step holds ws, distances and support without owning them, so they must outlive
        // the queue's last take-up.
        submit_replicate(queue, source, std::move(o), slot, support != nullptr,
                         [&ws, &distances, slot, support] {
                             distances.push_back(slot->distance);
                             if (support) {
                                 support->take(slot->estimate);
                                 slot->estimate = partition_type();
                             }
                             if (ws.progress.on(ProgressRow::BootstrapReplications))
                                 ws.progress.step_it(Bar::BootstrapReplications);
                         });
    }
}

void bootstrap_replicates(Workspace& ws, const JobOptions& settings, bootstrap_mode mode,
                          dna_type& g, result_type& results, ModeBootstrap& boot) {
    // Element 0 is a placeholder, so the distance of replicate r lands at index r.
    results.assign(1, 0);
    auto estimate = std::make_shared<partition_type>(1);
    {
        // The block ends this context before the queue builds its own, so the two do not hold
        // tables at the same time.
        EstimatorContext ctx(settings, &ws);
        estimate_partition(ctx, g, all_individuals(g.individual_count), false, *estimate,
                           settings.outputs.family_support ? &boot.refine : nullptr);
    }
    boot.estimate = estimate;
    if (settings.outputs.family_support)
        boot.support = std::make_shared<FamilySupport>(*estimate, g.individual_count);
    // The source is made from g after the estimate, which may have written the missing code into
    // it.
    const std::shared_ptr<const ReplicateSource> source =
        make_replicate_source(ws.random, mode, estimate, g, settings.missing_code());

    const int32_t replicates = settings.bootstrap_replications.get();
    ws.progress.set_bar(Bar::BootstrapReplications, 0, replicates, 1, 0);
    EstimateQueue queue(ws, settings);
    queue_replicates(ws, queue, source, replicates, results, boot.support.get());
    queue.drain();
}

namespace {

// Task (2) with "Output Family Support" shows the partition it bootstraps,
// as task (1) does, and keeps it for export_partition; a later mode's
// estimate is shown again only when the first mode's error iterations
// changed it.
void write_bootstrapped_estimate(Workspace& ws, const JobOptions& options, const ModeBootstrap& boot,
                                 std::shared_ptr<const partition_type>& shown) {
    // The estimate is still null when a cancel came during the estimate itself, and then there is
    // nothing to show.
    if (options.task != Task::Bootstrap || !boot.support || !boot.estimate) return;
    // Families are compared by position from index 1, so the same families in another order count
    // as different.
    const auto same_members = [](const partition_type& a, const partition_type& b) {
        if (a.size() != b.size()) return false;
        for (size_t g = 1; g < a.size(); ++g)
            if (a[g].members != b[g].members) return false;
        return true;
    };
    if (shown && same_members(*shown, *boot.estimate)) return;
    write_estimate(ws, *boot.estimate, boot.refine, options.outputs.labels_for_partition_summary);
    // Sharing ownership keeps this estimate for comparison after the mode's ModeBootstrap is gone.
    shown = boot.estimate;
}

}  // namespace

void run_bootstrap_task(Workspace& ws, const JobOptions& options) {
    ws.progress.reset_positions();
    // One table serves all the modes in turn, so a missing code written during one mode's estimate
    // is still there for the next.
    dna_type table;
    extract_genotype_table(ws, table);

    std::shared_ptr<const partition_type> shown;
    for (const ModeBox& m : kModeBoxes) {
        if (!options.bootstrap_modes.contains(m.mode)) continue;
        const std::string title = mode_caption(m.mode);
        result_type results(1, 0);
        ModeBootstrap boot;
        try {
            bootstrap_replicates(ws, options, m.mode, table, results, boot);
        } catch (const Cancelled&) {
            // With 100 replicates asked for and a cancel after 40 were taken up, those 40
            // distances are reported and the remaining modes are not started. Only Cancelled is
            // handled here; another error leaves the task without a report.
            write_bootstrapped_estimate(ws, options, boot, shown);
            ws.append_line("Cancelled, " + std::to_string(high(results)) + " result(s) available");
            report_distances(ws, results, title, false);
            if (boot.support) report_support(ws, *boot.support, title);
            ws.append_line(">end");
            return;
        }
        write_bootstrapped_estimate(ws, options, boot, shown);
        report_distances(ws, results, title, true);
        if (boot.support) report_support(ws, *boot.support, title);
    }
    ws.append_line("> end");
}

}  // namespace tarnwell
