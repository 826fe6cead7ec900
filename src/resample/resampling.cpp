#include "resample/resampling.h"

#include <algorithm>
#include <numeric>

namespace tarnwell {

namespace {

int32_t draw_position(Random& random, int32_t count) {
    return static_cast<int32_t>(random.random_fraction() * count) + 1;
}

// Work lists of one call, reused for every locus.
struct Work {
    IntegerArray pool, rows, a1, a2, complete, incomplete, order;
    RealArray keys;

    // Sorts entries 1..m of list by descending key; equal keys keep their order,
    // as the exchange sort does.
    void sort_by_keys(IntegerArray& list, int32_t m) {
        order.resize(static_cast<size_t>(m));
        std::iota(order.begin(), order.end(), 1);
        std::stable_sort(order.begin(), order.end(),
                         [this](int32_t x, int32_t y) { return keys[x] > keys[y]; });
        IntegerArray& sorted = scratch;
        sorted.assign(list.begin(), list.begin() + m + 1);
        for (int32_t p = 1; p <= m; ++p) list[p] = sorted[order[p - 1]];
    }
    void draw_keys(Random& random, int32_t m) {
        keys.resize(static_cast<size_t>(m) + 1);
        for (int32_t p = 1; p <= m; ++p) keys[p] = random.random_fraction();
    }
    IntegerArray scratch;
};

void set_missing(dna_type& dest, int32_t l, int32_t code) {
    for (int32_t j = 1; j <= dest.individual_count; ++j) {
        dest.allele(j, l, 1) = code;
        dest.allele(j, l, 2) = code;
    }
}

void deal_pool(const IntegerArray& pool, int32_t n, dna_type& dest, int32_t l) {
    for (int32_t j = 1; j <= n; ++j) {
        dest.allele(j, l, 1) = pool[j];
        dest.allele(j, l, 2) = pool[n + j];
    }
}

// Pool of a locus: all first alleles, then all second alleles.
void plain_pool(const dna_type& src, int32_t l, IntegerArray& pool) {
    const int32_t n = src.individual_count;
    pool.resize(2 * static_cast<size_t>(n) + 1);
    for (int32_t j = 1; j <= n; ++j) {
        pool[j] = src.allele(j, l, 1);
        pool[n + j] = src.allele(j, l, 2);
    }
}

// Observed alleles of a locus, row by row; returns their number s.
int32_t observed_pool(const dna_type& src, int32_t l, int32_t code, IntegerArray& pool) {
    const int32_t n = src.individual_count;
    pool.assign(1, 0);
    pool.reserve(2 * static_cast<size_t>(n) + 1);
    for (int32_t j = 1; j <= n; ++j)
        for (int which = 1; which <= 2; ++which) {
            const int32_t a = src.allele(j, l, which);
            if (a != code) pool.push_back(a);
        }
    return high(pool);
}

// Locus l dealt from its shuffled pool of alleles; with a missing code the
// observed alleles are drawn up to a full pool first.
void resample_locus_on_alleles(Random& random, const dna_type& source, dna_type& dest, int32_t l,
                               std::optional<int32_t> missing_code, Work& w) {
    const int32_t n = source.individual_count;
    if (missing_code) {
        const int32_t s = observed_pool(source, l, *missing_code, w.pool);
        if (s == 0) {
            set_missing(dest, l, *missing_code);
            return;
        }
        w.pool.resize(2 * static_cast<size_t>(n) + 1);
        for (int32_t p = s + 1; p <= 2 * n; ++p) w.pool[p] = w.pool[draw_position(random, s)];
    } else {
        plain_pool(source, l, w.pool);
    }
    w.draw_keys(random, 2 * n);
    w.sort_by_keys(w.pool, 2 * n);
    deal_pool(w.pool, n, dest, l);
}

// Locus l's genotypes kept whole and shuffled among the rows; with a missing
// code an incomplete genotype is replaced by a drawn complete one (the row
// keys are drawn before those replacements).
void resample_locus_on_genotypes(Random& random, const dna_type& source, dna_type& dest,
                                 int32_t l, std::optional<int32_t> missing_code, Work& w) {
    const int32_t n = source.individual_count;
    w.rows.resize(static_cast<size_t>(n) + 1);
    w.a1.resize(static_cast<size_t>(n) + 1);
    w.a2.resize(static_cast<size_t>(n) + 1);
    for (int32_t j = 1; j <= n; ++j) {
        w.a1[j] = source.allele(j, l, 1);
        w.a2[j] = source.allele(j, l, 2);
    }
    if (missing_code) {
        w.complete.assign(1, 0);
        w.incomplete.assign(1, 0);
        for (int32_t j = 1; j <= n; ++j)
            (w.a1[j] != *missing_code && w.a2[j] != *missing_code ? w.complete : w.incomplete)
                .push_back(j);
        if (high(w.complete) == 0) {
            set_missing(dest, l, *missing_code);
            return;
        }
    }
    w.keys.resize(static_cast<size_t>(n) + 1);
    for (int32_t j = 1; j <= n; ++j) {
        w.rows[j] = j;
        w.keys[j] = random.random_fraction();
    }
    if (missing_code) {
        for (int32_t k = 1; k <= high(w.incomplete); ++k) {
            const int32_t m = w.incomplete[k];
            const int32_t c = w.complete[draw_position(random, high(w.complete))];
            w.a1[m] = w.a1[c];
            w.a2[m] = w.a2[c];
        }
    }
    w.sort_by_keys(w.rows, n);
    for (int32_t j = 1; j <= n; ++j) {
        dest.allele(j, l, 1) = w.a1[w.rows[j]];
        dest.allele(j, l, 2) = w.a2[w.rows[j]];
    }
}

// Each allele of locus l drawn with replacement from the locus's (observed) alleles.
void resample_locus_unconditionally(Random& random, const dna_type& source, dna_type& dest,
                                    int32_t l, std::optional<int32_t> missing_code, Work& w) {
    const int32_t n = source.individual_count;
    int32_t s = 2 * n;
    if (missing_code) {
        s = observed_pool(source, l, *missing_code, w.pool);
        if (s == 0) {
            set_missing(dest, l, *missing_code);
            return;
        }
    } else {
        plain_pool(source, l, w.pool);
    }
    for (int32_t j = 1; j <= n; ++j) {
        dest.allele(j, l, 1) = w.pool[draw_position(random, s)];
        dest.allele(j, l, 2) = w.pool[draw_position(random, s)];
    }
}

}  // namespace

void resample_table(Random& random, bootstrap_mode mode, const dna_type& source, dna_type& dest,
                    std::optional<int32_t> missing_code) {
    Work w;
    for (int32_t l = 1; l <= source.locus_count; ++l) {
        switch (mode) {
            case bootstrap_mode::condition_on_alleles:
                resample_locus_on_alleles(random, source, dest, l, missing_code, w);
                break;
            case bootstrap_mode::condition_on_genotypes:
                resample_locus_on_genotypes(random, source, dest, l, missing_code, w);
                break;
            case bootstrap_mode::unconditional_bootstrap:
                resample_locus_unconditionally(random, source, dest, l, missing_code, w);
                break;
        }
    }
}

}  // namespace tarnwell
