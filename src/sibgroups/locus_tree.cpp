#include "sibgroups/locus_tree.h"

#include <string>

#include "partition/compatibility.h"
#include "shell/errors.h"
#include "shell/progress_model.h"
#include "sibgroups/estimator_context.h"

namespace tarnwell {

namespace {

const char* const kTreeMemoryMessage =
    "Memory allocated to tree not sufficient. See Memory Allocation topic in Help File.";

// A set of class positions (ascending, 1..u) while expand_node searches.
struct ClassSet {
    uint8_t n = 0;
    int32_t pos[10];
};

void release_tree(TreeStore& tree) {
    tree.nodes.clear();
    tree.nodes.shrink_to_fit();
    tree.used = 0;
}

void add_child(TreeStore& tree, const int32_t* classes, int32_t n) {
    if (static_cast<int64_t>(tree.used) + 1 > tree.capacity) {
        release_tree(tree);
        throw EInvalidInt(kTreeMemoryMessage);
    }
    TreeNode node;
    for (int32_t i = 0; i < 10; ++i) node.classes[i] = 0;
    for (int32_t i = 1; i <= n; ++i) node.classes[i] = static_cast<uint16_t>(classes[i]);
    node.class_count = static_cast<uint8_t>(n);
    node.active = 1;
    node.first_child = 0;
    node.child_count = 0;
    tree.nodes.push_back(node);
    ++tree.used;
}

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
    const std::vector<TreeNode>& nodes = ctx.tree.nodes;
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

void init_tree(EstimatorContext& ctx) {
    TreeStore& tree = ctx.tree;
    tree.nodes.clear();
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
    // Members of each class, in class order, that the level above holds.
    MemberMarks& marks = ctx.tree.marks;
    marks.begin(t.individual_count);
    const IntegerArray& above = path[d - 1].individuals;
    for (size_t i = 1; i < above.size(); ++i) marks.mark(above[i]);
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

void expand_node(EstimatorContext& ctx, int32_t k, int32_t a, const IntegerArray& s,
                 const dna_type& t) {
    const int32_t n = high(s);
    if (n < a) return;
    TreeStore& tree = ctx.tree;
    const int32_t used_before = tree.used;

    // Distinct classes of s at locus k, in order of first appearance, with counts.
    const size_t genotypes = t.genotype_list[k].size();
    if (tree.class_seen.size() < genotypes) {
        tree.class_seen.resize(genotypes, 0);
        tree.class_pos.resize(genotypes, 0);
    }
    if (++tree.class_gen == 0) {
        std::fill(tree.class_seen.begin(), tree.class_seen.end(), 0u);
        tree.class_gen = 1;
    }
    std::vector<int32_t> cls(1, 0), cnt(1, 0);
    for (int32_t i = 1; i <= n; ++i) {
        const int32_t g = t.genotype_of_individual[s[i]][k];
        if (tree.class_seen[g] != tree.class_gen) {
            tree.class_seen[g] = tree.class_gen;
            tree.class_pos[g] = static_cast<int32_t>(cls.size());
            cls.push_back(g);
            cnt.push_back(0);
        }
        ++cnt[tree.class_pos[g]];
    }
    const int32_t u = static_cast<int32_t>(cls.size()) - 1;
    if (u == 1) {
        add_child(tree, cls.data(), 1);
        return;
    }

    auto add_set = [&](const ClassSet& set) {
        if (tree.used - used_before >= 65535)
            throw EInvalidInt("A node of the locus tree would have more than 65535 children (locus " +
                              std::to_string(k) +
                              " shows too many distinct genotypes); the tree cannot record them.");
        int32_t classes[10];
        for (int32_t i = 1; i <= set.n; ++i) classes[i] = cls[set.pos[i]];
        add_child(tree, classes, set.n);
    };

    const PairArray& pairs_of = t.genotype_list[k];
    std::vector<ClassSet> candidates, next;
    candidates.reserve(static_cast<size_t>(u) * (u - 1) / 2);
    for (int32_t i = 1; i < u; ++i)
        for (int32_t j = i + 1; j <= u; ++j) {
            ClassSet c;
            c.n = 2;
            c.pos[1] = i;
            c.pos[2] = j;
            candidates.push_back(c);
        }
    std::vector<uint8_t> maximal;
    PairArray test(1);
    bool extended = true;
    while (extended) {
        extended = false;
        next.clear();
        maximal.assign(candidates.size(), 1);
        for (size_t ci = 0; ci < candidates.size(); ++ci) {
            const ClassSet& c = candidates[ci];
            const int32_t w = c.pos[c.n];
            if (c.n >= 9) continue;  // nine classes is the most a compatible set can hold
            test.resize(static_cast<size_t>(c.n) + 2);
            for (int32_t i = 1; i <= c.n; ++i) test[i] = pairs_of[cls[c.pos[i]]];
            int32_t in = 1;  // walks c.pos alongside x
            for (int32_t x = 1; x <= u; ++x) {
                if (in <= c.n && c.pos[in] == x) {
                    ++in;
                    continue;
                }
                test[static_cast<size_t>(c.n) + 1] = pairs_of[cls[x]];
                if (missing_value_test(test, ctx.compat)) {
                    extended = true;
                    maximal[ci] = 0;
                    if (x > w) {
                        ClassSet e = c;
                        e.pos[++e.n] = x;
                        next.push_back(e);
                    }
                }
            }
        }
        for (size_t ci = 0; ci < candidates.size(); ++ci) {
            if (!maximal[ci]) continue;
            const ClassSet& c = candidates[ci];
            int32_t total = 0;
            for (int32_t i = 1; i <= c.n; ++i) total += cnt[c.pos[i]];
            if (total >= a) add_set(c);
        }
        candidates.swap(next);
    }
}

void build_tree(EstimatorContext& ctx, const dna_type& t, int32_t a) {
    ProgressModel* progress = ctx.progress();
    const int32_t loci = t.locus_count;
    if (progress) progress->set_bar(Bar::KrtListConstruction, 0, loci, 1, 0);
    for (int32_t k = 1; k <= loci; ++k) {
        TreeIterator it;
        krt_tree_index_type path;
        tree_first(ctx, k - 1, it, path, t);
        while (!it.done) {
            const int32_t b = path[k - 1].node;
            if (ctx.tree.nodes[b].active) {
                const int32_t before = ctx.tree.used;
                expand_node(ctx, k, a, path[k - 1].individuals, t);
                TreeNode& node = ctx.tree.nodes[b];
                if (ctx.tree.used == before) {
                    node.first_child = 0;
                    node.child_count = 0;
                } else {
                    node.first_child = before;
                    node.child_count = static_cast<uint16_t>(ctx.tree.used - before);
                }
            }
            tree_next(ctx, k - 1, it, path, t);
        }
        if (progress && progress->on(ProgressRow::KrtListConstruction))
            progress->step_it(Bar::KrtListConstruction);
        ctx.cancel_check();
    }
}

void trim_tree(EstimatorContext& ctx, const dna_type& t) {
    const int32_t depth = t.locus_count;
    TreeStore& tree = ctx.tree;
    ProgressModel* progress = ctx.progress();
    if (progress) progress->set_bar(Bar::KrtListTrim, 0, tree.used, 1, 0);
    for (int32_t i = 0; i < tree.used; ++i) tree.nodes[i].active = 1;

    TreeIterator outer, inner;
    krt_tree_index_type path, inner_path;
    tree_first(ctx, depth, outer, path, t);
    int32_t j = 1;
    const int32_t stride = std::max(tree.used / 20, 1);
    auto tick = [&] {
        if (!progress || !progress->on(ProgressRow::KrtListTrim)) return;
        if (j < stride) {
            ++j;
        } else {
            progress->set_position(Bar::KrtListTrim, path[depth].node);
            ctx.cancel_check();
            j = 1;
        }
    };
    // is_subset by marks: the answer of the member scan, in linear time.
    MemberMarks& marks = tree.marks;
    auto subset = [&](const IntegerArray& a, const IntegerArray& b) {
        marks.begin(t.individual_count);
        for (size_t i = 1; i < b.size(); ++i) marks.mark(b[i]);
        for (size_t i = 1; i < a.size(); ++i)
            if (!marks.marked(a[i])) return false;
        return true;
    };

    while (!outer.done) {
        const int32_t x = path[depth].node;
        if (tree.nodes[x].active) {
            const IntegerArray& xs = path[depth].individuals;
            const int32_t n = high(xs);
            inner = outer;
            inner_path = path;
            tree_next(ctx, depth, inner, inner_path, t);
            tick();
            while (!inner.done) {
                const int32_t y = inner_path[depth].node;
                if (tree.nodes[y].active) {
                    const IntegerArray& ys = inner_path[depth].individuals;
                    if (n < high(ys)) {
                        if (subset(xs, ys)) {
                            tree.nodes[x].active = 0;
                            break;
                        }
                    } else if (subset(ys, xs)) {
                        tree.nodes[y].active = 0;
                    }
                }
                tree_next(ctx, depth, inner, inner_path, t);
                tick();
            }
        }
        tree_next(ctx, depth, outer, path, t);
        tick();
    }
}

}  // namespace tarnwell
