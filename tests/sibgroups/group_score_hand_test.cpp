// The group score against values worked out by hand from the segregation
// pattern of each locus, with several members in every class, so that a
// class given the wrong kind or the wrong probability changes the score.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "sibgroups/estimator_context.h"
#include "sibgroups/group_records.h"
#include "table_fixture.h"

namespace tarnwell {
namespace {

using testing_tables::Genotype;
using testing_tables::Genotypes;
using testing_tables::raw_table;

const long double kLnHalf = std::log(0.5L);

long double ln_factorial(int n) {
    long double s = 0;
    for (int i = 2; i <= n; ++i) s += std::log(static_cast<long double>(i));
    return s;
}

// ln (N! / (n_1! ... n_c!))
long double ln_multinomial(const std::vector<int>& counts) {
    int total = 0;
    long double s = 0;
    for (int n : counts) total += n, s -= ln_factorial(n);
    return s + ln_factorial(total);
}

long double ln_choose(int n, int k) {
    return ln_multinomial({k, n - k});
}

// The one-class term for N members: ln of 4^-N times the sum over k of
// (N choose k)^2 (2k choose k) (2N-2k choose N-k).
long double one_class(int n) {
    long double sum = 0;
    for (int k = 0; k <= n; ++k)
        sum +=
            std::exp(2 * ln_choose(n, k) + ln_choose(2 * k, k) + ln_choose(2 * n - 2 * k, n - k));
    return std::log(sum) + 2 * n * kLnHalf;
}

struct Locus {
    const char* pattern;
    std::vector<std::pair<Genotype, int>> classes;  // genotype, members showing it
    long double expected;
};

// Ten members at every locus, so the loci fit one table.
std::vector<Locus> hand_loci() {
    return {
        // Four slots: the multinomial part alone.
        {"ab x cd",
         {{{1, 3}, 2}, {{1, 4}, 3}, {{2, 3}, 1}, {{2, 4}, 4}},
         ln_multinomial({2, 3, 1, 4})},
        {"ab x ac",
         {{{1, 1}, 3}, {{1, 2}, 2}, {{1, 3}, 4}, {{2, 3}, 1}},
         ln_multinomial({3, 2, 4, 1})},
        {"aa x bc seen as two genotypes", {{{1, 1}, 6}, {{2, 3}, 4}}, ln_multinomial({6, 4})},
        // Three slots: the heterozygotes, half of the offspring, add their
        // half-class term; the homozygotes at a quarter add nothing.
        {"ab x ab",
         {{{1, 1}, 2}, {{1, 2}, 5}, {{2, 2}, 3}},
         ln_multinomial({2, 5, 3}) + 5 * kLnHalf + ln_choose(10, 5)},
        {"ab x ab, no heterozygote", {{{1, 1}, 3}, {{2, 2}, 7}}, ln_multinomial({3, 7})},
        // Two slots, each at a half.
        {"aa x ab",
         {{{1, 1}, 4}, {{1, 2}, 6}},
         10 * kLnHalf + ln_multinomial({4, 6}) + ln_choose(8, 4) + ln_choose(12, 6)},
        {"aa x bc",
         {{{1, 2}, 3}, {{1, 3}, 7}},
         10 * kLnHalf + ln_multinomial({3, 7}) + ln_choose(6, 3) + ln_choose(14, 7)},
        // One slot.
        {"aa x bb", {{{1, 2}, 10}}, one_class(10)},
        {"aa x aa", {{{4, 4}, 10}}, one_class(10)},
    };
}

// The members of one locus in an order that is not the genotypes' own, every
// other heterozygote written larger allele first.
Genotypes spread(const Locus& locus) {
    std::vector<std::pair<Genotype, int>> left = locus.classes;
    Genotypes out;
    for (bool more = true; more;) {
        more = false;
        for (auto it = left.rbegin(); it != left.rend(); ++it) {
            if (it->second == 0) continue;
            --it->second;
            Genotype g = it->first;
            if (out.size() % 2 == 1) std::swap(g.first, g.second);
            out.push_back(g);
            more = true;
        }
    }
    return out;
}

struct GroupScoreByHand : ::testing::Test {
    EstimatorContext ctx{JobOptions{}, nullptr};
    void SetUp() override {
        prepare_lists(ctx, 10, 10);
        build_term_tables(ctx, 10);
    }
    long double score(const dna_type& t) {
        arctype all = new_list();
        for (int32_t i = 1; i <= t.individual_count; ++i) all.push_back(i);
        return group_score(ctx, all, t);
    }
};

TEST_F(GroupScoreByHand, EachSegregationPatternWithSeveralMembersPerClass) {
    for (const Locus& locus : hand_loci()) {
        const Genotypes g = spread(locus);
        ASSERT_EQ(g.size(), 10u) << locus.pattern;
        std::vector<Genotypes> rows;
        for (const Genotype& p : g) rows.push_back({p});
        EXPECT_NEAR(static_cast<double>(score(raw_table(rows))),
                    static_cast<double>(locus.expected), 1e-12)
            << locus.pattern;
    }
}

TEST_F(GroupScoreByHand, LociAddUp) {
    const std::vector<Locus> loci = hand_loci();
    std::vector<Genotypes> rows(10);
    long double expected = 0;
    for (const Locus& locus : loci) {
        const Genotypes g = spread(locus);
        for (size_t i = 0; i < rows.size(); ++i) rows[i].push_back(g[i]);
        expected += locus.expected;
    }
    EXPECT_NEAR(static_cast<double>(score(raw_table(rows))), static_cast<double>(expected), 1e-11);
}

}  // namespace
}  // namespace tarnwell
