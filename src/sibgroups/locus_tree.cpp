#include "sibgroups/locus_tree.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <string>

#include "partition/compatibility.h"
#include "shell/errors.h"
#include "shell/progress_model.h"
#include "shell/worker_pool.h"
#include "sibgroups/estimator_context.h"

namespace tarnwell {

namespace {

// Fills every level 0..D whose list does not already hold its node's individuals.
void fill_levels(EstimatorContext& ctx, int32_t depth, krt_tree_index_type& path,
                 const dna_type& t) {
    for (int32_t d = 0; d <= depth; ++d) {
        if (path[d].filled == path[d].node) continue;
        path_individuals(ctx, d, path, t);
        // Every deeper level hangs below this one; their nodes decide whether they change.
    }
}

void tree_step(EstimatorContext& ctx, int32_t depth, TreeIterator& it, krt_tree_index_type& path) {
    const NodeBlocks& nodes = ctx.tree.nodes;
    const TreeNode& root = nodes[0];
    if (it.d == 0 && (it.mode == 1 || !root.active || root.child_count == 0 || depth == 0)) {
        it.done = true;
        return;
    }
    krt_tree_index_record_type& level = path[it.d];
    if (it.mode != 1) {
        const TreeNode& b = nodes[level.node];
        if (it.d < depth && b.child_count > 0 && b.active) {
            ++it.d;
            path[it.d].node = b.first_child;
            path[it.d].last = b.first_child + b.child_count - 1;
            it.mode = -1;
            return;
        }
    }
    if (level.node < level.last) {
        ++level.node;
        it.mode = 0;
    } else {
        --it.d;
        it.mode = 1;
    }
}

}  // namespace

void release_tree(TreeStore& tree) {
    tree.nodes.clear();
    tree.nodes.shrink_to_fit();
    tree.used = 0;
    std::fill(tree.level_node.begin(), tree.level_node.end(), -1);
}

void init_tree(EstimatorContext& ctx) {
    TreeStore& tree = ctx.tree;
    tree.nodes.clear();
    // Node numbers start again: no level's marks belong to the new tree.
    std::fill(tree.level_node.begin(), tree.level_node.end(), -1);
    tree.leaves_valid = false;
    TreeNode root;
    for (int32_t i = 0; i < 10; ++i) root.classes[i] = 0;
    root.class_count = 0;
    root.first_child = 0;
    root.child_count = 0;
    root.active = 1;
    tree.nodes.push_back(root);
    tree.used = 1;
}

void path_individuals(EstimatorContext& ctx, int32_t d, krt_tree_index_type& path,
                      const dna_type& t) {
    krt_tree_index_record_type& level = path[d];
    IntegerArray& out = level.individuals;
    out.resize(1);
    out[0] = 0;
    level.filled = level.node;
    if (d == 0) {
        out.reserve(static_cast<size_t>(t.individual_count) + 1);
        for (int32_t i = 1; i <= t.individual_count; ++i) out.push_back(i);
        return;
    }
    const TreeNode& node = ctx.tree.nodes[level.node];
    const IntegerMatrix& members = t.genotype_members[d];
    if (d == 1) {
        for (int32_t c = 1; c <= node.class_count; ++c) {
            const IntegerArray& m = members[node.classes[c]];
            out.insert(out.end(), m.begin() + 1, m.end());
        }
        return;
    }
    // Members of each class, in class order, that the level above holds. The
    // marks of the level above serve all its children in turn.
    TreeStore& tree = ctx.tree;
    if (tree.level_marks.size() < static_cast<size_t>(d)) {
        tree.level_marks.resize(static_cast<size_t>(d));
        tree.level_node.resize(static_cast<size_t>(d), -1);
    }
    MemberMarks& marks = tree.level_marks[d - 1];
    const krt_tree_index_record_type& above = path[d - 1];
    if (tree.level_node[d - 1] != above.node || above.filled != above.node) {
        marks.begin(t.individual_count);
        for (size_t i = 1; i < above.individuals.size(); ++i) marks.mark(above.individuals[i]);
        tree.level_node[d - 1] = above.node;
    }
    for (int32_t c = 1; c <= node.class_count; ++c) {
        const IntegerArray& m = members[node.classes[c]];
        for (size_t i = 1; i < m.size(); ++i)
            if (marks.marked(m[i])) out.push_back(m[i]);
    }
}

void tree_first(EstimatorContext& ctx, int32_t depth, TreeIterator& it, krt_tree_index_type& path,
                const dna_type& t) {
    path.assign(static_cast<size_t>(depth) + 1, krt_tree_index_record_type{});
    it.d = 0;
    it.target = depth;
    it.mode = -1;
    it.done = false;
    while (it.d < depth && !it.done) tree_step(ctx, depth, it, path);
    if (!it.done && ctx.tree.nodes[path[depth].node].active) fill_levels(ctx, depth, path, t);
}

void tree_next(EstimatorContext& ctx, int32_t depth, TreeIterator& it, krt_tree_index_type& path,
               const dna_type& t) {
    do {
        tree_step(ctx, depth, it, path);
    } while (it.d != depth && !it.done);
    if (!it.done && ctx.tree.nodes[path[depth].node].active) fill_levels(ctx, depth, path, t);
}

void trim_tree(EstimatorContext& ctx, const dna_type& t) {
    const int32_t depth = t.locus_count;
    TreeStore& tree = ctx.tree;
    ProgressModel* progress = ctx.progress();
    if (progress) progress->set_bar(Bar::KrtListTrim, 0, tree.used, 1, 0);
    for (int32_t i = 0; i < tree.used; ++i) tree.nodes[i].active = 1;

    // The KRTs in visiting order with their individuals, read once. Comparing
    // X with the KRTs after it then needs no second walk of the tree: the
    // member index gives the KRTs that could contain X or lie inside it, and
    // the moves of the inner walk (which set the pace of the progress display
    // and the cancel checks) are counted rather than made.
    std::vector<int32_t> node_of, start(1, 0), members;
    {
        TreeIterator it;
        krt_tree_index_type path;
        tree_first(ctx, depth, it, path, t);
        while (!it.done) {
            const IntegerArray& ind = path[depth].individuals;
            node_of.push_back(path[depth].node);
            members.insert(members.end(), ind.begin() + 1, ind.end());
            start.push_back(static_cast<int32_t>(members.size()));
            tree_next(ctx, depth, it, path, t);
        }
    }
    const int32_t count = static_cast<int32_t>(node_of.size());
    // containing[x]: the KRTs holding individual x, ascending.
    std::vector<int32_t> first(static_cast<size_t>(t.individual_count) + 2, 0);
    for (int32_t m : members) ++first[m + 1];
    for (size_t i = 1; i < first.size(); ++i) first[i] += first[i - 1];
    std::vector<int32_t> containing(members.size()), fill(first.begin(), first.end() - 1);
    for (int32_t q = 0; q < count; ++q)
        for (int32_t i = start[q]; i < start[q + 1]; ++i) containing[fill[members[i]]++] = q;

    int32_t j = 1;
    const int32_t stride = std::max(tree.used / 20, 1);
    // m moves of a walk while the outer walk holds node `at`.
    auto moves = [&](int64_t m, int32_t at) {
        if (!progress) return;
        while (m > 0) {
            if (!progress->on(ProgressRow::KrtListTrim)) return;
            if (j < stride) {
                const int64_t step = std::min<int64_t>(m, stride - j);
                j += static_cast<int32_t>(step);
                m -= step;
            } else {
                progress->set_position(Bar::KrtListTrim, at);
                ctx.cancel_check();
                j = 1;
                --m;
            }
        }
    };

    MemberMarks& marks = tree.marks;
    std::vector<uint32_t> seen(static_cast<size_t>(count), 0);
    std::vector<int32_t> hits(static_cast<size_t>(count), 0);
    uint32_t gen = 0;
    for (int32_t q = 0; q < count; ++q) {
        const int32_t x = node_of[q];
        if (tree.nodes[x].active) {
            const int32_t n = start[q + 1] - start[q];
            marks.begin(t.individual_count);
            for (int32_t i = start[q]; i < start[q + 1]; ++i) marks.mark(members[i]);
            // The inner walk ends at the first later active KRT that is larger and holds X.
            // Every KRT holding X holds X's first member.
            int32_t end = count;
            if (n > 0) {
                const int32_t m0 = members[start[q]];
                for (int32_t c = first[m0]; c < first[m0 + 1]; ++c) {
                    const int32_t y = containing[c];
                    if (y <= q || start[y + 1] - start[y] <= n || !tree.nodes[node_of[y]].active) continue;
                    int32_t common = 0;
                    for (int32_t i = start[y]; i < start[y + 1]; ++i) common += marks.marked(members[i]);
                    if (common == n) {
                        end = y;
                        break;
                    }
                }
            }
            // Before that, every active KRT of at most n members inside X is deactivated.
            if (++gen == 0) {
                std::fill(seen.begin(), seen.end(), 0u);
                gen = 1;
            }
            for (int32_t i = start[q]; i < start[q + 1]; ++i) {
                const int32_t m = members[i];
                for (int32_t c = first[m]; c < first[m + 1]; ++c) {
                    const int32_t y = containing[c];
                    if (y <= q || y >= end) continue;
                    if (seen[y] != gen) {
                        seen[y] = gen;
                        hits[y] = 0;
                    }
                    ++hits[y];
                }
            }
            for (int32_t i = start[q]; i < start[q + 1]; ++i) {
                const int32_t m = members[i];
                for (int32_t c = first[m]; c < first[m + 1]; ++c) {
                    const int32_t y = containing[c];
                    if (y <= q || y >= end || seen[y] != gen) continue;
                    seen[y] = 0;  // decided once
                    const int32_t size = start[y + 1] - start[y];
                    if (size <= n && hits[y] == size) tree.nodes[node_of[y]].active = 0;
                }
            }
            if (end < count) {
                tree.nodes[x].active = 0;
                moves(end - q, x);
            } else {
                moves(count - q, x);  // to the last KRT and past it
            }
        }
        // The outer move: the walk then holds the next KRT, or still the last one.
        moves(1, q + 1 < count ? node_of[q + 1] : node_of[q]);
    }
}

}  // namespace tarnwell
