/*
 * Keeps one constant row for each option: its id, control kind, page and caption and, where a
 * script can name the option, the script key and the form of its argument. option_info picks a row
 * by using the Opt value as the index, and option_table hands out the whole array. Both rely on
 * row i holding option i, so two constexpr functions examine the table during compilation, one for
 * the order and one for the script columns, and a failure of either stops the build.
 */
#include "shell/option_table.h"

namespace tarnwell {

namespace {
using K = OptKind;
using P = Page;
using A = ScriptArg;
// The three pages with the most rows get short names; Progress and System are spelled out in
// theirs. Captions do not identify a row: "to", "Rows", "On" and "Grid Title" occur more than
// once, so options have to be told apart by id.
constexpr P SG = P::SingleGenerationTasks;
constexpr P GC = P::GenotypeChart;
constexpr P AC = P::AlleleChart;

// clang-format off
constexpr std::array<OptionInfo, kOptionCount> kTable{{
    {Opt::Task, K::Choice, SG, "Task", "Task", "0", "task", A::Choice, 0, 4,
     {"(1) Estimate Partition", "(2) Bootstrap Partition", "(3) Evaluate Partition with Simulations",
      "(4) Evaluate Bootstrap with Simulations"}},
    {Opt::NumberOfBootstrapReplications, K::Text, SG, "Bootstrap Options", "Number of Bootstrap Replications", "200", "number_of_bootstrap_replications", A::Positive},
    {Opt::ConditionOnAlleles, K::Check, SG, "Bootstrap Options", "Condition on Alleles", "1", "condition_on_alleles", A::Check},
    {Opt::ConditionOnGenotypes, K::Check, SG, "Bootstrap Options", "Condition on Genotypes", "0", "condition_on_genotypes", A::Check},
    {Opt::UnconditionalBootstrap, K::Check, SG, "Bootstrap Options", "Unconditional Bootstrap", "0", "unconditional_bootstrap", A::Check},
    {Opt::MaximumPartitionListSize, K::Text, SG, "Partition Options", "Maximum Partition List Size", "3000", "maximum_partition_list_size", A::Positive},
    {Opt::MaxSibSizeForFullSearch, K::Text, SG, "Partition Options", "Max Sib Size for Full Search", "10", "max_sib_size_for_full_search", A::Positive},
    {Opt::ReducedSearchDeletion, K::Spin, SG, "Partition Options", "Reduced Search Deletion", "1", "reduced_search_deletion", A::Spin, 0, 2},
    {Opt::SpecifyRandomSeed, K::Check, SG, "Randomization", "Specify Random Seed", "0", "specify_random_seed", A::Check},
    {Opt::RandomSeedText, K::Text, SG, "Randomization", "", "1234567890", "random_seed_text", A::Positive, 0, 0, {}, {},
     "the seed field beside \"Specify Random Seed\""},
    {Opt::NumberOfErrorIterations, K::Text, SG, "Genotype Error Iteration", "Number of Error Iterations", "0", "number_of_error_iterations", A::NonNegative},
    {Opt::MaximumErrorsPerLocus, K::Text, SG, "Genotype Error Iteration", "Maximum Errors Per Locus", "0", "maximum_errors_per_locus", A::NonNegative},
    {Opt::RefineByLikelihood, K::Check, SG, "Likelihood Refinement", "Refine by Likelihood", "0", "refine_by_likelihood", A::Check},
    {Opt::GenotypeErrorRate, K::Text, SG, "Likelihood Refinement", "Genotype Error Rate", "0.01", "genotype_error_rate", A::Decimal},
    {Opt::RefineThreshold, K::Text, SG, "Likelihood Refinement", "Refine Threshold", "2", "refine_threshold", A::Decimal},
    {Opt::UseAlleleChartFrequencies, K::Check, SG, "Likelihood Refinement", "Use Allele Chart Frequencies", "0", "use_allele_chart_frequencies", A::Check},
    {Opt::SelectEnumerationAlgorithm, K::Choice, SG, "Select Enumeration Algorithm", "Select Enumeration Algorithm", "0", "select_enumeration_algorithm", A::Choice, 0, 3,
     {"(1) KRT-G (graph based)", "(2) KRT-T (triplet enumeration)", "(3) KRT-MG (large SG modification)", ""}},
    {Opt::UseSuggestedSettings, K::Check, SG, "KRT Algorithm Options", "Use Suggested Settings", "1", "use_suggested_settings", A::Check},
    {Opt::MinimumKrtSize, K::Text, SG, "KRT Algorithm Options", "Minimum KRT Size", "3", "minimum_krt_size", A::Positive},
    {Opt::NumberOfKrtIterations, K::Text, SG, "KRT Algorithm Options", "Number of KRT Iterations", "1", "number_of_krt_iterations", A::Positive},
    {Opt::MinKrtSizeIncrement, K::Text, SG, "KRT Algorithm Options", "Min KRT Size Increment", "5", "min_krt_size_increment", A::Positive},
    {Opt::UnlimitedTripletIterations, K::Check, SG, "Triplet Enumeration Options", "Unlimited Triplet Iterations", "1", "unlimited_triplet_iterations", A::Check},
    {Opt::MaximumTripletIterations, K::Text, SG, "Triplet Enumeration Options", "Maximum Triplet Iterations", "100", "maximum_triplet_iterations", A::Positive},
    {Opt::OutputGenotypeErrorScreen, K::Check, SG, "Output Options", "Output Genotype Error Screen", "0", "output_genotype_error_screen", A::Check},
    {Opt::OutputAlternativeSgAssignments, K::Check, SG, "Output Options", "Output Alternative SG Assignments", "0", "output_alternative_sg_assignments", A::Check},
    {Opt::OutputNonexcludedHsgs, K::Check, SG, "Output Options", "Output Nonexcluded HSGs", "0", "output_nonexcluded_hsgs", A::Check},
    {Opt::OutputNonexcludedParents, K::Check, SG, "Output Options", "Output Nonexcluded Parents", "0", "output_nonexcluded_parents", A::Check},
    {Opt::OutputBootstrapPlotXyData, K::Check, SG, "Output Options", "Output Bootstrap Plot XY Data ", "0", "output_bootstrap_plot_xy_data", A::Check},
    {Opt::OutputKrtList, K::Check, SG, "Output Options", "Output KRT List", "0", "output_krt_list", A::Check},
    {Opt::UseLabelsForPartitionSummary, K::Check, SG, "Output Options", "Use Labels for Partition Summary", "0", "use_labels_for_partition_summary", A::Check},
    {Opt::OutputFamilySupport, K::Check, SG, "Output Options", "Output Family Support", "0", "output_family_support", A::Check},
    {Opt::SingleTrial, K::Check, SG, "Simulation Type", "Single Trial ", "0", "single_trial", A::Check},
    {Opt::NRepeatedTrials, K::Text, SG, "Simulation Type", "N Repeated Trials ", "50", "n_repeated_trials", A::Positive},
    {Opt::SimulationType, K::Choice, SG, "Simulation Type", "Simulation Type", "2", "simulation_type", A::Choice, 0, 4,
     {"(1) Sample from Individuals from Genotype Chart", "(2) Use Allele Frequencies from Allele Chart",
      "(3) Uniform Allele Frequencies", "(4) Zipf Allele Frequencies "}},
    {Opt::SampleSize, K::Text, SG, "Sample From Individuals", "N Indiv in Sample", "10", "sample_size", A::Positive},
    {Opt::NumberOfLoci, K::Text, SG, "Frequency Properties", "Number of Loci", "6", "number_of_loci", A::Positive},
    {Opt::AllelesPerLocus, K::Text, SG, "Frequency Properties", "Alleles per Locus", "8", "alleles_per_locus", A::Positive},

    {Opt::GenotypesInRowsFrom, K::Text, GC, "", "Genotypes in rows:", "0", "genotypes_in_rows", A::Range},
    {Opt::GenotypesInRowsTo, K::Text, GC, "", "to", "0", ""},
    {Opt::GenotypesInColumnsFrom, K::Text, GC, "", "Genotypes in columns:", "0", "genotypes_in_columns", A::GenotypeColumns},
    {Opt::GenotypesInColumnsTo, K::Text, GC, "", "to", "0", ""},
    {Opt::IndivLabelsInColumnsFrom, K::Text, GC, "", "Indiv labels in columns:", "0", "indiv_labels_in_columns", A::Range},
    {Opt::IndivLabelsInColumnsTo, K::Text, GC, "", "to", "0", ""},
    {Opt::GroupLabelsInColumnsFrom, K::Text, GC, "", "Group labels in columns:", "0", "group_labels_in_columns", A::Range},
    {Opt::GroupLabelsInColumnsTo, K::Text, GC, "", "to", "0", ""},
    {Opt::EstimatedSgLabelsInColumn, K::Text, GC, "", "Estimated SG labels in column:", "0", "estimated_sg_labels_in_column", A::NonNegative},
    {Opt::GenotypeGridTitle, K::Text, GC, "", "Grid Title", "", ""},
    {Opt::NumericalValidationGenotypeChart, K::Check, GC, "", "Numerical Validation", "1", "numerical_validation_genotype_chart", A::Check, 0, 0, {},
     "Allow numerical cell entries only"},
    {Opt::UseMissingValue, K::Check, GC, "Missing Values", "Use Missing Value", "0", "use_missing_value", A::Check},
    {Opt::MissingValueCode, K::Text, GC, "Missing Values", "Missing Value Code", "999", "missing_value_code", A::NonNegative},
    {Opt::GenotypeRows, K::Spin, GC, "", "Rows", "10", "", A::None, 2, 10000},
    {Opt::GenotypeColumns, K::Spin, GC, "", "Columns", "8", "", A::None, 2, 10000},
    {Opt::GenotypeColWidth, K::Spin, GC, "", "Col Width", "45", "", A::None, 1, 100},

    {Opt::LociInRowsFrom, K::Text, AC, "", "Loci in rows:", "0", "loci_in_rows", A::Range},
    {Opt::LociInRowsTo, K::Text, AC, "", "to", "0", ""},
    {Opt::AlleleFreqInColumnsFrom, K::Text, AC, "", "Allele freq in columns:", "0", "allele_freq_in_columns", A::Range},
    {Opt::AlleleFreqInColumnsTo, K::Text, AC, "", "to", "0", ""},
    {Opt::AlleleGridTitle, K::Text, AC, "", "Grid Title", "", ""},
    {Opt::NumericalValidationAlleleChart, K::Check, AC, "", "Numerical Validation", "1", "numerical_validation_allele_chart", A::Check},
    {Opt::AlleleRows, K::Spin, AC, "", "Rows", "10", "", A::None, 2, 10000},
    {Opt::AlleleColumns, K::Spin, AC, "", "Columns", "8", "", A::None, 2, 10000},
    {Opt::AlleleColWidth, K::Spin, AC, "", "Col Width", "45", "", A::None, 1, 100},

    {Opt::OnKrtListConstruction, K::Check, P::Progress, "KRT List Construction", "On", "1", ""},
    {Opt::OnKrtListTrim, K::Check, P::Progress, "KRT List Trim", "On", "1", ""},
    {Opt::OnPartition, K::Check, P::Progress, "Partition", "On", "1", ""},
    {Opt::OnBootstrapReplications, K::Check, P::Progress, "Bootstrap Replications", "On", "1", ""},
    {Opt::OnSimulationTrials, K::Check, P::Progress, "Simulation Trials", "On", "1", ""},

    {Opt::TreeMem, K::Text, P::System, "System", "Tree Mem (MB)", "", "tree_mem_(MB)", A::Positive, 0, 0, {}, {},
     "the read-only field \"Tree Mem (MB)\" of the \"System\" box: only the display changes, no job reads it"},
    {Opt::MaxKrt, K::Text, P::System, "System", "Max KRT", "", ""},
    {Opt::MaxPartitionList, K::Text, P::System, "System", "Max Partition List", "", ""},
    {Opt::KrtTWorkLimit, K::Text, P::System, "System", "KRT-T Work Limit", "", ""},
    {Opt::CancelCaption, K::Caption, P::System, "", "Cancel", "Cancel", ""},
}};
// clang-format on

constexpr bool table_in_order() {
    // The array type already refuses more than kOptionCount rows; this loop finds a row in the
    // wrong place. Swapping the rows of ConditionOnAlleles and ConditionOnGenotypes would put id 3
    // at index 2 and return false. A row left out in the middle moves the later ones up by one and
    // fails at the first of them.
    for (int i = 0; i < kOptionCount; ++i)
        if (static_cast<int>(kTable[i].id) != i) return false;
    return true;
}
// Without this check a misplaced row would still compile, and option_info would return another
// option's row. A new option needs its row at the same position as its enumerator in Opt.
static_assert(table_in_order(), "option table rows must follow the Opt order");

// A script key comes with the form of its argument, and the form fits the control.
constexpr bool script_args_fit() {
    // Stops at the first row whose key, form and control do not go together. It looks at kinds,
    // keys and captions, not at a row's value text or numeric limits.
    for (int i = 0; i < kOptionCount; ++i) {
        const OptionInfo& o = kTable[i];
        // Key and form are given together or not at all: a row with a key but form None, or with a
        // form but an empty key, fails. Rows such as MaxKrt end after the empty key and rely on
        // script_arg being None when left out.
        if (o.script_key.empty() != (o.script_arg == A::None)) return false;
        // There is no default case, so a form not listed here would pass without a look at its
        // control; a new ScriptArg needs a case of its own. No case accepts K::Caption, so a
        // caption row such as CancelCaption cannot have a script key.
        switch (o.script_arg) {
            case A::Check:
                if (o.kind != K::Check) return false;
                break;
            case A::Choice:
                if (o.kind != K::Choice) return false;
                break;
            case A::Spin:
                if (o.kind != K::Spin) return false;
                break;
            // One key stands for a pair of fields: genotypes_in_rows belongs to
            // GenotypesInRowsFrom, and GenotypesInRowsTo right after it has the caption "to" and
            // no key of its own. A row put between the two breaks the pair and fails here. The
            // index is tested first, so that a pair form on the last row returns false instead of
            // reading past the array.
            case A::Range:
            case A::GenotypeColumns:
                // The "to" field is the next row.
                if (i + 1 >= kOptionCount || kTable[i + 1].caption != "to" ||
                    !kTable[i + 1].script_key.empty())
                    return false;
                // The first field of a pair must be a text field as well, so it shares the check
                // of the single-value forms.
                [[fallthrough]];
            case A::Positive:
            case A::NonNegative:
            case A::Decimal:
                if (o.kind != K::Text) return false;
                break;
            // None asks nothing of the control: its rows include text fields, spins, checks and
            // the one caption.
            case A::None:
                break;
        }
    }
    return true;
}
static_assert(script_args_fit(), "script keys, argument forms and controls must agree");
}  // namespace

// Direct lookup, right only because row i holds option i. id must be one of the kOptionCount
// options, as the index is not checked. The reference points into a table with static storage, so
// it stays valid for the whole run and callers can keep it.
const OptionInfo& option_info(Opt id) { return kTable[static_cast<int>(id)]; }
// The position in the array equals the Opt value, so a caller that walks it can cast the index to
// Opt. The table is a compile-time constant, usable also while other static objects are being
// initialised.
const std::array<OptionInfo, kOptionCount>& option_table() { return kTable; }

}  // namespace tarnwell
