// The parametric bootstrap's draws: two parents reconstructed per estimated
// group, and the offspring of each replicate drawn from them.
#pragma once
#include <memory>
#include <optional>

#include "charts/genotype_table.h"
#include "partition/distance_records.h"
#include "resample/resampling.h"
#include "sibgroups/group_records.h"

namespace tarnwell {

// Rows 2g-1 and 2g of parents (sized 2k x L by the caller) get the two parents
// of group g. With a missing code, missing alleles are left out and an empty
// parent is completed (may draw). A locus where a group cannot descend from
// two parents gives both its parents the missing code (999 without one).
void reconstruct_parents(Random& random, const partition_type& partition, const dna_type& t,
                         dna_type& parents, std::optional<int32_t> missing_code);

// The fixed parts of one mode's replicates: the estimate they are measured
// against and the parents they are drawn from.
struct ReplicateSource {
    bootstrap_mode mode = bootstrap_mode::condition_on_alleles;
    std::shared_ptr<const partition_type> estimate;
    dna_type parents;
    std::optional<int32_t> missing_code;
    int32_t individuals = 0;  // n
    int32_t loci = 0;
};

// The source of a mode's replicates: the estimate of g and the parents
// reconstructed from g (draws only to complete parents with a missing code).
std::shared_ptr<ReplicateSource> make_replicate_source(Random& random, bootstrap_mode mode,
                                                       std::shared_ptr<const partition_type> estimate,
                                                       const dna_type& g,
                                                       std::optional<int32_t> missing_code);

// The draws of one replicate, in their order: the resampled parents, then
// two alleles per member and locus. Returns the offspring table (no index yet).
dna_type draw_replicate(Random& random, const ReplicateSource& source, dna_type& resampled);

}  // namespace tarnwell
