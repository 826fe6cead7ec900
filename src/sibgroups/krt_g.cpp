#include "sibgroups/krt_g.h"

#include <algorithm>
#include <utility>

#include "partition/random.h"
#include "shell/errors.h"
#include "shell/progress_model.h"
#include "sibgroups/expansion.h"
#include "sibgroups/locus_tree.h"
#include "sibgroups/pipeline.h"

namespace tarnwell {

namespace {

void index_clear_slot(EstimatorContext& ctx, int32_t slot) {
    KrtStoreIndex& index = ctx.krt_index;
    if (slot >= static_cast<int32_t>(index.indexed.size())) return;
    for (int32_t m : index.indexed[slot]) {
        ctx.krt_slot_members.unset(m, slot);
        std::vector<int32_t>& list = index.slots_of[m];
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] == slot) {
                list[i] = list.back();
                list.pop_back();
                break;
            }
    }
    index.indexed[slot].clear();
}

void index_slot(EstimatorContext& ctx, int32_t slot) {
    KrtStoreIndex& index = ctx.krt_index;
    const KrtStore& store = ctx.krt_store;
    index_clear_slot(ctx, slot);
    if (store.size(slot) == 0) ctx.krt_empty_entry = true;
    const uint16_t* row = store.members(slot);
    for (int32_t i = 1; i <= store.size(slot); ++i) {
        ctx.krt_slot_members.set(row[i], slot);
        index.indexed[slot].push_back(row[i]);
        index.slots_of[row[i]].push_back(slot);
    }
}

// The index serves a store of capacity c over individuals 1..n.
void index_reset(EstimatorContext& ctx, int32_t c, int32_t n) {
    KrtStoreIndex& index = ctx.krt_index;
    index.valid = index.enabled;
    if (!index.valid) return;
    index.slots_of.assign(static_cast<size_t>(n) + 1, {});
    index.indexed.assign(static_cast<size_t>(c) + 1, {});
    index.stamp.assign(static_cast<size_t>(c) + 1, 0);
    index.hits.assign(static_cast<size_t>(c) + 1, 0);
    index.gen = 0;
    ctx.krt_slot_members.reset(n, c);
    ctx.krt_recent_holders[0] = ctx.krt_recent_holders[1] = 0;
    ctx.krt_empty_entry = false;
}

// Whether the stored row of slot equals s.
bool row_is(const KrtStore& store, int32_t slot, const arctype& s) {
    if (slot < 1 || store.size(slot) != high(s)) return false;
    const uint16_t* row = store.members(slot);
    for (int32_t i = 1; i <= high(s); ++i)
        if (row[i] != s[i]) return false;
    return true;
}

// Whether an entry holds every member of s (1..n, n >= 1, all indexed): only
// the entries on the shortest member list can.
bool holds_all(EstimatorContext& ctx, const arctype& s) {
    const KrtStoreIndex& index = ctx.krt_index;
    const int32_t n = high(s);
    // KRTs met in turn mostly lie in the same entry or the one before: ask
    // those first. Their bits are the slots' present entries, or clear once
    // removed.
    auto holds = [&](int32_t slot, int32_t skip) {
        for (int32_t i = 1; i <= n; ++i)
            if (i != skip && !ctx.krt_slot_members.has(s[i], slot)) return false;
        return true;
    };
    int32_t* recent = ctx.krt_recent_holders;
    if (recent[0] != 0 && holds(recent[0], 0)) return true;
    if (recent[1] != 0 && holds(recent[1], 0)) {
        std::swap(recent[0], recent[1]);
        return true;
    }
    int32_t pick = 1;
    for (int32_t i = 2; i <= n; ++i)
        if (index.slots_of[s[i]].size() < index.slots_of[s[pick]].size()) pick = i;
    for (int32_t slot : index.slots_of[s[pick]])
        if (holds(slot, pick)) {
            recent[1] = recent[0];
            recent[0] = slot;
            return true;
        }
    return false;
}

