#include "sibgroups/candidates.h"
#include "sibgroups/assembly.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "shell/errors.h"
#include "shell/progress_model.h"
#include "shell/worker_pool.h"
#include "shell/parallel.h"

namespace tarnwell {

namespace {

// Scores a zero-based run of members and offers it to the partition list.
void offer_candidate(EstimatorContext& ctx, const int32_t* members, int32_t n, const dna_type& t) {
    ctx.partition_list.add(members, n, group_score(ctx, members, n, t));
}

// Fewer individuals than this are paired on one thread: too little work to share.
constexpr int32_t kFewForPairPieces = 64;

// Offers row j as the serial loop does: for each k > j the singles j and k,
// then the pair (j, k) with its score scores[k - j - 1].
void offer_row(EstimatorContext& ctx, int32_t j, int32_t n, const std::vector<long double>& single,
               const long double* scores) {
    int32_t pair[2] = {j, 0};
    for (int32_t k = j + 1; k <= n; ++k) {
        ctx.partition_list.add(&j, 1, single[j]);
        ctx.partition_list.add(&k, 1, single[k]);
        pair[1] = k;
        ctx.partition_list.add(pair, 2, scores[k - j - 1]);
    }
}

// The pairs in blocks of rows j: each block's scores are worked out in pieces
// on the pool while the job's thread offers the finished pieces' rows in
// order, so the list gets the serial loop's calls one for one.
void add_pairs_in_pieces(EstimatorContext& ctx, WorkerPool& pool, const dna_type& t,
                         const std::vector<long double>& single, int64_t pairs_per_block) {
    const int32_t n = t.individual_count;
    std::vector<long double> scores;
    std::vector<int64_t> row_start;  // [j - first]: row j's first score in the block
    for (int32_t first = 1; first < n;) {
        int32_t last = first;
        int64_t pairs = 0;
        row_start.clear();
        while (last < n && (last == first || pairs + (n - last) <= pairs_per_block)) {
            row_start.push_back(pairs);
            pairs += n - last;
            ++last;
        }
        scores.resize(static_cast<size_t>(pairs));
        auto row = [&](int32_t j) { return scores.data() + row_start[j - first]; };
        const auto runs = split_by_cost(first, last, pieces_for(pool),
                                        [n](int32_t j) { return int64_t{n} - j; });
        ordered_pieces(
            ctx, pool, runs.size(),
            [&](size_t r, const std::atomic<bool>& stop) {
                GroupScratch scratch;
                PiecePoll poll = ctx.piece_poll(stop);
                for (int32_t j = runs[r].first; j < runs[r].second; ++j) {
                    long double* out = row(j);
                    int32_t pair[2] = {j, 0};
                    for (int32_t k = j + 1; k <= n; ++k) {
                        poll();
                        pair[1] = k;
                        out[k - j - 1] = group_score(ctx, scratch, pair, 2, t);
                    }
                }
            },
            [&](size_t r) {
                for (int32_t j = runs[r].first; j < runs[r].second; ++j) {
                    offer_row(ctx, j, n, single, row(j));
                    ctx.poll_cancel();
                }
            });
        first = last;
    }
}

}  // namespace

namespace {

// Every non-empty subset of the KRT s, each ascending, passed to offer(members,
// count) in the order of their masks; poll() every 16384 subsets.
template <class Offer, class Poll>
void each_subset(const arctype& s, Offer&& offer, Poll&& poll) {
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
    const uint32_t masks = (1u << n) - 1u;
    for (uint32_t mask = 1; mask <= masks; ++mask) {
        int32_t count = 0;
        for (int32_t q = 0; q < n; ++q) {
            const int32_t pos = by_value[q];
            if (mask & (1u << (pos - 1))) {
                const int32_t v = s[pos];
                if (count == 0 || candidate[count - 1] != v) candidate[count++] = v;
            }
        }
        offer(candidate, count);
        // Up to 2^30 subsets: stay stoppable.
        if ((mask & 0x3fffu) == 0) poll();
    }
}

// The KRT s itself, then with one member deleted (r >= 1), then with two
// (r >= 2), each ascending; poll() after each first deleted member of two.
template <class Offer, class Poll>
void each_deletion(const arctype& s, int32_t r, Offer&& offer, Poll&& poll) {
    const int32_t n = high(s);
    offer(s.data() + 1, n);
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
        offer(candidate.data(), count);
    };
    for (int32_t i = 1; i <= n; ++i) offer_without(i, 0);
    if (r <= 1) return;
    for (int32_t i = 1; i < n; ++i) {
        for (int32_t j = i + 1; j <= n; ++j) offer_without(i, j);
        poll();  // n^2 scored sets for a KRT of up to 2000 members
    }
}

// The candidates of one KRT: every subset up to F members, deletions beyond.
template <class Offer, class Poll>
void each_candidate(const arctype& s, int32_t full_search, int32_t deletion, Offer&& offer,
                    Poll&& poll) {
    if (high(s) > full_search)
        each_deletion(s, deletion, offer, poll);
    else
        each_subset(s, offer, poll);
}

// How many candidates each_candidate offers for a KRT of n members.
int64_t candidate_count(int64_t n, int32_t full_search, int32_t deletion) {
    if (n <= full_search) return n > 30 ? 0 : (int64_t{1} << n) - 1;
    return 1 + (deletion >= 1 ? n : 0) + (deletion >= 2 ? n * (n - 1) / 2 : 0);
}

}  // namespace

