// KRT-T: KRTs by merging compatible triples.
#pragma once
#include "sibgroups/estimator_context.h"

namespace tarnwell {

// The triple search and its merge passes passed the work limit.
inline constexpr const char* kKrtTStoppedMessage =
    "KRT-T stopped: the sample's families are too large or its loci too uninformative for "
    "triplet enumeration; use KRT-MG";

void run_krt_t(EstimatorContext& ctx, const dna_type& t, const IntegerArray& individuals, bool show,
               partition_type& partition);
void enumerate_triplets(EstimatorContext& ctx, const IntegerArray& individuals, nodetype& krt_list,
                        const dna_type& t, int32_t pass_limit);
void build_krt_t(EstimatorContext& ctx, const nodetype& krt_list, const dna_type& t,
                 partition_type& partition);

}  // namespace tarnwell
