// The walks over the locus tree (individuals recomputed along the path), its
// construction depth by depth, and the trim.
#pragma once
#include <cstdint>
#include <vector>

#include "charts/genotype_table.h"
#include "shell/types.h"
#include "sibgroups/tree_store.h"

namespace tarnwell {

class EstimatorContext;

struct krt_tree_index_record_type {
    IntegerArray individuals = new_list();
    WordArray words = WordArray(1, 0);
    int32_t node = 0;
    int32_t last = 0;
    // The node whose individuals the list holds (-1: none). A node's individuals
    // depend on that node alone, so an unchanged level need not be recomputed.
    int32_t filled = -1;
};
using krt_tree_index_type = std::vector<krt_tree_index_record_type>;

struct TreeIterator {
    int32_t d = 0;
    int32_t target = 0;
    int mode = -1;  // -1 descending, 0 at a new sibling, 1 returning upward
    bool done = false;
};

void init_tree(EstimatorContext& ctx);
void build_tree(EstimatorContext& ctx, const dna_type& t, int32_t a);
void path_individuals(EstimatorContext& ctx, int32_t d, krt_tree_index_type& path, const dna_type& t);
void tree_first(EstimatorContext& ctx, int32_t depth, TreeIterator& it, krt_tree_index_type& path,
                const dna_type& t);
void tree_next(EstimatorContext& ctx, int32_t depth, TreeIterator& it, krt_tree_index_type& path,
               const dna_type& t);
void trim_tree(EstimatorContext& ctx, const dna_type& t);

}  // namespace tarnwell