// From the index: 1 accept, 0 refuse, 2 accept once the entries left in
// touched are removed, -1 the walk must run.
int quick_filter(EstimatorContext& ctx, const arctype& s) {
    KrtStoreIndex& index = ctx.krt_index;
    const KrtStore& store = ctx.krt_store;
    const int32_t n = high(s);
    for (int32_t i = 1; i <= n; ++i)
        if (s[i] >= static_cast<int32_t>(index.slots_of.size())) return -1;
    // No entry lies inside another (each came in with no entry holding it and
    // its subsets removed), so with an entry holding s none lies inside s: the
    // walk would refuse s and remove nothing. Most KRTs end here.
    if (n > 0 && holds_all(ctx, s)) return 0;
    if (++index.gen == 0) {
        std::fill(index.stamp.begin(), index.stamp.end(), 0u);
        index.gen = 1;
    }
    index.touched.clear();
    for (int32_t i = 1; i <= n; ++i) {
        for (int32_t slot : index.slots_of[s[i]]) {
            if (index.stamp[slot] != index.gen) {
                index.stamp[slot] = index.gen;
                index.hits[slot] = 0;
                index.touched.push_back(slot);
            }
            ++index.hits[slot];
        }
    }
    // No entry holds s (above), so s is accepted; the entries inside it are
    // kept in touched for their removal.
    size_t inside = 0;
    for (int32_t slot : index.touched) {
        const int32_t size = store.size(slot);
        if (size < n && index.hits[slot] == size) index.touched[inside++] = slot;
    }
    index.touched.resize(inside);
    return inside == 0 ? 1 : 2;
}

// Removes the entries inside an accepted KRT, in chain order as the walk
// meets them, each after its predecessor among those left.
void remove_inside(EstimatorContext& ctx, std::vector<int32_t>& inside) {
    KrtStore& store = ctx.krt_store;
    std::sort(inside.begin(), inside.end(),
              [&store](int32_t a, int32_t b) { return store.before_in_chain(a, b); });
    for (int32_t slot : inside) {
        store.remove(slot, store.prev(slot));
        index_clear_slot(ctx, slot);
    }
    store.find_lowest();
}

}  // namespace

bool krt_store_filter(EstimatorContext& ctx, const arctype& s) {
    KrtStore& store = ctx.krt_store;
    if (store.count() == 0) return true;
    if (ctx.krt_index.valid) {
        const int quick = quick_filter(ctx, s);
        if (quick == 0 || quick == 1) return quick == 1;
        // An entry of no members lies inside every KRT and in no member's
        // list: only the walk finds it.
        if (quick == 2 && !ctx.krt_empty_entry) {
            remove_inside(ctx, ctx.krt_index.touched);
            return true;
        }
    }
    const int32_t n = high(s);
    bool accept = true;
    bool removed = false;
    // Member numbers fit 16 bits (the rows are words). With s marked, each
    // entry is read only until its answer is known: an entry lies inside s when
    // none of its members misses s; s lies inside an entry of at least n members
    // when the entry misses s at no more than size - n members.
    MemberMarks& in_s = ctx.tree.filter_marks;
    in_s.begin(65535);
    for (int32_t i = 1; i <= n; ++i) in_s.mark(s[i]);
    int32_t pred = 0;
    int32_t slot = store.head();
    while (slot != 0) {
        const int32_t follow = store.next(slot);
        const int32_t size = store.size(slot);
        const uint16_t* row = store.members(slot);
        if (size < n) {
            bool inside = true;
            for (int32_t i = 1; i <= size; ++i)
                if (!in_s.marked(row[i])) {
                    inside = false;
                    break;
                }
            if (inside) {
                store.remove(slot, pred);
                if (ctx.krt_index.valid) index_clear_slot(ctx, slot);
                removed = true;
                slot = follow;
                continue;
            }
        } else {
            int32_t spare = size - n;
            bool inside = true;
            for (int32_t i = 1; i <= size; ++i)
                if (!in_s.marked(row[i]) && --spare < 0) {
                    inside = false;
                    break;
                }
            if (inside) accept = false;
        }
        pred = slot;
        slot = follow;
    }
    // Removing the lowest found it again; this looks once more over what is
    // left, so that of equal scores the first in chain order is the lowest.
    if (removed) store.find_lowest();
    return accept;
}

void offer_krt(EstimatorContext& ctx, const arctype& s, const dna_type& t) {
    if (!krt_store_filter(ctx, s)) return;
    const int32_t n = high(s);
    const long double x = group_score(ctx, s.data() + 1, n, t);
    KrtStore& store = ctx.krt_store;
    const int32_t count = store.count();
    const int32_t lowest_slot = store.lowest_slot();
    const long double lowest = store.lowest_score();
    store.add(s.data() + 1, n, x);
    if (!ctx.krt_index.valid) return;
    // A new entry goes to the head; a full store puts a better one in the lowest slot.
    int32_t slot = 0;
    if (store.count() > count)
        slot = store.head();
    else if (x > lowest)
        slot = lowest_slot;
    if (slot == 0) return;
    if (row_is(store, slot, s))
        index_slot(ctx, slot);
    else
        ctx.krt_index.valid = false;  // not where expected: walk from now on
}