void expand_all_subsets(EstimatorContext& ctx, const arctype& s, const dna_type& t) {
    each_subset(
        s, [&](const int32_t* m, int32_t n) { offer_candidate(ctx, m, n, t); },
        [&] { ctx.poll_cancel(); });
}

void expand_by_deletion(EstimatorContext& ctx, const arctype& s, const dna_type& t) {
    each_deletion(
        s, ctx.settings.reduced_search_deletion,
        [&](const int32_t* m, int32_t n) { offer_candidate(ctx, m, n, t); },
        [&] { ctx.poll_cancel(); });
}

void add_pair_candidates(EstimatorContext& ctx, const dna_type& t, int64_t pairs_per_block) {
    const int32_t n = t.individual_count;
    // A single's score never changes, so it is computed once per individual.
    std::vector<long double> single(static_cast<size_t>(n) + 1, 0.0L);
    for (int32_t i = 1; i <= n; ++i) single[i] = group_score(ctx, &i, 1, t);
    WorkerPool* pool = ctx.split_pool();
    if (pool && n >= kFewForPairPieces && ctx.terms.half_class_terms.size() > 2) {
        add_pairs_in_pieces(ctx, *pool, t, single, pairs_per_block);
        return;
    }
    int32_t pair[2];
    for (int32_t j = 1; j < n; ++j) {
        for (int32_t k = j + 1; k <= n; ++k) {
            ctx.partition_list.add(&j, 1, single[j]);
            ctx.partition_list.add(&k, 1, single[k]);
            pair[0] = j;
            pair[1] = k;
            offer_candidate(ctx, pair, 2, t);
        }
        ctx.poll_cancel();  // N^2 / 2 pairs: seconds for a few thousand individuals
    }
}

ListLimits list_limits(const JobOptions& s, const dna_type& t) {
    ListLimits limits;
    limits.capacity = s.maximum_partition_list_size.get();
    const int32_t max_krt = s.limits.max_krt;
    limits.full_search = s.max_sib_size_for_full_search.get();
    limits.member_limit = std::min(t.individual_count, max_krt);
    return limits;
}

void prepare_construction(EstimatorContext& ctx, const ListLimits& limits, int32_t largest_krt) {
    prepare_lists(ctx, limits.capacity, limits.member_limit);
    // Pairs are always scored; the table for M members costs M^3 steps.
    const int32_t needed = largest_krt < 0 ? limits.member_limit
                                           : std::min(limits.member_limit, std::max(largest_krt, 2));
    build_term_tables(ctx, needed);
}

