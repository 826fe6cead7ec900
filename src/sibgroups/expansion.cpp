/*
 * Turns KRTs and pairs into scored candidates and builds a partition from them greedily. The
 * expand functions and add_pair_candidates fill ctx.partition_list. rank_candidates then sorts
 * entry numbers by score and records how many there are, and assemble_partition walks that order
 * from the best entry down. Ranking must therefore follow the last addition and come before
 * assembly. Member lists and groups count from 1, with slot 0 unused, while the runs handed to the
 * scoring start at zero.
 */
#include "sibgroups/expansion.h"

#include <algorithm>
#include <string>

#include "shell/errors.h"
#include "shell/progress_model.h"

namespace tarnwell {

namespace {

// Scores a zero-based run of members and offers it to the partition list.
void offer_candidate(EstimatorContext& ctx, const int32_t* members, int32_t n, const dna_type& t) {
    partition_list_add(ctx, members, n, group_score(ctx, members, n, t));
}

// Ascending union of an entry's members and a group, as insert_sorted would build it.
void entry_union(const uint16_t* entry, int32_t size, const arctype& group, arctype& out) {
    out.assign(group.begin(), group.end());
    // An empty list still needs its unused slot 0 before anything is inserted.
    if (out.empty()) out.push_back(0);
    for (int32_t i = 1; i <= size; ++i) insert_sorted(entry[i], out);
}

}  // namespace

void expand_all_subsets(EstimatorContext& ctx, const arctype& s, const dna_type& t) {
    const int32_t n = high(s);
    if (n > 30)
        throw UserError("A KRT of " + std::to_string(n) +
                        " members is too large for a full search (at most 30). Lower \"Max Sib "
                        "Size for Full Search\".");
    if (n == 0) return;
    // Member positions in ascending order of their values, so that each subset
    // comes out ascending without sorting it.
    int32_t by_value[32];
    for (int32_t i = 0; i < n; ++i) by_value[i] = i + 1;
    std::sort(by_value, by_value + n, [&](int32_t x, int32_t y) { return s[x] < s[y]; });
    int32_t candidate[32];
    // The limit of 30 keeps the shift and the loop counter within 32 bits and the positions within
    // the arrays of 32. For n = 3 this is 7, and masks 1 to 7 give every subset but the empty one.
    const uint32_t masks = (1u << n) - 1u;
    for (uint32_t mask = 1; mask <= masks; ++mask) {
        int32_t count = 0;
        for (int32_t q = 0; q < n; ++q) {
            const int32_t pos = by_value[q];
            // Bits stand for positions in s, while the walk goes by value. With s = (9, 4, 7),
            // mask 5 takes positions 1 and 3 and yields 7, 9.
            if (mask & (1u << (pos - 1))) {
                const int32_t v = s[pos];
                // Equal values are neighbours in this walk, so a look at the last one taken is
                // enough to drop repeats.
                if (count == 0 || candidate[count - 1] != v) candidate[count++] = v;
            }
        }
        offer_candidate(ctx, candidate, count, t);
        // Up to 2^30 subsets: stay stoppable.
        if ((mask & 0x3fffu) == 0) ctx.poll_cancel();
    }
}

void expand_by_deletion(EstimatorContext& ctx, const arctype& s, const dna_type& t) {
    const int32_t n = high(s);
    // The whole KRT is offered first, in the order of s; the shortened sets that follow are
    // ascending.
    offer_candidate(ctx, s.data() + 1, n, t);
    const int32_t r = ctx.settings.reduced_search_deletion;
    // At 0 only the whole KRT is offered, at 1 also the sets short of one member, from 2 on also
    // those short of two. For five members that makes 1, 6 or 16 sets.
    if (r <= 0) return;
    // Ascending copy with each value's position in s, so a deletion is a skip.
    std::vector<int32_t> by_value(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) by_value[i] = i + 1;
    std::sort(by_value.begin(), by_value.end(), [&](int32_t x, int32_t y) { return s[x] < s[y]; });
    std::vector<int32_t> candidate(static_cast<size_t>(n));
    auto offer_without = [&](int32_t i, int32_t j) {
        int32_t count = 0;
        for (int32_t q = 0; q < n; ++q) {
            const int32_t pos = by_value[q];
            if (pos == i || pos == j) continue;
            candidate[count++] = s[pos];
        }
        offer_candidate(ctx, candidate.data(), count, t);
    };
    // No member has position 0, so passing it as j removes member i alone.
    for (int32_t i = 1; i <= n; ++i) offer_without(i, 0);
    if (ctx.settings.reduced_search_deletion <= 1) return;
    for (int32_t i = 1; i < n; ++i) {
        for (int32_t j = i + 1; j <= n; ++j) offer_without(i, j);
        ctx.poll_cancel();  // n^2 scored sets for a KRT of up to 2000 members
    }
}

void add_pair_candidates(EstimatorContext& ctx, const dna_type& t) {
    const int32_t n = t.individual_count;
    // A single's score never changes, so it is computed once per individual.
    std::vector<long double> single(static_cast<size_t>(n) + 1, 0.0L);
    for (int32_t i = 1; i <= n; ++i) single[i] = group_score(ctx, &i, 1, t);
    int32_t pair[2];
    for (int32_t j = 1; j < n; ++j) {
        for (int32_t k = j + 1; k <= n; ++k) {
            // Both singles are offered again before each pair. For three individuals the order is
            // 1, 2, {1,2}, 1, 3, {1,3}, 2, 3, {2,3}.
            partition_list_add(ctx, &j, 1, single[j]);
            partition_list_add(ctx, &k, 1, single[k]);
            pair[0] = j;
            pair[1] = k;
            offer_candidate(ctx, pair, 2, t);
        }
        ctx.poll_cancel();  // N^2 / 2 pairs: seconds for a few thousand individuals
    }
}

void rank_candidates(EstimatorContext& ctx) {
    PartitionList& list = ctx.partition_list;
    const int32_t count = list.count;
    ctx.lists.capacity = count;
    list.order.assign(static_cast<size_t>(count) + 1, 0);
    // Entry numbers are stored in 16 bits, so the list must not hold more than 65535 entries.
    for (int32_t s = 1; s <= count; ++s) list.order[s] = static_cast<uint16_t>(s);
    const std::vector<long double>& scores = list.scores;
    // Only the order array moves; entries and scores stay where they are. The sort is stable, so
    // equal scores keep the order in which they entered the list, and slot 0 is left out.
    std::stable_sort(list.order.begin() + 1, list.order.end(),
                     [&](uint16_t a, uint16_t b) { return scores[a] > scores[b]; });
}

void assemble_partition(EstimatorContext& ctx, const dna_type& t, partition_type& partition) {
    PartitionList& list = ctx.partition_list;
    const int32_t count = ctx.lists.capacity;  // C' after the ranking
    // Slot 0 is a filler, so group g is partition[g] and the number of groups is size() - 1. With
    // no candidates the filler is all the caller gets.
    partition.assign(1, partitionunit{});
    if (count < 1) return;

    // owner[i]: the group holding individual i (0: none); the overlap scan by lookup.
    std::vector<int32_t> owner(static_cast<size_t>(t.individual_count) + 1, 0);
    // Marks are set and never cleared. That is enough because a group only gains members; code
    // that removed one would have to reset its owner.
    auto own = [&](int32_t g) {
        const arctype& m = partition[g].members;
        for (int32_t i = 1; i <= high(m); ++i) owner[m[i]] = g;
    };

    {
        // The best entry opens group 1 without any test.
        const int32_t e = list.order[1];
        partitionunit first;
        const uint16_t* em = entry_members(ctx, e);
        for (int32_t i = 1; i <= entry_size(ctx, e); ++i) insert_sorted(em[i], first.members);
        first.score = group_score(ctx, first.members, t);
        partition.push_back(std::move(first));
        own(1);
    }

    ProgressModel* progress = ctx.progress();
    if (progress) progress->set_bar(Bar::PartitionRight, 0, count, 1, 0);
    arctype joined = new_list();
    arctype best_union = new_list();
    for (int32_t m = 2; m <= count; ++m) {
        const int32_t e = list.order[m];
        const int32_t size = entry_size(ctx, e);
        const uint16_t* em = entry_members(ctx, e);

        int32_t g = 0;
        bool several = false;
        for (int32_t i = 1; i <= size; ++i) {
            const int32_t o = owner[em[i]];
            // Free individuals and those of the group already found change nothing. With groups
            // {1,2} and {3,4}, entry {5,6} leaves g at 0, {2,5} gives 1, and {2,3} touches two
            // groups.
            if (o == 0 || o == g) continue;
            if (g == 0) {
                g = o;
            } else {
                several = true;
                break;
            }
        }

        if (several) {
            // dropped: it would tie two groups together
        } else if (g != 0) {
            if (union_compatible(ctx, e, partition[g].members, t)) {
                entry_union(em, size, partition[g].members, joined);
                const long double y = group_score(ctx, joined, t);
                // The union must beat the group's own score; the entry's score plays no part. If
                // it fails, the entry's new individuals stay free for later entries.
                if (y > partition[g].score) {
                    partition[g].members.swap(joined);
                    partition[g].score = y;
                    own(g);
                }
            }
        } else {
            const long double entry_score = list.scores[e];
            const int32_t groups = static_cast<int32_t>(partition.size()) - 1;
            // Starts as the total with the entry as a group of its own, the figure a merge has to
            // beat. With groups at -10 and -20 and an entry at -5 it is -35, and base below is
            // -30.
            double best = static_cast<double>(entry_score);
            for (int32_t q = 1; q <= groups; ++q)
                best = static_cast<double>(best + partition[q].score);
            const double base = static_cast<double>(best - entry_score);
            int32_t choice = 0;
            long double choice_score = 0;
            for (int32_t q = 1; q <= groups; ++q) {
                if (!union_compatible(ctx, e, partition[q].members, t)) continue;
                entry_union(em, size, partition[q].members, joined);
                const long double y = group_score(ctx, joined, t);
                // Replaces one group's score in the total: a union at -12 with the group at -10
                // gives -12 - 30 + 10 = -32, which beats -35. Each step is rounded to double, so
                // regrouping the sums could turn a near tie.
                const double sum = static_cast<double>(y + base);
                const double gain = static_cast<double>(sum - partition[q].score);
                // Strictly greater, so on a tie the entry stays separate, or the earlier group
                // keeps it.
                if (gain > best) {
                    best = gain;
                    choice = q;
                    choice_score = y;
                    // The swap keeps the winning union without a copy; what joined receives is
                    // overwritten by the next entry_union.
                    best_union.swap(joined);
                }
            }
            if (choice == 0) {
                partitionunit unit;
                for (int32_t i = 1; i <= size; ++i) insert_sorted(em[i], unit.members);
                unit.score = entry_score;
                partition.push_back(std::move(unit));
                // groups was counted before the push, so the new group is one past it.
                own(groups + 1);
            } else {
                // The union scored above is the group with the entry inserted.
                partition[choice].members.swap(best_union);
                partition[choice].score = choice_score;
                own(choice);
            }
        }

        if (progress && progress->position(Bar::PartitionRight) < progress->max(Bar::PartitionRight) &&
            progress->on(ProgressRow::Partition))
            progress->step_it(Bar::PartitionRight);
        // Runs for dropped entries too. The partition is filled in place, so a cancel here leaves
        // it partly built.
        ctx.cancel_check();
    }
}

}  // namespace tarnwell
