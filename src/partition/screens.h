// Screens of an estimate: genotype errors, alternative assignments,
// half-sibling pairs, non-excluded parents.
#pragma once
#include <array>

#include "charts/genotype_table.h"
#include "partition/compatibility.h"
#include "shell/partition_records.h"

namespace tarnwell {

class EstimatorContext;

using Quad = std::array<int32_t, 4>;  // A1, A2, B1, B2
using QuadArray = std::vector<Quad>;  // one-based
using QuadMatrix = std::vector<QuadArray>;  // [locus]
using QuadList = std::vector<QuadMatrix>;   // [group][locus]

// A member of one group that fits another: at every locus (locus 0), or at
// all but `locus`, where it shows allele1-allele2.
struct ReassignmentRecord {
    int32_t individual = 0;
    int32_t from_group = 0;
    int32_t to_group = 0;
    int32_t locus = 0;
    int32_t allele1 = 0;
    int32_t allele2 = 0;
    bool operator==(const ReassignmentRecord&) const = default;
};
using ReassignmentList = std::vector<ReassignmentRecord>;  // one-based

// max_errors: "Maximum Errors Per Locus", read once per call by the caller.
ReassignmentList reassignment_candidates(const dna_type& t, const partition_type& p,
                                         int32_t max_errors, const CompatOptions& opt);
// The same with ctx's options, in pieces of groups on its pool when it has
// one, stopping on its cancel request.
ReassignmentList reassignment_candidates(EstimatorContext& ctx, const dna_type& t,
                                         const partition_type& p, int32_t max_errors);
QuadArray parent_pairs_at_locus(const arctype& group, const dna_type& t, int32_t locus,
                                const CompatOptions& opt);
QuadList nonexcluded_parents(const dna_type& t, const partition_type& p, const CompatOptions& opt);
bool same_parent_pair(const Quad& x, const Quad& y);
void add_unique_parent_pair(QuadArray& list, const Quad& pair);
bool parent_genotypes_match(int32_t a, int32_t b, int32_t c, int32_t d);
bool groups_share_parent(const QuadArray& x, const QuadArray& y);
PairArray hsg_pairs(const partition_type& p, const QuadList& parents);

}  // namespace tarnwell