namespace {

// The Partition bar after KRT i, as the construction moves it.
void step_krt_bar(EstimatorContext& ctx, KrtBar bar, int32_t i) {
    ProgressModel* progress = ctx.progress();
    if (!progress || !progress->on(ProgressRow::Partition)) return;
    if (bar == KrtBar::Numbered)
        progress->set_position(Bar::PartitionLeft, i);
    else
        progress->step_it(Bar::PartitionLeft);
}

// The KRTs in blocks: each block's candidate scores are worked out in pieces
// on the pool, and the job's thread then offers every candidate in the serial
// order with its score, so the list gets the serial calls one for one. A KRT
// a piece cannot expand (too long, or an error) ends the piece there; the
// job's thread stops at that KRT as the serial loop would.
void expand_krts_in_pieces(EstimatorContext& ctx, WorkerPool& pool, const nodetype& krts,
                           const ListLimits& limits, KrtBar bar, const dna_type& t,
                           int64_t scores_per_block) {
    const int32_t count = high(krts);
    const int32_t deletion = ctx.settings.reduced_search_deletion;
    auto cost = [&](int32_t i) {
        const int32_t n = high(krts[i].list);
        return n > limits.member_limit ? 0 : candidate_count(n, limits.full_search, deletion);
    };
    // A KRT with more candidates than a block holds (a full search of 30
    // members would take 2^30 scores) is scored on the job's thread in its turn.
    auto in_turn = [&](int32_t i) { return cost(i) > scores_per_block; };
    auto held = [&](int32_t i) { return in_turn(i) ? 0 : cost(i); };
    std::vector<long double> scores;
    std::vector<int64_t> start;  // [i - first]: KRT i's first score in the block
    for (int32_t first = 1; first <= count;) {
        int32_t last = first;
        int64_t total = 0;
        start.clear();
        while (last <= count && (last == first || total + held(last) <= scores_per_block)) {
            start.push_back(total);
            total += held(last);
            ++last;
        }
        scores.resize(static_cast<size_t>(total));
        const auto runs = split_by_cost(first, last, pieces_for(pool),
                                        [&](int32_t i) { return held(i) + 1; });
        std::vector<int32_t> stopped_at(runs.size(), 0);
        std::vector<std::exception_ptr> failure(runs.size());
        ordered_pieces(
            ctx, pool, runs.size(),
            [&](size_t r, const std::atomic<bool>& stop) {
                GroupScratch scratch;
                PiecePoll poll = ctx.piece_poll(stop);
                for (int32_t i = runs[r].first; i < runs[r].second; ++i) {
                    const arctype& s = krts[i].list;
                    if (high(s) > limits.member_limit) {
                        stopped_at[r] = i;
                        return;
                    }
                    if (in_turn(i)) continue;
                    long double* out = scores.data() + start[i - first];
                    try {
                        each_candidate(
                            s, limits.full_search, deletion,
                            [&](const int32_t* m, int32_t n) {
                                poll();
                                *out++ = group_score(ctx, scratch, m, n, t);
                            },
                            [] {});
                    } catch (const Cancelled&) {
                        throw;
                    } catch (...) {
                        stopped_at[r] = i;
                        failure[r] = std::current_exception();
                        return;
                    }
                }
            },
            [&](size_t r) {
                for (int32_t i = runs[r].first; i < runs[r].second; ++i) {
                    if (i == stopped_at[r]) {
                        if (failure[r]) std::rethrow_exception(failure[r]);
                        throw UserError(kMaxKrtTooLow);
                    }
                    const long double* in = scores.data() + start[i - first];
                    each_candidate(
                        krts[i].list, limits.full_search, deletion,
                        [&](const int32_t* m, int32_t n) {
                            if (in_turn(i))
                                offer_candidate(ctx, m, n, t);
                            else
                                ctx.partition_list.add(m, n, *in++);
                        },
                        [&] { ctx.poll_cancel(); });
                    step_krt_bar(ctx, bar, i);
                    ctx.cancel_check();
                }
            });
        first = last;
    }
}

// Fewer candidates than this are scored on one thread: too little work to share.
constexpr int64_t kFewForKrtPieces = 4096;

}  // namespace

void partition_from_krts(EstimatorContext& ctx, const nodetype& krts, const ListLimits& limits,
                         KrtBar bar, const dna_type& t, partition_type& partition,
                         int64_t scores_per_block) {
    const int32_t count = high(krts);
    if (ProgressModel* progress = ctx.progress()) progress->set_bar(Bar::PartitionLeft, 0, count, 1, 0);
    const int32_t deletion = ctx.settings.reduced_search_deletion;
    int64_t candidates = 0;
    int32_t largest = 0;
    for (int32_t i = 1; i <= count; ++i) {
        const int32_t n = high(krts[i].list);
        largest = std::max(largest, std::min(n, limits.member_limit));
        candidates += candidate_count(std::min(n, limits.member_limit), limits.full_search, deletion);
    }
    WorkerPool* pool = ctx.split_pool();
    // A piece's score reads the tables without growing them.
    if (pool && candidates >= kFewForKrtPieces &&
        largest < static_cast<int32_t>(ctx.terms.half_class_terms.size())) {
        expand_krts_in_pieces(ctx, *pool, krts, limits, bar, t, scores_per_block);
    } else {
        for (int32_t i = 1; i <= count; ++i) {
            const arctype& s = krts[i].list;
            if (high(s) > limits.member_limit) throw UserError(kMaxKrtTooLow);
            each_candidate(
                s, limits.full_search, deletion,
                [&](const int32_t* m, int32_t n) { offer_candidate(ctx, m, n, t); },
                [&] { ctx.poll_cancel(); });
            step_krt_bar(ctx, bar, i);
            ctx.cancel_check();
        }
    }

    add_pair_candidates(ctx, t);
    assemble_partition(ctx, t, rank_candidates(ctx.partition_list), partition);
}

}  // namespace tarnwell
