// Each option word of the script language sets its own control and no other.
// The word -> control table is written out here, apart from the option table,
// so a key moved to another row of that table fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "jobs/workspace.h"
#include "script/script_commands.h"
#include "script/script_runner.h"
#include "test_support.h"

namespace tarnwell {
namespace {

namespace fs = std::filesystem;

// One script line and the controls that running it must alter. A line with two numbers, such as
// "genotypes_in_rows 115 to 116", lists a From and a To control. Their order is irrelevant, since
// they are compared as a set.
struct WordCase {
    const char* line;           // the whole script
    std::vector<Opt> controls;  // the controls it must change, and only those
};

// Every value differs from the control's default, and the numbers differ from
// each other, so a word that writes into the wrong control shows.
const std::vector<WordCase>& word_cases() {
    // Built on the first call and shared by both tests: one runs each line, the other uses just
    // its first word. A new row needs a value that differs from a fresh panel's, or the control
    // would compare as unchanged and the row would fail; hence F for switches that start on, such
    // as use_suggested_settings.
    static const std::vector<WordCase> cases = {
        {"task 4", {Opt::Task}},
        {"number_of_bootstrap_replications 101", {Opt::NumberOfBootstrapReplications}},
        {"condition_on_alleles T", {Opt::ConditionOnAlleles}},  // off beforehand, see below
        {"condition_on_genotypes T", {Opt::ConditionOnGenotypes}},
        {"unconditional_bootstrap T", {Opt::UnconditionalBootstrap}},
        {"maximum_partition_list_size 102", {Opt::MaximumPartitionListSize}},
        {"max_sib_size_for_full_search 103", {Opt::MaxSibSizeForFullSearch}},
        {"reduced_search_deletion 2", {Opt::ReducedSearchDeletion}},
        {"specify_random_seed T", {Opt::SpecifyRandomSeed}},
        {"random_seed_text 104", {Opt::RandomSeedText}},
        {"number_of_error_iterations 105", {Opt::NumberOfErrorIterations}},
        {"maximum_errors_per_locus 106", {Opt::MaximumErrorsPerLocus}},
        {"refine_by_likelihood T", {Opt::RefineByLikelihood}},
        {"genotype_error_rate 0.025", {Opt::GenotypeErrorRate}},
        {"refine_threshold 3.5", {Opt::RefineThreshold}},
        {"use_allele_chart_frequencies T", {Opt::UseAlleleChartFrequencies}},
        {"select_enumeration_algorithm 3", {Opt::SelectEnumerationAlgorithm}},
        {"use_suggested_settings F", {Opt::UseSuggestedSettings}},
        {"minimum_krt_size 107", {Opt::MinimumKrtSize}},
        {"number_of_krt_iterations 108", {Opt::NumberOfKrtIterations}},
        {"min_krt_size_increment 109", {Opt::MinKrtSizeIncrement}},
        {"unlimited_triplet_iterations F", {Opt::UnlimitedTripletIterations}},
        {"maximum_triplet_iterations 110", {Opt::MaximumTripletIterations}},
        {"output_genotype_error_screen T", {Opt::OutputGenotypeErrorScreen}},
        {"output_alternative_sg_assignments T", {Opt::OutputAlternativeSgAssignments}},
        {"output_nonexcluded_hsgs T", {Opt::OutputNonexcludedHsgs}},
        {"output_nonexcluded_parents T", {Opt::OutputNonexcludedParents}},
        {"output_bootstrap_plot_xy_data T", {Opt::OutputBootstrapPlotXyData}},
        {"output_krt_list T", {Opt::OutputKrtList}},
        {"use_labels_for_partition_summary T", {Opt::UseLabelsForPartitionSummary}},
        {"output_family_support T", {Opt::OutputFamilySupport}},
        {"single_trial T", {Opt::SingleTrial}},
        {"n_repeated_trials 111", {Opt::NRepeatedTrials}},
        {"simulation_type 4", {Opt::SimulationType}},
        {"sample_size 112", {Opt::SampleSize}},
        {"number_of_loci 113", {Opt::NumberOfLoci}},
        {"alleles_per_locus 114", {Opt::AllelesPerLocus}},
        {"genotypes_in_rows 115 to 116", {Opt::GenotypesInRowsFrom, Opt::GenotypesInRowsTo}},
        {"genotypes_in_columns 117 to 120",
         {Opt::GenotypesInColumnsFrom, Opt::GenotypesInColumnsTo}},
        {"indiv_labels_in_columns 121 to 122",
         {Opt::IndivLabelsInColumnsFrom, Opt::IndivLabelsInColumnsTo}},
        {"group_labels_in_columns 123 to 124",
         {Opt::GroupLabelsInColumnsFrom, Opt::GroupLabelsInColumnsTo}},
        {"estimated_sg_labels_in_column 125", {Opt::EstimatedSgLabelsInColumn}},
        {"numerical_validation_genotype_chart F", {Opt::NumericalValidationGenotypeChart}},
        {"use_missing_value T", {Opt::UseMissingValue}},
        {"missing_value_code 126", {Opt::MissingValueCode}},
        {"loci_in_rows 127 to 128", {Opt::LociInRowsFrom, Opt::LociInRowsTo}},
        {"allele_freq_in_columns 129 to 130",
         {Opt::AlleleFreqInColumnsFrom, Opt::AlleleFreqInColumnsTo}},
        {"numerical_validation_allele_chart F", {Opt::NumericalValidationAlleleChart}},
        {"tree_mem_(MB) 131", {Opt::TreeMem}},
    };
    return cases;
}

// Three readings taken from one control, whatever its kind. The defaulted comparison covers all
// three, so a difference in just one of them counts as a change.
struct ControlValue {
    std::string text;
    bool checked;
    int choice;
    bool operator==(const ControlValue&) const = default;
};

// The position in the result is the numeric value of the Opt, so two snapshots can be compared
// index by index. This needs Opt values that run from 0 to kOptionCount - 1.
std::vector<ControlValue> panel_values(const PanelModel& p) {
    std::vector<ControlValue> v;
    for (int i = 0; i < kOptionCount; ++i) {
        const Opt id = static_cast<Opt>(i);
        v.push_back({p.text(id), p.checked(id), p.choice(id)});
    }
    return v;
}

// Takes everything before the first blank: "tree_mem_(MB) 131" gives "tree_mem_(MB)". Without a
// blank, find returns npos and the whole line comes back.
std::string word_of(const std::string& line) {
    return line.substr(0, line.find(' '));
}

// Each row runs as a script of its own between two snapshots of the panel, and the controls that
// differ must be those the row names.
TEST(ScriptWords, EachOptionWordChangesExactlyItsOwnControls) {
    const fs::path dir = fresh_test_dir("tarnwell_words_");
    for (const WordCase& c : word_cases()) {
        SCOPED_TRACE(c.line);
        // A new workspace for each row keeps changes made by earlier lines out of the comparison.
        Workspace ws;
        // The bootstrap-mode rule turns "Condition on Alleles" back on when all
        // three modes are off, so it is set from another mode.
        if (word_of(c.line) == "condition_on_alleles") {
            // Genotypes goes on before Alleles goes off. In the other order all three modes would
            // be off for a moment, and the rule would switch Alleles back on.
            ws.panel.set_checked(Opt::ConditionOnGenotypes, true);
            ws.panel.set_checked(Opt::ConditionOnAlleles, false);
        }
        // Taken after the setup above; otherwise ConditionOnGenotypes would show up as a change
        // made by the script.
        const std::vector<ControlValue> before = panel_values(ws.panel);
        write_whole_file(dir / "script.txt", std::string(c.line) + "\n");
        ScriptOptions options;
        options.clock = [] { return ClockReading{1, 0, "T", "D"}; };
        const ScriptOutcome outcome = run_script(ws, (dir / "script.txt").string(), options);
        // Tells a line the runner turned down apart from one it accepted but applied to the wrong
        // control.
        EXPECT_EQ(outcome.refused_lines, 0);
        const std::vector<ControlValue> after = panel_values(ws.panel);
        std::set<Opt> changed;
        for (int i = 0; i < kOptionCount; ++i)
            if (!(after[i] == before[i])) changed.insert(static_cast<Opt>(i));
        // Set equality fails both ways: on a control that should have changed and did not, and on
        // an extra one that did.
        EXPECT_EQ(changed, std::set<Opt>(c.controls.begin(), c.controls.end()));
    }
    fs::remove_all(dir);
}

// A word added to the language without a row above would go unchecked.
TEST(ScriptWords, EveryOptionWordHasACase) {
    std::set<std::string> covered, words;
    for (const WordCase& c : word_cases()) covered.insert(word_of(c.line));
    // Words of other command kinds are left out, as they have no row in the table. The comparison
    // below also catches a row whose word is no longer an option.
    for (const ScriptCommand& cmd : script_commands())
        if (cmd.kind == CommandKind::Option) words.insert(std::string(cmd.word));
    EXPECT_EQ(covered, words);
}

}  // namespace
}  // namespace tarnwell
