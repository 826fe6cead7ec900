// The simulation inputs read from the charts: the allele frequency table of
// the Allele Chart and the group-size partition of the Sibling Group Sizes grid.
#pragma once
#include <vector>

#include "shell/partition_records.h"
#include "shell/types.h"

namespace tarnwell {

class ChartModels;
class GridModel;
struct MemoryLimits;

using frequency_type = std::vector<double>;          // one-based
using frequency_list = std::vector<frequency_type>;  // [locus], one-based

struct AlleleFrequencyTable {
    // [k] for locus k = 1..L: the listed allele codes (the frequency column's
    // position in the range, from 1) and their frequencies, side by side,
    // both one-based. Element 0 of the lists holds no locus.
    IntegerArrayList codes;
    frequency_list frequencies;
    int32_t locus_count() const { return high(codes); }
};

struct GroupSizePartition {
    // Groups of consecutive individuals 1..m, scores zero; one family number
    // per group, in group order. Both one-based.
    partition_type groups;
    IntegerArray families;
    int32_t individual_count = 0;  // m
};

// Throws UserError with the Allele Chart's messages.
AlleleFrequencyTable extract_allele_frequency_table(ChartModels& charts);
// Fills the Allele Chart with the allele frequencies observed in the Genotype
// Chart's genotype columns, one row per locus, an allele's frequency in the
// column of its code (empty where a code is not seen); with "Use Missing
// Value" on, the missing code is left out. The ranges then take all of it,
// so simulation type (2) draws from the user's own loci. Throws UserError
// (the Genotype Chart's messages, or a code the Allele Chart has no column
// for) before the chart changes.
void estimate_allele_frequencies(ChartModels& charts);

// What one simulated individual takes in a data set (members, genotype row).
constexpr int64_t kBytesPerSimulatedIndividual = 128;
// Throws UserError "Invalid partition in Sibling Group Sizes grid", or the
// count message when the data set would not fit the job's memory.
// sizes is the Sibling Group Sizes grid.
GroupSizePartition extract_group_size_partition(const GridModel& sizes, const MemoryLimits& limits);

}  // namespace tarnwell
