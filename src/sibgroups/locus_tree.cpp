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

namespace {

// The KRTs in visiting order with their individuals, read by one walk, and
// for each individual the KRTs holding it, ascending.
struct KrtsInOrder {
    std::vector<int32_t> node_of, start{0}, members;
    std::vector<int32_t> first, containing;  // containing[first[x] .. first[x + 1])

    KrtsInOrder(EstimatorContext& ctx, const dna_type& t) {
        const int32_t depth = t.locus_count;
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
        first.assign(static_cast<size_t>(t.individual_count) + 2, 0);
        for (int32_t m : members) ++first[m + 1];
        for (size_t i = 1; i < first.size(); ++i) first[i] += first[i - 1];
        containing.resize(members.size());
        std::vector<int32_t> fill(first.begin(), first.end() - 1);
        for (int32_t q = 0; q < count(); ++q)
            for (int32_t i = start[q]; i < start[q + 1]; ++i) containing[fill[members[i]]++] = q;
    }
    int32_t count() const { return static_cast<int32_t>(node_of.size()); }
    int32_t size(int32_t q) const { return start[q + 1] - start[q]; }
};

// The moves of the walk-in-a-walk the trim stands for, which set the pace of
// the progress display and the cancel checks: counted rather than made.
class TrimPacer {
  public:
    TrimPacer(EstimatorContext& ctx, int32_t nodes)
        : ctx_(ctx), progress_(ctx.progress()), stride_(std::max(nodes / 20, 1)) {}
    // m moves while the outer walk holds node `at`.
    void moves(int64_t m, int32_t at) {
        if (!progress_) return;
        while (m > 0) {
            if (!progress_->on(ProgressRow::KrtListTrim)) return;
            if (j_ < stride_) {
                const int64_t step = std::min<int64_t>(m, stride_ - j_);
                j_ += static_cast<int32_t>(step);
                m -= step;
            } else {
                progress_->set_position(Bar::KrtListTrim, at);
                ctx_.cancel_check();
                j_ = 1;
                --m;
            }
        }
    }

  private:
    EstimatorContext& ctx_;
    ProgressModel* progress_;
    const int32_t stride_;
    int32_t j_ = 1;
};

class Trim {
  public:
    Trim(EstimatorContext& ctx, const dna_type& t)
        : tree_(ctx.tree), t_(t), krts_(ctx, t), pacer_(ctx, ctx.tree.used),
          seen_(static_cast<size_t>(krts_.count()), 0), hits_(static_cast<size_t>(krts_.count()), 0) {}

    void run() {
        const int32_t count = krts_.count();
        for (int32_t q = 0; q < count; ++q) {
            const int32_t x = krts_.node_of[q];
            if (tree_.nodes[x].active) {
                MemberMarks& marks = marks_;
                marks.begin(t_.individual_count);
                for (int32_t i = krts_.start[q]; i < krts_.start[q + 1]; ++i) marks.mark(krts_.members[i]);
                const int32_t end = first_larger_holding(q);
                deactivate_inside(q, end);
                if (end < count) {
                    tree_.nodes[x].active = 0;
                    pacer_.moves(end - q, x);
                } else {
                    pacer_.moves(count - q, x);  // to the last KRT and past it
                }
            }
            // The outer move: the walk then holds the next KRT, or still the last one.
            pacer_.moves(1, q + 1 < count ? krts_.node_of[q + 1] : krts_.node_of[q]);
        }
    }

  private:
    bool active(int32_t y) const { return tree_.nodes[krts_.node_of[y]].active != 0; }

    // Where the inner walk from KRT q (marked) ends: the first later active
    // KRT that is larger and holds it, else the count. Every KRT holding q
    // holds q's first member.
    int32_t first_larger_holding(int32_t q) const {
        const int32_t n = krts_.size(q);
        if (n == 0) return krts_.count();
        const int32_t m0 = krts_.members[krts_.start[q]];
        for (int32_t c = krts_.first[m0]; c < krts_.first[m0 + 1]; ++c) {
            const int32_t y = krts_.containing[c];
            if (y <= q || krts_.size(y) <= n || !active(y)) continue;
            int32_t common = 0;
            for (int32_t i = krts_.start[y]; i < krts_.start[y + 1]; ++i)
                common += marks_.marked(krts_.members[i]);
            if (common == n) return y;
        }
        return krts_.count();
    }

    // Before `end`, every active KRT of at most n members inside KRT q is
    // deactivated: counted member by member through the index.
    void deactivate_inside(int32_t q, int32_t end) {
        const int32_t n = krts_.size(q);
        if (++gen_ == 0) {
            std::fill(seen_.begin(), seen_.end(), 0u);
            gen_ = 1;
        }
        for (int32_t i = krts_.start[q]; i < krts_.start[q + 1]; ++i) {
            const int32_t m = krts_.members[i];
            for (int32_t c = krts_.first[m]; c < krts_.first[m + 1]; ++c) {
                const int32_t y = krts_.containing[c];
                if (y <= q || y >= end) continue;
                if (seen_[y] != gen_) {
                    seen_[y] = gen_;
                    hits_[y] = 0;
                }
                ++hits_[y];
            }
        }
        for (int32_t i = krts_.start[q]; i < krts_.start[q + 1]; ++i) {
            const int32_t m = krts_.members[i];
            for (int32_t c = krts_.first[m]; c < krts_.first[m + 1]; ++c) {
                const int32_t y = krts_.containing[c];
                if (y <= q || y >= end || seen_[y] != gen_) continue;
                seen_[y] = 0;  // decided once
                if (krts_.size(y) <= n && hits_[y] == krts_.size(y)) tree_.nodes[krts_.node_of[y]].active = 0;
            }
        }
    }

    TreeStore& tree_;
    const dna_type& t_;
    const KrtsInOrder krts_;
    MemberMarks marks_;  // the individuals of the outer KRT
    TrimPacer pacer_;
    std::vector<uint32_t> seen_;
    std::vector<int32_t> hits_;
    uint32_t gen_ = 0;
};

}  // namespace

void trim_tree(EstimatorContext& ctx, const dna_type& t) {
    TreeStore& tree = ctx.tree;
    if (ProgressModel* progress = ctx.progress()) progress->set_bar(Bar::KrtListTrim, 0, tree.used, 1, 0);
    for (int32_t i = 0; i < tree.used; ++i) tree.nodes[i].active = 1;
    Trim(ctx, t).run();
}

}  // namespace tarnwell
