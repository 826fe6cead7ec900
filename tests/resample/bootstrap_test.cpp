#include "resample/bootstrap.h"

#include <gtest/gtest.h>

#include "table_fixture.h"
#include "test_support.h"

namespace tarnwell {
namespace {

using testing_tables::Genotype;
using testing_tables::raw_table;

struct ParentsCase {
    const char* name;
    std::vector<Genotype> members;  // one locus
    Genotype first, second;
};

dna_type parents_of(const std::vector<Genotype>& members, std::optional<int32_t> missing,
                    Random* random = nullptr) {
    std::vector<testing_tables::Genotypes> rows;
    std::vector<int32_t> group;
    for (size_t i = 0; i < members.size(); ++i) {
        rows.push_back({members[i]});
        group.push_back(static_cast<int32_t>(i) + 1);
    }
    const dna_type t = raw_table(rows);
    dna_type parents = raw_table({{{0, 0}}, {{0, 0}}});
    Random own;
    reconstruct_parents(random ? *random : own, make_partition({group}), t, parents, missing);
    return parents;
}

TEST(ReconstructParents, Examples) {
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
    Random expected = r;
    const dna_type p = parents_of({{999, 4}, {999, 6}}, 999, &r);
    const int32_t pick = static_cast<int32_t>(expected.random_fraction() * 2) + 1;
    EXPECT_EQ(r.random_seed, expected.random_seed);
    EXPECT_EQ(p.table[1][1], pick == 1 ? 4 : 6);
    EXPECT_EQ(p.table[1][2], p.table[1][1]);
    EXPECT_EQ((Genotype{p.table[2][1], p.table[2][2]}), (Genotype{4, 6}));
}

}  // namespace
}  // namespace tarnwell
