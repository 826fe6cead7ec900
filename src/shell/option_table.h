// Every control of the control panel: kind, caption as shown, default, script key
// and the form of the script command's argument.
// The panel model, the job log, the script runner and the window all read it.
#pragma once
#include <array>
#include <string_view>

namespace tarnwell {

enum class Opt {
    // "Single Generation Tasks"
    Task,
    NumberOfBootstrapReplications,
    ConditionOnAlleles,
    ConditionOnGenotypes,
    UnconditionalBootstrap,
    MaximumPartitionListSize,
    MaxSibSizeForFullSearch,
    ReducedSearchDeletion,
    SpecifyRandomSeed,
    RandomSeedText,
    NumberOfErrorIterations,
    MaximumErrorsPerLocus,
    RefineByLikelihood,
    GenotypeErrorRate,
    RefineThreshold,
    UseAlleleChartFrequencies,
    SelectEnumerationAlgorithm,
    UseSuggestedSettings,
    MinimumKrtSize,
    NumberOfKrtIterations,
    MinKrtSizeIncrement,
    UnlimitedTripletIterations,
    MaximumTripletIterations,
    OutputGenotypeErrorScreen,
    OutputAlternativeSgAssignments,
    OutputNonexcludedHsgs,
    OutputNonexcludedParents,
    OutputBootstrapPlotXyData,
    OutputKrtList,
    UseLabelsForPartitionSummary,
    OutputFamilySupport,
    SingleTrial,
    NRepeatedTrials,
    SimulationType,
    SampleSize,
    NumberOfLoci,
    AllelesPerLocus,
    // "Genotype Chart"
    GenotypesInRowsFrom,
    GenotypesInRowsTo,
    GenotypesInColumnsFrom,
    GenotypesInColumnsTo,
    IndivLabelsInColumnsFrom,
    IndivLabelsInColumnsTo,
    GroupLabelsInColumnsFrom,
    GroupLabelsInColumnsTo,
    EstimatedSgLabelsInColumn,
    GenotypeGridTitle,
    NumericalValidationGenotypeChart,
    UseMissingValue,
    MissingValueCode,
    GenotypeRows,
    GenotypeColumns,
    GenotypeColWidth,
    // "Allele Chart"
    LociInRowsFrom,
    LociInRowsTo,
    AlleleFreqInColumnsFrom,
    AlleleFreqInColumnsTo,
    AlleleGridTitle,
    NumericalValidationAlleleChart,
    AlleleRows,
    AlleleColumns,
    AlleleColWidth,
    // progress rows' "On" boxes
    OnKrtListConstruction,
    OnKrtListTrim,
    OnPartition,
    OnBootstrapReplications,
    OnSimulationTrials,
    // "System" box (read-only edits) and the Cancel button's caption
    TreeMem,
    MaxKrt,
    MaxPartitionList,
    KrtTWorkLimit,
    CancelCaption,
    Count_
};
constexpr int kOptionCount = static_cast<int>(Opt::Count_);

enum class OptKind { Text, Check, Choice, Spin, Caption };

enum class Page { SingleGenerationTasks, GenotypeChart, AlleleChart, Progress, System };

// The argument a script command takes to set the option, and its test.
enum class ScriptArg {
    None,         // no script command sets it
    Check,        // T or F, by the first character
    Positive,     // the positive-integer check
    NonNegative,  // the non-negative-integer check
    Decimal,      // digits with at most one decimal point, 0 or more
    Spin,         // the non-negative-integer check, within min..max
    Choice,       // the positive-integer check, at most the number of items
    Range,        // first "to" last, last >= first; the next row is the "to" field
    GenotypeColumns,  // a range with first > 0, first < last and an even count
};

struct OptionInfo {
    Opt id;
    OptKind kind;
    Page page;
    std::string_view group;    // group caption of the page ("" when none)
    std::string_view caption;  // exactly as shown, trailing blanks included
    std::string_view default_text;  // Text/Spin/Caption: the text; Check: "1"/"0"; Choice: zero-based index
    std::string_view script_key;    // "" when no script command sets it
    ScriptArg script_arg = ScriptArg::None;
    int min = 0;  // Spin: range; Choice: number of items in max
    int max = 0;
    // Choice items, in order ("" past the last).
    std::array<std::string_view, 4> items{};
    std::string_view hint{};  // tooltip, "" when none
    // The control as the script reference names it, where its caption alone
    // does not say ("" when the caption does).
    std::string_view script_control{};
};

const OptionInfo& option_info(Opt id);
const std::array<OptionInfo, kOptionCount>& option_table();

}  // namespace tarnwell
