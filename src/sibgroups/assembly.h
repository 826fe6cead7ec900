// The partition assembled greedily from the ranked candidates of the
// partition list (shared by KRT-G and KRT-T).
#pragma once
#include <vector>

#include "sibgroups/estimator_context.h"

namespace tarnwell {

// The slots of the partition list by descending score, ties in slot order.
std::vector<int32_t> rank_candidates(const PartitionList& list);
// The greedy assembly of the partition from the entries in ranked order.
void assemble_partition(EstimatorContext& ctx, const dna_type& t, const std::vector<int32_t>& order,
                        partition_type& partition);

}  // namespace tarnwell
