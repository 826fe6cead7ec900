/*
 * Checks how parents are rebuilt from the genotypes of a sibling group and how a bootstrap
 * replicate is drawn from them. Small hand-worked groups come first, then random samples compared
 * with a plain reference version of the same algorithm. The code under test and the reference run
 * on separate generators with equal seeds, so both the values and the number and order of draws
 * have to agree. Tables count from 1: locus l is in columns 2l-1 and 2l, and the parents of group
 * g are rows 2g-1 and 2g.
 */
#include "resample/bootstrap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "table_fixture.h"
#include "test_support.h"

namespace tarnwell {
namespace {

using testing_tables::Genotype;
using testing_tables::raw_table;

struct ParentsCase {
    const char* name;
    std::vector<Genotype> members;  // one locus
    // Expected parent rows 1 and 2. A parent that needs a single allele is written as a
    // homozygote, such as {1, 1}.
    Genotype first, second;
};

dna_type parents_of(const std::vector<Genotype>& members, std::optional<int32_t> missing,
                    Random* random = nullptr) {
    std::vector<testing_tables::Genotypes> rows;
    std::vector<int32_t> group;
    // Puts the members into one group, numbered from 1 to match the table rows.
    for (size_t i = 0; i < members.size(); ++i) {
        rows.push_back({members[i]});
        group.push_back(static_cast<int32_t>(i) + 1);
    }
    const dna_type t = raw_table(rows);
    // The result table must already have its two rows and one locus; the zeros are placeholders to
    // be overwritten.
    dna_type parents = raw_table({{{0, 0}}, {{0, 0}}});
    Random own;
    reconstruct_parents(random ? *random : own, make_partition({group}), t, parents, missing);
    return parents;
}

TEST(ReconstructParents, Examples) {
    // In "four alleles" the splits {1,3}/{2,4} and {1,4}/{2,3} both need four alleles, and the
    // earlier one is kept. In "order counts" the unflipped split needs {1,2}/{2,1}, four in total,
    // while flipping the second genotype needs just {1}/{2}. Groups without a solution get 999
    // even though no missing code is passed.
    const ParentsCase cases[] = {
        {"one heterozygous member", {{1, 2}}, {1, 1}, {2, 2}},
        {"one homozygous member", {{3, 3}}, {3, 3}, {3, 3}},
        {"all members alike", {{1, 2}, {1, 2}, {1, 2}}, {1, 1}, {2, 2}},
        {"four alleles", {{1, 2}, {3, 4}}, {1, 3}, {2, 4}},
        {"order counts: second split wins", {{1, 2}, {2, 1}}, {1, 1}, {2, 2}},
        {"three genotypes", {{1, 2}, {1, 3}, {2, 3}}, {1, 2}, {2, 3}},
        {"no feasible split", {{1, 2}, {3, 4}, {5, 6}}, {999, 999}, {999, 999}},
        {"five genotypes", {{1, 1}, {1, 2}, {2, 2}, {1, 3}, {2, 3}}, {999, 999}, {999, 999}},
    };
    for (const auto& c : cases) {
        const dna_type p = parents_of(c.members, std::nullopt);
        EXPECT_EQ((Genotype{p.table[1][1], p.table[1][2]}), c.first) << c.name;
        EXPECT_EQ((Genotype{p.table[2][1], p.table[2][2]}), c.second) << c.name;
    }
}

TEST(ReconstructParents, MissingValues) {
    // For "missing ignored" the first split gives {1,2}/{3}, three alleles, and the second gives
    // {1,3}/{2}, also three, so the first stays. For "one allele observed" the second parent ends
    // up empty and copies the 5 of the first.
    const ParentsCase cases[] = {
        {"all missing", {{999, 999}, {999, 999}}, {999, 999}, {999, 999}},
        {"one allele observed", {{5, 999}, {5, 999}}, {5, 5}, {5, 5}},
        {"missing ignored", {{1, 999}, {2, 3}}, {1, 2}, {3, 3}},
    };
    for (const auto& c : cases) {
        Random r;
        r.random_seed = 11;
        const dna_type p = parents_of(c.members, 999, &r);
        EXPECT_EQ((Genotype{p.table[1][1], p.table[1][2]}), c.first) << c.name;
        EXPECT_EQ((Genotype{p.table[2][1], p.table[2][2]}), c.second) << c.name;
        EXPECT_EQ(r.random_seed, 11u) << c.name;  // no parent had two alleles to choose from
    }
}

TEST(ReconstructParents, EmptyParentDrawsOneOfTheOthersTwoAlleles) {
    // P1 gets nothing observed; P2 holds {4, 6}: one draw picks P1's allele.
    Random r;
    r.random_seed = 1;
    // Copied before the call, so the test can replay the single draw from the same state.
    Random expected = r;
    const dna_type p = parents_of({{999, 4}, {999, 6}}, 999, &r);
    const int32_t pick = static_cast<int32_t>(expected.random_fraction() * 2) + 1;
    EXPECT_EQ(r.random_seed, expected.random_seed);
    EXPECT_EQ(p.table[1][1], pick == 1 ? 4 : 6);
    EXPECT_EQ(p.table[1][2], p.table[1][1]);
    EXPECT_EQ((Genotype{p.table[2][1], p.table[2][2]}), (Genotype{4, 6}));
}


// ---- many groups and loci against the splits as the algorithm lists them ----

// The parents of one group at one locus: every split in its fixed order, the
// first of the smallest total kept, then the completion with a missing code.
std::pair<std::vector<int32_t>, std::vector<int32_t>> reference_parents(
    Random& r, const std::vector<Genotype>& genotypes, std::optional<int32_t> code) {
    std::vector<Genotype> distinct;
    // Distinct genotypes stay in order of first appearance, which fixes the numbering of the
    // splits. {1,2} and {2,1} count as two.
    for (const Genotype& g : genotypes)
        if (std::find(distinct.begin(), distinct.end(), g) == distinct.end()) distinct.push_back(g);
    const int32_t d = static_cast<int32_t>(distinct.size());
    const int32_t none = code ? *code : 999;
    if (d > 4) return {{none}, {none}};
    auto add = [&](std::vector<int32_t>& set, int32_t a) {
        if (code && a == *code) return;
        if (std::find(set.begin(), set.end(), a) == set.end()) set.push_back(a);
    };
    std::vector<int32_t> best1, best2;
    // An accepted split totals at most 4 alleles, so 10 can double as the mark for "none found".
    size_t best = 10;
    // The first genotype is never flipped, because flipping all of them would merely exchange the
    // two parents. That leaves 2^(d-1) splits, and d must be at least 1.
    for (int32_t split = 1; split <= (1 << (d - 1)); ++split) {
        std::vector<int32_t> p1, p2;
        for (int32_t i = 1; i <= d; ++i) {
            // Bit i-2 of split-1 says whether genotype i is flipped. With d = 3 and split = 3,
            // split-1 is binary 10: genotype 2 stays as it is and genotype 3 gives its second
            // allele to the first parent.
            const int32_t c = i == 1 ? 1 : 1 + (((split - 1) >> (i - 2)) & 1);
            const Genotype& g = distinct[i - 1];
            add(p1, c == 1 ? g.first : g.second);
            add(p2, c == 1 ? g.second : g.first);
        }
        // The strict comparison keeps the earliest split among those with equal totals.
        if (p1.size() <= 2 && p2.size() <= 2 && p1.size() + p2.size() < best) {
            best = p1.size() + p2.size();
            best1 = p1;
            best2 = p2;
        }
    }
    if (best == 10) return {{none}, {none}};
    if (code) {
        // An empty parent takes its allele from the other one. A single allele is copied without a
        // draw; a choice between two costs one draw, which the seed comparison in the caller would
        // notice.
        auto complete = [&](std::vector<int32_t>& empty, const std::vector<int32_t>& other) {
            if (!empty.empty() || other.empty()) return;
            empty.push_back(other.size() == 1 ? other[0]
                                              : other[static_cast<size_t>(std::floor(r.random_fraction() * 2))]);
        };
        complete(best1, best2);
        complete(best2, best1);
        // Both are still empty only if no member had an observed allele.
        if (best1.empty() && best2.empty()) best1 = best2 = {*code};
    }
    return {best1, best2};
}

// A random sample of n individuals at L loci (alleles 1..5, sometimes the
// code) split into random groups; compatible or not, every group has parents.
struct RandomSample {
    dna_type table;
    partition_type partition;
};

RandomSample random_sample(Random& r, int32_t n, int32_t loci, bool with_code) {
    std::vector<testing_tables::Genotypes> rows(static_cast<size_t>(n));
    for (auto& row : rows)
        for (int32_t l = 0; l < loci; ++l) {
            auto allele = [&] {
                // Without a code the short-circuit skips the first draw, so each allele then costs
                // one draw instead of up to two.
                return with_code && r.random_below(6) == 0 ? 999 : 1 + static_cast<int32_t>(r.random_below(5));
            };
            const int32_t x = allele();
            row.push_back({x, allele()});
        }
    std::vector<std::vector<int32_t>> groups;
    for (int32_t i = 1; i <= n; ++i) {
        // Starting a group with the individual itself means no group is ever empty, and the
        // emptiness test keeps random_below from being called with 0.
        if (groups.empty() || r.random_below(3) == 0)
            groups.push_back({i});
        else
            groups[r.random_below(static_cast<uint32_t>(groups.size()))].push_back(i);
    }
    return {raw_table(rows), make_partition(groups)};
}

TEST(ReconstructParents, EveryGroupAndLocusIsItsBestSplitAsWritten) {
    Random sampler;
    sampler.random_seed = 31;
    for (int round = 0; round < 40; ++round) {
        const bool with_code = round % 2 == 1;
        const RandomSample s = random_sample(sampler, 12, 3, with_code);
        const std::optional<int32_t> code = with_code ? std::optional<int32_t>{999} : std::nullopt;
        const int32_t groups = high(s.partition);
        dna_type parents = raw_table(std::vector<testing_tables::Genotypes>(
            static_cast<size_t>(2 * groups), testing_tables::Genotypes(3, Genotype{0, 0})));
        Random got, want;
        // Equal seeds let the reference replay the draws, provided it visits the loci within
        // groups in the same order as reconstruct_parents.
        got.random_seed = want.random_seed = 1000u + static_cast<uint32_t>(round);
        reconstruct_parents(got, s.partition, s.table, parents, code);
        for (int32_t g = 1; g <= groups; ++g)
            for (int32_t l = 1; l <= 3; ++l) {
                std::vector<Genotype> genotypes;
                const arctype& m = s.partition[g].members;
                for (int32_t i = 1; i <= high(m); ++i)
                    genotypes.push_back({s.table.table[m[i]][2 * l - 1], s.table.table[m[i]][2 * l]});
                const auto [p1, p2] = reference_parents(want, genotypes, code);
                // The reference lists one or two alleles per parent; a lone allele is doubled to
                // match the table.
                const Genotype first{p1[0], p1.size() == 1 ? p1[0] : p1[1]};
                const Genotype second{p2[0], p2.size() == 1 ? p2[0] : p2[1]};
                EXPECT_EQ((Genotype{parents.table[2 * g - 1][2 * l - 1], parents.table[2 * g - 1][2 * l]}), first)
                    << "round " << round << " group " << g << " locus " << l;
                EXPECT_EQ((Genotype{parents.table[2 * g][2 * l - 1], parents.table[2 * g][2 * l]}), second)
                    << "round " << round << " group " << g << " locus " << l;
            }
        // Equal end states show that no draw was added or left out, even where the alleles happen
        // to agree.
        EXPECT_EQ(got.random_seed, want.random_seed) << "round " << round;
    }
}

// A replicate: the parents resampled, then for each group, member in list
// order and locus, one allele of the first parent and one of the second.
TEST(DrawReplicate, ResampledParentsThenTwoDrawsPerMemberAndLocus) {
    Random sampler;
    sampler.random_seed = 8;
    for (auto mode : {bootstrap_mode::condition_on_alleles, bootstrap_mode::condition_on_genotypes,
                      bootstrap_mode::unconditional_bootstrap}) {
        const RandomSample s = random_sample(sampler, 15, 4, false);
        auto estimate = std::make_shared<partition_type>(s.partition);
        Random got;
        got.random_seed = 77;
        const auto source = make_replicate_source(got, mode, estimate, s.table, std::nullopt);
        // Taken after make_replicate_source, so draws made while building the source stay out of
        // the comparison.
        Random want = got;
        dna_type resampled = source->parents;
        const dna_type offspring = draw_replicate(got, *source, resampled);

        dna_type r = source->parents;
        resample_table(want, mode, source->parents, r, std::nullopt);
        EXPECT_EQ(resampled.table, r.table);
        ASSERT_EQ(offspring.individual_count, 15);
        for (int32_t g = 1; g <= high(s.partition); ++g) {
            const arctype& m = s.partition[g].members;
            for (int32_t i = 1; i <= high(m); ++i)
                for (int32_t l = 1; l <= 4; ++l) {
                    // random_below(2) adds 0 or 1 and so selects column 2l-1 or 2l. The two draws
                    // stand in separate statements to keep the first parent's draw ahead of the
                    // second's.
                    const int32_t a = r.table[2 * g - 1][2 * l - 1 + static_cast<int32_t>(want.random_below(2))];
                    const int32_t b = r.table[2 * g][2 * l - 1 + static_cast<int32_t>(want.random_below(2))];
                    // Offspring keep the individual numbers of the sample, and the first parent's
                    // allele comes first, unsorted.
                    EXPECT_EQ(offspring.table[m[i]][2 * l - 1], a) << "member " << m[i] << " locus " << l;
                    EXPECT_EQ(offspring.table[m[i]][2 * l], b) << "member " << m[i] << " locus " << l;
                }
        }
        EXPECT_EQ(got.random_seed, want.random_seed);
    }
}

}  // namespace
}  // namespace tarnwell
