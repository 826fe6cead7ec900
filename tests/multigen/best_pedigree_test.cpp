#include "multigen/best_pedigree_search.h"

#include <gtest/gtest.h>

#include <cmath>

#include "multigen/pedigree_lists.h"
#include "pedigree_sim.h"
#include "shell/worker_pool.h"
#include "table_fixture.h"

namespace tarnwell {
namespace {

using testing_tables::make_table;

const ScoredPair* find_pair(const std::vector<ScoredPair>& list, int32_t p, int32_t q) {
    for (const ScoredPair& s : list)
        if (s.p == p && s.q == q) return &s;
    return nullptr;
}

PedigreeModel plain(double error_rate) {
    PedigreeModel m;
    m.error_rate = error_rate;
    m.parent_prior = 0;
    return m;
}

// One locus of three equally frequent alleles: offspring (1,2), candidate (1,1).
TEST(ScoredPairs, LogRatiosWithTheErrorRateInTheTransmission) {
    const frequency_list f = {{}, {0, 1.0 / 3, 1.0 / 3, 1.0 / 3}};
    const dna_type t = make_table({{{1, 2}}, {{1, 1}}, {{3, 3}}});
    const auto exact = scored_parent_pairs(f, t, plain(0));
    ASSERT_NE(find_pair(exact[1], 2, 0), nullptr);
    EXPECT_DOUBLE_EQ(find_pair(exact[1], 2, 0)->log_ratio, std::log(1.5));
    // (3,3) passes neither allele: excluded without errors, listed below 1 with them... and so dropped.
    EXPECT_EQ(find_pair(exact[1], 3, 0), nullptr);
    const double e = 0.01;
    const auto with_errors = scored_parent_pairs(f, t, plain(e));
    const double pass1 = (1 - e) + e / 3, pass2 = e / 3;
    EXPECT_NEAR(find_pair(with_errors[1], 2, 0)->log_ratio,
                std::log((pass1 / 3 + pass2 / 3) / (2.0 / 9)), 1e-12);
    for (const auto& list : {exact[1], with_errors[1]}) {
        EXPECT_EQ(list.back().p, 0);
        EXPECT_EQ(list.back().q, 0);
        EXPECT_EQ(list.back().log_ratio, 0);
        EXPECT_EQ(find_pair(list, 1, 0), nullptr);  // never its own parent
    }
}

// A true parent that mismatches at one locus of many stays listed with errors
// modelled; a missing locus counts for nothing.
TEST(ScoredPairs, OneMismatchLowersAndAMissingLocusIsSkipped) {
    const pedigree_sim::Sample s = pedigree_sim::simulate(30, 12, 10, 9);
    int32_t child = 0;
    for (int32_t i = 1; i <= 30 && !child; ++i)
        if (s.parents[i].first) child = i;
    ASSERT_NE(child, 0);
    const Pair truth = s.parents[child];
    dna_type t = s.table;
    // The child shows at locus 1 an allele neither parent carries.
    int32_t foreign = 1;
    auto carried = [&](int32_t a) {
        for (int32_t j : {truth.first, truth.second})
            if (t.allele(j, 1, 1) == a || t.allele(j, 1, 2) == a) return true;
        return false;
    };
    while (carried(foreign)) ++foreign;
    t.allele(child, 1, 1) = foreign;
    t.allele(child, 1, 2) = foreign;
    rebuild_genotype_index(t);
    EXPECT_EQ(find_pair(scored_parent_pairs(s.frequencies, t, plain(0))[child], truth.first, truth.second),
              nullptr);
    const auto lists = scored_parent_pairs(s.frequencies, t, plain(0.01));
    const ScoredPair* kept = find_pair(lists[child], truth.first, truth.second);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept, &lists[child][0]);  // still the best pair

