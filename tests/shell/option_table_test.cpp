#include "shell/option_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tarnwell {
namespace {

TEST(OptionTable, RowsFollowTheEnumAndScriptKeysAreUnique) {
    std::set<std::string_view> keys;
    for (int i = 0; i < kOptionCount; ++i) {
        const OptionInfo& info = option_table()[i];
        EXPECT_EQ(static_cast<int>(info.id), i);
        if (!info.script_key.empty()) {
            EXPECT_TRUE(keys.insert(info.script_key).second) << info.script_key;
        }
    }
    EXPECT_EQ(keys.size(), 44u);  // every scripted control once
}

TEST(OptionTable, CaptionsAsShownWithTrailingBlanks) {
    EXPECT_EQ(option_info(Opt::OutputBootstrapPlotXyData).caption, "Output Bootstrap Plot XY Data ");
    EXPECT_EQ(option_info(Opt::SingleTrial).caption, "Single Trial ");
    EXPECT_EQ(option_info(Opt::NRepeatedTrials).caption, "N Repeated Trials ");
    EXPECT_EQ(option_info(Opt::SimulationType).items[3], "(4) Zipf Allele Frequencies ");
    EXPECT_EQ(option_info(Opt::SelectEnumerationAlgorithm).items[2],
              "(3) KRT-MG (large SG modification)");
    EXPECT_EQ(option_info(Opt::Task).items[3], "(4) Evaluate Bootstrap with Simulations");
    // No other caption ends in a blank.
    int trailing = 0;
    for (const auto& info : option_table())
        if (!info.caption.empty() && info.caption.back() == ' ') ++trailing;
    EXPECT_EQ(trailing, 3);
}

TEST(OptionTable, DefaultsKindsAndKeys) {
    struct Case {
        Opt id;
        OptKind kind;
        std::string_view default_text, key;
    };
    const Case cases[] = {
        {Opt::Task, OptKind::Choice, "0", "task"},
        {Opt::NumberOfBootstrapReplications, OptKind::Text, "200", "number_of_bootstrap_replications"},
        {Opt::ConditionOnAlleles, OptKind::Check, "1", "condition_on_alleles"},
        {Opt::ConditionOnGenotypes, OptKind::Check, "0", "condition_on_genotypes"},
        {Opt::MaximumPartitionListSize, OptKind::Text, "3000", "maximum_partition_list_size"},
        {Opt::ReducedSearchDeletion, OptKind::Spin, "1", "reduced_search_deletion"},
        {Opt::RandomSeedText, OptKind::Text, "1234567890", "random_seed_text"},
        {Opt::UseSuggestedSettings, OptKind::Check, "1", "use_suggested_settings"},
        {Opt::MinKrtSizeIncrement, OptKind::Text, "5", "min_krt_size_increment"},
        {Opt::UnlimitedTripletIterations, OptKind::Check, "1", "unlimited_triplet_iterations"},
        {Opt::MaximumTripletIterations, OptKind::Text, "100", "maximum_triplet_iterations"},
        {Opt::NRepeatedTrials, OptKind::Text, "50", "n_repeated_trials"},
        {Opt::SimulationType, OptKind::Choice, "2", "simulation_type"},
        {Opt::SampleSize, OptKind::Text, "10", "sample_size"},
        {Opt::NumberOfLoci, OptKind::Text, "6", "number_of_loci"},
        {Opt::AllelesPerLocus, OptKind::Text, "8", "alleles_per_locus"},
        {Opt::NumericalValidationGenotypeChart, OptKind::Check, "1", "numerical_validation_genotype_chart"},
        {Opt::MissingValueCode, OptKind::Text, "999", "missing_value_code"},
        {Opt::GenotypeColWidth, OptKind::Spin, "45", ""},
        {Opt::TreeMem, OptKind::Text, "", "tree_mem_(MB)"},
        {Opt::OnPartition, OptKind::Check, "1", ""},
        {Opt::CancelCaption, OptKind::Caption, "Cancel", ""},
    };
    for (const auto& c : cases) {
        const OptionInfo& info = option_info(c.id);
        EXPECT_EQ(info.kind, c.kind) << info.caption;
        EXPECT_EQ(info.default_text, c.default_text) << info.caption;
        EXPECT_EQ(info.script_key, c.key) << info.caption;
    }
    EXPECT_EQ(option_info(Opt::ReducedSearchDeletion).min, 0);
    EXPECT_EQ(option_info(Opt::ReducedSearchDeletion).max, 2);
    EXPECT_EQ(option_info(Opt::AlleleRows).max, 10000);
    EXPECT_EQ(option_info(Opt::NumericalValidationGenotypeChart).hint,
              "Allow numerical cell entries only");
}

}  // namespace
}  // namespace tarnwell
