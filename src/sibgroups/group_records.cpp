#include "sibgroups/group_records.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <string>

#include "partition/random.h"
#include "shell/errors.h"
#include "shell/parallel.h"
#include "shell/worker_pool.h"
#include "sibgroups/estimator_context.h"

namespace tarnwell {

namespace {

const long double kLnHalf = std::log(0.5L);

// The arithmetic runs in extended precision, but every table entry and every
// locus term is kept in a double: each store that goes through this rounds
// there, and which candidate wins a tie depends on those roundings to the bit.
inline double round_to_double(long double x) {
    return static_cast<double>(x);
}

bool genotype_less(int32_t a1, int32_t a2, int32_t b1, int32_t b2) {
    return a1 < b1 || (a1 == b1 && a2 < b2);
}

inline long double ln_ratio(const RatioTable* table, int32_t k, int32_t r) {
    if (table && k <= RatioTable::kSize && r <= RatioTable::kSize) return table->v[k][r];
    return std::log(static_cast<long double>(k) / static_cast<long double>(r));
}

// Grows the cache to index m by the recurrences as written: every locus_term
// of the single-class sum is the two-slot term, its multinomial part the walk
// over counts (k, n - k), which is prefix[k] followed by ln(i / (n + 1 - i))
// for i = k + 1..n, added in that order.
// prefix[n] for one n: the walk ln(i / (n + 1 - i)), i = 1..n, kept in f[1..n].
long double single_walk(const RatioTable* ratios, int32_t n, long double* f) {
    long double p = 0;
    for (int32_t i = 1; i <= n; ++i) {
        f[i] = ln_ratio(ratios, i, n + 1 - i);
        p += f[i];
    }
    return p;
}

// single[n] from half[], prefix[1..n] and n's own walk f[1..n].
double single_class_term(int32_t n, const term_type& half, const std::vector<long double>& prefix,
                         const long double* f) {
    const long double n_ln_half = n * kLnHalf;
    // Counts (0, n): the walk skips the empty slot, giving prefix[n].
    // t0 and term are locus terms; sn is the table entry, stored at each step.
    const double t0 = round_to_double(n_ln_half + prefix[n] + half[0] + half[n]);
    double sn =
        round_to_double(std::log(std::exp(static_cast<long double>(t0)) * std::exp(n_ln_half)));
    long double s = 0;
    for (int32_t k = 1; k <= n; ++k) {
        s = s + std::log(static_cast<long double>(n - k + 1) / static_cast<long double>(k));
        long double q = prefix[k];
        for (int32_t i = k + 1; i <= n; ++i) q += f[i];
        const double term = round_to_double(n_ln_half + q + half[k] + half[n - k]);
        const long double t = static_cast<long double>(term) + s + n_ln_half;
        const long double prev = sn;
        sn = round_to_double(prev + std::log(std::exp(t - prev) + 1));
    }
    return sn;
}

// Below this many new entries the tables are grown on one thread.
constexpr int32_t kFewForPool = 200;

}  // namespace

RatioTable::RatioTable() {
    for (int32_t k = 0; k <= kSize; ++k)
        for (int32_t r = 0; r <= kSize; ++r)
            v[k][r] = r == 0 ? 0.0L : std::log(static_cast<long double>(k) / static_cast<long double>(r));
}

TermCache::TermCache() : ratios_(std::make_shared<const RatioTable>()) {}

void TermCache::grow(int32_t m, WorkerPool* pool) {
    const int32_t built = static_cast<int32_t>(half_.size()) - 1;
    if (m <= built) return;
    half_.resize(static_cast<size_t>(m) + 1);
    single_.resize(static_cast<size_t>(m) + 1);
    prefix_.resize(static_cast<size_t>(m) + 1);
    for (int64_t j = built; j < m; ++j) {
        const int64_t num = (2 * j + 1) * (2 * j + 2);
        const int64_t den = (j + 1) * (j + 1);
        half_[j + 1] = round_to_double(
            static_cast<long double>(half_[j]) +
            std::log(static_cast<long double>(num) / static_cast<long double>(den)));
    }
    const RatioTable* ratios = ratios_.get();
    pool = split_on(pool, m - built, kFewForPool);
    if (!pool) {
        factors_.resize(static_cast<size_t>(m) + 2);
        long double* f = factors_.data();
        for (int32_t n = built + 1; n <= m; ++n) {
            prefix_[n] = single_walk(ratios, n, f);
            single_[n] = single_class_term(n, half_, prefix_, f);
        }
        return;
    }
    // Each n is worked out by itself in the same steps, so splitting the n
    // between threads gives the same values: first every prefix (single[n]
    // reads those of k <= n), then the terms, n^2 steps each. The n are
    // interleaved, so that every piece gets small and large n alike.
    in_pieces(*pool, [&](int32_t r, int32_t pieces) {
        std::vector<long double> f(static_cast<size_t>(m) + 2);
        for (int32_t n = built + 1 + r; n <= m; n += pieces) prefix_[n] = single_walk(ratios, n, f.data());
    });
    in_pieces(*pool, [&](int32_t r, int32_t pieces) {
        std::vector<long double> f(static_cast<size_t>(m) + 2);
        for (int32_t n = built + 1 + r; n <= m; n += pieces) {
            single_walk(ratios, n, f.data());
            single_[n] = single_class_term(n, half_, prefix_, f.data());
        }
    });
}

void TermCache::extend(TermTables& terms, int32_t m, WorkerPool* pool) {
    std::lock_guard<std::mutex> lock(mutex_);
    grow(m, pool);
    terms.half_class_terms.assign(half_.begin(), half_.begin() + m + 1);
    terms.single_class_terms.assign(single_.begin(), single_.begin() + m + 1);
    terms.ratios = ratios_;
}

void TermCache::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    half_.assign(1, 0.0);
    single_.assign(1, 0.0);
    prefix_.assign(1, 0.0L);
}

