/*
 * Tests how resample_table fills a table locus by locus under three bootstrap modes, with and
 * without a code for missing alleles. Some tests check what a mode must preserve and how many
 * draws it takes; others replay the draws from a copy of the generator and demand identical
 * tables. The number of draws matters as much as the values, since one extra draw would shift the
 * random results that follow. Destinations start out filled with -1 so that a cell left unwritten
 * shows up.
 */
#include "resample/resampling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "table_fixture.h"

namespace tarnwell {
namespace {

using testing_tables::raw_table;

// How many draws took the generator from one state to the other.
int draws_between(uint32_t from, uint32_t to) {
    // Steps a generator forward from the first state until it meets the second. Equal states give
    // 0, and -1 means the second was not reached within 100000 steps.
    Random r;
    r.random_seed = from;
    for (int k = 0; k < 100000; ++k) {
        if (r.random_seed == to) return k;
        r.advance_seed();
    }
    return -1;
}

// Sorting discards both row and column, so two tables compare equal here if the locus holds the
// same alleles with the same counts, however they are paired.
std::vector<int32_t> alleles_at(const dna_type& t, int32_t l) {
    std::vector<int32_t> v;
    for (int32_t j = 1; j <= t.individual_count; ++j) {
        v.push_back(t.table[j][2 * l - 1]);
        v.push_back(t.table[j][2 * l]);
    }
    std::sort(v.begin(), v.end());
    return v;
}

std::vector<std::pair<int32_t, int32_t>> genotypes_at(const dna_type& t, int32_t l) {
    std::vector<std::pair<int32_t, int32_t>> v;
    // The two alleles stay in column order, so (5,6) and (6,5) are different genotypes here.
    for (int32_t j = 1; j <= t.individual_count; ++j) v.emplace_back(t.table[j][2 * l - 1], t.table[j][2 * l]);
    std::sort(v.begin(), v.end());
    return v;
}

dna_type sized_like(const dna_type& t) {
    dna_type d = t;
    // -1 does not occur as an allele in the source tables, which makes it a visible mark for
    // untouched cells.
    for (auto& row : d.table) std::fill(row.begin(), row.end(), -1);
    return d;
}

// Locus 2 holds both (5,6) and (6,5), so a resampling that sorted the alleles inside a genotype
// would fail the genotype check.
const dna_type kSource = raw_table({{{1, 2}, {5, 5}, {7, 8}},
                                    {{3, 4}, {5, 6}, {9, 9}},
                                    {{2, 3}, {6, 6}, {7, 9}},
                                    {{1, 1}, {5, 6}, {8, 8}},
                                    {{4, 2}, {6, 5}, {7, 7}}});

struct ModeCase {
    bootstrap_mode mode;
    // Shuffling alleles takes one key for each of the 2n alleles, shuffling genotypes one key per
    // row, and drawing with replacement one draw per allele: 10, 5 and 10.
    int draws_per_locus;  // n = 5 rows
    // A false flag means the property is not checked, not that it must be broken; a free draw may
    // reproduce the source by chance.
    bool keeps_alleles, keeps_genotypes;
};

TEST(ResampleTable, PlainFormsKeepTheirMultisetsAndDrawCounts) {
    const ModeCase cases[] = {
        {bootstrap_mode::condition_on_alleles, 10, true, false},
        {bootstrap_mode::condition_on_genotypes, 5, true, true},
        {bootstrap_mode::unconditional_bootstrap, 10, false, false},
    };
    for (const auto& c : cases) {
        for (uint32_t seed : {1u, 99u, 123456u}) {
            Random r;
            r.random_seed = seed;
            dna_type dest = sized_like(kSource);
            resample_table(r, c.mode, kSource, dest, std::nullopt);
            // Three loci, so 30, 15 and 30 draws in the order of the cases.
            EXPECT_EQ(draws_between(seed, r.random_seed), c.draws_per_locus * 3);
            for (int32_t l = 1; l <= 3; ++l) {
                if (c.keeps_alleles) {
                    EXPECT_EQ(alleles_at(dest, l), alleles_at(kSource, l));
                }
                if (c.keeps_genotypes) {
                    EXPECT_EQ(genotypes_at(dest, l), genotypes_at(kSource, l));
                }
                // Only alleles of the same locus of the source.
                const auto src = alleles_at(kSource, l);
                for (int32_t a : alleles_at(dest, l))
                    EXPECT_TRUE(std::binary_search(src.begin(), src.end(), a));
            }
        }
    }
}

// The shuffle, written out as the exchange sort over keys drawn first.
TEST(ResampleTable, ConditionOnAllelesIsTheKeyedExchangeSort) {
    Random r;
    r.random_seed = 2024;
    // Copied before the call so that both generators start from the same state.
    Random keys = r;
    dna_type dest = sized_like(kSource);
    resample_table(r, bootstrap_mode::condition_on_alleles, kSource, dest, std::nullopt);
    const int32_t n = 5;
    for (int32_t l = 1; l <= 3; ++l) {
        std::vector<double> k(2 * n + 1);
        std::vector<int32_t> pool(2 * n + 1);
        // The pool holds the first alleles of all rows, then the second ones. For locus 1 that is
        // 1, 3, 2, 1, 4 followed by 2, 4, 3, 1, 2. Index 0 is unused.
        for (int32_t j = 1; j <= n; ++j) {
            pool[j] = kSource.table[j][2 * l - 1];
            pool[n + j] = kSource.table[j][2 * l];
        }
        // The keys of a locus are complete before sorting starts, and the sort itself draws
        // nothing.
        for (int32_t p = 1; p <= 2 * n; ++p) k[p] = keys.random_fraction();
        // After pass s the s smallest keys are in their final places at the end, so the keys end
        // up descending. Equal keys are not exchanged.
        for (int32_t s = 1; s <= 2 * n - 1; ++s)
            for (int32_t p = 1; p <= 2 * n - s; ++p)
                if (k[p + 1] > k[p]) {
                    std::swap(k[p], k[p + 1]);
                    std::swap(pool[p], pool[p + 1]);
                }
        // The front half of the shuffled pool becomes the first column and the back half the
        // second.
        for (int32_t j = 1; j <= n; ++j) {
            EXPECT_EQ(dest.table[j][2 * l - 1], pool[j]);
            EXPECT_EQ(dest.table[j][2 * l], pool[n + j]);
        }
    }
}

// With one row, a genotype shuffle has nothing to reorder but still uses its one key. An allele
// shuffle has two keys and may turn (3,8) into (8,3), which at least one of the 39 seeds has to
// show.
TEST(ResampleTable, SingleRow) {
    const dna_type one = raw_table({{{3, 8}}});
    bool swapped = false;
    for (uint32_t seed = 1; seed < 40; ++seed) {
        Random r;
        r.random_seed = seed;
        dna_type dest = sized_like(one);
        resample_table(r, bootstrap_mode::condition_on_genotypes, one, dest, std::nullopt);
        EXPECT_EQ(dest.table[1][1], 3);
        EXPECT_EQ(dest.table[1][2], 8);
        EXPECT_EQ(draws_between(seed, r.random_seed), 1);
        // Rewinds the generator so that the second mode starts from the same seed.
        r.random_seed = seed;
        resample_table(r, bootstrap_mode::condition_on_alleles, one, dest, std::nullopt);
        swapped |= dest.table[1][1] == 8;
    }
    EXPECT_TRUE(swapped);
}

constexpr int32_t kMissing = 999;

TEST(ResampleTable, MissingValueForms) {
    // Locus 1 complete, locus 2 with two missing alleles in one row and one in another.
    const dna_type src = raw_table({{{1, 2}, {5, 999}},
                                    {{3, 4}, {999, 999}},
                                    {{2, 2}, {6, 7}}});
    const int32_t n = 3;
    struct Case {
        bootstrap_mode mode;
        int draws_locus1, draws_locus2;
    } cases[] = {
        // s = 6 then s = 3: (2n - s) filling draws plus 2n keys.
        {bootstrap_mode::condition_on_alleles, 6, 3 + 6},
        // n keys plus one draw per incomplete row (rows 1 and 2 at locus 2).
        {bootstrap_mode::condition_on_genotypes, 3, 3 + 2},
        {bootstrap_mode::unconditional_bootstrap, 6, 6},
    };
    for (const auto& c : cases) {
        Random r;
        r.random_seed = 77;
        dna_type dest = sized_like(src);
        resample_table(r, c.mode, src, dest, kMissing);
        // The totals over both loci are 15, 8 and 12. The unconditional mode takes two draws per
        // row however many alleles are missing, because it draws from a smaller pool.
        EXPECT_EQ(draws_between(77, r.random_seed), c.draws_locus1 + c.draws_locus2);
        for (int32_t j = 1; j <= n; ++j)
            for (int32_t p = 1; p <= 4; ++p) EXPECT_NE(dest.table[j][p], kMissing);
        // At locus 2 just row 3, (6,7), is complete, so the two replacement draws can pick nothing
        // else.
        if (c.mode == bootstrap_mode::condition_on_genotypes) {
            // An incomplete row receives the whole genotype of the one complete row.
            EXPECT_EQ(genotypes_at(dest, 2), (std::vector<std::pair<int32_t, int32_t>>{{6, 7}, {6, 7}, {6, 7}}));
        }
    }
}

// Without missing alleles the missing form shuffles a pool built row by row.
TEST(ResampleTable, MissingFormWithoutMissingAllelesDrawsLikeThePlainForm) {
    const dna_type src = raw_table({{{1, 2}}, {{3, 4}}});
    Random a, b;
    a.random_seed = b.random_seed = 5;
    dna_type da = sized_like(src), db = sized_like(src);
    resample_table(a, bootstrap_mode::condition_on_alleles, src, da, kMissing);
    resample_table(b, bootstrap_mode::condition_on_alleles, src, db, std::nullopt);
    EXPECT_EQ(a.random_seed, b.random_seed);
    // Pools differ in order (1, 2, 3, 4 against 1, 3, 2, 4), keys are the same.
    const std::vector<int32_t> row_pool{0, 1, 2, 3, 4}, plain_pool{0, 1, 3, 2, 4};
    // Pool positions 1 and 2 are in the first column and 3 and 4 in the second. Equal keys move
    // equal positions, so the test compares where each allele stood in its own pool: a 2 in one
    // table must face a 3 in the other. The leading 0 makes list indexes equal to positions.
    for (int p = 1; p <= 4; ++p) {
        const int32_t got_a = p <= 2 ? da.table[p][1] : da.table[p - 2][2];
        const int32_t got_b = p <= 2 ? db.table[p][1] : db.table[p - 2][2];
        const auto ia = std::find(row_pool.begin(), row_pool.end(), got_a) - row_pool.begin();
        const auto ib = std::find(plain_pool.begin(), plain_pool.end(), got_b) - plain_pool.begin();
        EXPECT_EQ(ia, ib);
    }
}

TEST(ResampleTable, NothingObservedLeavesTheLocusMissingAndDrawsNothing) {
    const dna_type src = raw_table({{{1, 2}, {999, 999}}, {{3, 4}, {999, 5}}});
    const dna_type none = raw_table({{{1, 2}, {999, 999}}, {{3, 4}, {999, 999}}});
    for (auto mode : {bootstrap_mode::condition_on_alleles, bootstrap_mode::condition_on_genotypes,
                      bootstrap_mode::unconditional_bootstrap}) {
        Random r;
        r.random_seed = 3;
        dna_type dest = sized_like(none);
        resample_table(r, mode, none, dest, kMissing);
        // All the expected draws belong to locus 1: two row keys for genotypes, four draws for the
        // other modes.
        const int locus1 = mode == bootstrap_mode::condition_on_genotypes ? 2 : 4;
        EXPECT_EQ(draws_between(3, r.random_seed), locus1);
        for (int32_t j = 1; j <= 2; ++j) {
            EXPECT_EQ(dest.table[j][3], kMissing);
            EXPECT_EQ(dest.table[j][4], kMissing);
        }
    }
    // No complete row at locus 2, but one observed allele.
    Random r;
    r.random_seed = 3;
    dna_type dest = sized_like(src);
    resample_table(r, bootstrap_mode::condition_on_genotypes, src, dest, kMissing);
    // Row 2 has an observed 5 but is not complete, so locus 2 offers no genotype to copy and adds
    // no draws to the two of locus 1.
    EXPECT_EQ(draws_between(3, r.random_seed), 2);
    EXPECT_EQ(dest.table[2][3], kMissing);
}


// ---- every mode and form against the draws as the algorithm lists them ----

// Entries sorted by descending key with the exchange sort, keys drawn first.
void keyed_exchange_sort(Random& r, std::vector<int32_t>& entries) {
    const size_t m = entries.size();
    std::vector<double> key(m);
    for (size_t p = 0; p < m; ++p) key[p] = r.random_fraction();
    // Starting at 1 and testing p + pass < m avoids unsigned subtraction, so an empty list passes
    // through without underflow.
    for (size_t pass = 1; pass < m; ++pass)
        for (size_t p = 0; p + pass < m; ++p)
            if (key[p + 1] > key[p]) {
                std::swap(key[p], key[p + 1]);
                std::swap(entries[p], entries[p + 1]);
            }
}

int32_t pick(Random& r, const std::vector<int32_t>& from) {
    // The fraction is below 1, so the index stays within the list: with three entries, 0.99 gives
    // 2. The list must not be empty.
    return from[static_cast<size_t>(std::floor(r.random_fraction() * static_cast<double>(from.size())))];
}

// One locus of the destination, written from the algorithm's steps alone.
void reference_locus(Random& r, bootstrap_mode mode, const dna_type& src, dna_type& dest, int32_t l,
                     std::optional<int32_t> code) {
    const int32_t n = src.individual_count;
    auto a1 = [&](int32_t j) { return src.table[j][2 * l - 1]; };
    auto a2 = [&](int32_t j) { return src.table[j][2 * l]; };
    // Without a code 999 is an ordinary allele and is shuffled like the others.
    auto missing = [&](int32_t a) { return code && a == *code; };
    auto put = [&](int32_t j, int32_t x, int32_t y) {
        dest.table[j][2 * l - 1] = x;
        dest.table[j][2 * l] = y;
    };
    std::vector<int32_t> pool;
    if (mode != bootstrap_mode::condition_on_genotypes) {
        // The pool order decides which allele a key belongs to: row by row with a code, but column
        // by column without one. Merging the two branches would keep the draw count and change the
        // results.
        if (code) {
            for (int32_t j = 1; j <= n; ++j)
                for (int32_t a : {a1(j), a2(j)})
                    if (!missing(a)) pool.push_back(a);
        } else {
            for (int32_t j = 1; j <= n; ++j) pool.push_back(a1(j));
            for (int32_t j = 1; j <= n; ++j) pool.push_back(a2(j));
        }
        // Without a code the pool has 2n entries, so for a table with rows an empty pool implies
        // that a code is present and can be dereferenced.
        if (pool.empty()) {
            for (int32_t j = 1; j <= n; ++j) put(j, *code, *code);
            return;
        }
    }
    switch (mode) {
        case bootstrap_mode::condition_on_alleles: {
            // Fillers are picked from a copy because the pool grows meanwhile. With 2 observed
            // alleles in 6 rows, each of the 10 fillers chooses between those 2, and 12 keys
            // follow.
            const std::vector<int32_t> observed = pool;
            while (static_cast<int32_t>(pool.size()) < 2 * n) pool.push_back(pick(r, observed));
            keyed_exchange_sort(r, pool);
            for (int32_t j = 1; j <= n; ++j) put(j, pool[j - 1], pool[n + j - 1]);
            return;
        }
        case bootstrap_mode::unconditional_bootstrap:
            for (int32_t j = 1; j <= n; ++j) {
                // The first pick goes into a variable because C++ does not fix the order in which
                // function arguments are evaluated, and the first column must be drawn first.
                const int32_t x = pick(r, pool);
                put(j, x, pick(r, pool));
            }
            return;
        case bootstrap_mode::condition_on_genotypes: {
            std::vector<int32_t> rows, complete, incomplete;
            std::vector<int32_t> g1(n + 1), g2(n + 1);
            for (int32_t j = 1; j <= n; ++j) {
                rows.push_back(j);
                g1[j] = a1(j);
                g2[j] = a2(j);
                (missing(g1[j]) || missing(g2[j]) ? incomplete : complete).push_back(j);
            }
            // A single half-observed row is not enough here: without a complete genotype the locus
            // is set to the code before any key is drawn.
            if (code && complete.empty()) {
                for (int32_t j = 1; j <= n; ++j) put(j, *code, *code);
                return;
            }
            // The keys come before the replacement draws.
            std::vector<double> key(n);
            for (int32_t j = 0; j < n; ++j) key[j] = r.random_fraction();
            // Replacements come from complete rows, which are not modified in this loop, so an
            // earlier replacement cannot affect a later one.
            for (int32_t m : incomplete) {
                const int32_t c = pick(r, complete);
                g1[m] = g1[c];
                g2[m] = g2[c];
            }
            // Row numbers are sorted instead of alleles, which keeps the two alleles of a genotype
            // together.
            for (int32_t pass = 1; pass < n; ++pass)
                for (int32_t p = 0; p + pass < n; ++p)
                    if (key[p + 1] > key[p]) {
                        std::swap(key[p], key[p + 1]);
                        std::swap(rows[p], rows[p + 1]);
                    }
            for (int32_t j = 1; j <= n; ++j) put(j, g1[rows[j - 1]], g2[rows[j - 1]]);
            return;
        }
    }
}

TEST(ResampleTable, EveryModeAndFormIsItsDrawsAsWritten) {
    // Loci: complete; missing alleles in two rows; one missing genotype; no
    // complete row but two observed alleles.
    const dna_type src = raw_table({{{1, 2}, {5, 999}, {7, 7}, {999, 3}},
                                    {{3, 4}, {6, 6}, {999, 999}, {999, 999}},
                                    {{2, 3}, {999, 5}, {8, 9}, {4, 999}},
                                    {{1, 1}, {6, 5}, {9, 7}, {999, 999}},
                                    {{4, 2}, {5, 6}, {7, 8}, {999, 999}},
                                    {{2, 4}, {7, 6}, {8, 8}, {999, 999}}});
    for (auto mode : {bootstrap_mode::condition_on_alleles, bootstrap_mode::condition_on_genotypes,
                      bootstrap_mode::unconditional_bootstrap})
        for (std::optional<int32_t> code : {std::optional<int32_t>{}, std::optional<int32_t>{kMissing}})
            for (uint32_t seed : {1u, 4242u, 987654321u}) {
                Random got, want;
                got.random_seed = want.random_seed = seed;
                dna_type d_got = sized_like(src), d_want = sized_like(src);
                resample_table(got, mode, src, d_got, code);
                // The reference handles one locus at a time, in ascending order, because each
                // locus continues from the state the previous one left behind.
                for (int32_t l = 1; l <= src.locus_count; ++l) reference_locus(want, mode, src, d_want, l, code);
                EXPECT_EQ(d_got.table, d_want.table)
                    << static_cast<int>(mode) << (code ? " missing" : " plain") << " seed " << seed;
                EXPECT_EQ(got.random_seed, want.random_seed) << static_cast<int>(mode);
            }
}

}  // namespace
}  // namespace tarnwell
