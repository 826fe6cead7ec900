/*
 * Checks the test that decides whether a group of individuals could all be children of one pair of
 * parents, judging by their genotypes at a locus. Small hand-made cases fix the expected answers.
 * Random and exhaustive lists are then run through the working functions and through two slower
 * references: a search over parent pairs, and a plain rewrite of the algorithm. Genotypes are
 * reduced to distinct ordered classes, and each class is turned one way or the other to split its
 * alleles between two parental sides. Groups, tables and class lists count from 1, with slot 0 as
 * a placeholder.
 */
#include "partition/compatibility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "table_fixture.h"

namespace tarnwell {
namespace {

using testing_tables::Genotypes;
using testing_tables::raw_table;

// A one-locus table of the given genotypes and the group of all of them.
std::pair<dna_type, arctype> one_locus(const Genotypes& g) {
    std::vector<Genotypes> rows;
    arctype group = new_list();
    for (size_t i = 0; i < g.size(); ++i) {
        rows.push_back({g[i]});
        // Row i of the input becomes individual i + 1, because slot 0 of the table is not an
        // individual.
        group.push_back(static_cast<int32_t>(i) + 1);
    }
    dna_type t = raw_table(rows);
    // An empty list gives no row to take the locus count from, so locus 1 is set up by hand: only
    // the placeholder row, with columns 0 to 2.
    if (g.empty()) t.locus_count = 1, t.table.assign(1, IntegerArray(3, 0));
    return {t, group};
}

// The three option sets used throughout: box off, box on with missing mode off, and both on with
// 999 as the missing code.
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

// None of these alleles equals 999, so the three option sets must agree. Five distinct classes
// fail at once, since two parents with two alleles each give at most 2 x 2 = 4 genotypes.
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

// With the box off, 999 counts as an ordinary allele. So (1,2), (1,999), (2,999), (999,999) passes
// there with parents (1,999) and (2,999), while (1,2), (3,4), (999,999) passes only in missing
// mode, where the untyped genotype adds no constraint.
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
    // Taken as an allele, 999 needs a place beside 5, 6 and 7, and however the classes are turned
    // one side gets three alleles. In missing mode the three known alleles fit into the four
    // parental places.
    EXPECT_FALSE(locus_compatible(group, t, 1, box_only(), s));
    EXPECT_TRUE(locus_compatible(group, t, 1, missing(), s));
}

TEST(LocusCompatible, ManyHalfTypedClassesFailWithoutOverrunningTheScratch) {
    Genotypes g;
    // Forty half-typed classes bring forty different alleles, far above the four that two parents
    // can carry, so the answer must be false however many classes have to be collected first.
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
    // Starting b at a and d at c lists each parent's unordered genotype once: 15 per parent, 225
    // pairs. Alleles 1 to 5 suffice because the caller draws from the same range.
    for (int a = 1; a <= 5; ++a)
        for (int b = a; b <= 5; ++b)
            for (int c = 1; c <= 5; ++c)
                for (int d = c; d <= 5; ++d) {
                    bool all = true;
                    for (auto [x, y] : g) {
                        // Either allele may have come from either parent, so both assignments are
                        // tried. For (1,2) with parents (2,3) and (1,4), only the second one
                        // holds.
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
            // Sorting keeps (2,1) from counting as a class apart from (1,2). Otherwise (1,3),
            // (3,1), (1,4), (2,3), (2,4) would be five classes and fail, although parents (1,2)
            // and (3,4) give them all.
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

// The test written out plainly: classes in order of first appearance, every
// orientation pattern with both sides sorted and counted, sets kept with
// add_unique. The working version takes short cuts; it must answer the same.
using Classes = std::vector<std::pair<int32_t, int32_t>>;

int32_t distinct_count(std::vector<int32_t> v) {
    // std::unique drops only neighbouring repeats, so the values must be sorted first; v is a
    // copy, and the caller's order is kept.
    std::sort(v.begin(), v.end());
    return static_cast<int32_t>(std::unique(v.begin(), v.end()) - v.begin());
}

// first_fixed: class 1 never turned (2^(n-1) patterns), else all 2^n.
bool plain_orientation(const Classes& cls, bool first_fixed) {
    const int32_t n = static_cast<int32_t>(cls.size());
    // Turning every class just swaps the two sides, so holding the first one still loses no answer
    // and halves the work: 4 patterns instead of 8 for three classes. This form needs n of at
    // least 1, or the shift count is negative.
    const int32_t patterns = first_fixed ? 1 << (n - 1) : 1 << n;
    for (int32_t c = 0; c < patterns; ++c) {
        std::vector<int32_t> a, b;
        for (int32_t j = 0; j < n; ++j) {
            // With the first class fixed, bit j - 1 belongs to class j, otherwise bit j does.
            const bool turned = first_fixed ? j > 0 && ((c >> (j - 1)) & 1) : ((c >> j) & 1);
            a.push_back(turned ? cls[j].second : cls[j].first);
            b.push_back(turned ? cls[j].first : cls[j].second);
        }
        // Each side holds what one parent passed on, so at most two distinct alleles. For (1,2),
        // (3,4), (1,3), (2,4) with the first fixed, c = 5 turns the second and fourth: the sides
        // are 1,4,1,4 and 2,3,3,2, and the pattern passes.
        if (distinct_count(a) <= 2 && distinct_count(b) <= 2) return true;
    }
    return false;
}

bool plain_missing_value_test(const Classes& cls, const CompatOptions& opt) {
    // In missing mode a collects the alleles of fully typed classes, and b those same alleles plus
    // the known ones of half-typed classes. b therefore contains a, and the size difference is the
    // number of alleles seen only beside a missing one.
    std::vector<int32_t> a, b;
    Classes typed;
    int32_t h = 0;
    auto add_unique = [](std::vector<int32_t>& v, int32_t x) {
        if (std::find(v.begin(), v.end(), x) == v.end()) v.push_back(x);
    };
    if (opt.missing_mode) {
        for (auto [x, y] : cls) {
            if (x != opt.code && y != opt.code) {
                add_unique(a, x), add_unique(a, y), add_unique(b, x), add_unique(b, y);
                // A homozygous class takes its allele from both parents, so it uses up one more
                // parental place than its distinct alleles show.
                h += x == y;
                typed.push_back({x, y});
            } else {
                if (x != opt.code) add_unique(b, x);
                if (y != opt.code) add_unique(b, y);
            }
        }
    } else {
        typed = cls;
    }
    const int32_t t = static_cast<int32_t>(typed.size());
    if (t > 4) return false;
    // Two classes (x,y) and (u,v) always fit parents (x,u) and (y,v), so the patterns matter only
    // from three classes on.
    bool result = t <= 2 || plain_orientation(typed, true);
    if (opt.missing_mode && result) {
        const int32_t d = static_cast<int32_t>(b.size() - a.size());
        const int32_t na = static_cast<int32_t>(a.size());
        // Two parents have four allele places; na + h are taken. With (1,1) typed, 4 - 1 - 1 = 2
        // are free, so (2,999) and (3,999) fit but adding (4,999) does not. Three distinct typed
        // classes already need all four places, leaving no room for a new allele.
        if (d > 0 && (t >= 3 || d > 4 - na - h)) result = false;
    }
    return result;
}

bool plain_locus_compatible(const Genotypes& g, const CompatOptions& opt) {
    Classes cls;
    for (auto p : g)
        if (std::find(cls.begin(), cls.end(), p) == cls.end()) cls.push_back(p);
    // This branch comes before the limit of four classes, because in missing mode only fully typed
    // classes count towards it. (1,2), (1,999), (2,999), (3,999), (4,999) is five classes and
    // still passes.
    if (opt.use_missing_box) return plain_missing_value_test(cls, opt);
    const int32_t n = static_cast<int32_t>(cls.size());
    if (n > 4) return false;
    return n <= 2 || plain_orientation(cls, false);
}

// The scratch comes from the caller and is reused across lists and options, so an answer that
// depended on leftovers of an earlier call would show up as a mismatch. A failed ASSERT leaves
// only this helper; the calling loop goes on.
void expect_same_as_plain(const Genotypes& g, CompatScratch& s) {
    auto [t, group] = one_locus(g);
    PairArray pairs(1);
    Classes cls;
    for (auto p : g)
        if (std::find(cls.begin(), cls.end(), p) == cls.end()) {
            cls.push_back(p);
            pairs.push_back({p.first, p.second});
        }
    // Code 3 makes the code collide with ordinary small alleles too.
    for (const CompatOptions& opt : {plain(), box_only(), missing(), CompatOptions{true, true, 3},
                                     CompatOptions{true, false, 3}}) {
        ASSERT_EQ(locus_compatible(group, t, 1, opt, s), plain_locus_compatible(g, opt))
            << show(g) << " box " << opt.use_missing_box << " mode " << opt.missing_mode
            << " code " << opt.code;
        ASSERT_EQ(missing_value_test(pairs, opt), plain_missing_value_test(cls, opt)) << show(g);
    }
    const int32_t n = high(pairs);
    // classes_compatible is compared only for three or four classes, the sizes at which the
    // reference needs the orientation search. Its arrays count from 0, hence the shift from
    // pairs[j + 1].
    if (n == 3 || n == 4) {
        int32_t first[4], second[4];
        for (int32_t j = 0; j < n; ++j) {
            first[j] = pairs[j + 1].first;
            second[j] = pairs[j + 1].second;
        }
        ASSERT_EQ(classes_compatible(first, second, n, plain()), plain_orientation(cls, false))
            << show(g);
    }
}

TEST(LocusCompatible, EveryShortGenotypeListAgreesWithThePlainTest) {
    // Every list of up to four genotypes over alleles 1..4 and the code.
    const int32_t values[] = {1, 2, 3, 4, 999};
    Genotypes pairs;
    for (int32_t x : values)
        for (int32_t y : values)
            if (x <= y) pairs.push_back({x, y});
    const int32_t p = static_cast<int32_t>(pairs.size());
    CompatScratch s;
    Genotypes g;
    for (int32_t len = 1; len <= 4; ++len) {
        int32_t total = 1;
        for (int32_t i = 0; i < len; ++i) total *= p;
        for (int32_t code = 0; code < total; ++code) {
            g.clear();
            // The list number is read as digits in base p, lowest first. With p = 15 and len = 2,
            // code 17 gives digits 2 and 1, that is (1,3) and (1,2). Here code is not the
            // missing-value code.
            for (int32_t i = 0, c = code; i < len; ++i, c /= p) g.push_back(pairs[c % p]);
            expect_same_as_plain(g, s);
        }
    }
}

TEST(LocusCompatible, LongAndUnorderedGenotypeListsAgreeWithThePlainTest) {
    std::mt19937 rng(21);
    std::uniform_int_distribution<int32_t> allele(1, 7), size(5, 14);
    CompatScratch s;
    for (int trial = 0; trial < 20000; ++trial) {
        Genotypes g;
        for (int32_t n = size(rng); n > 0; --n) {
            int32_t x = allele(rng), y = allele(rng);
            // A drawn 7 stands for the missing code, so about one allele in seven is missing and
            // half-typed classes turn up often.
            if (x == 7) x = 999;
            if (y == 7) y = 999;
            g.push_back({x, y});  // either order: (2,1) is a class of its own
        }
        expect_same_as_plain(g, s);
    }
}

TEST(GroupCompatible, EveryLocusMustPass) {
    // Individuals 1..3 are compatible at locus 1 and not at locus 2.
    const dna_type t = raw_table({{{1, 2}, {1, 1}}, {{1, 2}, {2, 2}}, {{3, 4}, {3, 3}}});
    CompatScratch s;
    const arctype all = {0, 1, 2, 3}, two = {0, 1, 2};
    EXPECT_TRUE(locus_compatible(all, t, 1, plain(), s));
    // Locus 2 holds (1,1), (2,2), (3,3): each homozygote puts its allele on both sides, which
    // makes three per side. Without individual 3 there are two classes, and the group passes.
    EXPECT_FALSE(locus_compatible(all, t, 2, plain(), s));
    EXPECT_FALSE(group_compatible(all, t, plain(), s));
    EXPECT_TRUE(group_compatible(two, t, plain(), s));
    // This overload takes a pointer and a count, so the run starts at index 0 with no placeholder.
    const int32_t run[] = {3, 1};
    EXPECT_TRUE(group_compatible(run, 2, t, plain(), s));
    EXPECT_TRUE(group_compatible(new_list(), t, plain(), s));
}

TEST(ClassesCompatible, ThreeAndFourClasses) {
    auto pairs = [](const Genotypes& g) {
        PairArray p(1);
        for (auto& [a, b] : g) p.push_back({a, b});
        return p;
    };
    auto compatible = [](const Genotypes& g) {
        std::vector<int32_t> first, second;
        for (auto& [a, b] : g) {
            first.push_back(a);
            second.push_back(b);
        }
        return classes_compatible(first.data(), second.data(), static_cast<int32_t>(g.size()),
                                  plain());
    };
    EXPECT_TRUE(compatible({{1, 2}, {3, 4}, {1, 3}, {2, 4}}));
    EXPECT_FALSE(compatible({{1, 2}, {1, 3}, {1, 4}}));
    EXPECT_TRUE(compatible({{1, 1}, {2, 2}, {1, 2}}));
    // The extra (1,2) cannot help: alleles 1, 2 and 3 are already on both sides through the
    // homozygotes.
    EXPECT_FALSE(compatible({{1, 1}, {2, 2}, {3, 3}, {1, 2}}));
    EXPECT_TRUE(missing_value_test(pairs({{2, 4}, {1, 3}, {2, 3}, {1, 4}}), plain()));
    EXPECT_FALSE(missing_value_test(pairs({{1, 2}, {3, 4}, {5, 6}}), plain()));
}

TEST(GenotypeClasses, FirstAppearanceOrderAndMembersInGroupOrder) {
    const dna_type t = raw_table({{{1, 2}}, {{3, 3}}, {{1, 2}}, {{3, 3}}, {{2, 5}}});
    const arctype group = {0, 4, 1, 2, 3, 5};
    const nodetype c = genotype_classes(1, group, t);
    ASSERT_EQ(high(c), 3);
    EXPECT_EQ(c[1].first, 3);
    EXPECT_EQ(c[1].second, 3);
    // Individual 4 comes first in the group, so its genotype (3,3) becomes class 1, and its
    // members stay in group order, 4 before 2, not sorted by number.
    EXPECT_EQ(c[1].list, (arctype{0, 4, 2}));
    EXPECT_EQ(c[2].list, (arctype{0, 1, 3}));
    EXPECT_EQ(c[3].list, (arctype{0, 5}));
    EXPECT_EQ(find_class(1, 2, c), 2);
    // The lookup respects allele order: (2,1) does not match the class (1,2), and 0 means not
    // found, which is free because classes count from 1.
    EXPECT_EQ(find_class(2, 1, c), 0);
    EXPECT_TRUE(high(genotype_classes(1, new_list(), t)) == 0);
}

}  // namespace
}  // namespace tarnwell
