#include "resample/simulation_task.h"

#include <deque>
#include <memory>

#include "partition/estimate_task.h"
#include "partition/partition_distance.h"
#include "partition/partition_summary.h"
#include "plots/coverage_plot.h"
#include "resample/bootstrap.h"
#include "resample/simulated_data.h"
#include "resample/simulated_data_report.h"
#include "shell/errors.h"
#include "shell/option_table.h"
#include "shell/workspace.h"
#include "sibgroups/pipeline.h"

namespace tarnwell {

namespace {

struct ModeBox {
    Opt box;
    bootstrap_mode mode;
};
constexpr ModeBox kModes[] = {{Opt::ConditionOnAlleles, bootstrap_mode::condition_on_alleles},
                              {Opt::ConditionOnGenotypes, bootstrap_mode::condition_on_genotypes},
                              {Opt::UnconditionalBootstrap, bootstrap_mode::unconditional_bootstrap}};

void step_trials(Workspace& ws) {
    if (ws.progress.on(ProgressRow::SimulationTrials)) ws.progress.step_it(Bar::SimulationTrials);
}

// A sample of type 1 addresses the chart only when its rows are the chart's
// own: every individual taken, in chart order.
bool sample_is_the_chart(const SimulationInputs& in) {
    if (in.simulation_type != 1) return false;
    int32_t next = 1;
    for (int32_t g = 1; g <= high(in.labels); ++g)
        for (int32_t m = 1; m <= high(in.labels[g].members); ++m)
            if (in.labels[g].members[m] != next++) return false;
    return str_to_int(in.sample_size) == next - 1;
}

void run_single_trial(Workspace& ws, const EstimatorSettings& settings, const SimulationInputs& in,
                      int task) {
    reset_construction_bars(ws.progress);
    SimulatedData data;
    draw_simulated_data(ws.random, in, data);
    EstimatorContext ctx(settings, &ws);
    partition_type estimate(1);
    estimate_partition(ctx, data.table, all_individuals(data.table.individual_count),
                       ws.panel.checked(Opt::OutputKrtList), estimate);
    const int32_t distance = partition_distance(data.truth, estimate);
    step_trials(ws);
    ws.cancel_check();

    const bool families = in.simulation_type >= 2;
    write_true_partition(ws, data.truth, families ? &data.families : nullptr);
    const bool chart_rows = sample_is_the_chart(in);
    partition_summary(ws, estimate, chart_rows);
    ws.append_line("Partition Distance =" + std::to_string(distance));
    write_screens(ws, data.table, estimate, ctx, chart_rows);
    if (families) write_simulated_chart(ws, data.table, data.truth, data.families);
    mark_chart_simulated(ws);
    if (task == 3) run_bootstrap_task(ws);
}

// What one trial's unit leaves for the job's thread.
struct TrialResult {
    int32_t distance = 0;
    // Per selected mode, the estimate to bootstrap and its parents.
    std::vector<std::shared_ptr<ReplicateSource>> sources;
};

// The bootstrap modes whose boxes are ticked.
std::vector<ModeBox> checked_modes(const Workspace& ws) {
    std::vector<ModeBox> modes;
    for (const ModeBox& m : kModes)
        if (ws.panel.checked(m.box)) modes.push_back(m);
    return modes;
}

// Queues the estimate of one trial's data and its distance to the truth; for
// each mode it then makes the source of that mode's replicates.
int64_t submit_trial(EstimateQueue& queue, std::shared_ptr<SimulatedData> data,
                     std::shared_ptr<TrialResult> result, const std::vector<ModeBox>& modes,
                     EstimateQueue::Done done, bool urgent) {
    return queue.submit(
        [data, result, modes](EstimatorContext& ctx) {
            const int32_t n = data->table.individual_count;
            partition_type estimate(1);
            estimate_partition(ctx, data->table, all_individuals(n), false, estimate);
            result->distance = partition_distance(data->truth, estimate);
            // Each mode estimates the data again as the last estimate left
            // it; none of this draws, so it all runs here.
            for (const ModeBox& m : modes) {
                auto e = std::make_shared<partition_type>(1);
                estimate_partition(ctx, data->table, all_individuals(n), false, *e);
                Random unused;  // the plain form draws nothing
                result->sources.push_back(
                    make_replicate_source(unused, m.mode, e, data->table, std::nullopt));
            }
        },
        std::move(done), urgent);
}

// Queues each mode's replicates of one trial, their distances into a new
// slot list per mode in per_mode. replicates is read from the panel when
// first needed and kept for later trials.
void queue_trial_replicates(Workspace& ws, EstimateQueue& queue, const TrialResult& result,
                            size_t mode_count, int32_t& replicates,
                            std::vector<std::vector<int32_t>>& per_mode) {
    for (size_t k = 0; k < mode_count; ++k) {
        if (replicates < 0) replicates = str_to_int(ws.panel.text(Opt::NumberOfBootstrapReplications));
        const std::shared_ptr<const ReplicateSource> source = result.sources[k];
        auto& slots = per_mode.emplace_back(static_cast<size_t>(std::max(replicates, 0)) + 1, 0);
        ws.progress.set_bar(Bar::BootstrapReplications, 0, replicates, 1, 0);
        queue_replicates(ws, queue, source, slots, nullptr);
    }
}

// The coverage plot: per mode, each trial's true distance with the summary of
// its bootstrap distances.
void draw_trial_coverage(Workspace& ws, const result_type& distances,
                         const std::deque<std::vector<std::vector<int32_t>>>& replicate_distances,
                         const std::vector<ModeBox>& modes, int32_t trials) {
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
    draw_coverage_plot(ws, summaries);
}

void run_repeated_trials(Workspace& ws, const EstimatorSettings& settings,
                         const SimulationInputs& in, int task, int32_t trials) {
    const bool bootstrap = task == 3;
    const std::vector<ModeBox> modes = bootstrap ? checked_modes(ws) : std::vector<ModeBox>{};

    result_type distances(1, 0);
    std::vector<std::shared_ptr<TrialResult>> trial_results;
    // [trial][mode]: the bootstrap distances, filled by the replicates' units.
    std::deque<std::vector<std::vector<int32_t>>> replicate_distances;
    int32_t replicates = -1;  // read when first needed

    EstimateQueue queue(ws, settings);
    for (int32_t t = 1; t <= trials; ++t) {
        queue.throttle();
        reset_construction_bars(ws.progress);
        auto data = std::make_shared<SimulatedData>();
        draw_simulated_data(ws.random, in, *data);
        auto result = std::make_shared<TrialResult>();
        trial_results.push_back(result);
        const int64_t unit = submit_trial(
            queue, data, result, modes,
            [&distances, result, bootstrap, &ws] {
                distances.push_back(result->distance);
                if (!bootstrap) step_trials(ws);
            },
            bootstrap);
        if (!bootstrap) continue;

        queue.wait_run(unit);
        queue_trial_replicates(ws, queue, *result, modes.size(), replicates,
                               replicate_distances.emplace_back());
        queue.submit([](EstimatorContext&) {}, [&ws] { step_trials(ws); });
    }
    queue.drain();

    report_distances(ws, distances, "Simulation Summary", true);
    if (bootstrap) draw_trial_coverage(ws, distances, replicate_distances, modes, trials);
    ws.append_line("> end");
}

}  // namespace

void run_simulation_task(Workspace& ws) {
    const int task = ws.panel.choice(Opt::Task);
    const bool single = ws.panel.checked(Opt::SingleTrial);
    const int32_t trials = single ? 1 : str_to_int(ws.panel.text(Opt::NRepeatedTrials));
    for (Bar b : {Bar::KrtListConstruction, Bar::KrtListTrim, Bar::PartitionLeft,
                  Bar::BootstrapReplications, Bar::SimulationTrials})
        ws.progress.set_position(b, 0);
    const SimulationInputs in = prepare_simulation(ws);
    ws.progress.set_bar(Bar::SimulationTrials, 0, trials, 1, 0);
    const EstimatorSettings settings = EstimatorSettings::from_panel(ws.panel);
    if (single)
        run_single_trial(ws, settings, in, task);
    else
        run_repeated_trials(ws, settings, in, task, trials);
}

}  // namespace tarnwell
