#include "jobs/go_command.h"

#include <algorithm>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "jobs/estimate_task.h"
#include "jobs/bootstrap_task.h"
#include "jobs/simulation_task.h"
#include "jobs/workspace.h"
#include "shell/errors.h"
#include "shell/option_table.h"
#include "shell/tokens.h"
#include "charts/allele_table.h"

namespace tarnwell {

namespace {

std::string caption(Opt id) { return std::string(option_info(id).caption); }

std::string choice_caption(const Workspace& ws, Opt id) {
    const OptionInfo& info = option_info(id);
    int i = ws.panel.choice(id);
    if (i < 0 || i >= info.max) return "";
    return std::string(info.items[static_cast<size_t>(i)]);
}

std::string value_line(const Workspace& ws, Opt id) {
    return ">    " + caption(id) + "=" + ws.panel.text(id);
}

std::string range_line(const Workspace& ws, Opt from, Opt to) {
    return ">    " + caption(from) + ws.panel.text(from) + " to " + ws.panel.text(to);
}

// The job log's header, a block at a time in the order the log lists them.
class JobLogHeader {
public:
    explicit JobLogHeader(Workspace& ws) : ws_(ws), p_(ws.panel) {}

    void out(const std::string& line) { ws_.append_line(line); }

    // The genotype grid and the label columns the job reads its sample from.
    void data_source() {
        out("> using:");
        out(">    " + p_.text(Opt::GenotypeGridTitle));
        out(range_line(ws_, Opt::GenotypesInRowsFrom, Opt::GenotypesInRowsTo));
        out(range_line(ws_, Opt::GenotypesInColumnsFrom, Opt::GenotypesInColumnsTo));
        out(range_line(ws_, Opt::IndivLabelsInColumnsFrom, Opt::IndivLabelsInColumnsTo));
        out(range_line(ws_, Opt::GroupLabelsInColumnsFrom, Opt::GroupLabelsInColumnsTo));
        out(">    " + caption(Opt::EstimatedSgLabelsInColumn) + p_.text(Opt::EstimatedSgLabelsInColumn));
    }

    // The settings only the chosen construction reads.
    void algorithm_settings(Algorithm algorithm) {
        out("> Algorithm: " + choice_caption(ws_, Opt::SelectEnumerationAlgorithm));
        if (algorithm == Algorithm::KrtMG) {
            out("> " + std::string(option_info(Opt::UseSuggestedSettings).group));
            if (p_.checked(Opt::UseSuggestedSettings)) {
                out(">    " + caption(Opt::UseSuggestedSettings));
            } else {
                out(value_line(ws_, Opt::MinimumKrtSize));
                out(value_line(ws_, Opt::NumberOfKrtIterations));
                out(value_line(ws_, Opt::MinKrtSizeIncrement));
            }
        }
        if (algorithm == Algorithm::KrtT) {
            out("> " + std::string(option_info(Opt::UnlimitedTripletIterations).group));
            if (p_.checked(Opt::UnlimitedTripletIterations))
                out("> " + caption(Opt::UnlimitedTripletIterations));
            else
                out(value_line(ws_, Opt::MaximumTripletIterations));
        }
    }

    // The limits every search obeys, and the genotype-error screen's settings.
    void search_limits() {
        out(value_line(ws_, Opt::MaximumPartitionListSize));
        // Only limits a settings file changed are logged, so a default run's log is as before.
        if (const std::string limits = memory_limits_line(ws_.limits); !limits.empty()) out(limits);
        out(value_line(ws_, Opt::MaxSibSizeForFullSearch));
        out(">    " + caption(Opt::ReducedSearchDeletion) + "=" +
            std::to_string(p_.spin_value(Opt::ReducedSearchDeletion)));
        out(value_line(ws_, Opt::NumberOfErrorIterations));
        out(value_line(ws_, Opt::MaximumErrorsPerLocus));
        // Logged only when on, so a log without the refinement is as before.
        if (p_.checked(Opt::RefineByLikelihood)) {
            out(">    " + caption(Opt::RefineByLikelihood));
            out(value_line(ws_, Opt::GenotypeErrorRate));
            out(value_line(ws_, Opt::RefineThreshold));
            if (p_.checked(Opt::UseAlleleChartFrequencies)) out(">    " + caption(Opt::UseAlleleChartFrequencies));
        }
    }

    void bootstrap() {
        out("> " + std::string(option_info(Opt::NumberOfBootstrapReplications).group));
        out(value_line(ws_, Opt::NumberOfBootstrapReplications));
        for (const ModeBox& m : kModeBoxes)
            if (p_.checked(m.box)) out(">    " + caption(m.box));
    }

