#include "sibgroups/candidates.h"

#include <gtest/gtest.h>

#include "krt_fixture.h"
#include "shell/errors.h"
#include "sibgroups/assembly.h"

namespace tarnwell {
namespace {

using namespace testing_krt;

std::vector<int32_t> entry(const EstimatorContext& ctx, int32_t s) {
    return testing_krt::entry(ctx.partition_list, s);
}

// One family at one locus, parents (1,2) x (3,4), and whoever else a test adds.
dna_type family_table(std::vector<Genotype> extra = {}) {
    std::vector<std::vector<Genotype>> rows = {{{1, 3}}, {{1, 4}}, {{2, 3}}, {{2, 4}}, {{1, 3}}};
    for (const Genotype& g : extra) rows.push_back({g});
    return make_table(rows);
}

TEST(Expansion, FullSearchOffersEveryNonEmptySubsetAscendingInMaskOrder) {
    dna_type t = family_table();
    EstimatorContext ctx(JobOptions{}, nullptr);
    fresh_lists(ctx, 100, 5);
    expand_all_subsets(ctx, list_of({3, 1, 2}), t);
    ASSERT_EQ(ctx.partition_list.count(), 7);
    std::vector<std::vector<int32_t>> got;
    for (int32_t s = 1; s <= 7; ++s) got.push_back(entry(ctx, s));
    EXPECT_EQ(got, (std::vector<std::vector<int32_t>>{{3}, {1}, {1, 3}, {2}, {2, 3}, {1, 2}, {1, 2, 3}}));
    EXPECT_EQ(ctx.partition_list.score(7), group_score(ctx, list_of({1, 2, 3}), t));
}

TEST(Expansion, FullSearchOverThirtyMembersStopsWithAClearError) {
    std::vector<std::vector<Genotype>> rows(31, {{1, 2}});
    dna_type t = make_table(rows);
    EstimatorContext ctx(JobOptions{}, nullptr);
    fresh_lists(ctx, 10, 31);
    arctype big = all_rows(31);
    try {
        expand_all_subsets(ctx, big, t);
        FAIL() << "no error";
    } catch (const UserError& e) {
        EXPECT_NE(std::string(e.what()).find("Max Sib Size for Full Search"), std::string::npos);
    }
    EXPECT_EQ(ctx.partition_list.count(), 0);
}

TEST(Expansion, DeletionSearchCountsFollowTheReducedSearchSetting) {
    dna_type t = family_table();
    const arctype krt = list_of({5, 3, 1, 4, 2});
    struct Case {
        int r;
        int32_t count;
    };
    for (Case c : {Case{0, 1}, Case{1, 6}, Case{2, 16}}) {
        JobOptions s;
        s.reduced_search_deletion = c.r;
        EstimatorContext ctx(s, nullptr);
        fresh_lists(ctx, 100, 5);
        expand_by_deletion(ctx, krt, t);
        EXPECT_EQ(ctx.partition_list.count(), c.count) << "R = " << c.r;
        EXPECT_EQ(entry(ctx, 1), (std::vector<int32_t>{5, 3, 1, 4, 2}));  // the KRT as given
        if (c.r >= 1) {
            EXPECT_EQ(entry(ctx, 2), (std::vector<int32_t>{1, 2, 3, 4}));  // without its 1st, 5
            EXPECT_EQ(entry(ctx, 4), (std::vector<int32_t>{2, 3, 4, 5}));  // without its 3rd, 1
        }
        if (c.r == 2) {
            EXPECT_EQ(entry(ctx, 7), (std::vector<int32_t>{1, 2, 4}));   // without 5 and 3
            EXPECT_EQ(entry(ctx, 16), (std::vector<int32_t>{1, 3, 5}));  // without 4 and 2
        }
    }
}

TEST(Expansion, PairCandidatesOfferEverySingleAndPair) {
    dna_type t = family_table();
    EstimatorContext ctx(JobOptions{}, nullptr);
    fresh_lists(ctx, 100, 5);
    add_pair_candidates(ctx, t);
    EXPECT_EQ(ctx.partition_list.count(), 3 * 5 * 4 / 2);
    EXPECT_EQ(entry(ctx, 1), std::vector<int32_t>{1});
    EXPECT_EQ(entry(ctx, 2), std::vector<int32_t>{2});
    EXPECT_EQ(entry(ctx, 3), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(entry(ctx, 30), (std::vector<int32_t>{4, 5}));
}

TEST(Expansion, RankingIsByDescendingScoreWithTiesInSlotOrder) {
    dna_type t = family_table();
    EstimatorContext ctx(JobOptions{}, nullptr);
    fresh_lists(ctx, 100, 5);
    const long double scores[] = {1, 3, 1, 3, 2, -1};
    for (int32_t i = 0; i < 6; ++i) {
        int32_t m = i % 5 + 1;
        ctx.partition_list.add(&m, 1, scores[i]);
    }
    EXPECT_EQ(rank_candidates(ctx.partition_list), (std::vector<int32_t>{2, 4, 5, 1, 3, 6}));
}

// Builds the partition from entries given in rank order (scores falling).
partition_type assemble(EstimatorContext& ctx, const dna_type& t,
                        std::vector<std::pair<arctype, long double>> entries) {
    fresh_lists(ctx, 100, t.individual_count);
    for (auto& [m, x] : entries) ctx.partition_list.add(m.data() + 1, high(m), x);
    partition_type p;
    assemble_partition(ctx, t, rank_candidates(ctx.partition_list), p);
    return p;
}

TEST(Expansion, AssemblyRulesForEntriesMeetingOneTwoOrNoGroups) {
    // 1..5 one family; 6 and 7 fit nobody else (their alleles are new).
    dna_type t = family_table({{5, 6}, {7, 8}});
    EstimatorContext ctx(JobOptions{}, nullptr);

    // Inside an existing group: its union is the group itself, not better, dropped.
    partition_type p = assemble(ctx, t, {{list_of({1, 2, 3}), 10}, {list_of({2, 1}), 5}});
    EXPECT_EQ(groups_of(p), (std::vector<std::vector<int32_t>>{{1, 2, 3}}));
    EXPECT_EQ(p[1].score, group_score(ctx, list_of({1, 2, 3}), t));

    // Meeting two groups: dropped even though it would fit one of them.
    p = assemble(ctx, t, {{list_of({1, 2}), 10}, {list_of({3, 4}), 9}, {list_of({2, 3}), 8}});
    EXPECT_EQ(groups_of(p), (std::vector<std::vector<int32_t>>{{1, 2}, {3, 4}}));

    // Meeting one group: the union replaces it when it scores higher...
    p = assemble(ctx, t, {{list_of({1, 2}), 10}, {list_of({2, 3}), 9}});
    EXPECT_EQ(groups_of(p), (std::vector<std::vector<int32_t>>{{1, 2, 3}}));
    EXPECT_EQ(p[1].score, group_score(ctx, list_of({1, 2, 3}), t));
    // ...and is dropped when the union is not compatible.
    p = assemble(ctx, t, {{list_of({1, 2}), 10}, {list_of({2, 6}), 9}});
    EXPECT_EQ(groups_of(p), (std::vector<std::vector<int32_t>>{{1, 2}}));

    // Meeting none: joins the group where it gains most, or starts a group of its own.
    p = assemble(ctx, t, {{list_of({1, 2}), 10}, {list_of({3}), 0}, {list_of({6}), 0}});
    EXPECT_EQ(groups_of(p), (std::vector<std::vector<int32_t>>{{1, 2, 3}, {6}}));
    EXPECT_EQ(p[2].score, 0.0L);  // a new group keeps the entry's score

    // Between two groups it can join, the larger gain wins over the lower number:
    // (4) gains ln 2 beside (6) but ln 24 - ln 6 inside (1,2,3).
    // Group 1's score is recomputed from its members; a new group keeps the entry's.
    const long double family = group_score(ctx, list_of({1, 2, 3}), t);
    p = assemble(ctx, t, {{list_of({6}), 10}, {list_of({1, 2, 3}), family}, {list_of({4}), 0}});
    EXPECT_EQ(groups_of(p), (std::vector<std::vector<int32_t>>{{6}, {1, 2, 3, 4}}));
    EXPECT_EQ(p[2].score, group_score(ctx, list_of({1, 2, 3, 4}), t));
}

TEST(Expansion, SmallListCapacityLeavesLowScoringSinglesOut) {
    dna_type t = family_table({{5, 6}});
    EstimatorContext ctx(JobOptions{}, nullptr);
    fresh_lists(ctx, 3, 6);
    add_pair_candidates(ctx, t);
    partition_type p;
    assemble_partition(ctx, t, rank_candidates(ctx.partition_list), p);
    int32_t placed = 0;
    for (size_t i = 1; i < p.size(); ++i) placed += high(p[i].members);
    EXPECT_LT(placed, 6);  // the driver gives the others groups of their own
}

}  // namespace
}  // namespace tarnwell
