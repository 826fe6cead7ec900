// The records that carry bootstrap results of simulation trials.
#pragma once
#include <array>
#include <vector>

#include "plots/distance_report.h"
#include "shell/types.h"

namespace tarnwell {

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