    // Missing at locus 1: the same ratio as a table without locus 1.
    PedigreeModel missing = plain(0.01);
    missing.missing_code = 99;
    t.allele(child, 1, 1) = t.allele(child, 1, 2) = 99;
    const auto skipped = scored_parent_pairs(s.frequencies, t, missing);
    dna_type without = s.table;
    for (int32_t i = 1; i <= 30; ++i) without.table[i].erase(without.table[i].begin() + 1, without.table[i].begin() + 3);
    without.locus_count = 11;
    rebuild_genotype_index(without);
    frequency_list f = s.frequencies;
    f.erase(f.begin() + 1);
    // Only the child's own ratio loses locus 1; its parents' rows keep it.
    EXPECT_NEAR(find_pair(skipped[child], truth.first, truth.second)->log_ratio,
                find_pair(scored_parent_pairs(f, without, plain(0.01))[child], truth.first, truth.second)
                    ->log_ratio,
                1e-9);
}

// Missing everywhere: nothing to score, so only two unknown parents are listed.
TEST(ScoredPairs, AnIndividualMissingAtEveryLocus) {
    const frequency_list f = {{}, {0, 0.5, 0.5}};
    const dna_type t = make_table({{{0, 0}, {0, 0}}, {{1, 2}, {1, 1}}, {{2, 2}, {1, 2}}});
    PedigreeModel m = plain(0.01);
    m.missing_code = 0;
    const auto lists = scored_parent_pairs(f, t, m);
    ASSERT_EQ(lists[1].size(), 1u);
    EXPECT_EQ(lists[1][0].log_ratio, 0);
}

TEST(ScoredPairs, AgesAndSexesExclude) {
    const frequency_list f = {{}, {0, 0.25, 0.25, 0.25, 0.25}};
    // 1 = (1,2) could come from 2 = (1,1) and 3 = (2,2).
    const dna_type t = make_table({{{1, 2}}, {{1, 1}}, {{2, 2}}, {{3, 4}}});
    PedigreeModel m = plain(0);
    EXPECT_NE(find_pair(scored_parent_pairs(f, t, m)[1], 2, 3), nullptr);
    m.life.birth = {std::nullopt, 2000, 1999, 2000, std::nullopt};
    m.life.sex = {Sex::Unknown, Sex::Unknown, Sex::Male, Sex::Male, Sex::Unknown};
    const auto aged = scored_parent_pairs(f, t, m);
    EXPECT_EQ(find_pair(aged[1], 3, 0), nullptr);  // born the same year
    EXPECT_NE(find_pair(aged[1], 2, 0), nullptr);
    m.life.birth[3] = 1990;
    EXPECT_EQ(find_pair(scored_parent_pairs(f, t, m)[1], 2, 3), nullptr);  // both male
    m.life.sex[3] = Sex::Female;
    EXPECT_NE(find_pair(scored_parent_pairs(f, t, m)[1], 2, 3), nullptr);
    m.max_age = 5;
    EXPECT_EQ(find_pair(scored_parent_pairs(f, t, m)[1], 2, 3), nullptr);  // 3 is ten years older
}

TEST(BestPedigree, OnlyUnknownParents) {
    ScoredPairLists lists(4, std::vector<ScoredPair>{ScoredPair{}});
    Random r;
    r.set_seed(3);
    const BestPedigree b = search_best_pedigree(lists, {}, r, {});
    EXPECT_EQ(b.total, 0);
    for (int32_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(b.pedigree[i], (Pair{0, 0}));
        EXPECT_EQ(b.support[0][i], 1);
    }
}

// The winner is the best chain, the result the same for every thread count,
// and a simulated pedigree of 20 loci comes back whole.
TEST(BestPedigree, RecoversASimulatedPedigreeTheSameOnAnyThreads) {
    const pedigree_sim::Sample s = pedigree_sim::simulate(80, 20, 10, 4);
    PedigreeModel m;
    // The totals compared below are the pairs' alone.
    const ScoredPairLists lists = scored_parent_pairs(s.frequencies, s.table, m);
    BestSearchParameters par;
    par.chains = 5;
    par.couple_cost = 0;
    Random r1;
    r1.set_seed(77);
    const BestPedigree one = search_best_pedigree(lists, {}, r1, par);
    WorkerPool pool(3);
    Random r3;
    r3.set_seed(77);
    const BestPedigree three = search_best_pedigree(lists, {}, r3, par, &pool);
    EXPECT_EQ(one.pedigree, three.pedigree);
    EXPECT_EQ(one.chain_totals, three.chain_totals);
    EXPECT_EQ(one.moves, three.moves);
    EXPECT_EQ(r1.random_seed, r3.random_seed);
    int32_t right = 0;
    double truth_total = 0;
    for (int32_t i = 1; i <= 80; ++i) {
        Pair p = one.pedigree[i];
        if (p.first > p.second) std::swap(p.first, p.second);
        right += p == s.parents[i];
        for (const ScoredPair& e : lists[i])
            if (Pair{std::min(e.p, e.q), std::max(e.p, e.q)} == s.parents[i]) truth_total += e.log_ratio;
    }
    EXPECT_EQ(right, 80);
    EXPECT_NEAR(one.total, truth_total, 1e-6);
    for (double t : one.chain_totals) EXPECT_LE(t, one.total);
}

// Two offspring of 3 and 4: the second slightly prefers 3 and 5, which the
// couple cost turns round.
TEST(BestPedigree, CoupleCostFavoursACoupleAlreadyInUse) {
    ScoredPairLists lists(6, std::vector<ScoredPair>{ScoredPair{}});
    lists[1] = {{3, 4, 10.0}, {}};
    lists[2] = {{3, 5, 10.001}, {3, 4, 10.0}, {}};
    for (const double cost : {0.0, 2.0}) {
        BestSearchParameters par;
        par.couple_cost = cost;
        Random r;
        r.set_seed(9);
        const BestPedigree b = search_best_pedigree(lists, {}, r, par);
        EXPECT_EQ(b.pedigree[1], (Pair{3, 4}));
        EXPECT_EQ(b.pedigree[2], cost == 0 ? (Pair{3, 5}) : (Pair{3, 4})) << cost;
        EXPECT_NEAR(b.total, cost == 0 ? 20.001 : 18.0, 1e-9);
    }
}

TEST(BestPedigree, StopEndsWithTheBestSoFar) {
    const pedigree_sim::Sample s = pedigree_sim::simulate(60, 10, 10, 2);
    const ScoredPairLists lists = scored_parent_pairs(s.frequencies, s.table, {});
    std::atomic<bool> stop{true};
    Random r;
    r.set_seed(5);
    const BestPedigree b = search_best_pedigree(lists, {}, r, {}, nullptr, &stop);
    EXPECT_TRUE(b.stopped);
    EXPECT_EQ(b.levels, 0);
    EXPECT_EQ(high(b.pedigree), 60);
}

}  // namespace
}  // namespace tarnwell