namespace {

// The term of a locus of the given kind from its slot counts count[1..c], in
// extended precision; `half` is the slot of the half class of
// HalfHeterozygotes (0 when none holds a heterozygote).
long double class_term(ClassKind kind, const int32_t* count, int32_t half,
                       const TermTables& terms) {
    const int32_t c = static_cast<int32_t>(kind);
    int32_t total = 0;
    for (int32_t j = 1; j <= c; ++j) total += count[j];
    if (kind == ClassKind::OneGenotype) return terms.single_class_terms[total];
    // ln N! - sum ln n_i!, one factor k / r at a time.
    long double q = 0;
    int32_t slot = 1;
    int32_t r = count[1];
    for (int32_t k = 1; k <= total; ++k) {
        while (r == 0) r = count[++slot];
        q += ln_ratio(terms.ratios.get(), k, r);
        --r;
    }
    switch (kind) {
        case ClassKind::HalfHeterozygotes:
            if (half == 0) return q;
            return q + count[half] * kLnHalf + terms.half_class_terms[count[half]];
        case ClassKind::TwoHalves:
            return total * kLnHalf + q + terms.half_class_terms[count[1]] +
                   terms.half_class_terms[count[2]];
        default:
            return q;
    }
}

}  // namespace

// ---- list helpers ----

int32_t insert_sorted(int32_t value, arctype& list) {
    if (list.empty()) list.push_back(0);
    const int32_t n = high(list);
    if (n == 0) {
        list.push_back(value);
        return 1;
    }
    for (int32_t i = 1; i <= n; ++i) {
        if (list[i] == value) return i;
        if (value < list[i]) {
            list.insert(list.begin() + i, value);
            return i;
        }
    }
    list.push_back(value);
    return n + 1;
}

// ---- the two scored lists ----

// The most the lists of capacity C and member limit M hold once full (their
// rows are reserved at once and taken as slots fill).
uint64_t list_bytes(int32_t capacity, int32_t member_limit, size_t per_slot) {
    if (capacity < 1) return 0;
    const uint64_t slots = static_cast<uint64_t>(capacity) + 1;
    const uint64_t row = (static_cast<uint64_t>(std::max(member_limit, 0)) + 1) * sizeof(uint16_t);
    return slots * (row + sizeof(long double) + sizeof(uint16_t) + per_slot);
}

