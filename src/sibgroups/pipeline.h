// The estimation pipeline every task calls, with genotype-error iterations,
// and the KRT list on the Output Grid.
#pragma once
#include "sibgroups/estimator_context.h"

namespace tarnwell {

// The individual list 0, 1..n that every estimate of a whole table takes.
IntegerArray all_individuals(int32_t n);

// May write the missing-value code into the table.
void estimate_partition(EstimatorContext& ctx, dna_type& t, const IntegerArray& individuals,
                        bool show, partition_type& partition);

// Output Grid writers; they need the workspace (nothing happens without one).
void show_krt_row(EstimatorContext& ctx, int32_t r, const arctype& members);
void show_krt_list(EstimatorContext& ctx, const nodetype& krt_list);
void clear_output_grid(EstimatorContext& ctx);

}  // namespace tarnwell
