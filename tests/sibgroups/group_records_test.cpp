/*
 * Tests the log-score arithmetic of sibling groups and its helpers: sorted insertion into member
 * lists, the two term tables, the term of one locus, the score of a group over its loci, and the
 * check that a group may join a stored entry. Member lists are 1-based, with slot 0 as filler.
 * Tests that score a group first prepare the lists and term tables in the shared context. Some
 * checks allow a small tolerance against closed forms; others demand equality to the last bit, so
 * there the order of additions and the points of rounding to double count as part of the result.
 */
#include "sibgroups/group_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "jobs/workspace.h"
#include "shell/errors.h"
#include "sibgroups/estimator_context.h"

#include "table_fixture.h"

namespace tarnwell {
namespace {

using testing_tables::Genotypes;
using testing_tables::raw_table;

// Wraps each genotype in a row of its own, so that individual i of the table, counted from 1,
// carries g[i - 1].
dna_type one_locus(const Genotypes& g) {
    std::vector<Genotypes> rows;
    for (auto& p : g) rows.push_back({p});
    return raw_table(rows);
}

// Individuals 1 to n after the filler slot that new_list puts at index 0.
arctype first_n(int32_t n) {
    arctype a = new_list();
    for (int32_t i = 1; i <= n; ++i) a.push_back(i);
    return a;
}

// The context has no workspace. A test calls prepare with a list capacity and a member limit
// before it scores or adds entries.
struct GroupRecords : ::testing::Test {
    EstimatorContext ctx{JobOptions{}, nullptr};
    void prepare(int32_t c, int32_t m) {
        prepare_lists(ctx, c, m);
        build_term_tables(ctx, m);
    }
    // Takes plain 0-based members, without the filler slot that an arctype carries.
    void add(std::vector<int32_t> m, long double x) {
        ctx.partition_list.add(m.data(), static_cast<int32_t>(m.size()), x);
    }
};

TEST(ListHelpers, InsertSortedKeepsOrderAndSkipsDuplicates) {
    arctype a = {0, 2, 7};
    // The result is the index at which the value now stands: 5 goes between 2 and 7, at index 2.
    EXPECT_EQ(insert_sorted(5, a), 2);
    EXPECT_EQ(a, (arctype{0, 2, 5, 7}));
    // 7 is already there, so its present index comes back and the list keeps its length.
    EXPECT_EQ(insert_sorted(7, a), 3);
    EXPECT_EQ(insert_sorted(9, a), 4);
    EXPECT_EQ(insert_sorted(1, a), 1);
    EXPECT_EQ(a, (arctype{0, 1, 2, 5, 7, 9}));
    arctype e = new_list();
    EXPECT_EQ(insert_sorted(5, e), 1);
    EXPECT_EQ(e, (arctype{0, 5}));
}

TEST_F(GroupRecords, TermTablesFirstValues) {
    build_term_tables(ctx, 6);
    // Entry j is ln of (2j choose j): ln 2, ln 6, ln 20 and so on.
    const double half[] = {0, 0.693147, 1.791759, 2.995732, 4.248495, 5.529429, 6.828712};
    // Entry 2 is ln((6 + 16 + 6) / 16) = ln 1.75 = 0.559616. Entry 0 is not compared.
    const double single[] = {0, 0, 0.559616, 1.386294, 2.361738, 3.426398, 4.548765};
    ASSERT_EQ(ctx.terms.half_class_terms.size(), 7u);
    for (int j = 0; j <= 6; ++j) EXPECT_NEAR(ctx.terms.half_class_terms[j], half[j], 5e-7) << j;
    for (int n = 1; n <= 6; ++n) EXPECT_NEAR(ctx.terms.single_class_terms[n], single[n], 5e-7) << n;
}

TEST_F(GroupRecords, TermTablesMatchTheirClosedFormsAndDoNotDependOnTheirLength) {
    build_term_tables(ctx, 120);
    // Held by value, because the shorter build further down writes to the context's tables and is
    // then compared with these.
    const term_type half = ctx.terms.half_class_terms, single = ctx.terms.single_class_terms;
    auto ln_choose = [](int n, int k) {
        return std::lgamma(n + 1.0L) - std::lgamma(k + 1.0L) - std::lgamma(n - k + 1.0L);
    };
    for (int n : {1, 7, 40, 120}) {
        EXPECT_NEAR(half[n], static_cast<double>(ln_choose(2 * n, n)), 1e-9 * n);
        long double sum = 0;
        for (int k = 0; k <= n; ++k)
            sum += std::exp(2 * ln_choose(n, k) + ln_choose(2 * k, k) +
                            ln_choose(2 * n - 2 * k, n - k) - n * std::log(4.0L));
        EXPECT_NEAR(single[n], static_cast<double>(std::log(sum)), 1e-9 * n) << n;
    }
    build_term_tables(ctx, 30);
    for (int n = 0; n <= 30; ++n) {
        EXPECT_EQ(ctx.terms.half_class_terms[n], half[n]);
        EXPECT_EQ(ctx.terms.single_class_terms[n], single[n]);
    }
}

// The recurrences exactly as written, one locus_term per step.
TEST_F(GroupRecords, TermTablesFollowTheRecurrencesToTheLastBit) {
    const int32_t m = 150;
    build_term_tables(ctx, m);
    const TermTables& terms = ctx.terms;
    const long double ln_half = std::log(0.5L);
    double half = 0;
    for (int32_t j = 0; j < m; ++j) {
        // The running value is a double, so it is rounded after each step; a long double
        // accumulator could differ in the last bit. For j = 1 the factor is 3 * 4 / 4 = 3, which
        // takes ln 2 to ln 6.
        half = static_cast<double>(half +
                                   std::log(static_cast<long double>((2 * j + 1) * (2 * j + 2)) /
                                            static_cast<long double>((j + 1) * (j + 1))));
        ASSERT_EQ(terms.half_class_terms[j + 1], half) << j + 1;
    }
    ClassSlots slots;
    slots.kind = ClassKind::TwoHalves;
    for (int32_t n = 1; n <= m; ++n) {
        slots.count[1] = 0;
        slots.count[2] = n;
        // The k = 0 term of the sum, with all n members in the second slot; the loop below moves
        // them to the first slot one at a time.
        const long double t0 = locus_term(slots, terms);
        double single = static_cast<double>(std::log(std::exp(t0) * std::exp(n * ln_half)));
        long double s = 0;
        for (int32_t k = 1; k <= n; ++k) {
            // s grows into ln of (n choose k). For n = 4 the factors 4/1 and 3/2 give 6 at k = 2.
            s = s + std::log(static_cast<long double>(n - k + 1) / k);
            slots.count[1] = k;
            slots.count[2] = n - k;
            const long double t = locus_term(slots, terms) + s + n * ln_half;
            // Adds two numbers held as logs: ln(e^a + e^b) = a + ln(e^(b - a) + 1). The terms must
            // come in rising k, since each step rounds to double.
            single = static_cast<double>(single + std::log(std::exp(t - single) + 1));
        }
        ASSERT_EQ(terms.single_class_terms[n], single) << n;
    }
}

// Grown on the pool, n by n in pieces, the tables are the same to the last bit.
TEST(TermTables, ParallelGrowthGivesTheSameTablesForOneAndManyThreads) {
    std::vector<term_type> singles, halves;
    for (int threads : {1, 6}) {
        Workspace ws;
        ws.threads = threads;
        EstimatorContext c(JobOptions{}, &ws);
        build_term_tables(c, 700);
        singles.push_back(c.terms.single_class_terms);
        halves.push_back(c.terms.half_class_terms);
    }
    // Entries 0 to 700.
    EXPECT_EQ(singles[0].size(), 701u);
    EXPECT_EQ(singles[1], singles[0]);
    EXPECT_EQ(halves[1], halves[0]);
}

TEST_F(GroupRecords, LocusTermMultinomialPartIsTheWalkOfFactors) {
    build_term_tables(ctx, 200);
    const std::vector<std::vector<int32_t>> cases = {
        {3, 1, 2, 0}, {0, 5, 0, 2}, {1, 100, 7, 3}, {70, 1, 0, 66}, {64, 64, 1, 1}};
    for (const auto& counts : cases) {
        ClassSlots slots;
        slots.kind = ClassKind::Quarters;
        int32_t total = 0;
        for (int j = 1; j <= 4; ++j) total += slots.count[j] = counts[j - 1];
        long double q = 0;
        // Walks the slots in order and counts r down within each, skipping empty slots. For counts
        // 3, 1, 2, 0 the factors 1/3, 2/2, 3/1, 4/1, 5/2, 6/1 multiply to 60 = 6!/(3! 1! 2!). The
        // walk takes total steps, so it never looks for a slot after the last member.
        int32_t slot = 1, r = slots.count[1];
        for (int32_t k = 1; k <= total; ++k) {
            while (r == 0) r = slots.count[++slot];
            q += std::log(static_cast<long double>(k) / static_cast<long double>(r));
            --r;
        }
        EXPECT_EQ(locus_term(slots, ctx.terms), static_cast<double>(q));
    }
}

// ab x ab: the half-class term goes with the half slot's count, and without a
// half slot the term is the multinomial part alone.
TEST_F(GroupRecords, HalfHeterozygotesTermGoesWithTheHalfSlot) {
    build_term_tables(ctx, 20);
    ClassSlots slots;
    slots.kind = ClassKind::HalfHeterozygotes;
    slots.count[1] = 1;
    slots.count[2] = 2;
    slots.count[3] = 3;
    slots.half = 3;
    const long double ln_half = std::log(0.5L);
    // Q for counts (1, 2, 3): ln 6! - ln 1! - ln 2! - ln 3! = ln 60, by the walk.
    long double q = 0;
    // Index 0 is filler; then come the countdowns of the counts 1, 2 and 3.
    const int32_t r_of_k[] = {0, 1, 2, 1, 3, 2, 1};
    for (int32_t k = 1; k <= 6; ++k) q += std::log(static_cast<long double>(k) / r_of_k[k]);
    EXPECT_EQ(locus_term(slots, ctx.terms),
              static_cast<double>(q + 3 * ln_half + ctx.terms.half_class_terms[3]));
    slots.half = 2;
    EXPECT_EQ(locus_term(slots, ctx.terms),
              static_cast<double>(q + 2 * ln_half + ctx.terms.half_class_terms[2]));
    slots.half = 0;
    EXPECT_EQ(locus_term(slots, ctx.terms), static_cast<double>(q));
}

TEST_F(GroupRecords, GroupScorePerLocus) {
    struct Case {
        Genotypes g;
        double expected;
    };
    const double ln2 = std::log(2.0), ln3 = std::log(3.0);
    const std::vector<Case> cases = {
        {{{1, 2}}, 0.0},
        {{{4, 4}}, 0.0},
        {{{1, 2}, {3, 4}}, ln2},
        {{{1, 1}, {1, 2}}, ln2},
        {{{1, 2}, {1, 3}}, ln2},
        {{{1, 1}, {2, 2}}, ln2},
        {{{1, 1}, {1, 2}, {2, 2}}, 1.791759},
        {{{1, 2}, {1, 2}, {3, 4}}, ln3},
        {{{1, 2}, {1, 2}}, 0.559616},  // one class: the single-class term
        {{{1, 2}, {2, 1}}, 0.559616},  // ordered before counting: one genotype
        {{{1, 3}, {1, 4}, {2, 3}, {2, 4}}, std::log(24.0)},
    };
    for (const auto& c : cases) {
        const dna_type t = one_locus(c.g);
        // The tables must reach the group size, which differs from case to case.
        prepare(10, t.individual_count);
        EXPECT_NEAR(static_cast<double>(group_score(ctx, first_n(t.individual_count), t)),
                    c.expected, 5e-7);
    }
}

TEST_F(GroupRecords, GroupScoreInMissingValueModeSkipsHalfTypedMembersAtThatLocusOnly) {
    // Locus 1: (1,2), (3,4), (5,999); locus 2: (1,1), (1,2), (999,999).
    const dna_type t = raw_table({{{1, 2}, {1, 1}}, {{3, 4}, {1, 2}}, {{5, 999}, {999, 999}}});
    prepare(10, 3);
    const double ln2 = std::log(2.0);
    // With the code in force member 3 drops out of both loci, and the two left show two different
    // genotypes at each: ln 2 twice.
    ctx.compat = CompatOptions{true, true, 999};
    EXPECT_NEAR(static_cast<double>(group_score(ctx, first_n(3), t)), ln2 + ln2, 5e-7);
    // Outside missing-value mode 999 is an ordinary allele: locus 1 has five
    // alleles and adds nothing; locus 2 is (1,1), (1,2), (999,999): f = 3, d = 3.
    ctx.compat = CompatOptions{true, false, 999};
    EXPECT_NEAR(static_cast<double>(group_score(ctx, first_n(3), t)), std::log(6.0), 5e-7);
}

TEST_F(GroupRecords, GroupScoreSumsRoundedLocusTermsInExtendedPrecision) {
    // Group {1,2,3} shows pattern P at locus 1 and Q at locus 2; group {4,5,6}
    // the other way round. The same terms in another order tie exactly.
    const dna_type t = raw_table({{{1, 1}, {1, 2}},
                                   {{1, 2}, {1, 2}},
                                   {{2, 2}, {3, 4}},
                                   {{1, 2}, {1, 1}},
                                   {{1, 2}, {1, 2}},
                                   {{3, 4}, {2, 2}}});
    prepare(10, 6);
    const long double a = group_score(ctx, arctype{0, 1, 2, 3}, t);
    const long double b = group_score(ctx, arctype{0, 4, 5, 6}, t);
    EXPECT_EQ(a, b);
    const dna_type p = one_locus({{1, 1}, {1, 2}, {2, 2}});
    const dna_type q = one_locus({{1, 2}, {1, 2}, {3, 4}});
    // Each one-locus score is cut to double before the sum is taken in long double, which is the
    // rounding the two-locus score has to reproduce.
    const long double sum =
        static_cast<long double>(static_cast<double>(group_score(ctx, first_n(3), p))) +
        static_cast<long double>(static_cast<double>(group_score(ctx, first_n(3), q)));
    EXPECT_EQ(a, sum);
}

TEST_F(GroupRecords, GroupScoreBeyondTheMemberLimitGrowsTheTables) {
    Genotypes g(30, {1, 2});
    const dna_type t = one_locus(g);
    // The member limit is 5 while the group has 30 members, so entry 30, read after the scoring,
    // exists only because group_score extended the tables.
    prepare(10, 5);
    const long double x = group_score(ctx, first_n(30), t);
    const double expected = ctx.terms.single_class_terms[30];
    build_term_tables(ctx, 30);
    EXPECT_EQ(static_cast<double>(x), expected);
    EXPECT_EQ(expected, ctx.terms.single_class_terms[30]);
}

TEST_F(GroupRecords, UnionCompatible) {
    // 1, 2 and 3 are full siblings (parents (1,2) x (3,4)); 4 is not.
    const dna_type t = one_locus({{1, 3}, {2, 4}, {1, 4}, {5, 6}});
    prepare(4, 4);
    add({1, 2}, 0.0L);
    EXPECT_TRUE(union_compatible(ctx, 1, {0, 3}, t));
    // Genotypes (1,3), (2,4) and (5,6) show six alleles, more than the four that two parents can
    // carry.
    EXPECT_FALSE(union_compatible(ctx, 1, {0, 4}, t));
}

}  // namespace
}  // namespace tarnwell
