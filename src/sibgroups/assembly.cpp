#include "sibgroups/assembly.h"

#include <algorithm>
#include <utility>

#include "shell/progress_model.h"

namespace tarnwell {

namespace {

// Ascending union of an entry's members and a group, as insert_sorted would build it.
void entry_union(const uint16_t* entry, int32_t size, const arctype& group, arctype& out) {
    out.assign(group.begin(), group.end());
    if (out.empty()) out.push_back(0);
    for (int32_t i = 1; i <= size; ++i) insert_sorted(entry[i], out);
}

// The groups assembled so far and, for each individual, the group holding it
// (the overlap test by lookup).
struct Assembly {
    Assembly(partition_type& p, int32_t individuals)
        : partition(p), owner(static_cast<size_t>(individuals) + 1, 0) {}

    partition_type& partition;
    std::vector<int32_t> owner;   // [individual]: its group, 0 for none
    arctype joined = new_list();  // the union being scored
    arctype best_union = new_list();

    int32_t groups() const { return static_cast<int32_t>(partition.size()) - 1; }
    void own(int32_t g) {
        const arctype& m = partition[g].members;
        for (int32_t i = 1; i <= high(m); ++i) owner[m[i]] = g;
    }
    // A group of its own for entry e, with the given score.
    void add_group(const PartitionList& list, int32_t e, long double score) {
        partitionunit unit;
        const uint16_t* em = list.members(e);
        for (int32_t i = 1; i <= list.size(e); ++i) insert_sorted(em[i], unit.members);
        unit.score = score;
        partition.push_back(std::move(unit));
        own(groups());
    }
};

constexpr int32_t kSeveralGroups = -1;

// The one group that holds members of entry e: 0 for none, kSeveralGroups
// when more than one does.
int32_t owning_group(const Assembly& a, const PartitionList& list, int32_t e) {
    const int32_t size = list.size(e);
    const uint16_t* em = list.members(e);
    int32_t g = 0;
    for (int32_t i = 1; i <= size; ++i) {
        const int32_t o = a.owner[em[i]];
        if (o == 0 || o == g) continue;
        if (g != 0) return kSeveralGroups;
        g = o;
    }
    return g;
}

// An entry that meets group g alone: their union replaces the group when it
// is compatible and scores higher; otherwise the entry is dropped.
void join_owning_group(EstimatorContext& ctx, const dna_type& t, Assembly& a, int32_t e,
                       int32_t g) {
    const PartitionList& list = ctx.partition_list;
    partitionunit& group = a.partition[g];
    if (!union_compatible(ctx, e, group.members, t)) return;
    entry_union(list.members(e), list.size(e), group.members, a.joined);
    const long double y = group_score(ctx, a.joined, t);
    if (y > group.score) {
        group.members.swap(a.joined);
        group.score = y;
        a.own(g);
    }
}

// An entry that meets no group joins the group that gives the partition its
// highest score, when that beats the partition with the entry as a group of
// its own.
void place_free_entry(EstimatorContext& ctx, const dna_type& t, Assembly& a, int32_t e) {
    const PartitionList& list = ctx.partition_list;
    const int32_t size = list.size(e);
    const uint16_t* em = list.members(e);
    partition_type& partition = a.partition;
    const long double entry_score = list.score(e);
    const int32_t groups = a.groups();
    // The totals are rounded to a double at every step, as the gains are:
    // which group wins depends on those roundings.
    double best = static_cast<double>(entry_score);
    for (int32_t q = 1; q <= groups; ++q) best = static_cast<double>(best + partition[q].score);
    const double base = static_cast<double>(best - entry_score);
    int32_t choice = 0;
    long double choice_score = 0;
    for (int32_t q = 1; q <= groups; ++q) {
        if (!union_compatible(ctx, e, partition[q].members, t)) continue;
        entry_union(em, size, partition[q].members, a.joined);
        const long double y = group_score(ctx, a.joined, t);
        const double sum = static_cast<double>(y + base);
        const double gain = static_cast<double>(sum - partition[q].score);
        if (gain > best) {
            best = gain;
            choice = q;
            choice_score = y;
            a.best_union.swap(a.joined);
        }
    }
    if (choice == 0) {
        a.add_group(list, e, entry_score);
        return;
    }
    // The union scored above is the group with the entry inserted.
    partition[choice].members.swap(a.best_union);
    partition[choice].score = choice_score;
    a.own(choice);
}

}  // namespace

std::vector<int32_t> rank_candidates(const PartitionList& list) {
    std::vector<int32_t> order(static_cast<size_t>(list.count()));
    for (int32_t s = 1; s <= list.count(); ++s) order[s - 1] = s;
    std::stable_sort(order.begin(), order.end(),
                     [&](int32_t a, int32_t b) { return list.score(a) > list.score(b); });
    return order;
}

void assemble_partition(EstimatorContext& ctx, const dna_type& t, const std::vector<int32_t>& order,
                        partition_type& partition) {
    partition.assign(1, partitionunit{});
    if (order.empty()) return;
    const int32_t count = static_cast<int32_t>(order.size());
    const PartitionList& list = ctx.partition_list;
    Assembly a(partition, t.individual_count);
    // The best entry starts the first group, scored again from its members.
    a.add_group(list, order[0], 0);
    partition[1].score = group_score(ctx, partition[1].members, t);

    ProgressModel* progress = ctx.progress();
    if (progress) progress->set_bar(Bar::PartitionRight, 0, count, 1, 0);
    for (int32_t m = 2; m <= count; ++m) {
        const int32_t e = order[m - 1];
        const int32_t g = owning_group(a, list, e);
        if (g == kSeveralGroups) {
            // dropped: it would tie two groups together
        } else if (g != 0) {
            join_owning_group(ctx, t, a, e, g);
        } else {
            place_free_entry(ctx, t, a, e);
        }
        if (progress && progress->position(Bar::PartitionRight) < progress->max(Bar::PartitionRight) &&
            progress->on(ProgressRow::Partition))
            progress->step_it(Bar::PartitionRight);
        ctx.cancel_check();
    }
}

}  // namespace tarnwell
