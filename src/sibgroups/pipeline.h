// The estimation pipeline every task calls, with genotype-error iterations,
// and the KRT list on the Output Grid.
#pragma once
#include "partition/likelihood_refine.h"
#include "sibgroups/estimator_context.h"

namespace tarnwell {

// The individual list 0, 1..n that every estimate of a whole table takes.
IntegerArray all_individuals(int32_t n);

// What the refinement by likelihood did to an estimate.
struct RefineReport {
    bool refined = false;
    partition_type estimate;  // the construction's, before the refinement
    RefineResult result;
};

// May write the missing-value code into the table. With "Refine by
// Likelihood" on, the partition is the refined one and report (when given)
// tells how it was reached.
void estimate_partition(EstimatorContext& ctx, dna_type& t, const IntegerArray& individuals,
                        bool show, partition_type& partition, RefineReport* report = nullptr);


// Output Grid writers; they need the workspace (nothing happens without one).
void show_krt_row(EstimatorContext& ctx, int32_t r, const arctype& members);
void show_krt_list(EstimatorContext& ctx, const nodetype& krt_list);
void clear_output_grid(EstimatorContext& ctx);

}  // namespace tarnwell
