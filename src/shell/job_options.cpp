/*
 * Turns the control panel's state into one JobOptions record. Choices are cast to enums by
 * position, and whole numbers go into IntOption, which holds back a conversion error until the
 * value is asked for. Three texts are the exception and can throw during the reading itself: the
 * random seed and the two refinement numbers, each only while its check box is on.
 */
#include "shell/job_options.h"

#include <cstdlib>

#include "shell/errors.h"
#include "shell/panel_model.h"
#include "shell/tokens.h"

namespace tarnwell {

// The cast is unchecked: it relies on the enumerators having the same order and numbers as the
// panel's items, so reordering one means reordering the other.
Task task_of_choice(int choice) { return static_cast<Task>(choice); }
Algorithm algorithm_of_choice(int choice) { return static_cast<Algorithm>(choice); }
// Panel choices count from 0 but this enum from 1, so choice 2 gives Uniform (3).
SimulationType simulation_type_of_choice(int choice) { return static_cast<SimulationType>(choice + 1); }

std::string mode_caption(bootstrap_mode mode) {
    // Captions come from the option table through the mode's check box, so the box and the report
    // title cannot differ. A mode missing from kModeBoxes would get an empty caption.
    for (const ModeBox& m : kModeBoxes)
        if (m.mode == mode) return std::string(option_info(m.box).caption);
    return "";
}

IntOption::IntOption(const std::string& text) : text_(text) {
    try {
        value_ = str_to_int(text_);
    } catch (const EConvertError& e) {
        // Only the message is kept, and a non-empty one marks the option as bad; value_ stays 0
        // and get() never returns it.
        error_ = e.what();
    }
}

int32_t IntOption::get() const {
    if (!error_.empty()) throw EConvertError(error_);
    return value_;
}

std::optional<int32_t> JobOptions::missing_code() const {
    // The code is converted only when it will be used, so a bad text does no harm in a simulation
    // or with the box off.
    if (use_missing_value && estimates_chart(task)) return missing_value_code.get();
    return std::nullopt;
}

namespace {

std::optional<long double> decimal_value(const std::string& text) {
    const std::string t = trim(text);
    // The digit test is needed because strtold returns 0 for a text without digits, which would
    // pass for a real zero.
    if (!is_decimal(t) || t.find_first_of("0123456789") == std::string::npos) return std::nullopt;
    return std::strtold(t.c_str(), nullptr);
}

}  // namespace

long double genotype_error_rate(const std::string& text) {
    const std::optional<long double> v = decimal_value(text);
    // The limit itself is refused: "0.99" passes, "1" does not.
    if (!v || *v >= 1.0L) throw UserError("Invalid Genotype Error Rate");
    return *v;
}

long double refine_threshold(const std::string& text) {
    const std::optional<long double> v = decimal_value(text);
    if (!v) throw UserError("Invalid Refine Threshold");
    return *v;
}

JobOptions read_job_options(const PanelModel& p, const MemoryLimits& limits, int threads) {
    JobOptions o;
    o.task = task_of_choice(p.choice(Opt::Task));
    o.algorithm = algorithm_of_choice(p.choice(Opt::SelectEnumerationAlgorithm));
    // A count of zero or less becomes one thread, so later code can rely on at least one.
    o.threads = threads < 1 ? 1 : threads;
    o.limits = limits;
    // Converted at once, unlike the other whole numbers, so a bad seed ends the reading here. With
    // the box off, seed stays empty and its text is not looked at.
    if (p.checked(Opt::SpecifyRandomSeed)) o.seed = str_to_int(p.text(Opt::RandomSeedText));

    o.bootstrap_replications = p.text(Opt::NumberOfBootstrapReplications);
    // A new JobOptions already has condition_on_alleles set. Without this reset that mode would
    // stay on even when its box is not ticked.
    o.bootstrap_modes = {};
    for (const ModeBox& m : kModeBoxes)
        if (p.checked(m.box)) o.bootstrap_modes.insert(m.mode);
    o.maximum_partition_list_size = p.text(Opt::MaximumPartitionListSize);
    o.max_sib_size_for_full_search = p.text(Opt::MaxSibSizeForFullSearch);
    // A spin value arrives as a number, so it needs no IntOption and has no conversion error to
    // keep.
    o.reduced_search_deletion = p.spin_value(Opt::ReducedSearchDeletion);
    o.number_of_error_iterations = p.text(Opt::NumberOfErrorIterations);
    o.maximum_errors_per_locus = p.text(Opt::MaximumErrorsPerLocus);
    o.use_suggested_settings = p.checked(Opt::UseSuggestedSettings);
    o.minimum_krt_size = p.text(Opt::MinimumKrtSize);
    o.number_of_krt_iterations = p.text(Opt::NumberOfKrtIterations);
    o.min_krt_size_increment = p.text(Opt::MinKrtSizeIncrement);
    o.unlimited_triplet_iterations = p.checked(Opt::UnlimitedTripletIterations);
    o.maximum_triplet_iterations = p.text(Opt::MaximumTripletIterations);

    o.outputs.genotype_error_screen = p.checked(Opt::OutputGenotypeErrorScreen);
    o.outputs.alternative_sg_assignments = p.checked(Opt::OutputAlternativeSgAssignments);
    o.outputs.nonexcluded_hsgs = p.checked(Opt::OutputNonexcludedHsgs);
    o.outputs.nonexcluded_parents = p.checked(Opt::OutputNonexcludedParents);
    o.outputs.bootstrap_plot_xy_data = p.checked(Opt::OutputBootstrapPlotXyData);
    o.outputs.family_support = p.checked(Opt::OutputFamilySupport);
    o.outputs.krt_list = p.checked(Opt::OutputKrtList);
    o.outputs.labels_for_partition_summary = p.checked(Opt::UseLabelsForPartitionSummary);

    o.single_trial = p.checked(Opt::SingleTrial);
    o.repeated_trials = p.text(Opt::NRepeatedTrials);
    o.simulation_type = simulation_type_of_choice(p.choice(Opt::SimulationType));
    o.sample_size = p.text(Opt::SampleSize);
    o.number_of_loci = p.text(Opt::NumberOfLoci);
    o.alleles_per_locus = p.text(Opt::AllelesPerLocus);

    o.use_missing_value = p.checked(Opt::UseMissingValue);
    // Stored even when the box is off; missing_code() decides whether it counts.
    o.missing_value_code = p.text(Opt::MissingValueCode);

    o.refine_by_likelihood = p.checked(Opt::RefineByLikelihood);
    // With refinement off, the record keeps its defaults of 0.01 and 2.0, so a bad text in either
    // field cannot stop a job that does not use it. refine_frequencies is left null here even when
    // the Allele Chart's frequencies are asked for; the caller has to fill it.
    if (o.refine_by_likelihood) {
        o.genotype_error_rate = genotype_error_rate(p.text(Opt::GenotypeErrorRate));
        o.refine_threshold = refine_threshold(p.text(Opt::RefineThreshold));
        o.use_allele_chart_frequencies = p.checked(Opt::UseAlleleChartFrequencies);
    }
    return o;
}

}  // namespace tarnwell
