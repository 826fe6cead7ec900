/*
 * Turns the KRTs at the leaves of a tree into a partition, either once or in rounds of falling
 * minimum size. One build offers each active leaf's KRT to a bounded store, which admits and
 * scores it, then hands the stored KRTs to partition_from_krts. The rounds copy the individuals
 * still unplaced into a table of their own, build a tree and a partition from it, keep the groups
 * that are large enough and go on with the rest. Tree, store and filter live in the context and
 * are reused by each round, so a round must finish reading them before the next begins.
 */
#include "sibgroups/krt_g.h"

#include <algorithm>
#include <utility>

#include "partition/random.h"
#include "shell/errors.h"
#include "shell/progress_model.h"
#include "sibgroups/candidates.h"
#include "sibgroups/locus_tree.h"
#include "sibgroups/pipeline.h"

namespace tarnwell {

bool krt_store_filter(EstimatorContext& ctx, const arctype& s) {
    return ctx.krt_filter.admit(ctx.krt_store, s);
}

void offer_krt(EstimatorContext& ctx, const arctype& s, const dna_type& t) {
    // Admission is asked before scoring, so a refused KRT costs no walk over the loci.
    if (!ctx.krt_filter.admit(ctx.krt_store, s)) return;
    const long double x = group_score(ctx, s.data() + 1, high(s), t);
    ctx.krt_filter.add(ctx.krt_store, s, x);
}

namespace {

// leaf_start holds one offset more than there are leaves: leaf i owns leaf_members from
// leaf_start[i] up to, but not including, leaf_start[i + 1].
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
        // Leaves are numbered consecutively from leaf_node, so the leaf index alone gives the
        // node.
        const int32_t node = tree.leaf_node + leaf;
        if (tree.nodes[node].active) {
            // The buffer is reused; element 0 is the unused place of a one-based list, so the
            // members start at 1.
            krt.assign(1, 0);
            krt.insert(krt.end(), tree.leaf_members.begin() + tree.leaf_start[leaf],
                       tree.leaf_members.begin() + tree.leaf_start[leaf + 1]);
            // An oversized KRT ends the whole run with an error rather than being cut short or
            // skipped.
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
        // The level below the last locus holds the complete KRTs; inactive nodes there are stepped
        // over without an offer.
        if (ctx.tree.nodes[path[depth].node].active) {
            const IntegerArray& krt = path[depth].individuals;
            if (high(krt) > member_limit) throw UserError(kMaxKrtTooLow);
            offer_krt(ctx, krt, t);
        }
        // krt above refers into path, so the offer has to be finished before this moves path on.
        tree_next(ctx, depth, it, path, t);
        if (progress && progress->on(ProgressRow::Partition))
            progress->set_position(Bar::PartitionLeft, path[depth].node);
        ctx.cancel_check();
    }
}

// The store's KRTs in chain order (the newest first).
nodetype stored_krts(const KrtStore& store) {
    nodetype krts(1);
    // Slot 0 ends the chain, so real slots count from 1.
    for (int32_t slot = store.head(); slot != 0; slot = store.next(slot)) {
        const uint16_t* row = store.members(slot);
        nodeunit u;
        // Copies word 0 of the row along with the members, then clears it, so the list's unused
        // place is 0 whatever the row held there.
        u.list.assign(row, row + store.size(slot) + 1);
        u.list[0] = 0;
        krts.push_back(std::move(u));
    }
    return krts;
}

}  // namespace

void build_krt_g(EstimatorContext& ctx, const dna_type& t, partition_type& partition) {
    // Done before the early returns, so a tree without KRTs leaves an empty partition: just the
    // unused unit 0.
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
    // Size of the largest recorded leaf, active or not: offsets 0, 3, 5, 9 give 4. It stays -1
    // when the tree is walked, as the sizes are not known beforehand.
    int32_t largest = -1;
    if (recorded)
        for (size_t leaf = 1; leaf < tree.leaf_start.size(); ++leaf)
            largest = std::max(largest, tree.leaf_start[leaf] - tree.leaf_start[leaf - 1]);
    prepare_construction(ctx, limits, largest);
    // The filter is reset before the first offer and stopped after the last, before the store is
    // read back.
    ctx.krt_filter.reset(limits.capacity, t.individual_count);
    if (ProgressModel* progress = ctx.progress())
        progress->set_bar(Bar::PartitionLeft, 0, tree.used, 1, 0);
    if (recorded)
        offer_recorded_krts(ctx, t, limits.member_limit);
    else
        offer_walked_krts(ctx, t, limits.member_limit, it, path);
    ctx.krt_filter.stop();

    partition_from_krts(ctx, stored_krts(ctx.krt_store), limits, KrtBar::Numbered, t, partition);
}

KrtSchedule krt_g_schedule(const JobOptions& s, int32_t count) {
    KrtSchedule k;
    if (s.algorithm != Algorithm::KrtMG) return k;
    if (s.use_suggested_settings) {
        k.inc = 10;
        k.a = count;
        // Just enough rounds to come down to 3: a count of 25 gives (25 - 4) / 10 + 2 = 4, for
        // sizes 25, 15, 5 and 3.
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

// The minimum size of the next round, held at 3 so that a round at 3 is not jumped over: 5 less 10
// gives 3. After 3 comes 0, which ends the loop in run_krt_g.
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
        // A group dropped here leaves its members unplaced for the next, smaller size: at a = 15 a
        // group of 14 is broken up again. At 3 there is no smaller size to wait for, so small
        // groups stay too.
        if (high(lm) < a && a != 3) continue;
        partitionunit unit;
        unit.score = 0;
        // Members are row numbers of the round's table; remaining turns them back into the
        // sample's numbers.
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
    // Trimming changes the tree, so this runs only after build_krt_g has read it.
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
    // Indexed by the sample's numbers, not by position in individuals, and kept across all rounds.
    std::vector<uint8_t> placed(static_cast<size_t>(t.individual_count) + 1, 0);
    int32_t k = 1, j = 0;
    dna_type local_table;
    partition_type local;
    // Stops when the rounds are used up, when size 3 has been done (a is then 0), or when fewer
    // than three individuals are left.
    while (k <= schedule.n && a > 2 && high(remaining) > 2) {
        fill_remaining_table(t, remaining, local_table);
        init_tree(ctx);
        build_tree(ctx, local_table, a);
        build_krt_g(ctx, local_table, local);
        keep_large_groups(local, remaining, a, placed, partition);
        if (show) show_iteration_krts(ctx, local_table, remaining, j);

        // Filtering the full list keeps the caller's order. The swap waits until the groups and
        // shown rows have been translated, since the round's row numbers mean nothing without the
        // old remaining.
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
        // j runs on from the rounds, so these rows follow the KRTs already shown.
        if (show) show_krt_row(ctx, ++j, single);
        partitionunit unit;
        unit.score = 0;
        unit.members = single;
        partition.push_back(std::move(unit));
    }
}

}  // namespace tarnwell
