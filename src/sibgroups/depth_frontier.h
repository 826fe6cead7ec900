// The frontier of the depth-by-depth build of the locus tree: the nodes of
// one depth that will be expanded, with their individuals in path order, so
// the build never walks the tree again; and what the build shares with every
// expansion of it.
#pragma once
#include <cstdint>
#include <vector>

#include "charts/genotype_table.h"
#include "partition/compatibility.h"
#include "sibgroups/node_expansion.h"
#include "sibgroups/tree_store.h"

namespace tarnwell {

struct DepthFrontier {
    struct Front {
        int32_t node;
        int32_t offset;
        int32_t length;
    };
    BuildVector<Front> front, next_front;
    BuildVector<int32_t> front_members, next_members;
    // Genotype numbers by locus, then individual, in one block: [k * (N + 1) + i].
    std::vector<int32_t> genotype_at;
    int32_t genotype_stride = 0;
    LocusTables tables;

    // Sets up the shared part for table t.
    void start(const dna_type& t, const CompatOptions& compat);
    // What the build's expansions read.
    BuildInputs inputs() const { return BuildInputs{&tables, genotype_at.data(), genotype_stride}; }
    // Frees everything; only this build's expansions may read it.
    void release();
};

}  // namespace tarnwell
