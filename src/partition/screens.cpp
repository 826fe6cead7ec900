/*
 * Screens an estimated partition in two separate ways. One tries each individual in the other
 * groups of two or more and records the moves that break at most max_errors loci, either serially
 * or in pieces on a worker pool. The other derives, per group and locus, the parental allele pairs
 * that can explain the members' genotypes; nonexcluded_parents collects them in a table, and
 * hsg_pairs reads that table to find groups that could share a parent. The result lists are
 * one-based with a placeholder at element 0, and a 0 inside a parent pair stands for an
 * undetermined allele.
 */
#include "partition/screens.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "shell/errors.h"
#include "shell/parallel.h"
#include "sibgroups/estimator_context.h"

namespace tarnwell {

namespace {

// The records of the members of groups first..last-1, in the serial order;
// poll() is called before each trial of a member in another group.
template <class Poll>
void reassign_groups(const dna_type& t, const partition_type& p, int32_t max_errors,
                     const CompatOptions& opt, int32_t first, int32_t last,
                     ReassignmentList& records, Poll&& poll) {
    const int32_t groups = high(p);
    const int32_t loci = t.locus_count;

    // One trial buffer and one list of failing loci for the whole screen, so
    // the G x N x L tests below allocate nothing.
    size_t widest = 0;
    // The trial buffer must hold the largest group plus the one individual added to it.
    for (int32_t k = 1; k <= groups; ++k)
        widest = std::max(widest, static_cast<size_t>(high(p[k].members)));
    std::vector<int32_t> trial(widest + 1);
    std::vector<int32_t> failing(static_cast<size_t>(loci) + 1);
    CompatScratch scratch;

    for (int32_t i = first; i < last; ++i) {
        const arctype& own = p[i].members;
        for (int32_t a = 1; a <= high(own); ++a) {
            const int32_t x = own[a];
            for (int32_t k = 1; k <= groups; ++k) {
                const arctype& other = p[k].members;
                const int32_t n = high(other);
                // Groups with fewer than two members are skipped as destinations, though their own
                // members are still tried elsewhere.
                if (k == i || n < 2) continue;
                poll();
                std::copy(other.begin() + 1, other.end(), trial.begin());
                trial[n] = x;

                int32_t count = 0;
                // Counting stops as soon as the limit is passed. With max_errors 1 and failures at
                // loci 2 and 5, the loop ends after locus 5 with count 2 and the move is dropped.
                for (int32_t l = 1; l <= loci && count <= max_errors; ++l) {
                    if (!locus_compatible(trial.data(), n + 1, t, l, opt, scratch))
                        failing[count++] = l;
                }
                if (count > max_errors) continue;
                if (count == 0) {
                    records.push_back({x, i, k, 0, 0, 0});
                    continue;
                }
                // A move with failures gives one record per failing locus, so two bad loci yield
                // two records with the same individual and groups.
                for (int32_t f = 0; f < count; ++f) {
                    const int32_t l = failing[f];
                    records.push_back({x, i, k, l, t.allele(x, l, 1), t.allele(x, l, 2)});
                }
            }
        }
    }
}

// Fewer groups than this are screened on one thread.
constexpr int32_t kFewGroupsForPieces = 32;
// Trials between two looks at the cancel request on the job's thread.
constexpr int32_t kTrialsPerPoll = kCancelPollInterval;

}  // namespace

ReassignmentList reassignment_candidates(const dna_type& t, const partition_type& p,
                                         int32_t max_errors, const CompatOptions& opt) {
    ReassignmentList records(1);
    reassign_groups(t, p, max_errors, opt, 1, high(p) + 1, records, [] {});
    return records;
}

ReassignmentList reassignment_candidates(EstimatorContext& ctx, const dna_type& t,
                                         const partition_type& p, int32_t max_errors) {
    ReassignmentList records(1);
    const int32_t groups = high(p);
    WorkerPool* pool = ctx.split_pool();
    if (!pool || groups < kFewGroupsForPieces) {
        int32_t trials = 0;
        reassign_groups(t, p, max_errors, ctx.compat, 1, groups + 1, records, [&] {
            // The counter keeps the cancel check off the hot path: only every kTrialsPerPoll-th
            // trial reaches poll_cancel.
            if (++trials < kTrialsPerPoll) return;
            trials = 0;
            ctx.poll_cancel();
        });
        return records;
    }
    // Pieces of groups of about equal members; their records joined in group order.
    const auto runs = split_by_cost(1, groups + 1, pieces_for(*pool),
                                    [&p](int32_t i) { return int64_t{high(p[i].members)}; });
    // These lists start without the placeholder, because they are appended behind the one already
    // in records.
    std::vector<ReassignmentList> found(runs.size());
    ordered_pieces(
        ctx, *pool, runs.size(),
        [&](size_t r, const std::atomic<bool>& stop) {
            // Each piece writes only to its own found[r], so the pieces need no lock between them.
            reassign_groups(t, p, max_errors, ctx.compat, runs[r].first, runs[r].second, found[r],
                            ctx.piece_poll(stop));
        },
        [&](size_t r) {
            // Runs cover ascending groups and reassign_groups walks groups in order, so joining
            // them by r reproduces the serial record order.
            ctx.poll_cancel();
            records.insert(records.end(), found[r].begin(), found[r].end());
            found[r] = {};
        });
    return records;
}

namespace {

// Ascending distinct values of v[0..n-1], leaving out the code when asked.
int32_t distinct_values(const int32_t* v, int32_t n, bool skip, int32_t code, int32_t* out) {
    // Values beyond the fourth are not read, and out needs room for up to four.
    int32_t tmp[4];
    int32_t m = 0;
    for (int32_t i = 0; i < n && i < 4; ++i) {
        if (skip && v[i] == code) continue;
        // Insertion sort: larger values shift up until v[i] finds its place, so 5, 3, 5 becomes 3,
        // 5, 5.
        int32_t j = m++;
        for (; j > 0 && tmp[j - 1] > v[i]; --j) tmp[j] = tmp[j - 1];
        tmp[j] = v[i];
    }
    int32_t d = 0;
    // Equal values are now neighbours, so comparing with the last one written is enough: 3, 5, 5
    // gives 3, 5 and returns 2.
    for (int32_t i = 0; i < m; ++i)
        if (d == 0 || out[d - 1] != tmp[i]) out[d++] = tmp[i];
    return d;
}

// Expects at most two ascending values. A lone value goes second with 0 before it, so {7} becomes
// 0, 7; parent_genotypes_match relies on the unknown allele standing first.
void parent_from(const int32_t* d, int32_t n, int32_t& first, int32_t& second) {
    first = n == 2 ? d[0] : 0;
    second = n == 0 ? 0 : d[n - 1];
}

}  // namespace

QuadArray parent_pairs_at_locus(const arctype& group, const dna_type& t, int32_t locus,
                                const CompatOptions& opt) {
    // Returning only the placeholder means that no parent pair fits, and groups_share_parent then
    // finds no match at this locus.
    QuadArray result(1);
    const nodetype classes = genotype_classes(locus, group, t);
    const bool mv = opt.missing_mode;
    const int32_t m = opt.code;

    // The classes that take part, fully typed ones first in missing-value mode.
    std::vector<int32_t> taking;
    if (mv) {
        IntegerArray typed = new_list();
        for (int32_t c = 1; c <= high(classes); ++c) {
            if (classes[c].first != m && classes[c].second != m) {
                taking.push_back(c);
                if (std::find(typed.begin() + 1, typed.end(), classes[c].first) == typed.end())
                    typed.push_back(classes[c].first);
                if (std::find(typed.begin() + 1, typed.end(), classes[c].second) == typed.end())
                    typed.push_back(classes[c].second);
            }
        }
        // This needs the complete list of typed alleles, hence a second pass. A half-missing class
        // takes part only if its known allele is new: with classes 1-2, 1-missing and 3-missing,
        // only 1-2 and 3-missing are taken.
        for (int32_t c = 1; c <= high(classes); ++c) {
            const int32_t u = classes[c].first, v = classes[c].second;
            if ((u == m) == (v == m)) continue;  // fully typed, or both missing
            const int32_t other = u == m ? v : u;
            if (std::find(typed.begin() + 1, typed.end(), other) == typed.end())
                taking.push_back(c);
        }
    } else {
        for (int32_t c = 1; c <= high(classes); ++c) taking.push_back(c);
    }

    const int32_t b = static_cast<int32_t>(taking.size());
    // No class tells anything about the parents, so both stay fully unknown, which matches any
    // listed parent of another group.
    if (b == 0) {
        result.push_back({0, 0, 0, 0});
        return result;
    }
    // A single class u-v shows one allele of each parent and leaves the other two open; 3-missing
    // becomes {0, 3, 0, 0}.
    if (b == 1) {
        int32_t u = classes[taking[0]].first, v = classes[taking[0]].second;
        if (mv && u == m) u = 0;
        if (mv && v == m) v = 0;
        result.push_back({0, u, 0, v});
        return result;
    }
    // A group whose class count fails the compatibility test has no parent pair
    // to offer; the rest are tried in every orientation.
    if (verdict_by_class_count(b) == CountVerdict::fail) return result;

    // The first class keeps its orientation, since turning all classes at once would only swap the
    // parents; three classes thus need 4 trials, not 8. The side arrays hold four entries, so this
    // depends on the class-count test above turning away larger sets.
    for (int32_t c = 1; c <= (1 << (b - 1)); ++c) {
        int32_t side_a[4], side_b[4];
        side_a[0] = classes[taking[0]].first;
        side_b[0] = classes[taking[0]].second;
        for (int32_t j = 1; j < b; ++j) {
            // Each genotype gives one allele to each side. For 1-2 and 3-4, leaving the second
            // unturned leads to {1, 3, 2, 4}, turning it to {1, 4, 2, 3}.
            const nodeunit& cl = classes[taking[j]];
            const bool turned = orientation_turns(j, c);
            side_a[j] = turned ? cl.second : cl.first;
            side_b[j] = turned ? cl.first : cl.second;
        }
        int32_t da[4], db[4];
        const int32_t na = distinct_values(side_a, b, mv, m, da);
        const int32_t nb = distinct_values(side_b, b, mv, m, db);
        // A parent carries at most two alleles, so three distinct ones on a side rule this
        // orientation out.
        if (na > 2 || nb > 2) continue;
        Quad q{};
        parent_from(da, na, q[0], q[1]);
        parent_from(db, nb, q[2], q[3]);
        add_unique_parent_pair(result, q);
    }
    return result;
}

QuadList nonexcluded_parents(const dna_type& t, const partition_type& p, const CompatOptions& opt) {
    const int32_t groups = high(p);
    QuadList list(static_cast<size_t>(groups) + 1);
    for (int32_t g = 1; g <= groups; ++g) {
        // Element 0 stays a placeholder here too, so high(list[g]) equals the locus count that
        // hsg_pairs loops over.
        list[g].resize(static_cast<size_t>(t.locus_count) + 1, QuadArray(1));
        for (int32_t l = 1; l <= t.locus_count; ++l)
            list[g][l] = parent_pairs_at_locus(p[g].members, t, l, opt);
    }
    return list;
}

// The two parents may be swapped, but alleles within a parent are compared by position, which
// works because parent_from writes them in ascending order.
bool same_parent_pair(const Quad& x, const Quad& y) {
    if (x == y) return true;
    return x[0] == y[2] && x[1] == y[3] && x[2] == y[0] && x[3] == y[1];
}

void add_unique_parent_pair(QuadArray& list, const Quad& pair) {
    if (list.empty()) list.emplace_back();
    for (size_t i = 1; i < list.size(); ++i)
        if (same_parent_pair(list[i], pair)) return;
    list.push_back(pair);
}

// Treats 0 as a wildcard. For example 0-5 matches 5-8 and also 0-7, since the open alleles could
// supply the rest, but it does not match 6-8.
bool parent_genotypes_match(int32_t a, int32_t b, int32_t c, int32_t d) {
    if (a == c && b == d) return true;
    if (a == 0 && c == 0) return true;
    if (a == 0 && (b == c || b == d)) return true;
    if (c == 0 && (d == a || d == b)) return true;
    if (a == 0 && b == 0) return true;
    if (c == 0 && d == 0) return true;
    return false;
}

// One hit is enough: either parent of any pair in x against either parent of any pair in y.
bool groups_share_parent(const QuadArray& x, const QuadArray& y) {
    for (size_t i = 1; i < x.size(); ++i) {
        const Quad& p = x[i];
        for (size_t j = 1; j < y.size(); ++j) {
            const Quad& q = y[j];
            if (parent_genotypes_match(p[0], p[1], q[0], q[1]) ||
                parent_genotypes_match(p[0], p[1], q[2], q[3]) ||
                parent_genotypes_match(p[2], p[3], q[0], q[1]) ||
                parent_genotypes_match(p[2], p[3], q[2], q[3]))
                return true;
        }
    }
    return false;
}

PairArray hsg_pairs(const partition_type& p, const QuadList& parents) {
    PairArray pairs(1);
    const int32_t groups = high(p);
    if (groups < 2) return pairs;
    for (int32_t i = 1; i < groups; ++i) {
        for (int32_t j = i + 1; j <= groups; ++j) {
            // Loci are judged independently, so different loci may match through different
            // parents. With no loci to compare, the pair is listed.
            const int32_t loci = std::min(high(parents[i]), high(parents[j]));
            bool all = true;
            for (int32_t l = 1; l <= loci && all; ++l)
                all = groups_share_parent(parents[i][l], parents[j][l]);
            if (all) pairs.push_back(Pair{i, j});
        }
    }
    return pairs;
}

}  // namespace tarnwell
