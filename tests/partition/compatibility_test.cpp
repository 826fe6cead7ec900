#include "partition/compatibility.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace tarnwell {
namespace {

using Genotypes = std::vector<std::pair<int32_t, int32_t>>;

// One locus per column of genotypes: rows[i][k] is individual i+1 at locus k+1.
dna_type make_table(const std::vector<Genotypes>& rows) {
    dna_type t;
    t.individual_count = static_cast<int32_t>(rows.size());
    t.locus_count = rows.empty() ? 0 : static_cast<int32_t>(rows[0].size());
    t.table.assign(rows.size() + 1, IntegerArray(2 * t.locus_count + 1, 0));
    for (size_t i = 0; i < rows.size(); ++i)
        for (int32_t k = 1; k <= t.locus_count; ++k) {
            t.table[i + 1][2 * k - 1] = rows[i][k - 1].first;
            t.table[i + 1][2 * k] = rows[i][k - 1].second;
        }
    return t;
}

// A one-locus table of the given genotypes and the group of all of them.
std::pair<dna_type, arctype> one_locus(const Genotypes& g) {
    std::vector<Genotypes> rows;
    arctype group = new_list();
    for (size_t i = 0; i < g.size(); ++i) {
        rows.push_back({g[i]});
        group.push_back(static_cast<int32_t>(i) + 1);
    }
    dna_type t = make_table(rows);
    if (g.empty()) t.locus_count = 1, t.table.assign(1, IntegerArray(3, 0));
    return {t, group};
}

CompatOptions plain() {
    return {};
}
CompatOptions box_only() {
    return {true, false, 999};
}  // tasks (3) and (4)
CompatOptions missing() {
    return {true, true, 999};
}

std::string show(const Genotypes& g) {
    std::string s;
    for (auto& [a, b] : g) {
        s.append("(").append(std::to_string(a)).append(",");
        s.append(std::to_string(b)).append(")");
    }
    return s;
}

TEST(LocusCompatible, ClassSetsWithoutMissingAllelesAgreeInEveryMode) {
    const std::vector<std::pair<Genotypes, bool>> cases = {
        {{{1, 3}, {1, 4}, {2, 3}, {2, 4}}, true},
        {{{1, 2}, {3, 4}, {1, 3}, {2, 4}}, true},  // parents (1,4) and (2,3)
        {{{1, 1}, {2, 2}, {1, 2}}, true},
        {{{1, 1}, {2, 2}, {3, 3}}, false},
        {{{1, 2}, {1, 3}, {1, 4}}, false},
        {{{1, 2}, {3, 4}, {5, 6}}, false},
        {{{1, 3}, {1, 4}, {2, 3}, {2, 4}, {1, 2}}, false},  // five classes
        {{{1, 1}, {1, 2}, {1, 3}, {2, 3}, {3, 3}}, false},
        {{{1, 2}, {3, 4}}, true},
        {{{7, 8}}, true},
        {{}, true},
        {{{1, 2}, {1, 2}, {3, 4}, {3, 4}, {1, 2}}, true},
        {{{1, 1}, {1, 2}, {1, 3}}, true},  // parents (1,2) and (1,3)
        {{{1, 2}, {1, 3}, {2, 3}}, true},
        {{{1, 1}, {2, 3}, {1, 4}}, false},
        {{{1, 2}, {2, 1}, {3, 3}}, true},  // (2,1) is its own class: parents (1,3), (2,3)
    };
    for (const auto& [g, expected] : cases) {
        auto [t, group] = one_locus(g);
        for (const CompatOptions& opt : {plain(), box_only(), missing()}) {
            CompatScratch s;
            EXPECT_EQ(locus_compatible(group, t, 1, opt, s), expected)
                << show(g) << " box " << opt.use_missing_box << " mode " << opt.missing_mode;
        }
    }
}

TEST(LocusCompatible, MissingValueCases) {
    struct Case {
        Genotypes g;
        bool missing_mode;  // with the box on
        bool box_off;       // with the box off
    };
    const std::vector<Case> cases = {
        {{{1, 2}, {3, 999}}, true, true},
        {{{1, 2}, {3, 4}, {5, 999}}, false, false},
        {{{1, 1}, {2, 999}, {3, 999}}, true, false},
        {{{1, 1}, {2, 999}, {3, 999}, {4, 999}}, false, false},
        {{{5, 999}, {6, 999}, {7, 999}, {8, 999}}, true, false},
        {{{5, 999}, {6, 999}, {7, 999}, {8, 999}, {9, 999}}, false, false},
        {{{1, 2}, {3, 4}, {999, 999}}, true, false},
        {{{1, 1}, {1, 2}, {2, 2}, {999, 999}}, true, false},
        {{{1, 2}, {1, 999}, {2, 999}, {999, 999}}, true, true},
        {{{1, 1}, {1, 2}, {2, 2}, {3, 999}}, false, false},  // ab x ab leaves no room for c
        {{{1, 2}, {3, 999}, {4, 999}}, true, false},
        {{{1, 2}, {3, 999}, {4, 999}, {5, 999}}, false, false},
        {{{1, 1}, {1, 999}, {2, 999}, {3, 999}}, true, false},
        {{{1, 1}, {2, 2}, {1, 999}}, true, false},
        {{{1, 1}, {2, 2}, {3, 999}}, false, false},
    };
    for (const auto& c : cases) {
        auto [t, group] = one_locus(c.g);
        CompatScratch s;
        EXPECT_EQ(locus_compatible(group, t, 1, missing(), s), c.missing_mode) << show(c.g);
        EXPECT_EQ(locus_compatible(group, t, 1, plain(), s), c.box_off) << show(c.g);
    }
}

TEST(LocusCompatible, BoxOnOutsideMissingModeTreatsTheCodeAsAnAllele) {
    auto [t, group] = one_locus({{5, 999}, {6, 999}, {7, 999}});
    CompatScratch s;
    EXPECT_FALSE(locus_compatible(group, t, 1, box_only(), s));
    EXPECT_TRUE(locus_compatible(group, t, 1, missing(), s));
}

TEST(LocusCompatible, ManyHalfTypedClassesFailWithoutOverrunningTheScratch) {
    Genotypes g;
    for (int32_t a = 1; a <= 40; ++a) g.push_back({a, 999});
    g.push_back({999, 999});
    auto [t, group] = one_locus(g);
    CompatScratch s;
    EXPECT_FALSE(locus_compatible(group, t, 1, missing(), s));
    PairArray pairs(1);
    for (auto& [a, b] : g) pairs.push_back({a, b});
    EXPECT_FALSE(missing_value_test(pairs, missing()));
}

// A group is compatible at a locus exactly when two parents exist whose
// gametes give every genotype; check the test against that definition.
bool parents_exist(const Genotypes& g) {
    for (int a = 1; a <= 5; ++a)
        for (int b = a; b <= 5; ++b)
            for (int c = 1; c <= 5; ++c)
                for (int d = c; d <= 5; ++d) {
                    bool all = true;
                    for (auto [x, y] : g) {
                        const bool xy = (x == a || x == b) && (y == c || y == d);
                        const bool yx = (y == a || y == b) && (x == c || x == d);
                        if (!xy && !yx) {
                            all = false;
                            break;
                        }
                    }
                    if (all) return true;
                }
    return false;
}

TEST(LocusCompatible, AgreesWithTheParentPairDefinition) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> allele(1, 5), size(1, 7);
    for (int trial = 0; trial < 3000; ++trial) {
        Genotypes g;
        const int n = size(rng);
        for (int i = 0; i < n; ++i) {
            int x = allele(rng), y = allele(rng);
            if (x > y) std::swap(x, y);
            g.push_back({x, y});
        }
        auto [t, group] = one_locus(g);
        CompatScratch s;
        const bool expected = parents_exist(g);
        ASSERT_EQ(locus_compatible(group, t, 1, plain(), s), expected) << show(g);
        ASSERT_EQ(locus_compatible(group, t, 1, box_only(), s), expected) << show(g);
        ASSERT_EQ(locus_compatible(group, t, 1, missing(), s), expected) << show(g);
    }
}