namespace {

int32_t recorded_leaves(const TreeStore& tree) {
    return static_cast<int32_t>(tree.leaf_start.size()) - 1;
}

// Offers the KRTs the build recorded, in visiting order (ascending node number).
void offer_recorded_krts(EstimatorContext& ctx, const dna_type& t, int32_t member_limit) {
    const TreeStore& tree = ctx.tree;
    const int32_t leaves = recorded_leaves(tree);
    ProgressModel* progress = ctx.progress();
    arctype krt = new_list();
    for (int32_t leaf = 0; leaf < leaves; ++leaf) {
        const int32_t node = tree.leaf_node + leaf;
        if (tree.nodes[node].active) {
            krt.assign(1, 0);
            krt.insert(krt.end(), tree.leaf_members.begin() + tree.leaf_start[leaf],
                       tree.leaf_members.begin() + tree.leaf_start[leaf + 1]);
            if (high(krt) > member_limit) throw UserError(kMaxKrtTooLow);
            offer_krt(ctx, krt, t);
        }
        // The walk would now hold the next KRT, or still the last one.
        if (progress && progress->on(ProgressRow::Partition))
            progress->set_position(Bar::PartitionLeft, leaf + 1 < leaves ? node + 1 : node);
        ctx.cancel_check();
    }
}

// Offers the KRTs met walking the tree on from the first one, which `it` and
// `path` hold.
void offer_walked_krts(EstimatorContext& ctx, const dna_type& t, int32_t member_limit,
                       TreeIterator& it, krt_tree_index_type& path) {
    const int32_t depth = t.locus_count;
    ProgressModel* progress = ctx.progress();
    while (!it.done) {
        if (ctx.tree.nodes[path[depth].node].active) {
            const IntegerArray& krt = path[depth].individuals;
            if (high(krt) > member_limit) throw UserError(kMaxKrtTooLow);
            offer_krt(ctx, krt, t);
        }
        tree_next(ctx, depth, it, path, t);
        if (progress && progress->on(ProgressRow::Partition))
            progress->set_position(Bar::PartitionLeft, path[depth].node);
        ctx.cancel_check();
    }
}

// The store's KRTs in chain order (the newest first).
nodetype stored_krts(const KrtStore& store) {
    nodetype krts(1);
    for (int32_t slot = store.head(); slot != 0; slot = store.next(slot)) {
        const uint16_t* row = store.members(slot);
        nodeunit u;
        u.list.assign(row, row + store.size(slot) + 1);
        u.list[0] = 0;
        krts.push_back(std::move(u));
    }
    return krts;
}

}  // namespace

void build_krt_g(EstimatorContext& ctx, const dna_type& t, partition_type& partition) {
    partition.assign(1, partitionunit{});
    TreeStore& tree = ctx.tree;
    // The build recorded the KRTs in visiting order; otherwise they are read
    // by walking the tree.
    const bool recorded = tree.leaves_valid;
    TreeIterator it;
    krt_tree_index_type path;
    if (recorded) {
        if (recorded_leaves(tree) == 0) return;
    } else {
        tree_first(ctx, t.locus_count, it, path, t);
        if (it.done) return;
    }

    const ListLimits limits = list_limits(ctx.settings, t);
    int32_t largest = -1;
    if (recorded)
        for (size_t leaf = 1; leaf < tree.leaf_start.size(); ++leaf)
            largest = std::max(largest, tree.leaf_start[leaf] - tree.leaf_start[leaf - 1]);
    prepare_construction(ctx, limits, largest);
    index_reset(ctx, limits.capacity, t.individual_count);
    if (ProgressModel* progress = ctx.progress())
        progress->set_bar(Bar::PartitionLeft, 0, tree.used, 1, 0);
    if (recorded)
        offer_recorded_krts(ctx, t, limits.member_limit);
    else
        offer_walked_krts(ctx, t, limits.member_limit, it, path);
    ctx.krt_index.valid = false;

    partition_from_krts(ctx, stored_krts(ctx.krt_store), limits, KrtBar::Numbered, t, partition);
}

KrtSchedule krt_g_schedule(const JobOptions& s, int32_t count) {
    KrtSchedule k;
    if (s.algorithm != Algorithm::KrtMG) return k;
    if (s.use_suggested_settings) {
        k.inc = 10;
        k.a = count;
        k.n = (count - 4) / 10 + 2;
        if (count <= 3) {
            k.a = 3;
            k.n = 1;
        }
    } else {
        k.inc = s.min_krt_size_increment.get();
        k.a = s.minimum_krt_size.get();
        k.n = s.number_of_krt_iterations.get();
    }
    return k;
}

