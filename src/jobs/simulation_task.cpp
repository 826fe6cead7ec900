#include "jobs/simulation_task.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>

#include "jobs/bootstrap_task.h"
#include "jobs/estimate_task.h"
#include "jobs/partition_summary.h"
#include "jobs/reports.h"
#include "jobs/simulated_data_report.h"
#include "jobs/workspace.h"
#include "partition/partition_distance.h"
#include "resample/bootstrap.h"
#include "resample/simulated_data.h"
#include "shell/errors.h"
#include "sibgroups/pipeline.h"

namespace tarnwell {

namespace {

void step_trials(Workspace& ws) {
    if (ws.progress.on(ProgressRow::SimulationTrials)) ws.progress.step_it(Bar::SimulationTrials);
}

// A sample of type 1 addresses the chart only when its rows are the chart's
// own: every individual taken, in chart order.
bool sample_is_the_chart(const SimulationInputs& in) {
    if (in.simulation_type != SimulationType::SampleFromChart) return false;
    int32_t next = 1;
    for (int32_t g = 1; g <= high(in.labels); ++g)
        for (int32_t m = 1; m <= high(in.labels[g].members); ++m)
            if (in.labels[g].members[m] != next++) return false;
    return in.sample_size.get() == next - 1;
}

void run_single_trial(Workspace& ws, const JobOptions& settings, const SimulationInputs& in) {
    reset_construction_bars(ws.progress);
    SimulatedData data;
    draw_simulated_data(ws.random, in, data);
    EstimatorContext ctx(settings, &ws);
    partition_type estimate(1);
    RefineReport refine;
    estimate_partition(ctx, data.table, all_individuals(data.table.individual_count),
                       settings.outputs.krt_list, estimate, &refine);
    const int32_t distance = partition_distance(data.truth, estimate);
    step_trials(ws);
    ws.cancel_check();

    const bool families = in.simulation_type != SimulationType::SampleFromChart;
    write_true_partition(ws, data.truth, families ? &data.families : nullptr);
    const bool chart_rows = sample_is_the_chart(in);
    write_estimate(ws, estimate, refine, settings.outputs.labels_for_partition_summary, chart_rows);
    ws.append_line("Partition Distance =" + std::to_string(distance));
    write_screens(ws, data.table, estimate, ctx, chart_rows);
    if (families) write_simulated_chart(ws, data.table, data.truth, data.families);
    mark_chart_simulated(ws);
    if (settings.task == Task::EvaluateBootstrap) run_bootstrap_task(ws, settings);
}

// What one trial's unit leaves for the job's thread.
struct TrialResult {
    int32_t distance = 0;
    // Per selected mode, the estimate to bootstrap and its parents.
    std::vector<std::shared_ptr<ReplicateSource>> sources;
};

// The bootstrap modes whose boxes are ticked, in their order.
std::vector<ModeBox> checked_modes(const JobOptions& options) {
    std::vector<ModeBox> modes;
    for (const ModeBox& m : kModeBoxes)
        if (options.bootstrap_modes.contains(m.mode)) modes.push_back(m);
    return modes;
}

// Queues the estimate of one trial's data and its distance to the truth; for
// each mode it then makes the source of that mode's replicates.
int64_t submit_trial(EstimateQueue& queue, std::shared_ptr<SimulatedData> data,
                     std::shared_ptr<TrialResult> result, const std::vector<ModeBox>& modes,
                     EstimateQueue::Done done, bool urgent) {
    auto unit = std::make_shared<PortableUnit>();
    unit->kind = PortableUnit::Kind::Trial;
    unit->table = std::shared_ptr<dna_type>(data, &data->table);
    unit->reference = std::shared_ptr<const partition_type>(data, &data->truth);
    // Each mode estimates the data again as the last estimate left it.
    unit->further_estimates = static_cast<int32_t>(modes.size());
    return queue.submit(
        std::move(unit),
        [data, result, modes](PortableAnswer&& answer) {
            result->distance = answer.distance;
            if (!answer.table_after.empty() && answer.table_after != data->table.table) {
                data->table.table = std::move(answer.table_after);
                rebuild_genotype_index(data->table);
            }
            // None of this draws, so it runs wherever the answer is taken.
            for (size_t k = 0; k < modes.size(); ++k) {
                auto e = std::make_shared<partition_type>(std::move(answer.further[k]));
                Random unused;  // the plain form draws nothing
                result->sources.push_back(
                    make_replicate_source(unused, modes[k].mode, e, data->table, std::nullopt));
            }
        },
        std::move(done), urgent);
}

// Queues each mode's replicates of one trial, their distances into a new
// list per mode in per_mode, as they come. The count's conversion error comes when it
// is first needed. The first trial sets the replicates bar to count those of
// every trial and mode, so it fills once over the whole run.
void queue_trial_replicates(Workspace& ws, EstimateQueue& queue, const TrialResult& result,
                            size_t mode_count, const IntOption& replicate_count, int32_t trial,
                            int32_t trials, std::vector<std::vector<int32_t>>& per_mode) {
    // The lists are appended to as replicates complete: none may move meanwhile.
    per_mode.reserve(mode_count);
    for (size_t k = 0; k < mode_count; ++k) {
        const int32_t replicates = replicate_count.get();
        const std::shared_ptr<const ReplicateSource> source = result.sources[k];
        auto& slots = per_mode.emplace_back(1, 0);
        if (trial == 1 && k == 0) {
            const int64_t all = int64_t{std::max(replicates, 0)} * trials *
                                static_cast<int64_t>(mode_count);
            ws.progress.set_bar(Bar::BootstrapReplications, 0,
                                static_cast<int>(std::min<int64_t>(all, INT32_MAX)), 1, 0);
        }
        queue_replicates(ws, queue, source, replicates, slots);
    }
}

// The coverage plot: per mode, each trial's true distance with the summary of
// its bootstrap distances.
void draw_trial_coverage(Workspace& ws, const result_type& distances,
                         const std::deque<std::vector<std::vector<int32_t>>>& replicate_distances,
                         const std::vector<ModeBox>& modes, int32_t trials,
                         const JobOptions& options) {
    boot_summaries summaries;
    for (auto& s : summaries) s.resize(1);
    for (int32_t t = 1; t <= trials; ++t)
        for (size_t k = 0; k < modes.size(); ++k) {
            const auto& slots = replicate_distances[static_cast<size_t>(t - 1)][k];
            boot_record record;
            record.distance = distances[static_cast<size_t>(t)];
            build_distance_summary(result_type(slots.begin(), slots.end()), record.summary);
            summaries[static_cast<size_t>(modes[k].mode) + 1].push_back(std::move(record));
        }
    report_coverage(ws, summaries, options.bootstrap_modes, options.outputs.bootstrap_plot_xy_data);
}

void run_repeated_trials(Workspace& ws, const JobOptions& settings, const SimulationInputs& in,
                         int32_t trials) {
    const bool bootstrap = settings.task == Task::EvaluateBootstrap;
    const std::vector<ModeBox> modes = bootstrap ? checked_modes(settings) : std::vector<ModeBox>{};

    result_type distances(1, 0);
    // [trial][mode]: the bootstrap distances, filled by the replicates' units.
    std::deque<std::vector<std::vector<int32_t>>> replicate_distances;

    EstimateQueue queue(ws, settings);
    for (int32_t t = 1; t <= trials; ++t) {
        queue.throttle();
        reset_construction_bars(ws.progress);
        auto data = std::make_shared<SimulatedData>();
        draw_simulated_data(ws.random, in, *data);
        auto result = std::make_shared<TrialResult>();
        const int64_t unit = submit_trial(
            queue, data, result, modes,
            [&distances, result, bootstrap, &ws] {
                distances.push_back(result->distance);
                if (!bootstrap) step_trials(ws);
            },
            bootstrap);
        if (!bootstrap) continue;

        queue.wait_run(unit);
        queue_trial_replicates(ws, queue, *result, modes.size(), settings.bootstrap_replications,
                               t, trials, replicate_distances.emplace_back());
        queue.submit([](EstimatorContext&) {}, [&ws] { step_trials(ws); });
    }
    queue.drain();

    report_distances(ws, distances, "Simulation Summary", true);
    if (bootstrap) draw_trial_coverage(ws, distances, replicate_distances, modes, trials, settings);
    ws.append_line("> end");
}

}  // namespace

SimulationInputs prepare_simulation(Workspace& ws, const JobOptions& options) {
    SimulationInputs in;
    in.simulation_type = options.simulation_type;
    if (in.simulation_type == SimulationType::SampleFromChart) {
        extract_genotype_table(ws, in.chart);
        in.labels = partition_by_labels(ws.panel, ws.genotype_chart, in.chart.individual_count);
        in.sample_size = options.sample_size;
        return in;
    }
    in.groups = extract_group_size_partition(ws.sibling_group_sizes, ws.limits);
    if (in.simulation_type == SimulationType::AlleleChart) {
        // Only the weights: a draw's code is its position in the locus's list.
        in.frequencies = extract_allele_frequency_table(ws).frequencies;
        return in;
    }
    const int32_t loci = options.number_of_loci.get();
    const int32_t alleles = options.alleles_per_locus.get();
    in.frequencies = in.simulation_type == SimulationType::Uniform ? uniform_frequencies(loci, alleles)
                                                                   : zipf_frequencies(loci, alleles);
    return in;
}

void run_simulation_task(Workspace& ws, const JobOptions& options) {
    const bool single = options.single_trial;
    const int32_t trials = single ? 1 : options.repeated_trials.get();
    for (Bar b : {Bar::KrtListConstruction, Bar::KrtListTrim, Bar::PartitionLeft,
                  Bar::BootstrapReplications, Bar::SimulationTrials})
        ws.progress.set_position(b, 0);
    const SimulationInputs in = prepare_simulation(ws, options);
    ws.progress.set_bar(Bar::SimulationTrials, 0, trials, 1, 0);
    if (single)
        run_single_trial(ws, options, in);
    else
        run_repeated_trials(ws, options, in, trials);
}

}  // namespace tarnwell
