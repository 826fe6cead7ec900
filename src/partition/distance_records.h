// The records that carry partition distances: the list of one bootstrap mode
// or of the trials, its frequency table, and the bootstrap records of the
// simulation trials. Reports, plots and exports all read them.
#pragma once
#include <array>
#include <vector>

#include "shell/types.h"

namespace tarnwell {

// Element 0 holds 0; entry r is the distance of replicate or trial r.
using result_type = IntegerArray;

struct summary_entry {
    int32_t value = 0;
    int32_t count = 0;
    double cumulative_frequency = 0.0;
};
// Entries 1..K, one per value from the smallest to the largest; element 0 unused.
using summary_type = std::vector<summary_entry>;

// Replaces the summary with the table of the results; no results, no entries.
void build_distance_summary(const result_type& results, summary_type& summary);

// A small set: members keep the order in which they were first added.
using set_type = IntegerArray;

struct boot_record {
    int32_t distance = 0;  // the trial's estimate against its true partition
    summary_type summary;  // the trial's bootstrap distances
};

// Entry t for trial t; element 0 unused.
using boot_summary = std::vector<boot_record>;
// Entries 1..3: Condition on Alleles, Condition on Genotypes, Unconditional
// Bootstrap; element 0 unused. An unselected mode keeps no records.
using boot_summaries = std::array<boot_summary, 4>;

}  // namespace tarnwell