TEST(GroupCompatible, EveryLocusMustPass) {
    // Individuals 1..3 are compatible at locus 1 and not at locus 2.
    const dna_type t = make_table({{{1, 2}, {1, 1}}, {{1, 2}, {2, 2}}, {{3, 4}, {3, 3}}});
    CompatScratch s;
    const arctype all = {0, 1, 2, 3}, two = {0, 1, 2};
    EXPECT_TRUE(locus_compatible(all, t, 1, plain(), s));
    EXPECT_FALSE(locus_compatible(all, t, 2, plain(), s));
    EXPECT_FALSE(group_compatible(all, t, plain(), s));
    EXPECT_TRUE(group_compatible(two, t, plain(), s));
    const int32_t run[] = {3, 1};
    EXPECT_TRUE(group_compatible(run, 2, t, plain(), s));
    EXPECT_TRUE(group_compatible(new_list(), t, plain(), s));
}

TEST(OrientationTest, ThreeAndFourClasses) {
    auto pairs = [](const Genotypes& g) {
        PairArray p(1);
        for (auto& [a, b] : g) p.push_back({a, b});
        return p;
    };
    EXPECT_TRUE(orientation_test(4, pairs({{1, 2}, {3, 4}, {1, 3}, {2, 4}})));
    EXPECT_FALSE(orientation_test(3, pairs({{1, 2}, {1, 3}, {1, 4}})));
    EXPECT_TRUE(orientation_test(3, pairs({{1, 1}, {2, 2}, {1, 2}})));
    EXPECT_FALSE(orientation_test(4, pairs({{1, 1}, {2, 2}, {3, 3}, {1, 2}})));
    EXPECT_TRUE(missing_value_test(pairs({{2, 4}, {1, 3}, {2, 3}, {1, 4}}), plain()));
    EXPECT_FALSE(missing_value_test(pairs({{1, 2}, {3, 4}, {5, 6}}), plain()));
}

TEST(OrientationBits, RowRHoldsBitRMinusOneOfTheColumn) {
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 8; ++c) EXPECT_EQ(orientation_bits[r][c], ((c - 1) >> (r - 1)) & 1);
}

TEST(GenotypeClasses, FirstAppearanceOrderAndMembersInGroupOrder) {
    const dna_type t = make_table({{{1, 2}}, {{3, 3}}, {{1, 2}}, {{3, 3}}, {{2, 5}}});
    const arctype group = {0, 4, 1, 2, 3, 5};
    const nodetype c = genotype_classes(1, group, t);
    ASSERT_EQ(high(c), 3);
    EXPECT_EQ(c[1].first, 3);
    EXPECT_EQ(c[1].second, 3);
    EXPECT_EQ(c[1].list, (arctype{0, 4, 2}));
    EXPECT_EQ(c[2].list, (arctype{0, 1, 3}));
    EXPECT_EQ(c[3].list, (arctype{0, 5}));
    EXPECT_EQ(find_class(1, 2, c), 2);
    EXPECT_EQ(find_class(2, 1, c), 0);
    EXPECT_TRUE(high(genotype_classes(1, new_list(), t)) == 0);
}

}  // namespace
}  // namespace tarnwell
