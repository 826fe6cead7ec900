// Candidate expansion of KRTs, ranking and greedy assembly (shared by KRT-G and KRT-T).
#pragma once
#include "sibgroups/estimator_context.h"

namespace tarnwell {

void expand_all_subsets(EstimatorContext& ctx, const arctype& s, const dna_type& t);
void expand_by_deletion(EstimatorContext& ctx, const arctype& s, const dna_type& t);
void add_pair_candidates(EstimatorContext& ctx, const dna_type& t);
void rank_candidates(EstimatorContext& ctx);
void assemble_partition(EstimatorContext& ctx, const dna_type& t, partition_type& partition);

}  // namespace tarnwell