int32_t next_minimum_size(int32_t a, int32_t inc) {
    if (a == 3) return 0;
    // Wide arithmetic: a huge increment must not wrap round.
    return static_cast<int32_t>(std::max<int64_t>(static_cast<int64_t>(a) - inc, 3));
}

namespace {

// The rows of the remaining individuals as a table of their own, row i for
// remaining[i], each genotype's smaller code first.
void fill_remaining_table(const dna_type& t, const IntegerArray& remaining, dna_type& local) {
    const int32_t count = high(remaining), loci = t.locus_count;
    local.individual_count = count;
    local.locus_count = loci;
    local.table.assign(static_cast<size_t>(count) + 1,
                       IntegerArray(static_cast<size_t>(2 * loci) + 1, 0));
    for (int32_t i = 1; i <= count; ++i)
        for (int32_t q = 1; q <= loci; ++q) {
            int32_t x = t.allele(remaining[i], q, 1), y = t.allele(remaining[i], q, 2);
            order_pair(x, y);
            local.allele(i, q, 1) = x;
            local.allele(i, q, 2) = y;
        }
    rebuild_genotype_index(local);
}

// Keeps the groups of an iteration at minimum size a that reach a members
// (every group when a is 3), in the sample's numbers; marks their members placed.
void keep_large_groups(const partition_type& local, const IntegerArray& remaining, int32_t a,
                       std::vector<uint8_t>& placed, partition_type& partition) {
    for (int32_t g = 1; g < static_cast<int32_t>(local.size()); ++g) {
        const arctype& lm = local[g].members;
        if (high(lm) < a && a != 3) continue;
        partitionunit unit;
        unit.score = 0;
        for (int32_t i = 1; i <= high(lm); ++i) unit.members.push_back(remaining[lm[i]]);
        std::sort(unit.members.begin() + 1, unit.members.end());
        for (int32_t i = 1; i <= high(unit.members); ++i) placed[unit.members[i]] = 1;
        partition.push_back(std::move(unit));
    }
}

// Trims the iteration's tree and shows its KRTs on the Output Grid in the
// sample's numbers, as rows j + 1, j + 2, ...
void show_iteration_krts(EstimatorContext& ctx, const dna_type& local,
                         const IntegerArray& remaining, int32_t& j) {
    const int32_t loci = local.locus_count;
    trim_tree(ctx, local);
    TreeIterator it;
    krt_tree_index_type path;
    arctype shown = new_list();
    tree_first(ctx, loci, it, path, local);
    while (!it.done) {
        if (ctx.tree.nodes[path[loci].node].active) {
            const IntegerArray& krt = path[loci].individuals;
            shown.assign(1, 0);
            for (int32_t i = 1; i <= high(krt); ++i) shown.push_back(remaining[krt[i]]);
            show_krt_row(ctx, ++j, shown);
        }
        tree_next(ctx, loci, it, path, local);
    }
}

}  // namespace

void run_krt_g(EstimatorContext& ctx, const dna_type& t, const IntegerArray& individuals,
               bool show, partition_type& partition) {
    partition.assign(1, partitionunit{});
    IntegerArray remaining = individuals.empty() ? new_list() : individuals;

    const KrtSchedule schedule = krt_g_schedule(ctx.settings, high(individuals));
    int32_t a = schedule.a;
    std::vector<uint8_t> placed(static_cast<size_t>(t.individual_count) + 1, 0);
    int32_t k = 1, j = 0;
    dna_type local_table;
    partition_type local;
    while (k <= schedule.n && a > 2 && high(remaining) > 2) {
        fill_remaining_table(t, remaining, local_table);
        init_tree(ctx);
        build_tree(ctx, local_table, a);
        build_krt_g(ctx, local_table, local);
        keep_large_groups(local, remaining, a, placed, partition);
        if (show) show_iteration_krts(ctx, local_table, remaining, j);

        IntegerArray next = new_list();
        for (int32_t i = 1; i <= high(individuals); ++i)
            if (!placed[individuals[i]]) next.push_back(individuals[i]);
        remaining.swap(next);
        ++k;
        a = next_minimum_size(a, schedule.inc);
    }

    // Whoever no iteration placed is a group of one.
    for (int32_t i = 1; i <= high(remaining); ++i) {
        arctype single = new_list();
        single.push_back(remaining[i]);
        if (show) show_krt_row(ctx, ++j, single);
        partitionunit unit;
        unit.score = 0;
        unit.members = single;
        partition.push_back(std::move(unit));
    }
}

}  // namespace tarnwell
