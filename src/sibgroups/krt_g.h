// KRT-G graph-based construction and the KRT-G / KRT-MG driver.
#pragma once
#include "sibgroups/estimator_context.h"

namespace tarnwell {

void build_krt_g(EstimatorContext& ctx, const dna_type& t, partition_type& partition);
void offer_krt(EstimatorContext& ctx, const arctype& s, const dna_type& t);
bool krt_store_filter(EstimatorContext& ctx, const arctype& s);

// Fills the partition with disjoint groups covering the individuals (scores 0).
void run_krt_g(EstimatorContext& ctx, const dna_type& t, const IntegerArray& individuals,
               bool show, partition_type& partition);

}  // namespace tarnwell
