/*
 * Tests the screens that compare individuals and sib groups locus by locus, then the writers that
 * turn their results into memo lines and chart changes. Small genotype tables and partitions are
 * built by hand; the screens list reassignment candidates, the parent pairs a group allows, and
 * the pairs of groups that could share a parent. The lists are one-based with a placeholder at
 * element 0, so an empty result has size 1. In a parent genotype, 0 stands for an allele left
 * open.
 */
#include "partition/screens.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "jobs/screen_reports.h"
#include "jobs/workspace.h"
#include "test_support.h"

namespace tarnwell {
namespace {

using Genotype = std::pair<int32_t, int32_t>;

// rows[i-1][k-1] is the genotype of individual i at locus k.
dna_type make_table(std::initializer_list<std::initializer_list<Genotype>> rows) {
    // Needs at least one row, and no row longer than the first, which sets the locus count. Row 0
    // and column 0 stay unused.
    dna_type t;
    t.individual_count = static_cast<int32_t>(rows.size());
    t.locus_count = static_cast<int32_t>(rows.begin()->size());
    t.table.assign(rows.size() + 1, IntegerArray(2 * t.locus_count + 1, 0));
    int32_t i = 1;
    for (const auto& row : rows) {
        int32_t k = 1;
        for (const auto& g : row) {
            // The smaller allele goes first whatever order the caller wrote, so the alleles in
            // expected records are ascending too.
            t.table[i][2 * k - 1] = std::min(g.first, g.second);
            t.table[i][2 * k] = std::max(g.first, g.second);
            ++k;
        }
        ++i;
    }
    // The index is built from the finished table; a test that writes to the table directly has to
    // call this again.
    rebuild_genotype_index(t);
    return t;
}

arctype all_of(const dna_type& t) {
    arctype a = new_list();
    for (int32_t i = 1; i <= t.individual_count; ++i) a.push_back(i);
    return a;
}

// Three loci. Group 5 = {4, 5}; individual 7 (group 2, with 6) fits it except
// at locus 3, where it shows 12-15; individual 3 (a group of one) fits it at
// every locus; the others fit nothing anywhere.
dna_type screen_table() {
    return make_table({
        {{61, 62}, {61, 62}, {61, 62}},  // 1
        {{71, 72}, {71, 72}, {71, 72}},  // 2
        {{1, 4}, {1, 4}, {1, 2}},        // 3
        {{1, 2}, {1, 2}, {1, 1}},        // 4
        {{3, 4}, {3, 4}, {2, 2}},        // 5
        {{5, 6}, {5, 6}, {12, 12}},      // 6
        {{1, 3}, {2, 4}, {12, 15}},      // 7
    });
}
// The order here sets the group numbers: individual 3 is group 4, and {4, 5} is group 5.
partition_type screen_partition() { return make_partition({{1}, {6, 7}, {2}, {3}, {4, 5}}); }

ReassignmentList records_of(std::initializer_list<ReassignmentRecord> rows) {
    ReassignmentList m(1);
    for (const auto& r : rows) m.push_back(r);
    return m;
}

TEST(ReassignmentCandidates, FindsFitsAndSingleLocusMisfitsInListOrder) {
    const dna_type t = screen_table();
    const partition_type p = screen_partition();
    const CompatOptions opt;

    // A record is individual, own group, other group, failing locus and the genotype there; zeros
    // in the last three mean a fit at every locus. At locus 3, group 5 shows 1-1 and 2-2, so both
    // parents are 1-2 and cannot give 12-15. Individual 7 comes first because its own group is 2,
    // against 4 for individual 3.
    EXPECT_EQ(reassignment_candidates(t, p, 1, opt),
              records_of({{7, 2, 5, 3, 12, 15}, {3, 4, 5, 0, 0, 0}}));
    // No misfit allowed: only whole fits. Individual 3 is never tried against
    // the groups of one, which it would fit.
    EXPECT_EQ(reassignment_candidates(t, p, 0, opt), records_of({{3, 4, 5, 0, 0, 0}}));
}

TEST(ReassignmentCandidates, ListsEveryFailingLocusWithinTheLimit) {
    const dna_type t = screen_table();
    const partition_type p = screen_partition();
    // The limit equals the locus count, so even an individual that fails everywhere is listed.
    const ReassignmentList r = reassignment_candidates(t, p, 3, CompatOptions{});
    // Individual 6 fails group 5 at all three loci: three records, ascending loci.
    ReassignmentList six;
    // Starts at 1 to pass over the placeholder; six itself has none, so its records begin at 0.
    for (size_t i = 1; i < r.size(); ++i)
        if (r[i].individual == 6) six.push_back(r[i]);
    ASSERT_EQ(six.size(), 3u);
    EXPECT_EQ(six[0], (ReassignmentRecord{6, 2, 5, 1, 5, 6}));
    EXPECT_EQ(six[1], (ReassignmentRecord{6, 2, 5, 2, 5, 6}));
    EXPECT_EQ(six[2], (ReassignmentRecord{6, 2, 5, 3, 12, 12}));
    // Ordered by own group, member, other group, locus.
    for (size_t i = 2; i < r.size(); ++i) {
        const auto key = [](const ReassignmentRecord& a) {
            return std::tuple(a.from_group, a.individual, a.to_group, a.locus);
        };
        EXPECT_LE(key(r[i - 1]), key(r[i]));
    }
}

TEST(ReassignmentCandidates, MissingGenotypeDoesNotCountAsMisfit) {
    // Individual 3 would fail group {1, 2} at locus 1; with that genotype
    // missing it fits.
    const dna_type t = make_table({{{1, 1}, {1, 2}}, {{2, 2}, {1, 2}}, {{999, 999}, {1, 2}}});
    const partition_type p = make_partition({{1, 2}, {3}});
    // Individuals 1 and 2 already fix both parents as 1-2 at locus 1. No missing value code is set
    // here, so the case relies on the default options reading 999 as missing.
    CompatOptions opt;
    opt.use_missing_box = opt.missing_mode = true;
    EXPECT_EQ(reassignment_candidates(t, p, 1, opt), records_of({{3, 2, 1, 0, 0, 0}}));
}

struct ParentCase {
    const char* name;
    std::vector<Genotype> genotypes;
    bool missing_mode;
    std::vector<Quad> expected;
};

// The first two numbers of a Quad are one parent, the last two the other. For children 1-2 and
// 1-3, {0, 1, 2, 3} is an open allele with 1, crossed with 2-3; {1, 3, 1, 2} is 1-3 crossed with
// 1-2. Two parents give at most four different genotypes, so five classes leave no pair. Outside
// missing-value mode 999 is an ordinary allele.
TEST(ParentPairsAtLocus, Cases) {
    const std::vector<ParentCase> cases = {
        {"one heterozygous class", {{1, 2}, {1, 2}}, false, {{0, 1, 0, 2}}},
        {"two homozygous classes", {{1, 1}, {2, 2}}, false, {{1, 2, 1, 2}}},
        {"two heterozygous classes", {{1, 2}, {3, 4}}, false, {{1, 3, 2, 4}, {1, 4, 2, 3}}},
        {"shared allele", {{1, 2}, {1, 3}}, false, {{0, 1, 2, 3}, {1, 3, 1, 2}}},
        {"three classes, one pair", {{1, 1}, {1, 2}, {2, 2}}, false, {{1, 2, 1, 2}}},
        {"half-typed only", {{5, 999}}, true, {{0, 5, 0, 0}}},
        {"untyped only", {{999, 999}}, true, {{0, 0, 0, 0}}},
        {"untyped outside missing-value mode", {{999, 999}}, false, {{0, 999, 0, 999}}},
        {"half-typed allele already typed", {{1, 2}, {1, 999}, {999, 999}}, true, {{0, 1, 0, 2}}},
        {"half-typed new allele", {{1, 2}, {3, 999}}, true, {{1, 3, 0, 2}, {0, 1, 2, 3}}},
        {"five classes", {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dna_type t;
        t.individual_count = static_cast<int32_t>(c.genotypes.size());
        t.locus_count = 1;
        t.table.assign(c.genotypes.size() + 1, IntegerArray(3, 0));
        for (size_t i = 0; i < c.genotypes.size(); ++i) {
            t.table[i + 1][1] = c.genotypes[i].first;
            t.table[i + 1][2] = c.genotypes[i].second;
        }
        rebuild_genotype_index(t);
        CompatOptions opt;
        opt.use_missing_box = opt.missing_mode = c.missing_mode;
        const QuadArray got = parent_pairs_at_locus(all_of(t), t, 1, opt);
        // Stops the test before begin() + 1 could pass the end of a list without its placeholder.
        ASSERT_GE(got.size(), 1u);
        EXPECT_EQ(std::vector<Quad>(got.begin() + 1, got.end()), c.expected);
    }
}

// Exchanging the two parents makes no difference, but the alleles within a parent are compared in
// order: 1-2 and 2-1 count as different. Pairs must therefore hold each parent's smaller allele
// first to be recognised as duplicates.
TEST(ParentPairs, SameUnderExchangeAndListedOnce) {
    EXPECT_TRUE(same_parent_pair({1, 2, 3, 4}, {3, 4, 1, 2}));
    EXPECT_TRUE(same_parent_pair({1, 2, 3, 4}, {1, 2, 3, 4}));
    EXPECT_FALSE(same_parent_pair({1, 2, 3, 4}, {2, 1, 3, 4}));
    QuadArray list(1);
    add_unique_parent_pair(list, {1, 2, 3, 4});
    add_unique_parent_pair(list, {3, 4, 1, 2});
    add_unique_parent_pair(list, {1, 3, 2, 4});
    EXPECT_EQ(list, (QuadArray{{}, {1, 2, 3, 4}, {1, 3, 2, 4}}));
}

// An open allele can take whatever value the other genotype needs: 0-5 matches 5-9 with 0 as 9,
// and 0-5 matches 0-7 as 5-7. It fails against 6-7 because the known 5 has no partner. The last
// case shows that known genotypes must come in the same order.
TEST(ParentGenotypesMatch, Cases) {
    struct C {
        int32_t a, b, c, d;
        bool match;
    };
    for (const C& c : std::vector<C>{{0, 5, 5, 9, true},
                                     {5, 9, 0, 5, true},
                                     {0, 5, 0, 7, true},
                                     {0, 0, 1, 2, true},
                                     {1, 2, 0, 0, true},
                                     {1, 2, 1, 2, true},
                                     {1, 2, 1, 3, false},
                                     {0, 5, 6, 7, false},
                                     {1, 2, 2, 1, false}}) {
        EXPECT_EQ(parent_genotypes_match(c.a, c.b, c.c, c.d), c.match)
            << c.a << "," << c.b << " vs " << c.c << "," << c.d;
    }
}

TEST(HsgPairs, PairsMustShareAParentAtEveryLocus) {
    // Locus 1: groups 1 and 2 can share a parent (1,2), group 3 shares with
    // nobody. Locus 2: every group the same single genotype.
    const dna_type t = make_table({
        {{1, 1}, {5, 6}},
        {{2, 2}, {5, 6}},
        {{1, 1}, {5, 6}},
        {{1, 2}, {5, 6}},
        {{3, 3}, {5, 6}},
        {{4, 4}, {5, 6}},
    });
    const partition_type p = make_partition({{1, 2}, {3, 4}, {5, 6}});
    // Indexed by group, then locus. At locus 1 group 2 has children 1-1 and 1-2, so one parent is
    // 1-2 and the other carries a 1; group 1 also needs a 1-2 parent. Group 3 needs 3-4 twice and
    // matches neither.
    const QuadList parents = nonexcluded_parents(t, p, CompatOptions{});
    ASSERT_EQ(parents.size(), 4u);
    EXPECT_EQ(parents[1][1], (QuadArray{{}, {1, 2, 1, 2}}));
    EXPECT_EQ(parents[2][1], (QuadArray{{}, {0, 1, 1, 2}}));
    EXPECT_TRUE(groups_share_parent(parents[1][1], parents[2][1]));
    EXPECT_FALSE(groups_share_parent(parents[1][1], parents[3][1]));
    EXPECT_EQ(hsg_pairs(p, parents), (PairArray{{}, {1, 2}}));

    // Break the sharing at locus 2 only.
    dna_type t2 = t;
    // Columns 3 and 4 are locus 2. Group 2 now needs 7-8 parents and group 1 parents carrying a 9,
    // so nothing is shared there although locus 1 still agrees.
    t2.table[3][3] = t2.table[3][4] = 7;
    t2.table[4][3] = t2.table[4][4] = 8;
    t2.table[1][3] = t2.table[1][4] = 9;
    t2.table[2][3] = t2.table[2][4] = 9;
    // The copy brought along the index built for t, which does not know the new alleles.
    rebuild_genotype_index(t2);
    EXPECT_EQ(hsg_pairs(p, nonexcluded_parents(t2, p, CompatOptions{})), PairArray(1));

    EXPECT_EQ(hsg_pairs(make_partition({{1, 2}}), parents), PairArray(1));
}

// The test framework makes a new fixture for each test, so every one starts with its own workspace
// and memo.
class ScreenWriters : public ::testing::Test {
protected:
    Workspace ws;
};

TEST_F(ScreenWriters, ErrorScreenWritesLinesAndBlanksTheChart) {
    // With rows from 1 and columns from 3, individual 7 at locus 3 lies in row 7, columns 7 and 8.
    // Cells are addressed column first, and the checks on columns 6 and 9 show that the
    // neighbouring loci are untouched.
    ws.panel.set_text(Opt::GenotypesInRowsFrom, "1");
    ws.panel.set_text(Opt::GenotypesInColumnsFrom, "3");
    ws.panel.set_text(Opt::MissingValueCode, "999");
    ws.panel.set_checked(Opt::UseMissingValue, false);  // the chart is changed all the same
    const ReassignmentList records =
        reassignment_candidates(screen_table(), screen_partition(), 1, {});
    write_error_screen(ws, records);
    EXPECT_EQ(ws.memo.lines(), (std::vector<std::string>{
                                   "Ind 7 in SG 2 compatible with SG 5 except for locus 3, GT= 12-15"}));
    // Row r0 + 7 - 1, columns c0 + 2*3 - 2 and c0 + 2*3 - 1.
    EXPECT_EQ(ws.genotype_chart.cell(7, 7), "999");
    EXPECT_EQ(ws.genotype_chart.cell(8, 7), "999");
    EXPECT_EQ(ws.genotype_chart.cell(6, 7), "");
    EXPECT_EQ(ws.genotype_chart.cell(9, 7), "");

    ws.memo.clear();
    // This list is not empty: it still holds individual 3's whole fit. Only records that name a
    // locus count as genotype error findings.
    write_error_screen(ws, reassignment_candidates(screen_table(), screen_partition(), 0, {}));
    EXPECT_EQ(ws.memo.lines(), (std::vector<std::string>{"No Genotype Error Screen Findings"}));
}

TEST_F(ScreenWriters, AlternativeAssignments) {
    // The opposite choice from the error screen: the whole fit is written and individual 7's
    // misfit passed over. A list with nothing but that misfit gives the message for no findings.
    write_alternative_assignments(ws, reassignment_candidates(screen_table(), screen_partition(), 1, {}));
    write_alternative_assignments(ws, records_of({{7, 2, 5, 3, 12, 15}}));
    EXPECT_EQ(ws.memo.lines(), (std::vector<std::string>{"Ind 3 in SG 4 compatible with SG 5",
                                                         "No Alternative SG Assignments Detected"}));
}

TEST_F(ScreenWriters, HsgPairsAndParents) {
    // Both calls add to the same memo, so the expected lines run on from one writer to the next. A
    // list with only its placeholder gives the message instead of a heading.
    write_hsg_pairs(ws, PairArray{{}, {1, 2}, {2, 5}});
    write_hsg_pairs(ws, PairArray(1));
    // Individuals 1 and 2 share 1-2 at locus 1, which leaves one allele of each parent open; their
    // 3-3 and 4-4 at locus 2 fix both parents as 3-4.
    const dna_type t = make_table({{{1, 2}, {3, 3}}, {{1, 2}, {4, 4}}, {{5, 6}, {7, 8}}});
    const partition_type p = make_partition({{1, 2}, {3}});
    write_nonexcluded_parents(ws, nonexcluded_parents(t, p, {}), 2, 2);
    EXPECT_EQ(ws.memo.lines(), (std::vector<std::string>{
                                   "FSG pairs compatible as HSG:", "1-2", "2-5",
                                   "No FSG pairs compatible as HSG",
                                   "Nonexcluded Parents =",
                                   "FSG 1", "",
                                   "Locus 1", "(0,1)(0,2)", "",
                                   "Locus 2", "(3,4)(3,4)", "",
                                   "FSG 2", "",
                                   "Locus 1", "(0,5)(0,6)", "",
                                   "Locus 2", "(0,7)(0,8)", ""}));
}

}  // namespace
}  // namespace tarnwell
