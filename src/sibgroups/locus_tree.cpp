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

const char* const kTreeMemoryMessage =
    "Memory allocated to tree not sufficient. See Memory Allocation topic in Help File.";

// A piece of a split depth found the shared room used up. Whether the tree is
// really out of room is decided again in frontier order (build_depth).
struct PieceOutOfRoom {};

void release_tree(TreeStore& tree) {
    tree.nodes.clear();
    tree.nodes.shrink_to_fit();
    tree.used = 0;
    std::fill(tree.level_node.begin(), tree.level_node.end(), -1);
}

void add_child(TreeStore& tree, const int32_t* classes, int32_t n) {
    if (tree.budget) {
        // A piece of a depth takes room from the share of all pieces in grants,
        // so that pieces seldom meet on the counter.
        if (tree.granted == 0) {
            constexpr int64_t kGrant = 1024;
            const int64_t left = tree.budget->fetch_sub(kGrant, std::memory_order_relaxed);
            if (left <= 0) throw PieceOutOfRoom();
            tree.granted = std::min(left, kGrant);
        }
        --tree.granted;
    } else if (static_cast<int64_t>(tree.used) + 1 > tree.capacity) {
        release_tree(tree);
        throw UserError(kTreeMemoryMessage);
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

void expand_node(EstimatorContext& ctx, int32_t k, int32_t a, const IntegerArray& s,
                 const dna_type& t) {
    expand_node_in(ctx.tree, ctx.compat, k, a, s, t);
}

void expand_node_in(TreeStore& tree, const CompatOptions& compat, int32_t k, int32_t a,
                    const IntegerArray& s, const dna_type& t) {
    const int32_t n = high(s);
    if (n < a) return;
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
    std::vector<int32_t>& cls = tree.cls;
    std::vector<int32_t>& cnt = tree.cnt;
    // build_tree keeps a flat copy of the genotype numbers; other callers read the index.
    const bool flat = tree.genotype_stride == t.individual_count + 1 &&
                      tree.genotype_at.size() == static_cast<size_t>(t.locus_count + 1) * tree.genotype_stride;
    const int32_t* at = flat ? tree.genotype_at.data() + static_cast<size_t>(k) * tree.genotype_stride : nullptr;
    cls.resize(static_cast<size_t>(n) + 1);
    cnt.resize(static_cast<size_t>(n) + 1);
    int32_t* cl = cls.data();
    int32_t* ct = cnt.data();
    uint32_t* seen = tree.class_seen.data();
    int32_t* where = tree.class_pos.data();
    const uint32_t gen = tree.class_gen;
    int32_t found = 0;
    for (int32_t i = 1; i <= n; ++i) {
        const int32_t g = flat ? at[s[i]] : t.genotype_of_individual[s[i]][k];
        if (seen[g] != gen) {
            seen[g] = gen;
            where[g] = ++found;
            cl[found] = g;
            ct[found] = 0;
        }
        ++ct[where[g]];
    }
    cls.resize(static_cast<size_t>(found) + 1);
    cnt.resize(static_cast<size_t>(found) + 1);
    const int32_t u = static_cast<int32_t>(cls.size()) - 1;
    if (u == 1) {
        add_child(tree, cls.data(), 1);
        return;
    }

    using ClassSet = TreeStore::ClassSet;
    auto add_set = [&](const ClassSet& set) {
        if (tree.used - used_before >= 65535)
            throw UserError("A node of the locus tree would have more than 65535 children (locus " +
                            std::to_string(k) +
                            " shows too many distinct genotypes); the tree cannot record them.");
        int32_t classes[10];
        for (int32_t i = 1; i <= set.n; ++i) classes[i] = cls[set.pos[i]];
        add_child(tree, classes, set.n);
    };

    // The known alleles of a class: both, or those that differ from the code.
    const PairArray& pairs_of = t.genotype_list[k];
    const bool missing = compat.missing_mode;
    const int32_t code = compat.code;
    auto known = [&](int32_t allele) { return !missing || allele != code; };
    // Adds the class's new known alleles to the set's list; false past four. No
    // class set with more than four known alleles passes missing_value_test
    // (each parent carries two), so such a set needs no test.
    auto add_alleles = [&](ClassSet& c, const Pair& p) {
        for (int32_t v : {p.first, p.second}) {
            if (!known(v)) continue;
            bool seen = false;
            for (int32_t q = 0; q < c.alleles; ++q) seen = seen || c.allele[q] == v;
            if (seen) continue;
            if (c.alleles == 4) return false;
            c.allele[c.alleles++] = v;
        }
        return true;
    };

    PairArray& test = tree.test;
    // Key of a set of up to four classes: the genotype numbers ascending, 16 bits
    // each (0 when none); 0 when they do not fit. The locus is kept beside it.
    auto key_of = [&](const ClassSet& c, int32_t x) -> uint64_t {
        if (c.n + 1 > 4) return 0;
        uint64_t g[4] = {0, 0, 0, 0};
        int32_t m = 0;
        for (int32_t i = 1; i <= c.n; ++i) g[m++] = static_cast<uint64_t>(cls[c.pos[i]]);
        g[m++] = static_cast<uint64_t>(cls[x]);
        for (int32_t i = 0; i < m; ++i)
            if (g[i] > 65535) return 0;
        // Sorted without branches: a fixed network for four (absent ones are 0 and stay first).
        auto order = [](uint64_t& x, uint64_t& y) {
            const uint64_t lo = std::min(x, y), hi = std::max(x, y);
            x = lo;
            y = hi;
        };
        order(g[0], g[1]);
        order(g[2], g[3]);
        order(g[0], g[2]);
        order(g[1], g[3]);
        order(g[1], g[2]);
        return g[0] | g[1] << 16 | g[2] << 32 | g[3] << 48;
    };
    // One entry per slot (key, stamp, locus and result together), so a probe reads one line.
    constexpr int32_t kTrue = int32_t(1) << 30;
    auto slot_of = [&](uint64_t key, int32_t locus) {
        const size_t bits_mask = tree.memo.size() - 1;
        const uint64_t mixed =
            (key ^ (static_cast<uint64_t>(locus) * 0xD6E8FEB86659FD93ull)) * 0x9E3779B97F4A7C15ull;
        size_t h = static_cast<size_t>(mixed >> 29) & bits_mask;
        for (;;) {
            const TreeStore::MemoEntry& e = tree.memo[h];
            if (e.stamp != tree.memo_gen || (e.key == key && (e.locus & ~kTrue) == locus)) return h;
            h = (h + 1) & bits_mask;
        }
    };
    auto grow_memo = [&] {
        std::vector<TreeStore::MemoEntry> old(tree.memo.size() * 2);
        old.swap(tree.memo);
        for (const TreeStore::MemoEntry& e : old)
            if (e.stamp == tree.memo_gen) tree.memo[slot_of(e.key, e.locus & ~kTrue)] = e;
    };
    // The test of a set; compatibility belongs to the set, not to the order of its classes.
    auto compatible = [&](const ClassSet& c, int32_t x) {
        const uint64_t key = key_of(c, x);
        if (key == 0) return missing_value_test(test, compat);
        size_t h = slot_of(key, k);
        if (tree.memo[h].stamp == tree.memo_gen) return (tree.memo[h].locus & kTrue) != 0;
        const bool result = missing_value_test(test, compat);
        if (2 * (tree.memo_count + 1) > tree.memo.size()) {
            grow_memo();
            h = slot_of(key, k);
        }
        tree.memo[h] = TreeStore::MemoEntry{key, tree.memo_gen, k | (result ? kTrue : 0)};
        ++tree.memo_count;
        return result;
    };
    // Two classes: the one pair cannot be extended and holds all n >= a.
    if (u == 2) {
        ClassSet c;
        c.n = 2;
        c.pos[1] = 1;
        c.pos[2] = 2;
        add_set(c);
        return;
    }
    // Three classes: each pair's only extension is the same set of three, and
    // compatibility is a property of the set, so one test settles all three.
    if (u == 3) {
        ClassSet c;
        bool fits = true;
        for (int32_t i = 1; i <= 3 && fits; ++i) fits = add_alleles(c, pairs_of[cls[i]]);
        if (fits) {
            test.resize(4);
            for (int32_t i = 1; i <= 3; ++i) test[i] = pairs_of[cls[i]];
            c.n = 2;
            c.pos[1] = 1;
            c.pos[2] = 2;
            fits = compatible(c, 3);
        }
        if (fits) {
            c.n = 3;
            c.pos[1] = 1;
            c.pos[2] = 2;
            c.pos[3] = 3;
            add_set(c);
            return;
        }
        for (auto [i, j] : {std::pair{1, 2}, std::pair{1, 3}, std::pair{2, 3}}) {
            if (cnt[i] + cnt[j] < a) continue;
            c.n = 2;
            c.pos[1] = i;
            c.pos[2] = j;
            add_set(c);
        }
        return;
    }

    std::vector<ClassSet>& candidates = tree.candidates;
    std::vector<ClassSet>& next = tree.next;
    candidates.clear();
    // Known alleles as bits when the classes show at most 64 of them, so that
    // counting the alleles of a set is a popcount.
    std::vector<int32_t>& codes = tree.allele_codes;
    codes.clear();
    for (int32_t x = 1; x <= u; ++x)
        for (int32_t v : {pairs_of[cls[x]].first, pairs_of[cls[x]].second})
            if (known(v)) codes.push_back(v);
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    const bool bits = codes.size() <= 64;
    std::vector<uint64_t>& class_bits = tree.class_bits;
    class_bits.assign(static_cast<size_t>(u) + 1, 0);
    if (bits)
        for (int32_t x = 1; x <= u; ++x)
            for (int32_t v : {pairs_of[cls[x]].first, pairs_of[cls[x]].second})
                if (known(v))
                    class_bits[x] |= uint64_t{1}
                                     << (std::lower_bound(codes.begin(), codes.end(), v) - codes.begin());
    for (int32_t i = 1; i < u; ++i)
        for (int32_t j = i + 1; j <= u; ++j) {
            ClassSet c;
            c.n = 2;
            c.pos[1] = i;
            c.pos[2] = j;
            if (bits) {
                c.allele_bits = class_bits[i] | class_bits[j];
            } else {
                add_alleles(c, pairs_of[cls[i]]);
                add_alleles(c, pairs_of[cls[j]]);  // two classes never exceed four alleles
            }
            candidates.push_back(c);
        }
    // The test of a set; compatibility belongs to the set, not to the order of its classes.
    // For a set's alleles, the positions (ascending) of the classes that keep it
    // within four known alleles, found once per distinct allele set of this node.
    tree.pass_positions.clear();
    if (++tree.pass_gen == 0) {
        for (TreeStore::PassRun& r : tree.pass_runs) r.stamp = 0;
        tree.pass_gen = 1;
    }
    tree.pass_count = 0;
    auto pass_slot = [&](uint64_t alleles) {
        const size_t bits_mask = tree.pass_runs.size() - 1;
        size_t h = static_cast<size_t>((alleles * 0x9E3779B97F4A7C15ull) >> 29) & bits_mask;
        while (tree.pass_runs[h].stamp == tree.pass_gen && tree.pass_runs[h].alleles != alleles)
            h = (h + 1) & bits_mask;
        return h;
    };
    auto passing = [&](uint64_t alleles) -> std::pair<int32_t, int32_t> {
        size_t h = pass_slot(alleles);
        if (tree.pass_runs[h].stamp == tree.pass_gen) return {tree.pass_runs[h].offset, tree.pass_runs[h].length};
        const int32_t offset = static_cast<int32_t>(tree.pass_positions.size());
        for (int32_t x = 1; x <= u; ++x) {
            uint64_t v = alleles | class_bits[x];
            for (int q = 0; q < 4; ++q) v &= v - 1;  // clears four bits: any left means five
            if (v == 0) tree.pass_positions.push_back(x);
        }
        const int32_t length = static_cast<int32_t>(tree.pass_positions.size()) - offset;
        if (2 * (tree.pass_count + 1) > tree.pass_runs.size()) {
            std::vector<TreeStore::PassRun> old(tree.pass_runs.size() * 2);
            old.swap(tree.pass_runs);
            for (const TreeStore::PassRun& r : old)
                if (r.stamp == tree.pass_gen) tree.pass_runs[pass_slot(r.alleles)] = r;
            h = pass_slot(alleles);
        }
        tree.pass_runs[h] = TreeStore::PassRun{alleles, tree.pass_gen, offset, length};
        ++tree.pass_count;
        return {offset, length};
    };
    std::vector<uint8_t>& maximal = tree.maximal;
    bool extended = true;
    while (extended) {
        extended = false;
        next.clear();
        maximal.assign(candidates.size(), 1);
        for (size_t ci = 0; ci < candidates.size(); ++ci) {
            const ClassSet& c = candidates[ci];
            const int32_t w = c.pos[c.n];
            if (c.n >= 9) continue;  // nine classes is the most a compatible set can hold
            // Without missing values more than four classes never fit one pair
            // of parents, so a set of four cannot be extended.
            if (c.n >= 4 && !compat.missing_mode) continue;
            test.resize(static_cast<size_t>(c.n) + 2);
            for (int32_t i = 1; i <= c.n; ++i) test[i] = pairs_of[cls[c.pos[i]]];
            // Every x above the set's largest position is tried, since each one
            // that fits makes a set of the next pass; below it, only whether
            // some x fits matters (the set is then not maximal), so the first
            // success ends the search.
            auto fits = [&](int32_t x, int32_t* added, int32_t& extra) {
                const Pair& px = pairs_of[cls[x]];
                if (bits) {
                    uint64_t v = c.allele_bits | class_bits[x];
                    for (int q = 0; q < 4; ++q) v &= v - 1;  // clears four bits: any left means five
                    if (v != 0) return false;
                } else {
                    extra = 0;
                    for (int32_t v : {px.first, px.second}) {
                        if (!known(v) || (extra == 1 && added[0] == v)) continue;
                        bool seen = false;
                        for (int32_t q = 0; q < c.alleles; ++q) seen = seen || c.allele[q] == v;
                        if (!seen) added[extra++] = v;
                    }
                    if (c.alleles + extra > 4) return false;
                }
                test[static_cast<size_t>(c.n) + 1] = px;
                return compatible(c, x);
            };
            int32_t added[2];
            int32_t extra = 0;
            auto extend = [&](int32_t x) {
                extended = true;
                maximal[ci] = 0;
                ClassSet e = c;
                e.pos[++e.n] = x;
                e.allele_bits = c.allele_bits | class_bits[x];
                if (!bits)
                    for (int32_t q = 0; q < extra; ++q) e.allele[e.alleles++] = added[q];
                next.push_back(e);
            };
            if (bits && u >= 12) {
                // Only the classes that keep the set within four alleles, ascending;
                // worth its lookup only when the classes are many.
                const std::pair<int32_t, int32_t> run = passing(c.allele_bits);
                const int32_t* xs = tree.pass_positions.data() + run.first;
                const int32_t* end = xs + run.second;
                const int32_t* above = std::upper_bound(xs, end, w);
                for (const int32_t* p = above; p != end; ++p)
                    if (fits(*p, added, extra)) extend(*p);
                if (!maximal[ci]) continue;
                int32_t in = 1;  // walks c.pos alongside x
                for (const int32_t* p = xs; p != above; ++p) {
                    const int32_t x = *p;
                    while (in <= c.n && c.pos[in] < x) ++in;
                    if (in <= c.n && c.pos[in] == x) continue;
                    if (fits(x, added, extra)) {
                        extended = true;
                        maximal[ci] = 0;
                        break;
                    }
                }
                continue;
            }
            for (int32_t x = w + 1; x <= u; ++x)
                if (fits(x, added, extra)) extend(x);
            if (!maximal[ci]) continue;
            int32_t in = 1;  // walks c.pos alongside x
            for (int32_t x = 1; x < w; ++x) {
                if (in <= c.n && c.pos[in] == x) {
                    ++in;
                    continue;
                }
                if (fits(x, added, extra)) {
                    extended = true;
                    maximal[ci] = 0;
                    break;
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

namespace {

using Front = TreeStore::Front;

// The expansion of a run of frontier nodes of one depth, made apart from the
// tree: the children numbered from 0 in frontier order, and what the next
// depth needs of them. Pieces are independent; merged in frontier order they
// give the nodes, numbers and individual lists the serial build gives.
struct FrontPiece {
    int32_t begin = 0, end = 0;     // frontier entries [begin, end)
    TreeStore work;                 // scratch; work.nodes holds the children
    std::vector<int32_t> children;  // [entry - begin]: its number of children
    std::vector<Front> next;        // next frontier, nodes numbered within the piece
    std::vector<int32_t> members;   // their individuals (offsets into this)
    std::vector<int32_t> leaf_start{0}, leaf_members;  // depth L: every child's individuals
    std::exception_ptr error;
    std::atomic<bool> done{false};
};

// The individuals of the node's children by class (class_pos holds this
// node's positions), each class ascending as the genotype index lists them.
void bucket_by_class(TreeStore& w, const IntegerArray& s, int32_t length, const int32_t* at) {
    const int32_t u = static_cast<int32_t>(w.cls.size()) - 1;
    w.bucket_start.assign(static_cast<size_t>(u) + 2, 0);
    for (int32_t p = 1; p <= u; ++p) w.bucket_start[p + 1] = w.bucket_start[p] + w.cnt[p];
    w.bucket_fill.assign(w.bucket_start.begin(), w.bucket_start.end());
    w.bucketed.resize(static_cast<size_t>(length));
    for (int32_t i = 1; i <= length; ++i) {
        const int32_t x = s[i];
        w.bucketed[w.bucket_fill[w.class_pos[at[x]]]++] = x;
    }
    for (int32_t p = 1; p <= u; ++p) {
        int32_t* lo = w.bucketed.data() + w.bucket_start[p];
        int32_t* hi = w.bucketed.data() + w.bucket_start[p + 1];
        if (hi - lo > 16) {
            std::sort(lo, hi);
            continue;
        }
        for (int32_t* i = lo + 1; i < hi; ++i)  // insertion sort: buckets are small
            for (int32_t* j = i; j > lo && j[-1] > *j; --j) std::swap(j[-1], *j);
    }
}

// Appends the individuals of child c (a node of w) in path order: its classes
// in class order, each class's bucket.
void append_child_members(const TreeStore& w, const TreeNode& child, std::vector<int32_t>& out) {
    for (int32_t q = 1; q <= child.class_count; ++q) {
        const int32_t p = w.class_pos[child.classes[q]];
        out.insert(out.end(), w.bucketed.begin() + w.bucket_start[p],
                   w.bucketed.begin() + w.bucket_start[p + 1]);
    }
}

int32_t child_length(const TreeStore& w, const TreeNode& child) {
    int32_t length = 0;
    for (int32_t q = 1; q <= child.class_count; ++q) length += w.cnt[w.class_pos[child.classes[q]]];
    return length;
}

// Expands the piece's frontier entries at locus k. Stops at a cancel request.
void expand_piece(FrontPiece& piece, const EstimatorContext& ctx, const dna_type& t, int32_t k,
                  int32_t a, const std::vector<Front>& front,
                  const std::vector<int32_t>& front_members) {
    TreeStore& w = piece.work;
    const bool last_locus = k == t.locus_count;
    const int32_t* at = w.genotype_at.data() + static_cast<size_t>(k) * w.genotype_stride;
    for (int32_t e = piece.begin; e < piece.end; ++e) {
        if (ctx.cancel_requested()) throw Cancelled();
        const Front& f = front[e];
        IntegerArray& s = w.parent;
        s.resize(static_cast<size_t>(f.length) + 1);
        std::copy_n(front_members.begin() + f.offset, f.length, s.begin() + 1);
        const int32_t before = w.used;
        expand_node_in(w, ctx.compat, k, a, s, t);
        piece.children.push_back(w.used - before);
        if (w.used == before) continue;
        bucket_by_class(w, s, f.length, at);
        for (int32_t c = before; c < w.used; ++c) {
            const TreeNode& child = w.nodes[c];
            if (last_locus) {
                // Depth L is never expanded: its nodes are the KRTs, kept with their individuals.
                append_child_members(w, child, piece.leaf_members);
                piece.leaf_start.push_back(static_cast<int32_t>(piece.leaf_members.size()));
                continue;
            }
            const int32_t length = child_length(w, child);
            if (length < a) continue;  // too few to have children: not kept
            const int32_t offset = static_cast<int32_t>(piece.members.size());
            append_child_members(w, child, piece.members);
            piece.next.push_back(Front{c, offset, length});
        }
    }
}

// Puts a finished piece's children into the tree after the nodes already
// there, as the serial build would have numbered them, with the same limit.
void merge_piece(TreeStore& tree, FrontPiece& piece, const std::vector<Front>& front) {
    const int32_t base = tree.used;
    int32_t local = 0;
    for (int32_t e = piece.begin; e < piece.begin + static_cast<int32_t>(piece.children.size());
         ++e) {
        const int32_t count = piece.children[e - piece.begin];
        TreeNode& parent = tree.nodes[front[e].node];
        parent.first_child = count == 0 ? 0 : tree.used;
        parent.child_count = static_cast<uint16_t>(count);
        for (int32_t c = 0; c < count; ++c, ++local) {
            if (static_cast<int64_t>(tree.used) + 1 > tree.capacity) {
                release_tree(tree);
                throw UserError(kTreeMemoryMessage);
            }
            tree.nodes.push_back(piece.work.nodes[local]);
            ++tree.used;
            if ((local + 1) % NodeBlocks::kBlock == 0)
                piece.work.nodes.drop_block(local / NodeBlocks::kBlock);
        }
    }
    const int32_t member_base = static_cast<int32_t>(tree.next_members.size());
    for (const Front& f : piece.next)
        tree.next_front.push_back(Front{base + f.node, member_base + f.offset, f.length});
    tree.next_members.insert(tree.next_members.end(), piece.members.begin(), piece.members.end());
    if (piece.leaf_start.size() > 1) {
        if (tree.leaf_start.size() == 1) tree.leaf_node = base;
        const int32_t leaf_base = static_cast<int32_t>(tree.leaf_members.size());
        for (size_t i = 1; i < piece.leaf_start.size(); ++i)
            tree.leaf_start.push_back(leaf_base + piece.leaf_start[i]);
        tree.leaf_members.insert(tree.leaf_members.end(), piece.leaf_members.begin(),
                                 piece.leaf_members.end());
    }
}

// Frontier runs of about equal work (individuals to sort through), several per thread.
std::vector<std::pair<int32_t, int32_t>> split_front(const std::vector<Front>& front, int threads) {
    std::vector<std::pair<int32_t, int32_t>> runs;
    const int32_t entries = static_cast<int32_t>(front.size());
    if (threads <= 1 || entries < 2) {
        if (entries > 0) runs.emplace_back(0, entries);
        return runs;
    }
    int64_t total = 0;
    for (const Front& f : front) total += f.length;
    const int64_t share = std::max<int64_t>(total / (8 * static_cast<int64_t>(threads)), 1);
    int32_t begin = 0;
    int64_t load = 0;
    for (int32_t e = 0; e < entries; ++e) {
        load += front[e].length;
        if (load >= share || e + 1 == entries) {
            runs.emplace_back(begin, e + 1);
            begin = e + 1;
            load = 0;
        }
    }
    return runs;
}

// One depth: expands the frontier in pieces (on the pool when there is one)
// and merges them in order into the tree and the next frontier.
void build_depth(EstimatorContext& ctx, const dna_type& t, int32_t k, int32_t a,
                 std::vector<std::unique_ptr<FrontPiece>>& pieces) {
    TreeStore& tree = ctx.tree;
    WorkerPool* pool = ctx.split_pool();
    const auto runs = split_front(tree.front, pool ? pool->threads() : 1);
    std::atomic<int64_t> budget{tree.capacity - tree.used};
    if (pieces.size() < runs.size()) pieces.resize(runs.size());
    for (size_t r = 0; r < runs.size(); ++r) {
        if (!pieces[r]) {
            pieces[r] = std::make_unique<FrontPiece>();
            pieces[r]->work.genotype_at = tree.genotype_at;
            pieces[r]->work.genotype_stride = tree.genotype_stride;
        }
        FrontPiece& p = *pieces[r];
        p.begin = runs[r].first;
        p.end = runs[r].second;
        p.work.nodes.clear();
        p.work.used = 0;
        p.work.budget = &budget;
        p.work.granted = 0;
        p.children.clear();
        p.next.clear();
        p.members.clear();
        p.leaf_start.assign(1, 0);
        p.leaf_members.clear();
        p.error = nullptr;
        p.done.store(false);
    }
    auto run = [&ctx, &t, k, a, &tree](FrontPiece& p) {
        try {
            expand_piece(p, ctx, t, k, a, tree.front, tree.front_members);
        } catch (...) {
            p.error = std::current_exception();
        }
        p.done.store(true, std::memory_order_release);
    };
    if (pool)
        for (size_t r = 0; r < runs.size(); ++r)
            pool->submit([&run, &pieces, r](int) { run(*pieces[r]); });

    std::exception_ptr error;
    for (size_t r = 0; r < runs.size(); ++r) {
        FrontPiece& p = *pieces[r];
        if (pool)
            pool->help_until([&p] { return p.done.load(std::memory_order_acquire); });
        else
            run(p);
        if (error) continue;  // wait for the rest, merge nothing more
        if (p.error) {
            bool cancelled = false;
            try {
                std::rethrow_exception(p.error);
            } catch (const Cancelled&) {
                cancelled = true;
            } catch (...) {
            }
            if (cancelled) {
                error = p.error;
            } else {
                // Out of room, or a piece's own error: the piece again on its
                // own, with the room the tree has left, fails exactly where
                // the serial build fails.
                p.children.clear();
                p.next.clear();
                p.members.clear();
                p.leaf_start.assign(1, 0);
                p.leaf_members.clear();
                p.work.nodes.clear();
                p.work.used = 0;
                p.work.budget = nullptr;
                p.work.capacity = tree.capacity - tree.used;
                p.error = nullptr;
                run(p);
            }
        }
        if (!error && p.error) error = p.error;
        if (!error) {
            try {
                merge_piece(tree, p, tree.front);
            } catch (...) {
                error = std::current_exception();
            }
        }
        if (error) {
            budget.store(0);  // the pieces still running stop soon
            release_tree(tree);
        }
        p.work.nodes.clear();
    }
    if (!error) return;
    try {
        std::rethrow_exception(error);
    } catch (const Cancelled&) {
        ctx.cancel_check();  // writes ">Task Cancelled" and stops, as at the end of a depth
        throw;
    }
}

}  // namespace

void build_tree(EstimatorContext& ctx, const dna_type& t, int32_t a) {
    ProgressModel* progress = ctx.progress();
    const int32_t loci = t.locus_count;
    if (progress) progress->set_bar(Bar::KrtListConstruction, 0, loci, 1, 0);
    TreeStore& tree = ctx.tree;
    // Genotype numbers belong to this table: no test result of an earlier build applies.
    if (++tree.memo_gen == 0) {
        for (TreeStore::MemoEntry& e : tree.memo) e.stamp = 0;
        tree.memo_gen = 1;
    }
    tree.memo_count = 0;
    tree.leaves_valid = false;
    tree.leaf_node = 0;
    tree.leaf_start.assign(1, 0);
    tree.leaf_members.clear();
    tree.genotype_stride = t.individual_count + 1;
    tree.genotype_at.assign(static_cast<size_t>(loci + 1) * tree.genotype_stride, 0);
    for (int32_t k = 1; k <= loci; ++k)
        for (int32_t i = 1; i <= t.individual_count; ++i)
            tree.genotype_at[static_cast<size_t>(k) * tree.genotype_stride + i] =
                t.genotype_of_individual[i][k];

    // Depth 0: the root with every individual. The nodes of depth k-1 are taken
    // in ascending number, which is the order a visit of that depth meets them,
    // and each node's individuals are those its path would give. Nodes with
    // fewer than a individuals get no children, so they are not kept.
    tree.front.clear();
    tree.front_members.clear();
    if (t.individual_count >= a) {
        for (int32_t i = 1; i <= t.individual_count; ++i) tree.front_members.push_back(i);
        tree.front.push_back(Front{0, 0, t.individual_count});
    }
    std::vector<std::unique_ptr<FrontPiece>> pieces;
    for (int32_t k = 1; k <= loci; ++k) {
        tree.next_front.clear();
        tree.next_members.clear();
        build_depth(ctx, t, k, a, pieces);
        tree.front.swap(tree.next_front);
        tree.front_members.swap(tree.next_members);
        if (progress && progress->on(ProgressRow::KrtListConstruction))
            progress->step_it(Bar::KrtListConstruction);
        ctx.cancel_check();
    }
    tree.leaves_valid = loci >= 1;
    // Only this build's expansions may read the flat copy.
    tree.genotype_at.clear();
    tree.genotype_at.shrink_to_fit();
    tree.genotype_stride = 0;
    tree.front.clear();
    tree.front.shrink_to_fit();
    tree.front_members.clear();
    tree.front_members.shrink_to_fit();
    tree.next_front.shrink_to_fit();
    tree.next_members.shrink_to_fit();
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