    // The seed, the check boxes that are both ticked and in force, and the missing value.
    void seed_flags_and_missing_value(const EnableFlags& flags) {
        if (p_.checked(Opt::SpecifyRandomSeed))
            out(">    " + caption(Opt::SpecifyRandomSeed) + " = " + p_.text(Opt::RandomSeedText));
        // The check-box flags come in the order the header lists them.
        for (int f = flag::FirstCheckBox; f <= flag::LastCheckBox; ++f) {
            const Opt id = flag_control(f);
            if (p_.checked(id) && flags[f]) out(">    " + caption(id));
        }
        if (p_.checked(Opt::UseMissingValue))
            out(">    Use missing value " + p_.text(Opt::MissingValueCode));
        else
            out(">    No missing value");
    }

    void simulation(SimulationType sim_type) {
        out("> " + std::string(option_info(Opt::SingleTrial).group));
        if (p_.checked(Opt::SingleTrial))
            out(">    " + caption(Opt::SingleTrial));
        else
            out(value_line(ws_, Opt::NRepeatedTrials));
        out(">    " + choice_caption(ws_, Opt::SimulationType));
        if (sim_type == SimulationType::SampleFromChart) out(value_line(ws_, Opt::SampleSize));
        if (sim_type == SimulationType::Uniform || sim_type == SimulationType::Zipf) {
            out(">    " + std::string(option_info(Opt::NumberOfLoci).group));
            out(">       " + caption(Opt::NumberOfLoci) + "=" + p_.text(Opt::NumberOfLoci));
            out(">       " + caption(Opt::AllelesPerLocus) + "=" + p_.text(Opt::AllelesPerLocus));
        }
        if (sim_type != SimulationType::SampleFromChart) sibling_group_sizes();
    }

private:
    // One line per row of the sizes grid that has a count: "N x s1, s2, ...",
    // blank or non-numeric cells left out.
    void sibling_group_sizes() {
        out(">    Sibling Group Sizes");
        const GridModel& g = ws_.sibling_group_sizes;
        for (int r = 1; r < g.row_count(); ++r) {
            const std::string n = g.cell(1, r);
            if (!is_positive_integer(n)) continue;
            std::string line = ">       " + n + " x";
            bool first = true;
            for (int c = 2; c <= 6 && c < g.col_count(); ++c) {
                const std::string size = g.cell(c, r);
                if (!is_positive_integer(size)) continue;
                line += (first ? " " : ", ") + size;
                first = false;
            }
            out(line);
        }
    }

