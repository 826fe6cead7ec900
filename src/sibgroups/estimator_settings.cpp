/*
 * Copies the panel's options into a plain struct and derives the compatibility test's options from
 * it. from_panel takes the number boxes as text, so no bad number is reported there. The
 * missing-value code is converted later, in compat(), and can raise its error at that point.
 */
#include "sibgroups/estimator_settings.h"

#include "shell/errors.h"
#include "shell/panel_model.h"

namespace tarnwell {

// The choice must be 0 to 2, as the cast checks nothing; the enum's values follow the panel's
// order, so 1 gives KrtT.
Algorithm algorithm_of_choice(int choice) { return static_cast<Algorithm>(choice); }

EstimatorSettings EstimatorSettings::from_panel(const PanelModel& p) {
    EstimatorSettings s;
    s.task = p.choice(Opt::Task);
    s.algorithm = algorithm_of_choice(p.choice(Opt::SelectEnumerationAlgorithm));
    s.use_missing_value = p.checked(Opt::UseMissingValue);
    s.missing_value_code = p.text(Opt::MissingValueCode);
    s.use_suggested_settings = p.checked(Opt::UseSuggestedSettings);
    s.minimum_krt_size = p.text(Opt::MinimumKrtSize);
    s.number_of_krt_iterations = p.text(Opt::NumberOfKrtIterations);
    s.min_krt_size_increment = p.text(Opt::MinKrtSizeIncrement);
    s.unlimited_triplet_iterations = p.checked(Opt::UnlimitedTripletIterations);
    s.maximum_triplet_iterations = p.text(Opt::MaximumTripletIterations);
    s.maximum_partition_list_size = p.text(Opt::MaximumPartitionListSize);
    s.max_sib_size_for_full_search = p.text(Opt::MaxSibSizeForFullSearch);
    s.max_krt = p.text(Opt::MaxKrt);
    s.reduced_search_deletion = p.spin_value(Opt::ReducedSearchDeletion);
    s.number_of_error_iterations = p.text(Opt::NumberOfErrorIterations);
    s.maximum_errors_per_locus = p.text(Opt::MaximumErrorsPerLocus);
    return s;
}

CompatOptions EstimatorSettings::compat() const {
    CompatOptions c;
    c.use_missing_box = use_missing_value;
    // Tasks count from zero, so 0 and 1 are the panel's tasks (1) and (2). For the others the
    // box's state is still passed on, but missing_mode stays off.
    c.missing_mode = use_missing_value && (task == 0 || task == 1);
    // Tasks (3) and (4) never read the code, so a bad text must not end them.
    if (c.missing_mode) c.code = str_to_int(missing_value_code);
    return c;
}

}  // namespace tarnwell