void prepare_lists(EstimatorContext& ctx, int32_t capacity, int32_t member_limit) {
    // Counted before they are made: the slot and its lowest-score entry,
    // and the store's chains and sequence numbers.
    ctx.memory.hold(MemoryAccount::PartitionList, list_bytes(capacity, member_limit, 2 * sizeof(int32_t)));
    ctx.memory.hold(MemoryAccount::KrtStore,
                    list_bytes(capacity, member_limit, 2 * sizeof(int32_t) + 2 * sizeof(uint16_t) + sizeof(uint64_t)));
    ctx.partition_list.prepare(capacity, member_limit);
    ctx.krt_store.prepare(capacity, member_limit);
}

bool union_compatible(EstimatorContext& ctx, int32_t s, const arctype& list, const dna_type& t) {
    arctype& u = ctx.group_scratch.group;
    u.resize(1);
    const int32_t n = ctx.partition_list.size(s);
    const uint16_t* row = ctx.partition_list.members(s);
    for (int32_t i = 1; i <= n; ++i) insert_sorted(row[i], u);
    for (int32_t j = 1; j <= high(list); ++j) insert_sorted(list[j], u);
    return group_compatible(u, t, ctx.compat, ctx.compat_scratch);
}

// ---- term tables and the group score ----

void build_term_tables(EstimatorContext& ctx, int32_t m) {
    ctx.terms.half_class_terms.clear();
    ctx.terms.single_class_terms.clear();
    ctx.term_cache->extend(ctx.terms, m < 0 ? 0 : m, ctx.split_pool());
    ctx.memory.hold(MemoryAccount::Terms, (ctx.terms.half_class_terms.size() + ctx.terms.single_class_terms.size()) *
                                              sizeof(ctx.terms.half_class_terms[0]));
}

double locus_term(const ClassSlots& slots, const TermTables& terms) {
    return round_to_double(class_term(slots.kind, slots.count, slots.half, terms));
}

long double group_score(EstimatorContext& ctx, const int32_t* members, int32_t n,
                        const dna_type& t) {
    // Unions formed while assembling may pass the member limit; the tables
    // then grow by their own recurrences.
    if (n >= static_cast<int32_t>(ctx.terms.half_class_terms.size()))
        ctx.term_cache->extend(ctx.terms, n, nullptr);
    return group_score(ctx, ctx.group_scratch, members, n, t);
}

namespace {

constexpr size_t kTermMemoBits = 12;

// Kind, half slot and the counts of the kind's slots, 14 bits each; 0 when
// a count does not fit (never 0 otherwise: the kind is at least 1).
uint64_t term_memo_key(const ClassSlots& slots) {
    const int32_t c = static_cast<int32_t>(slots.kind);
    uint64_t key = static_cast<uint64_t>(c) << 3 | static_cast<uint64_t>(slots.half);
    for (int32_t j = 1; j <= 4; ++j) {
        const int32_t v = j <= c ? slots.count[j] : 0;
        if (v >= (1 << 14)) return 0;
        key = key << 14 | static_cast<uint64_t>(v);
    }
    return key;
}

// locus_term, remembered: the tables give every index the same value
// whatever their length, so a remembered term stays right.
double remembered_locus_term(GroupScratch& g, const ClassSlots& slots, const TermTables& terms) {
    if (slots.kind == ClassKind::OneGenotype) return locus_term(slots, terms);  // one read
    const uint64_t key = term_memo_key(slots);
    if (key == 0) return locus_term(slots, terms);
    if (g.term_memo.empty()) g.term_memo.resize(size_t{1} << kTermMemoBits);
    LocusTermMemo& e = g.term_memo[(key * 0x9E3779B97F4A7C15ull) >> (64 - kTermMemoBits)];
    if (e.key != key) {
        e.key = key;
        e.term = locus_term(slots, terms);
    }
    return e.term;
}

}  // namespace