    Workspace& ws_;
    PanelModel& p_;
};

}  // namespace

void write_job_log_header(Workspace& ws, const ClockReading& start) {
    PanelModel& p = ws.panel;
    const int task_choice = p.choice(Opt::Task);
    const int algorithm_choice = p.choice(Opt::SelectEnumerationAlgorithm);
    const int sim_choice = p.choice(Opt::SimulationType);
    const EnableFlags flags =
        compute_enable_flags(task_choice, algorithm_choice, sim_choice, p.checked(Opt::SingleTrial));
    const Task task = task_of_choice(task_choice);
    const SimulationType sim_type = simulation_type_of_choice(sim_choice);
    const bool simulation = is_simulation(task);
    const bool bootstrap = runs_bootstrap(task);

    JobLogHeader header(ws);
    header.out("> ============");
    header.out("> Started at " + start.time_text + " on " + start.date_text);
    header.out("> " + std::string(option_info(Opt::Task).group));
    header.out(">    " + choice_caption(ws, Opt::Task));
    if (!simulation || sim_type == SimulationType::SampleFromChart) header.data_source();
    header.algorithm_settings(algorithm_of_choice(algorithm_choice));
    header.search_limits();
    if (bootstrap) header.bootstrap();
    header.seed_flags_and_missing_value(flags);
    if (simulation) header.simulation(sim_type);
}

void repair_genotype_error_options(Workspace& ws, JobOptions* options) {
    PanelModel& p = ws.panel;
    if (!is_positive_integer(p.text(Opt::NumberOfErrorIterations))) return;
    const bool use_missing = p.checked(Opt::UseMissingValue);
    const bool code_ok = is_nonnegative_integer(p.text(Opt::MissingValueCode));
    const bool errors_ok = is_nonnegative_integer(p.text(Opt::MaximumErrorsPerLocus));
    if (use_missing && code_ok && errors_ok) return;
    ws.append_line(">    Warning. Genotype Error Iterations selected with invalid option:");
    if (!use_missing) {
        p.set_checked(Opt::UseMissingValue, true);
        if (options) options->use_missing_value = true;
        ws.append_line(">       Missing Value option has been turned on.");
    }
    if (!code_ok) {
        p.set_text(Opt::MissingValueCode, "999");
        if (options) options->missing_value_code = p.text(Opt::MissingValueCode);
        ws.append_line(">       Missing Value Code set to " + p.text(Opt::MissingValueCode) +
                       ". Is this value OK?");
    }
    if (!errors_ok) {
        p.set_text(Opt::MaximumErrorsPerLocus, "1");
        if (options) options->maximum_errors_per_locus = p.text(Opt::MaximumErrorsPerLocus);
        ws.append_line(">       Maximum Errors Per Locus set to " + p.text(Opt::MaximumErrorsPerLocus) +
                       ". Is this value OK?");
    }
}

namespace {

// What a replicate or trial leaves until the job ends: its distance and its
// place in the queue.
constexpr int64_t kBytesPerResult = 12;

// The value of a count that converts; none when it does not (its own
// conversion error comes where the task reads it).
std::optional<int64_t> count_of(const IntOption& option) {
    if (!option.ok()) return std::nullopt;
    return std::max<int64_t>(option.get(), 0);
}

// Replications and trials the job could not keep the results of are refused
// before anything is sized.
void check_kept_counts(const JobOptions& o, const MemoryLimits& limits) {
    const int64_t most = static_cast<int64_t>(job_memory_bytes(limits)) / kBytesPerResult;
    const bool bootstrap = o.task == Task::Bootstrap || o.task == Task::EvaluateBootstrap;
    const bool trials = (o.task == Task::EvaluatePartition || o.task == Task::EvaluateBootstrap) &&
                        !o.single_trial;
    const auto reps = bootstrap ? count_of(o.bootstrap_replications) : std::nullopt;
    // Task (2) keeps one mode's results at a time, task (4) every mode's of every trial.
    int64_t modes = 1;
    if (o.task == Task::EvaluateBootstrap) {
        modes = 0;
        for (bootstrap_mode m : {bootstrap_mode::condition_on_alleles, bootstrap_mode::condition_on_genotypes,
                                 bootstrap_mode::unconditional_bootstrap})
            modes += o.bootstrap_modes.contains(m);
        modes = std::max<int64_t>(modes, 1);
    }
    if (reps && *reps * modes > most)
        throw UserError(count_limit_message("Number of Bootstrap Replications", *reps,
                                            most / modes, limits));
    if (!trials) return;
    const auto n = count_of(o.repeated_trials);
    const int64_t per_trial = 1 + (o.task == Task::EvaluateBootstrap && reps ? *reps * modes : 0);
    if (n && *n > most / per_trial)
        throw UserError(count_limit_message("N Repeated Trials ", *n, most / per_trial, limits));
}

void run_job(Workspace& ws, const JobClock& clock) {
    ++ws.job_number;
    PanelModel& p = ws.panel;
    const std::string list_size = p.text(Opt::MaximumPartitionListSize);
    if (!is_positive_integer(list_size)) throw UserError("Invalid Maximum Partition List Size");
    if (str_to_int(list_size) > kListCapacity)
        throw UserError(
            "Not enough memory allocated for partition list. See Memory Allocation topic in Help "
            "File.");
    // The one conversion before the log: a bad seed text ends the job here.
    JobOptions options = read_job_options(p, ws.limits, ws.threads);
    if (options.use_allele_chart_frequencies)
        options.refine_frequencies =
            std::make_shared<const AlleleFrequencyTable>(extract_allele_frequency_table(ws));
    if (options.seed) ws.random.set_seed(*options.seed);
    ws.run_record.add_job(choice_caption(ws, Opt::Task), options.threads, ws.random.random_seed,
                          options.seed.has_value());

    const ClockReading start = read_clock(clock);
    write_job_log_header(ws, start);
    ws.clear_cancel();
    repair_genotype_error_options(ws, &options);
    check_kept_counts(options, ws.limits);

    switch (options.task) {
        case Task::Estimate:
            estimate_task(ws, options, clock);
            break;
        case Task::Bootstrap:
            run_bootstrap_task(ws, options);
            break;
        case Task::EvaluatePartition:
        case Task::EvaluateBootstrap:
            run_simulation_task(ws, options);
            break;
    }

    const ClockReading end = read_clock(clock);
    ws.append_line("> Job completed at " + end.time_text + " on " + end.date_text);
    ws.append_line("> Total time for job (ms): " + std::to_string(elapsed_ms(start, end)));
}

}  // namespace

void go(Workspace& ws, const JobClock& clock) {
    // A job that fails leaves no partition behind: an export after it must
    // not pass off an older job's estimate as this one's.
    try {
        try {
            run_job(ws, clock);
        } catch (const std::bad_alloc&) {
            // Wherever it came from, the job's own thread or a worker's.
            throw UserError(not_enough_memory_message(ws.limits));
        } catch (const std::length_error&) {
            throw UserError(not_enough_memory_message(ws.limits));
        }
        ws.last_job_incomplete = false;
    } catch (...) {
        ws.last_estimate.reset();
        ws.last_job_incomplete = true;
        throw;
    }
}

}  // namespace tarnwell
