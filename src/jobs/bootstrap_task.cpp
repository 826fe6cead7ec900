#include "jobs/bootstrap_task.h"

#include "jobs/reports.h"
#include "jobs/workspace.h"
#include "partition/partition_distance.h"
#include "shell/errors.h"
#include "sibgroups/pipeline.h"

namespace tarnwell {

int64_t submit_replicate(EstimateQueue& queue, std::shared_ptr<const ReplicateSource> source,
                         dna_type offspring, int32_t* distance, EstimateQueue::Done done) {
    auto unit = std::make_shared<PortableUnit>();
    unit->kind = PortableUnit::Kind::Replicate;
    unit->table = std::make_shared<dna_type>(std::move(offspring));
    unit->needs_index = true;
    unit->reference = source->estimate;
    return queue.submit(
        std::move(unit), [distance](PortableAnswer&& answer) { *distance = answer.distance; },
        std::move(done));
}

void reset_construction_bars(ProgressModel& progress) {
    for (Bar b : {Bar::KrtListConstruction, Bar::KrtListTrim, Bar::PartitionLeft, Bar::PartitionRight})
        progress.set_position(b, 0);
}

void queue_replicates(Workspace& ws, EstimateQueue& queue,
                      const std::shared_ptr<const ReplicateSource>& source, int32_t count,
                      std::vector<int32_t>& distances) {
    dna_type resampled = source->parents;
    for (int32_t r = 1; r <= count; ++r) {
        queue.throttle();
        reset_construction_bars(ws.progress);
        dna_type o = draw_replicate(ws.random, *source, resampled);
        auto slot = std::make_shared<int32_t>(0);
        submit_replicate(queue, source, std::move(o), slot.get(), [&ws, &distances, slot] {
            distances.push_back(*slot);
            if (ws.progress.on(ProgressRow::BootstrapReplications)) ws.progress.step_it(Bar::BootstrapReplications);
        });
    }
}

void bootstrap_replicates(Workspace& ws, const JobOptions& settings, bootstrap_mode mode,
                          dna_type& g, result_type& results) {
    results.assign(1, 0);
    auto estimate = std::make_shared<partition_type>(1);
    {
        EstimatorContext ctx(settings, &ws);
        estimate_partition(ctx, g, all_individuals(g.individual_count), false, *estimate);
    }
    const std::shared_ptr<const ReplicateSource> source =
        make_replicate_source(ws.random, mode, estimate, g, settings.missing_code());

    const int32_t replicates = settings.bootstrap_replications.get();
    ws.progress.set_bar(Bar::BootstrapReplications, 0, replicates, 1, 0);
    EstimateQueue queue(ws, settings);
    queue_replicates(ws, queue, source, replicates, results);
    queue.drain();
}

void run_bootstrap_task(Workspace& ws, const JobOptions& options) {
    ws.progress.reset_positions();
    dna_type table;
    extract_genotype_table(ws, table);

    for (const ModeBox& m : kModeBoxes) {
        if (!options.bootstrap_modes.contains(m.mode)) continue;
        const std::string title = mode_caption(m.mode);
        result_type results(1, 0);
        try {
            bootstrap_replicates(ws, options, m.mode, table, results);
        } catch (const Cancelled&) {
            ws.append_line("Cancelled, " + std::to_string(high(results)) + " result(s) available");
            report_distances(ws, results, title, false);
            ws.append_line(">end");
            return;
        }
        report_distances(ws, results, title, true);
    }
    ws.append_line("> end");
}

}  // namespace tarnwell
