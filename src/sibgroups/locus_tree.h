// The locus tree: fixed small node records in one contiguous array, children
// as contiguous runs, individuals recomputed along the path.
#pragma once
#include <cstdint>
#include <vector>

#include "charts/genotype_table.h"
#include "shell/types.h"

namespace tarnwell {

class EstimatorContext;

struct TreeNode {
    uint16_t classes[10];  // positions 1..9
    uint8_t class_count = 0;
    uint8_t active = 1;
    uint16_t child_count = 0;
    int32_t first_child = 0;
};

struct TreeStore {
    std::vector<TreeNode> nodes;  // grows as nodes are added
    int64_t capacity = 0;         // tree memory x 41943 nodes: a limit, not an allocation
    int32_t used = 0;             // U
};

struct krt_tree_index_record_type {
    IntegerArray individuals = new_list();
    WordArray words = WordArray(1, 0);
    int32_t node = 0;
    int32_t last = 0;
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
void expand_node(EstimatorContext& ctx, int32_t k, int32_t a, const IntegerArray& s, const dna_type& t);
void path_individuals(EstimatorContext& ctx, int32_t d, krt_tree_index_type& path, const dna_type& t);
void tree_first(EstimatorContext& ctx, int32_t depth, TreeIterator& it, krt_tree_index_type& path,
                const dna_type& t);
void tree_next(EstimatorContext& ctx, int32_t depth, TreeIterator& it, krt_tree_index_type& path,
               const dna_type& t);
void trim_tree(EstimatorContext& ctx, const dna_type& t);

}  // namespace tarnwell
