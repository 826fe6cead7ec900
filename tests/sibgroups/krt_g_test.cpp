/*
 * Exercises the store of candidate groups, the partition builder and the result grid, from single
 * offers up to a full run on reference data. Store tests hand sets straight to the filter and then
 * to the store, and read the chain back. Builder tests go through init_tree, build_tree and
 * build_krt_g in that order, while driver tests make one run_krt_g call that must also place the
 * leftover individuals. The store, tree and settings live in an EstimatorContext, so a fresh
 * context or a fresh_lists call separates one scenario from the next. Entry 0 of a partition is no
 * group, which is why loops start at 1 and twelve singletons give a size of 13.
 */
#include "sibgroups/krt_g.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "jobs/workspace.h"
#include "krt_fixture.h"
#include "partition/random.h"
#include "shared_data.h"
#include "shell/errors.h"
#include "sibgroups/locus_tree.h"
#include "sibgroups/pipeline.h"

namespace tarnwell {
namespace {

using namespace testing_krt;

// The store's entries in chain order (head first), each as its members.
std::vector<std::vector<int32_t>> store_entries(const EstimatorContext& ctx) {
    std::vector<std::vector<int32_t>> out;
    const KrtStore& s = ctx.krt_store;
    // Slot 0 marks the end of the chain, so real slots start at 1 and an empty store yields an
    // empty result.
    for (int32_t slot = s.head(); slot != 0; slot = s.next(slot)) {
        // Members sit from index 1 of the row. Element 0 is skipped, and the 16-bit values widen
        // to the 32-bit type the expectations use.
        const uint16_t* row = s.members(slot);
        out.emplace_back(row + 1, row + 1 + s.size(slot));
    }
    return out;
}

// The filter, then the store, with a score of our choosing.
void offer_scored(EstimatorContext& ctx, const arctype& s, long double score) {
    // The filter is more than a test: on acceptance it has already removed the stored entries that
    // s contains, so it must run once and directly before add. Element 0 of s is skipped too,
    // which makes high(s) the member count.
    if (krt_store_filter(ctx, s)) ctx.krt_store.add(s.data() + 1, high(s), score);
}

TEST(KrtStore, FilterKeepsOnlyTheLargerOfTwoNestedKrtsInEitherOrder) {
    dna_type t = make_table({{{1, 2}}, {{1, 2}}, {{1, 3}}, {{2, 3}}});
    EstimatorContext ctx(JobOptions{}, nullptr);
    fresh_lists(ctx, 10, 4);
    offer_krt(ctx, list_of({1, 2, 3}), t);
    offer_krt(ctx, list_of({1, 2, 3, 4}), t);
    // The extra parentheses stop the preprocessor from splitting the braced list at its commas
    // into several macro arguments.
    EXPECT_EQ(store_entries(ctx), (std::vector<std::vector<int32_t>>{{1, 2, 3, 4}}));

    // Empties the store so that the second half meets the larger set first. There the filter must
    // refuse the newcomer, whereas above it had to remove an entry already stored.
    fresh_lists(ctx, 10, 4);
    offer_krt(ctx, list_of({1, 2, 3, 4}), t);
    EXPECT_FALSE(krt_store_filter(ctx, list_of({1, 2, 3})));
    EXPECT_FALSE(krt_store_filter(ctx, list_of({4, 3, 2, 1})));  // an equal set is refused
    offer_krt(ctx, list_of({1, 2, 3}), t);
    EXPECT_EQ(store_entries(ctx), (std::vector<std::vector<int32_t>>{{1, 2, 3, 4}}));
}

TEST(KrtStore, ChainRunsFromTheNewestEntryAndAWalkRemovesEveryContainedOne) {
    EstimatorContext ctx(JobOptions{}, nullptr);
    fresh_lists(ctx, 10, 9);
    offer_scored(ctx, list_of({1, 2}), 1);
    offer_scored(ctx, list_of({5, 6}), 2);
    offer_scored(ctx, list_of({3, 4}), 3);
    offer_scored(ctx, list_of({7, 8, 9}), 4);
    EXPECT_EQ(store_entries(ctx),
              (std::vector<std::vector<int32_t>>{{7, 8, 9}, {3, 4}, {5, 6}, {1, 2}}));
    // The score 0.5 is below all the stored ones, yet the set enters, since room remains and
    // containment ignores scores. The removals hit the middle and the tail of the chain, so the
    // links around (7,8,9) and (5,6) must be mended. Members keep the order in which they were
    // offered.
    offer_scored(ctx, list_of({4, 3, 2, 1}), 0.5);  // swallows (3,4) and (1,2)
    EXPECT_EQ(store_entries(ctx), (std::vector<std::vector<int32_t>>{{4, 3, 2, 1}, {7, 8, 9}, {5, 6}}));
    EXPECT_EQ(ctx.krt_store.count(), 3);
    EXPECT_EQ(ctx.krt_store.lowest_score(), 0.5L);
}

TEST(KrtStore, LowestSlotIsRecomputedAfterAWalkRemovedEntries) {
    // Capacity 2: A (1) and B (5); C (9) contains A and takes A's freed slot.
    // The lowest entry is now B, so D (6) must replace B and not C.
    EstimatorContext ctx(JobOptions{}, nullptr);
    fresh_lists(ctx, 2, 9);
    offer_scored(ctx, list_of({1, 2}), 1);  // A
    offer_scored(ctx, list_of({3, 4}), 5);  // B
    offer_scored(ctx, list_of({1, 2, 5}), 9);  // C
    EXPECT_EQ(ctx.krt_store.lowest_score(), 5.0L);
    offer_scored(ctx, list_of({6, 7}), 6);  // D
    std::vector<std::vector<int32_t>> e = store_entries(ctx);
    // Only the surviving sets matter here, not their place in the chain, so the order is
    // normalised first.
    std::sort(e.begin(), e.end());
    EXPECT_EQ(e, (std::vector<std::vector<int32_t>>{{1, 2, 5}, {6, 7}}));
    EXPECT_EQ(ctx.krt_store.lowest_score(), 6.0L);

    // A walk that empties the store leaves the reset values.
    fresh_lists(ctx, 2, 9);
    offer_scored(ctx, list_of({1, 2}), 1);
    // Calls the filter without add, which leaves the store in the state between the two steps:
    // (1,2) is gone and nothing has replaced it.
    ASSERT_TRUE(krt_store_filter(ctx, list_of({1, 2, 3})));
    EXPECT_EQ(ctx.krt_store.count(), 0);
    EXPECT_EQ(ctx.krt_store.lowest_score(), -1000.0L);
    EXPECT_EQ(ctx.krt_store.lowest_slot(), 1);
}

TEST(KrtStore, CapacityOneKeepsTheBestAndYieldsToAKrtThatContainsIt) {
    EstimatorContext ctx(JobOptions{}, nullptr);
    fresh_lists(ctx, 1, 9);
    offer_scored(ctx, list_of({1, 2}), 3);
    offer_scored(ctx, list_of({3, 4}), 2);  // not above the lowest: stays out
    offer_scored(ctx, list_of({5, 6}), 4);  // better: replaces
    EXPECT_EQ(store_entries(ctx), (std::vector<std::vector<int32_t>>{{5, 6}}));
    // The filter drops (5,6) first, so the store has a free slot when add runs and -2 is never
    // weighed against 4.
    offer_scored(ctx, list_of({5, 6, 7}), -2);  // contains it: wins whatever its score
    EXPECT_EQ(store_entries(ctx), (std::vector<std::vector<int32_t>>{{5, 6, 7}}));
}

// Individual i + 1 is child i / 3 of family i % 3. For i = 4 that is family 1, child 1, base 10,
// so the pairs (1,4) and (2,4) become (11,14) and (12,14) for individual 5.
dna_type three_families() {
    // Families (1,4,7,10), (2,5,8,11), (3,6,9,12) on disjoint alleles at two loci.
    std::vector<std::vector<Genotype>> rows;
    // Each child takes one allele from {1,2} and one from {3,4} at both loci, so all four fit a
    // single pair of parents.
    const Genotype kids[4][2] = {{{1, 3}, {1, 3}}, {{1, 4}, {2, 4}}, {{2, 3}, {2, 3}}, {{2, 4}, {1, 4}}};
    for (int32_t i = 0; i < 12; ++i) {
        const int32_t fam = i % 3, kid = i / 3, base = 10 * fam;
        rows.push_back({{kids[kid][0].first + base, kids[kid][0].second + base},
                        {kids[kid][1].first + base, kids[kid][1].second + base}});
    }
    return make_table(rows);
}

TEST(KrtG, RecoversFamiliesOnDisjointAlleles) {
    dna_type t = three_families();
    EstimatorContext ctx(JobOptions{}, nullptr);
    partition_type p;
    run_krt_g(ctx, t, all_rows(12), false, p);
    std::vector<std::vector<int32_t>> g = groups_of(p);
    // The order in which the groups are found is not part of the expectation; only their content
    // is.
    std::sort(g.begin(), g.end());
    EXPECT_EQ(g, (std::vector<std::vector<int32_t>>{{1, 4, 7, 10}, {2, 5, 8, 11}, {3, 6, 9, 12}}));
    for (size_t i = 1; i < p.size(); ++i) EXPECT_EQ(p[i].score, 0.0L);

    // KRT-MG with the suggested schedule finds the same.
    JobOptions s;
    s.algorithm = Algorithm::KrtMG;
    EstimatorContext mg(s, nullptr);
    // Reuses p, which still holds the first run's groups, so the driver must replace the old
    // content and not append to it.
    run_krt_g(mg, t, all_rows(12), false, p);
    g = groups_of(p);
    std::sort(g.begin(), g.end());
    EXPECT_EQ(g, (std::vector<std::vector<int32_t>>{{1, 4, 7, 10}, {2, 5, 8, 11}, {3, 6, 9, 12}}));
}

TEST(KrtG, TreeWithoutKrtGivesNoGroupAndTheDriverMakesSingletons) {
    // Six alleles at the locus in every three individuals: no KRT of three.
    dna_type t = make_table({{{1, 2}}, {{3, 4}}, {{5, 6}}, {{7, 8}}});
    EstimatorContext ctx(JobOptions{}, nullptr);
    init_tree(ctx);
    build_tree(ctx, t, 3);
    partition_type p;
    // Called without the driver, the builder leaves only entry 0. The singletons expected below
    // come from run_krt_g.
    build_krt_g(ctx, t, p);
    EXPECT_EQ(p.size(), 1u);
    run_krt_g(ctx, t, all_rows(4), false, p);
    EXPECT_EQ(groups_of(p), (std::vector<std::vector<int32_t>>{{1}, {2}, {3}, {4}}));
}

TEST(KrtG, KrtAboveMaxKrtStopsTheJob) {
    dna_type t = three_families();
    JobOptions s;
    // One less than the four members of each family, so the limit is passed as soon as a whole
    // family is formed.
    s.limits.max_krt = 3;
    EstimatorContext ctx(s, nullptr);
    partition_type p;
    try {
        run_krt_g(ctx, t, all_rows(12), false, p);
        // FAIL returns from the test when no exception arrives. The try block is used in place of
        // EXPECT_THROW because the message text is checked as well.
        FAIL() << "no error";
    } catch (const UserError& e) {
        EXPECT_STREQ(e.what(), "Max KRT setting too low. See Memory Allocation topic in Help File.");
    }
}

// Expands a schedule into the minimum sizes it asks for, one per pass. It starts at k.a, steps by
// k.inc and ends after k.n passes, or earlier once the size is 2 or less.
std::vector<int32_t> sizes(const JobOptions& s, int32_t count) {
    std::vector<int32_t> out;
    const KrtSchedule k = krt_g_schedule(s, count);
    int32_t a = k.a;
    for (int32_t i = 1; i <= k.n && a > 2; ++i, a = next_minimum_size(a, k.inc)) out.push_back(a);
    return out;
}

TEST(KrtG, Schedules) {
    JobOptions g;  // KRT-G
    EXPECT_EQ(sizes(g, 25), (std::vector<int32_t>{3}));
    JobOptions mg;
    mg.algorithm = Algorithm::KrtMG;
    // The size falls by 10 from 25 to 15 to 5. A further full step would pass below 3, so the last
    // size is 3.
    EXPECT_EQ(sizes(mg, 25), (std::vector<int32_t>{25, 15, 5, 3}));
    EXPECT_EQ(krt_g_schedule(mg, 25).n, 4);
    EXPECT_EQ(sizes(mg, 3), (std::vector<int32_t>{3}));
    EXPECT_EQ(sizes(mg, 2), (std::vector<int32_t>{3}));  // the driver stops on the count
    EXPECT_EQ(sizes(mg, 4), (std::vector<int32_t>{4, 3}));
    mg.use_suggested_settings = false;
    mg.minimum_krt_size = "10";
    mg.min_krt_size_increment = "5";
    mg.number_of_krt_iterations = "3";
    // 10 - 5 gives 5, and 5 - 5 would give 0, which is raised to 3. That is the third pass, so the
    // iteration count ends the list.
    EXPECT_EQ(sizes(mg, 25), (std::vector<int32_t>{10, 5, 3}));
    mg.minimum_krt_size = "2";
    // A start of 2 fails the size test before the first pass, so no size is listed.
    EXPECT_TRUE(sizes(mg, 25).empty());
    // The settings are kept as text and converted when the schedule is worked out, so a bad entry
    // surfaces there and not on assignment.
    mg.minimum_krt_size = "five";
    EXPECT_THROW(krt_g_schedule(mg, 25), EConvertError);
}

TEST(KrtG, MinimumSizeKeepsOnlyLargeGroups) {
    dna_type t = three_families();
    JobOptions s;
    s.algorithm = Algorithm::KrtMG;
    s.use_suggested_settings = false;
    s.minimum_krt_size = "5";
    // A single pass keeps the size at 5. A later pass at four or less could pick up the families
    // and defeat the test.
    s.number_of_krt_iterations = "1";
    EstimatorContext ctx(s, nullptr);
    partition_type p;
    run_krt_g(ctx, t, all_rows(12), false, p);
    EXPECT_EQ(p.size(), 13u);  // families of four never reach five: all singletons
    // Singletons must also come in individual order, entry i holding individual i. The cast is
    // needed because a size_t in braces would be a narrowing conversion.
    for (size_t i = 1; i < p.size(); ++i) EXPECT_EQ(members_of(p[i].members), std::vector<int32_t>{static_cast<int32_t>(i)});
}

TEST(KrtG, TwoIndividualsOrMinimumSizeTwoGiveSingletonsListedWithTheShowFlag) {
    Workspace ws;
    JobOptions s;
    s.algorithm = Algorithm::KrtMG;
    EstimatorContext ctx(s, &ws);
    dna_type two = make_table({{{1, 2}}, {{1, 2}}});
    partition_type p;
    run_krt_g(ctx, two, all_rows(2), true, p);
    EXPECT_EQ(groups_of(p), (std::vector<std::vector<int32_t>>{{1}, {2}}));
    // Grid cells are addressed as column, then row. Column 0 carries the row number and the
    // members follow from column 1.
    EXPECT_EQ(ws.output_grid.cell(0, 2), "2");
    EXPECT_EQ(ws.output_grid.cell(1, 2), "2");

    s.use_suggested_settings = false;
    s.minimum_krt_size = "2";
    // Built after s was changed, so that this run works from the new settings, while the grid is
    // shared with the first run.
    EstimatorContext ctx2(s, &ws);
    dna_type t = three_families();
    run_krt_g(ctx2, t, all_rows(12), true, p);
    EXPECT_EQ(p.size(), 13u);
    // The first run filled only two rows, so row 12 can come only from this one.
    EXPECT_EQ(ws.output_grid.cell(0, 12), "12");
    EXPECT_EQ(ws.output_grid.cell(1, 12), "12");
    EXPECT_EQ(ws.output_grid.cell(2, 12), "");
}

TEST(KrtG, ShowFlagRowsRunOnAcrossIterationsAndEndWithSingletons) {
    // Family (1..6) of six and family (7..9) of three, plus a stray individual 10.
    std::vector<std::vector<Genotype>> rows = {
        {{1, 3}, {1, 3}}, {{1, 4}, {1, 4}}, {{2, 3}, {2, 3}}, {{2, 4}, {2, 4}}, {{1, 3}, {2, 4}},
        {{2, 4}, {1, 3}}, {{11, 13}, {11, 13}}, {{11, 14}, {12, 14}}, {{12, 13}, {12, 13}},
        {{21, 22}, {23, 24}}};
    dna_type t = make_table(rows);
    Workspace ws;
    JobOptions s;
    s.algorithm = Algorithm::KrtMG;
    s.use_suggested_settings = false;
    s.minimum_krt_size = "6";
    // Subtracting 3 from 6 gives a second pass at size 3, just low enough for the family of three.
    s.min_krt_size_increment = "3";
    s.number_of_krt_iterations = "2";
    EstimatorContext ctx(s, &ws);
    partition_type p;
    run_krt_g(ctx, t, all_rows(10), true, p);
    EXPECT_EQ(groups_of(p), (std::vector<std::vector<int32_t>>{{1, 2, 3, 4, 5, 6}, {7, 8, 9}, {10}}));
    // Iteration 1 (size 6) lists (1..6); iteration 2 (size 3) lists (7,8,9). The
    // assembly of iteration 2 made (10) a group of its own, so no one-member row follows.
    EXPECT_EQ(ws.output_grid.cell(0, 1), "1");
    std::vector<std::string> row1, row2;
    for (int c = 1; c <= 6; ++c) row1.push_back(ws.output_grid.cell(c, 1));
    // The order of members within a listed row is left open, so the cells are compared as a sorted
    // set.
    std::sort(row1.begin(), row1.end());
    EXPECT_EQ(row1, (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
    for (int c = 1; c <= 3; ++c) row2.push_back(ws.output_grid.cell(c, 2));
    std::sort(row2.begin(), row2.end());
    EXPECT_EQ(row2, (std::vector<std::string>{"7", "8", "9"}));
    EXPECT_EQ(ws.output_grid.cell(0, 2), "2");
    EXPECT_EQ(ws.output_grid.cell(0, 3), "");
}

// Random genotypes on few alleles give many overlapping KRTs, and a small list
// makes the store replace and remove entries: the member index that speeds the
// filter must leave exactly what the plain walk leaves.
TEST(KrtG, StoreIndexGivesTheSameStoreAndPartitionAsThePlainWalk) {
    Random r;
    // The fixed seed makes failures repeatable. It is set once, outside the loop, so each round
    // draws a different table.
    r.set_seed(7);
    for (int round = 0; round < 4; ++round) {
        std::vector<std::vector<Genotype>> rows(45);
        // Gives 45 individuals four loci each. Braced initialisers are evaluated left to right, so
        // the two draws of a pair fall in a fixed order and the table does not depend on the
        // compiler.
        for (auto& row : rows)
            for (int k = 0; k < 4; ++k)
                row.push_back({1 + static_cast<int32_t>(r.random_below(4)),
                               1 + static_cast<int32_t>(r.random_below(4))});
        dna_type t = make_table(rows);
        JobOptions s;
        // Rounds 1 and 3 use the short list of 15, rounds 0 and 2 the list of 300.
        s.maximum_partition_list_size = round % 2 ? "15" : "300";
        std::vector<std::vector<std::vector<int32_t>>> stores;
        std::vector<partition_type> parts;
        // The indexed variant runs first, so element 0 of both result vectors belongs to it and
        // element 1 to the plain walk. Each gets its own context, so nothing carries over from one
        // to the other.
        for (bool enabled : {true, false}) {
            EstimatorContext ctx(s, nullptr);
            ctx.krt_filter.enabled = enabled;
            init_tree(ctx);
            build_tree(ctx, t, 3);
            partition_type p;
            build_krt_g(ctx, t, p);
            stores.push_back(store_entries(ctx));
            parts.push_back(p);
        }
        // Guards against an empty comparison: two stores with nothing in them would also be equal.
        EXPECT_GT(stores[0].size(), 5u);
        // Compares chain order and member order as well as content, so the index must cause the
        // same removals and insertions in the same sequence.
        EXPECT_EQ(stores[0], stores[1]) << "round " << round;
        // Stops the test on a mismatch, because the loop below indexes both partitions up to the
        // size of the first.
        ASSERT_EQ(parts[0].size(), parts[1].size());
        for (size_t g = 1; g < parts[0].size(); ++g) {
            EXPECT_EQ(parts[0][g].members, parts[1][g].members);
            EXPECT_EQ(parts[0][g].score, parts[1][g].score);
        }
    }
}

TEST(KrtListing, RowsShowNumbersOrLabelsAndGrowTheGrid) {
    Workspace ws;
    EstimatorContext ctx(JobOptions{}, &ws);
    // Row r of the chart gets the letters A, B and C in column 1 and x in column 2. With genotype
    // rows 1 to 3, individual 3 is labelled from the row holding C.
    for (int r = 1; r <= 3; ++r) {
        ws.genotype_chart.set_cell(1, r, std::string(1, static_cast<char>('A' + r - 1)));
        ws.genotype_chart.set_cell(2, r, "x");
    }
    ws.panel.set_text(Opt::GenotypesInRowsFrom, "1");
    ws.panel.set_text(Opt::GenotypesInRowsTo, "3");
    const int rows = ws.output_grid.row_count();
    show_krt_row(ctx, rows + 4, list_of({3, 1}));
    // Row indices start at 0, so writing to row rows + 4 needs rows + 5 rows.
    EXPECT_EQ(ws.output_grid.row_count(), rows + 5);
    EXPECT_EQ(ws.output_grid.cell(0, rows + 4), std::to_string(rows + 4));
    EXPECT_EQ(ws.output_grid.cell(2, 0), "2");
    EXPECT_EQ(ws.output_grid.cell(1, rows + 4), "3");  // numbers outside label mode

    // The range as typed into the panel, with the text expected in columns 1 and 2 for members 3
    // and 1.
    struct Case {
        const char* from;
        const char* to;
        std::vector<std::string> cells;
    };
    ctx.settings.outputs.labels_for_partition_summary = true;
    // A one-column range gives the letter alone, and two columns are joined without a separator,
    // as in Cx. A reversed range yields empty labels, and a start of 0 falls back to the numbers.
    for (const Case& c : {Case{"1", "1", {"C", "A"}}, Case{"1", "2", {"Cx", "Ax"}},
                          Case{"2", "1", {"", ""}}, Case{"0", "1", {"3", "1"}}}) {
        // Wipes the previous case's row, which could otherwise pass for this case's output.
        clear_output_grid(ctx);
        ws.panel.set_text(Opt::IndivLabelsInColumnsFrom, c.from);
        ws.panel.set_text(Opt::IndivLabelsInColumnsTo, c.to);
        show_krt_row(ctx, 1, list_of({3, 1}));
        EXPECT_EQ((std::vector<std::string>{ws.output_grid.cell(1, 1), ws.output_grid.cell(2, 1)}), c.cells)
            << c.from << " to " << c.to;
        EXPECT_EQ(ws.output_grid.cell(0, 1), "1");
    }
}

// The reference data: families recovered exactly, checked against the known truth.
TEST(KrtG, ShrimpFamiliesAreRecovered) {
    REQUIRE_SHARED_DATA("shrimp/offspring.csv");
    const std::filesystem::path dir = shared_data("shrimp");
    std::vector<std::vector<Genotype>> rows;
    std::ifstream in(dir / "offspring.csv");
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        std::stringstream ss(line);
        std::vector<int32_t> v;
        for (std::string cell; std::getline(ss, cell, ',');) v.push_back(std::stoi(cell));
        std::vector<Genotype> r;
        // Consecutive values form one genotype per locus; the bound leaves out an unpaired last
        // value.
        for (size_t k = 0; k + 1 < v.size(); k += 2) r.push_back({v[k], v[k + 1]});
        rows.push_back(r);
    }
    std::map<int32_t, std::vector<int32_t>> truth;
    std::ifstream tin(dir / "truth.csv");
    std::string line;
    // Discards the first line, which is not parsed as data. The offspring file, by contrast, is
    // read from its first line.
    std::getline(tin, line);
    while (std::getline(tin, line)) {
        std::stringstream ss(line);
        std::string row, id, fam;
        std::getline(ss, row, ',');
        // The id is read only to step over its column. Individuals are matched by row number,
        // which counts from 1 as in the partition.
        std::getline(ss, id, ',');
        std::getline(ss, fam, ',');
        truth[std::stoi(fam)].push_back(std::stoi(row));
    }
    dna_type t = make_table(rows);
    JobOptions s;
    s.use_missing_value = true;
    EstimatorContext ctx(s, nullptr);
    partition_type p;
    run_krt_g(ctx, t, all_rows(t.individual_count), false, p);
    std::vector<std::vector<int32_t>> g = groups_of(p);
    int32_t exact = 0;
    for (auto& [f, m] : truth) {
        // The search below compares whole vectors element by element, so the true members must be
        // in ascending order like those from groups_of.
        std::sort(m.begin(), m.end());
        if (std::find(g.begin(), g.end(), m) != g.end()) ++exact;
    }
    // Every one of the 13 families comes out whole and nothing else: distance 0.
    EXPECT_EQ(truth.size(), 13u);
    EXPECT_EQ(exact, 13);
    EXPECT_EQ(g.size(), truth.size());
}

}  // namespace
}  // namespace tarnwell
