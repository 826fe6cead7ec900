// The candidates of the partition list: every KRT expanded into its subsets
// or deletions, every single and pair (shared by KRT-G and KRT-T).
#pragma once
#include "sibgroups/estimator_context.h"

namespace tarnwell {

void expand_all_subsets(EstimatorContext& ctx, const arctype& s, const dna_type& t);
void expand_by_deletion(EstimatorContext& ctx, const arctype& s, const dna_type& t);
// Pair scores held at a time when the pairs are scored on the pool (16 bytes each).
inline constexpr int64_t kPairsPerBlock = int64_t{1} << 20;
// Every single and pair, offered in the order (single j, single k, pair j k)
// for j < k; on the pool the scores come in blocks of whole rows j of about
// pairs_per_block pairs.
void add_pair_candidates(EstimatorContext& ctx, const dna_type& t,
                         int64_t pairs_per_block = kPairsPerBlock);

// The limits a construction reads from the settings (EConvertError for a bad text).
struct ListLimits {
    int32_t capacity = 0;      // C: Maximum Partition List Size
    int32_t member_limit = 0;  // M: the smaller of N and Max KRT
    int32_t full_search = 0;   // F: Max Sib Size for Full Search
};
ListLimits list_limits(const JobOptions& s, const dna_type& t);
// Both lists prepared for the limits and emptied, the term tables built to
// the largest KRT (M when not known): candidates are parts of KRTs, and the
// few larger unions of the assembly grow the tables as they come. Each entry
// is worked out on its own, so the tables hold the same values either way.
void prepare_construction(EstimatorContext& ctx, const ListLimits& limits, int32_t largest_krt = -1);

// How the Partition bar follows the KRTs: KRT-G sets it to the KRT's number,
// KRT-T steps it (they part only when the row's On box changes mid-run).
enum class KrtBar { Numbered, Stepped };

// The tail KRT-G and KRT-T share: the candidates of each KRT krts[1..] (every
// subset up to F members, deletions beyond), every single and pair, then the
// ranking and the assembly into the partition. On the pool the candidates'
// scores are worked out ahead in blocks of about scores_per_block; a KRT with
// more is scored in its turn on the job's thread.
inline constexpr int64_t kKrtScoresPerBlock = int64_t{1} << 21;
void partition_from_krts(EstimatorContext& ctx, const nodetype& krts, const ListLimits& limits,
                         KrtBar bar, const dna_type& t, partition_type& partition,
                         int64_t scores_per_block = kKrtScoresPerBlock);

}  // namespace tarnwell
