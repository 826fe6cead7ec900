// The options of one job, read from the control panel once, by Go, after its
// checks and the genotype-error repair. The task drivers, the estimator and the
// simulations take this record; none of them reads the panel or parses a text.
//
// Adding an option: a field in JobOptions below and its line in
// read_job_options (job_options.cpp); nothing else reads the panel for a job.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "shell/memory_settings.h"
#include "shell/option_table.h"

namespace tarnwell {

struct AlleleFrequencyTable;

// The items of "Task", in their order on the panel.
enum class Task { Estimate = 0, Bootstrap = 1, EvaluatePartition = 2, EvaluateBootstrap = 3 };
Task task_of_choice(int choice);
// Tasks (1) and (2) estimate the Genotype Chart's own data: only they honour
// the missing-value code (in the simulations it is an allele) and report how
// the triplet enumeration ended.
constexpr bool estimates_chart(Task t) { return t == Task::Estimate || t == Task::Bootstrap; }
constexpr bool is_simulation(Task t) { return t == Task::EvaluatePartition || t == Task::EvaluateBootstrap; }
constexpr bool runs_bootstrap(Task t) { return t == Task::Bootstrap || t == Task::EvaluateBootstrap; }

// The items of "Select Enumeration Algorithm", in their order on the panel.
enum class Algorithm { KrtG = 0, KrtT = 1, KrtMG = 2 };
Algorithm algorithm_of_choice(int choice);

// The items of "Simulation Type", numbered as on the panel, (1) to (4).
enum class SimulationType { SampleFromChart = 1, AlleleChart = 2, Uniform = 3, Zipf = 4 };
SimulationType simulation_type_of_choice(int choice);

enum class bootstrap_mode { condition_on_alleles, condition_on_genotypes, unconditional_bootstrap };

// Each mode with its check box, in the order the tasks run and report them.
struct ModeBox {
    bootstrap_mode mode;
    Opt box;
};
inline constexpr std::array<ModeBox, 3> kModeBoxes{{
    {bootstrap_mode::condition_on_alleles, Opt::ConditionOnAlleles},
    {bootstrap_mode::condition_on_genotypes, Opt::ConditionOnGenotypes},
    {bootstrap_mode::unconditional_bootstrap, Opt::UnconditionalBootstrap},
}};
// The mode's caption, the title of its report and its legend entry.
std::string mode_caption(bootstrap_mode mode);

// The bootstrap modes whose boxes are ticked.
class BootstrapModes {
public:
    bool contains(bootstrap_mode m) const { return on_[static_cast<size_t>(m)]; }
    void insert(bootstrap_mode m) { on_[static_cast<size_t>(m)] = true; }
    bool operator==(const BootstrapModes&) const = default;

private:
    std::array<bool, 3> on_{};
};

// A whole-number option, converted once. A text that is no 32-bit integer
// keeps its conversion error, which get() raises: the job fails where it first
// needs the value, as when the text was read there, and not before.
class IntOption {
public:
    IntOption(const std::string& text);  // implicit: an option is set as it is typed
    IntOption(const char* text) : IntOption(std::string(text)) {}
    // The value; throws EConvertError naming the text when it is not one.
    int32_t get() const;
    bool ok() const { return error_.empty(); }
    const std::string& text() const { return text_; }
    bool operator==(const IntOption&) const = default;

private:
    std::string text_;
    int32_t value_ = 0;
    std::string error_;
};

// The output check boxes, as ticked (whether a task honours one is its own rule).
struct OutputOptions {
    bool genotype_error_screen = false;
    bool alternative_sg_assignments = false;
    bool nonexcluded_hsgs = false;
    bool nonexcluded_parents = false;
    bool bootstrap_plot_xy_data = false;
    bool krt_list = false;
    bool labels_for_partition_summary = false;
    // Task (2) and a single trial's bootstrap: how often the replicates keep
    // each family of the estimate.
    bool family_support = false;
    bool operator==(const OutputOptions&) const = default;
};

struct JobOptions {
    Task task = Task::Estimate;
    Algorithm algorithm = Algorithm::KrtG;
    // Replicates, trials and the constructions run on this many threads.
    int threads = 1;
    MemoryLimits limits;
    // Set only with "Specify Random Seed"; Go applies it.
    std::optional<int32_t> seed;

    // "Bootstrap Options"
    IntOption bootstrap_replications = "200";
    BootstrapModes bootstrap_modes = [] {
        BootstrapModes m;
        m.insert(bootstrap_mode::condition_on_alleles);
        return m;
    }();
    // "Partition Options"; Go has checked the list size.
    IntOption maximum_partition_list_size = "3000";
    IntOption max_sib_size_for_full_search = "10";
    int32_t reduced_search_deletion = 1;
    // "Genotype Error Iteration"
    IntOption number_of_error_iterations = "0";
    IntOption maximum_errors_per_locus = "0";
    // "KRT Algorithm Options" (KRT-MG)
    bool use_suggested_settings = true;
    IntOption minimum_krt_size = "3";
    IntOption number_of_krt_iterations = "1";
    IntOption min_krt_size_increment = "5";
    // "Triplet Enumeration Options" (KRT-T)
    bool unlimited_triplet_iterations = true;
    IntOption maximum_triplet_iterations = "100";
    OutputOptions outputs;
    // "Simulation Type"
    bool single_trial = false;
    IntOption repeated_trials = "50";
    SimulationType simulation_type = SimulationType::Uniform;
    IntOption sample_size = "10";
    IntOption number_of_loci = "6";
    IntOption alleles_per_locus = "8";
    // "Missing Values" of the Genotype Chart page
    bool use_missing_value = false;
    IntOption missing_value_code = "999";
    // "Likelihood Refinement": the two numbers are converted (and checked)
    // only when it is on; Go fills the Allele Chart's frequencies when asked.
    bool refine_by_likelihood = false;
    long double genotype_error_rate = 0.01L;
    long double refine_threshold = 2.0L;
    bool use_allele_chart_frequencies = false;
    std::shared_ptr<const AlleleFrequencyTable> refine_frequencies;

    // The missing-value code when this task honours it, or none. Throws the
    // code's conversion error then.
    std::optional<int32_t> missing_code() const;
    bool operator==(const JobOptions&) const = default;
};

class PanelModel;

// The refinement's numbers from their texts: UserError "Invalid Genotype
// Error Rate" (a decimal number below 1) or "Invalid Refine Threshold".
long double genotype_error_rate(const std::string& text);
long double refine_threshold(const std::string& text);

// Throws EConvertError for a bad seed text while "Specify Random Seed" is on
// (the one text Go converts before the job log), and the refinement's
// UserErrors while it is on; other texts keep their errors.
JobOptions read_job_options(const PanelModel& panel, const MemoryLimits& limits, int threads);

}  // namespace tarnwell