long double group_score(const EstimatorContext& ctx, GroupScratch& g, const int32_t* members,
                        int32_t n, const dna_type& t) {
    ClassSlots slots;
    const bool missing = ctx.compat.missing_mode;
    const int32_t code = ctx.compat.code;
    long double result = std::log(1.0L);
    for (int32_t k = 1; k <= t.locus_count; ++k) {
        const int32_t c1 = 2 * k - 1, c2 = 2 * k;
        int32_t d = 0;
        for (int32_t m = 0; m < n; ++m) {
            const IntegerArray& row = t.table[members[m]];
            int32_t x = row[c1], y = row[c2];
            if (missing && (x == code || y == code)) continue;
            order_pair(x, y);
            int32_t i = 0;
            while (i < d && genotype_less(g.genotypes[i].first, g.genotypes[i].second, x, y)) ++i;
            if (i < d && g.genotypes[i].first == x && g.genotypes[i].second == y) {
                ++g.counts[i];
                continue;
            }
            if (static_cast<size_t>(d) == g.genotypes.size()) {
                g.genotypes.emplace_back();
                g.counts.push_back(0);
            }
            for (int32_t j = d; j > i; --j) {
                g.genotypes[j] = g.genotypes[j - 1];
                g.counts[j] = g.counts[j - 1];
            }
            g.genotypes[i] = Pair{x, y};
            g.counts[i] = 1;
            ++d;
        }
        if (d == 0) continue;
        int32_t e = 0, f = 0;
        for (int32_t i = 0; i < d; ++i) {
            const int32_t a = g.genotypes[i].first, b = g.genotypes[i].second;
            if (a == b) ++e;
            // Count an allele the first time it appears among the genotypes.
            bool seen_a = false, seen_b = a == b;
            for (int32_t j = 0; j < i && !(seen_a && seen_b); ++j) {
                const Pair& p = g.genotypes[j];
                if (p.first == a || p.second == a) seen_a = true;
                if (p.first == b || p.second == b) seen_b = true;
            }
            f += !seen_a;
            f += !seen_b;
        }
        // The tests in their order; the last one that holds decides the kind.
        ClassKind kind = ClassKind::None;
        if (f == 4 || (f == 3 && d >= 3) || (f == 3 && d == 2 && e == 1))
            kind = ClassKind::Quarters;
        if (e == 2) kind = ClassKind::HalfHeterozygotes;
        if (f == 2 && d == 2 && e == 1) kind = ClassKind::TwoHalves;    // aa x ab
        if (f == 3 && d == 2 && e == 0) kind = ClassKind::TwoHalves;    // aa x bc
        if (f == 2 && d == 1 && e == 0) kind = ClassKind::OneGenotype;  // aa x bb
        if (f == 1 && d == 1 && e == 1) kind = ClassKind::OneGenotype;  // aa x aa
        if (kind == ClassKind::None) continue;
        // Slot j holds the j-th genotype in ascending order; slots past the
        // genotypes count 0.
        slots.kind = kind;
        const int32_t c = static_cast<int32_t>(kind);
        for (int32_t j = 1; j <= c; ++j) slots.count[j] = j <= d ? g.counts[j - 1] : 0;
        // ab x ab: the half class is the last heterozygote among the first three.
        slots.half = 0;
        if (kind == ClassKind::HalfHeterozygotes)
            for (int32_t j = 1; j <= 3 && j <= d; ++j)
                if (g.genotypes[j - 1].first != g.genotypes[j - 1].second) slots.half = j;
        result = result + static_cast<long double>(remembered_locus_term(g, slots, ctx.terms));
    }
    return result;
}

long double group_score(EstimatorContext& ctx, const arctype& members, const dna_type& t) {
    const int32_t n = high(members);
    return group_score(ctx, n > 0 ? members.data() + 1 : nullptr, n, t);
}

}  // namespace tarnwell
