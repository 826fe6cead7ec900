#include "sibgroups/krt_t.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "jobs/workspace.h"
#include "krt_fixture.h"
#include "list_support.h"
#include "shared_data.h"
#include "shell/errors.h"
#include "sibgroups/candidates.h"
#include "sibgroups/level_list.h"

namespace tarnwell {
namespace {

using namespace testing_krt;
using namespace testing_lists;

// Four individuals that fit together at both loci, whichever three are taken.
const std::vector<std::vector<Genotype>> kFourSibs = {
    {{1, 2}, {3, 4}}, {{1, 3}, {3, 5}}, {{2, 4}, {4, 6}}, {{3, 4}, {5, 6}}};
// Only 1, 2 and 3 fit together; 4 fits no pair of them.
const std::vector<std::vector<Genotype>> kOneTriple = {{{1, 1}}, {{1, 2}}, {{2, 2}}, {{3, 3}}};

struct KrtTCase {
    const char* name;
    std::vector<std::vector<Genotype>> rows;
    bool unlimited;
    const char* limit;
    int task;
    std::vector<std::string> memo;
    std::vector<std::vector<int32_t>> groups;
};

TEST(RunKrtT, CompletionLineAndPartition) {
    const std::vector<KrtTCase> cases = {
        {"fewer than three", {{{1, 2}}, {{1, 2}}}, true, "100", 0,
         {">Triplet enumeration complete. Max Size = 0"}, {{1}, {2}}},
        {"four together", kFourSibs, true, "100", 0,
         {">Triplet enumeration complete. Max Size = 4"}, {{1, 2, 3, 4}}},
        {"four together, bootstrap task", kFourSibs, true, "100", 1,
         {">Triplet enumeration complete. Max Size = 4"}, {{1, 2, 3, 4}}},
        {"pass limit 2 discards the merged set", kFourSibs, false, "2", 0,
         {">Triplet enumeration incomplete. Max Size = 0"}, {{1}, {2}, {3}, {4}}},
        {"pass limit 1 runs no pass", kFourSibs, false, "1", 0,
         {">Triplet enumeration incomplete. Max Size = 0"}, {{1}, {2}, {3}, {4}}},
        {"pass limit 3 lets the second pass list it", kFourSibs, false, "3", 0,
         {">Triplet enumeration complete. Max Size = 4"}, {{1, 2, 3, 4}}},
        {"a triple nothing merges with", kOneTriple, true, "100", 0,
         {">Triplet enumeration complete. Max Size = 3"}, {{1, 2, 3}, {4}}},
        {"no compatible triple: pairs stay apart",
         {{{1, 1}}, {{2, 2}}, {{3, 3}}, {{4, 4}}}, true, "100", 0,
         {">Triplet enumeration complete. Max Size = 0"}, {{1}, {2}, {3}, {4}}},
        {"simulation tasks write no line", kFourSibs, true, "100", 2, {}, {{1, 2, 3, 4}}},
        {"simulation tasks write no line, incomplete", kFourSibs, false, "2", 3, {},
         {{1}, {2}, {3}, {4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace ws;
        JobOptions s;
        s.task = task_of_choice(c.task);
        s.algorithm = Algorithm::KrtT;
        s.unlimited_triplet_iterations = c.unlimited;
        s.maximum_triplet_iterations = c.limit;
        EstimatorContext ctx(s, &ws);
        const dna_type t = make_table(c.rows);
        partition_type p;
        run_krt_t(ctx, t, all_rows(t.individual_count), false, p);
        EXPECT_EQ(ws.memo.lines(), c.memo);
        EXPECT_EQ(groups_of(p), c.groups);
    }
}

TEST(RunKrtT, GroupsKeepTheirScoresAndSingletonsScoreZero) {
    JobOptions s;
    s.algorithm = Algorithm::KrtT;
    EstimatorContext ctx(s, nullptr);
    const dna_type t = make_table(kOneTriple);
    partition_type p;
    run_krt_t(ctx, t, all_rows(t.individual_count), false, p);
    ASSERT_EQ(p.size(), 3u);
    // (1,1), (1,2), (2,2): ln 3! + ln 0.5 + ln 2.
    EXPECT_NEAR(static_cast<double>(p[1].score), 1.791759, 1e-6);
    EXPECT_EQ(p[2].score, 0.0L);
}

TEST(EnumerateTriplets, KrtsInPassOrder) {
    // Two families of three that never mix, and one set of four.
    const dna_type t = make_table({
        {{1, 2}, {1, 2}},     // 1: family A
        {{1, 1}, {1, 1}},     // 2: A
        {{2, 2}, {2, 2}},     // 3: A
        {{5, 6}, {5, 6}},     // 4: family B (four)
        {{5, 7}, {5, 7}},     // 5: B
        {{6, 8}, {6, 8}},     // 6: B
        {{7, 8}, {7, 8}},     // 7: B
    });
    JobOptions s;
    EstimatorContext ctx(s, nullptr);
    nodetype krts(1);
    enumerate_triplets(ctx, all_rows(t.individual_count), krts, t, 7);
    ASSERT_EQ(krts.size(), 3u);
    // Family A's triple cannot merge in the first pass, so it is listed first.
    EXPECT_EQ(krts[1].list, (arctype{0, 1, 2, 3}));
    EXPECT_EQ(krts[2].list, (arctype{0, 4, 5, 6, 7}));
    EXPECT_EQ(krts[1].first, 0);
    EXPECT_EQ(krts[1].second, 0);
}

TEST(RunKrtT, ShowFlagListsKrtsButNotSingletons) {
    Workspace ws;
    JobOptions s;
    s.algorithm = Algorithm::KrtT;
    EstimatorContext ctx(s, &ws);
    const dna_type t = make_table(kOneTriple);
    partition_type p;
    run_krt_t(ctx, t, all_rows(t.individual_count), true, p);
    EXPECT_EQ(ws.output_grid.cell(0, 1), "1");
    EXPECT_EQ(ws.output_grid.cell(1, 1), "1");
    EXPECT_EQ(ws.output_grid.cell(2, 1), "2");
    EXPECT_EQ(ws.output_grid.cell(3, 1), "3");
    EXPECT_EQ(ws.output_grid.cell(1, 2), "");
    EXPECT_EQ(groups_of(p), (std::vector<std::vector<int32_t>>{{1, 2, 3}, {4}}));
}

TEST(BuildKrtT, KrtAboveMaxKrtStopsTheJob) {
    JobOptions s;
    s.limits.max_krt = 3;
    EstimatorContext ctx(s, nullptr);
    const dna_type t = make_table(kFourSibs);
    partition_type p;
    try {
        run_krt_t(ctx, t, all_rows(t.individual_count), false, p);
        FAIL() << "no error";
    } catch (const UserError& e) {
        EXPECT_STREQ(e.what(), "Max KRT setting too low. See Memory Allocation topic in Help File.");
    }
}

TEST(BuildKrtT, CancelRequestEndsTheConstruction) {
    Workspace ws;
    ws.request_cancel();
    JobOptions s;
    EstimatorContext ctx(s, &ws);
    const dna_type t = make_table(kFourSibs);
    partition_type p;
    EXPECT_THROW(run_krt_t(ctx, t, all_rows(t.individual_count), false, p), Cancelled);
}

TEST(BuildKrtT, ProgressBarCountsKrtsWhenOn) {
    Workspace ws;
    ws.panel.set_checked(Opt::OnPartition, true);
    JobOptions s;
    EstimatorContext ctx(s, &ws);
    const dna_type t = make_table(kOneTriple);
    nodetype krts(1);
    enumerate_triplets(ctx, all_rows(t.individual_count), krts, t, 4);
    partition_type p;
    build_krt_t(ctx, krts, t, p);
    EXPECT_EQ(ws.progress.max(Bar::PartitionLeft), 1);
    EXPECT_EQ(ws.progress.position(Bar::PartitionLeft), 1);
}

// The merging passes written out plainly with the list helpers, as an oracle
// for the indexed version.
nodetype plain_enumeration(EstimatorContext& ctx, const dna_type& t, int32_t limit, bool& complete) {
    const int32_t b = t.individual_count;
    nodetype krts(1);
    IntegerMatrix level;
    complete = true;
    for (int32_t i = 1; i <= b - 2; ++i)
        for (int32_t j = i + 1; j <= b - 1; ++j)
            for (int32_t k = j + 1; k <= b; ++k)
                if (group_compatible(arctype{0, i, j, k}, t, ctx.compat, ctx.compat_scratch))
                    level.push_back({0, i, j, k});
    if (b < 3) return krts;
    bool merged = !level.empty();
    complete = !merged;
    int32_t r = 1;
    if (r == limit) merged = false;
    while (merged) {
        const IntegerMatrix w = level;
        std::vector<bool> used(w.size(), false);
        level.clear();
        merged = false;
        for (size_t k = 0; k + 1 < w.size(); ++k) {
            for (size_t l = k + 1; l < w.size(); ++l) {
                const arctype u = merge_sorted(w[k], w[l]);
                if (!group_compatible(u, t, ctx.compat, ctx.compat_scratch)) continue;
                bool inside = false;
                for (const auto& x : level) inside = inside || is_subset(u, x);
                if (!inside) level.push_back(u);
                used[k] = used[l] = merged = true;
            }
            if (!used[k]) krts.push_back(nodeunit{0, 0, w[k]});
        }
        if (!w.empty() && !used.back()) krts.push_back(nodeunit{0, 0, w.back()});
        complete = !merged;
        if (++r == limit) merged = false;
    }
    return krts;
}

TEST(EnumerateTriplets, AgreesWithThePlainPassesOnSimulatedFamilies) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        std::mt19937 rng(seed);
        const int32_t loci = 3 + static_cast<int32_t>(rng() % 2);
        const int32_t alleles = 6 + static_cast<int32_t>(rng() % 3);
        std::vector<std::vector<Genotype>> rows;
        while (rows.size() < 18) {
            std::vector<std::array<int32_t, 4>> parents(loci);
            for (auto& p : parents)
                for (auto& a : p) a = 1 + static_cast<int32_t>(rng() % alleles);
            for (int32_t m = 2 + static_cast<int32_t>(rng() % 6); m > 0 && rows.size() < 18; --m) {
                std::vector<Genotype> row;
                for (const auto& p : parents) row.push_back({p[rng() % 2], p[2 + rng() % 2]});
                rows.push_back(row);
            }
        }
        const dna_type t = make_table(rows);
        for (int32_t limit : {2, 3, 18}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " limit " << limit);
            Workspace ws;
            EstimatorContext ctx(JobOptions{}, &ws);
            nodetype got(1);
            enumerate_triplets(ctx, all_rows(t.individual_count), got, t, limit);
            bool complete = false;
            const nodetype want = plain_enumeration(ctx, t, limit, complete);
            ASSERT_EQ(got.size(), want.size());
            size_t largest = 0;
            for (size_t i = 1; i < want.size(); ++i) {
                EXPECT_EQ(got[i].list, want[i].list) << i;
                largest = std::max(largest, want[i].list.size() - 1);
            }
            EXPECT_EQ(ws.memo.lines(),
                      std::vector<std::string>{std::string(complete ? ">Triplet enumeration complete"
                                                                    : ">Triplet enumeration incomplete") +
                                               ". Max Size = " + std::to_string(largest)});
        }
    }
}

// The indexed passes test unions from the classes their parts show; check
// them where that is least obvious: the missing-value rules, and a locus with
// more genotypes than one 64-bit word holds.
TEST(EnumerateTriplets, AgreesWithThePlainPassesWithMissingValuesAndManyGenotypes) {
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        std::mt19937 rng(seed);
        const int32_t n = 72;
        std::vector<std::vector<Genotype>> rows;
        for (int32_t family = 0; static_cast<int32_t>(rows.size()) < n; ++family) {
            std::vector<std::array<int32_t, 4>> parents(4);
            for (auto& p : parents)
                for (auto& a : p) a = 1 + static_cast<int32_t>(rng() % 5);
            // Locus 4: alleles of the family's own and every member another
            // genotype, so the sample shows more than 64 genotypes there.
            for (int32_t j = 0; j < 4; ++j) parents[3][j] = 4 * family + j + 1;
            for (int32_t m = 1 + static_cast<int32_t>(rng() % 4);
                 m > 0 && static_cast<int32_t>(rows.size()) < n; --m) {
                std::vector<Genotype> row;
                for (int32_t k = 0; k < 3; ++k)
                    row.push_back({parents[k][rng() % 2], parents[k][2 + rng() % 2]});
                row.push_back({parents[3][m % 2], parents[3][2 + m / 2 % 2]});
                for (auto& g : row) {
                    if (rng() % 40 == 0) g.second = 999;
                    if (rng() % 80 == 0) g = {999, 999};
                }
                rows.push_back(row);
            }
        }
        const dna_type t = make_table(rows);
        for (const bool missing_mode : {false, true}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " missing " << missing_mode);
            JobOptions s;
            s.use_missing_value = missing_mode;
            Workspace ws;
            EstimatorContext ctx(s, &ws);
            nodetype got(1);
            enumerate_triplets(ctx, all_rows(t.individual_count), got, t, n);
            bool complete = false;
            const nodetype want = plain_enumeration(ctx, t, n, complete);
            ASSERT_EQ(got.size(), want.size());
            for (size_t i = 1; i < want.size(); ++i) EXPECT_EQ(got[i].list, want[i].list) << i;
        }
    }
}

// Random families on few alleles, some genotypes half or wholly missing: the
// triple search looks at a table of genotype pairs first and a pass at one
// locus's class words first; both must let through every pair the full test
// takes, with and without the missing-value rules.
TEST(EnumerateTriplets, AgreesWithThePlainPassesOnManyRandomTables) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        const uint32_t missing = seed % 2 == 0 ? 25 : 0;  // about one genotype in `missing`
        // The plain passes are slow on the larger sets that missing values allow.
        const int32_t n = 14 + static_cast<int32_t>(rng() % (missing != 0 ? 10 : 16));
        const int32_t loci = 3 + static_cast<int32_t>(rng() % 3);
        std::vector<std::vector<Genotype>> rows;
        while (static_cast<int32_t>(rows.size()) < n) {
            std::vector<std::array<int32_t, 4>> parents(loci);
            for (auto& p : parents)
                for (auto& a : p) a = 1 + static_cast<int32_t>(rng() % (5 + seed % 5));
            for (int32_t m = 1 + static_cast<int32_t>(rng() % 7);
                 m > 0 && static_cast<int32_t>(rows.size()) < n; --m) {
                std::vector<Genotype> row;
                for (const auto& p : parents) {
                    Genotype g{p[rng() % 2], p[2 + rng() % 2]};
                    if (missing != 0 && rng() % missing == 0) g.second = 999;
                    if (missing != 0 && rng() % (2 * missing) == 0) g = {999, 999};
                    row.push_back(g);
                }
                rows.push_back(row);
            }
        }
        const dna_type t = make_table(rows);
        for (const bool missing_mode : {false, true}) {
            if (missing_mode && missing == 0) continue;
            SCOPED_TRACE(testing::Message() << "seed " << seed << " missing " << missing_mode);
            JobOptions s;
            s.use_missing_value = missing_mode;
            Workspace ws;
            EstimatorContext ctx(s, &ws);
            nodetype got(1);
            enumerate_triplets(ctx, all_rows(n), got, t, n);
            bool complete = false;
            const nodetype want = plain_enumeration(ctx, t, n, complete);
            ASSERT_EQ(got.size(), want.size());
            for (size_t i = 1; i < want.size(); ++i) ASSERT_EQ(got[i].list, want[i].list) << i;
        }
    }
}

// Families of four told apart at one locus only, each family with alleles of
// its own and every member another genotype: 100 genotypes there, two words
// of classes. A union of sets from two families fails on classes of either word.
TEST(EnumerateTriplets, FamiliesToldApartOnlyBeyondTheFirstGenotypeWord) {
    std::vector<std::vector<Genotype>> rows;
    for (int32_t f = 0; f < 25; ++f)
        for (int32_t m = 0; m < 4; ++m) {
            Genotype g{4 * f + 1 + m % 2, 4 * f + 3 + m / 2};
            if (f % 5 == 1 && m == 3) g.second = 999;  // half-typed, its other allele known
            rows.push_back({{1, 2}, g});
        }
    const dna_type t = make_table(rows);
    for (const bool missing_mode : {false, true}) {
        SCOPED_TRACE(missing_mode ? "missing-value mode" : "plain");
        JobOptions s;
        s.use_missing_value = missing_mode;
        EstimatorContext ctx(s, nullptr);
        nodetype got(1);
        enumerate_triplets(ctx, all_rows(t.individual_count), got, t, t.individual_count);
        bool complete = false;
        const nodetype want = plain_enumeration(ctx, t, t.individual_count, complete);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 1; i < want.size(); ++i) EXPECT_EQ(got[i].list, want[i].list) << i;
        // Each of the 20 families without the code is one KRT of four.
        int32_t fours = 0;
        for (size_t i = 1; i < got.size(); ++i) fours += high(got[i].list) == 4;
        EXPECT_GE(fours, 20);
    }
}

// Reads a comma-separated genotype chart of the shared data.
dna_type read_chart(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::vector<Genotype>> rows;
    std::string line;
    while (std::getline(in, line)) {
        std::stringstream ss(line);
        std::vector<int32_t> v;
        std::string cell;
        while (std::getline(ss, cell, ',')) v.push_back(std::stoi(cell));
        std::vector<Genotype> row;
        for (size_t k = 0; k + 1 < v.size(); k += 2) row.push_back({v[k], v[k + 1]});
        if (!row.empty()) rows.push_back(row);
    }
    return make_table(rows);
}

TEST(RunKrtT, ShrimpDataGivesAPartitionOfCompatibleGroups) {
    REQUIRE_SHARED_DATA("shrimp/offspring.csv");
    const dna_type t = read_chart(std::string(TARNWELL_SHARED_DATA) + "/shrimp/offspring.csv");
    ASSERT_EQ(t.individual_count, 59);
    JobOptions s;
    s.algorithm = Algorithm::KrtT;
    EstimatorContext ctx(s, nullptr);
    partition_type p;
    run_krt_t(ctx, t, all_rows(t.individual_count), false, p);
    std::multiset<int32_t> seen;
    for (size_t g = 1; g < p.size(); ++g) {
        EXPECT_TRUE(group_compatible(p[g].members, t, ctx.compat, ctx.compat_scratch)) << g;
        for (size_t i = 1; i < p[g].members.size(); ++i) {
            seen.insert(p[g].members[i]);
            if (i > 1) {
                EXPECT_LT(p[g].members[i - 1], p[g].members[i]);
            }
        }
    }
    std::multiset<int32_t> all;
    for (int32_t i = 1; i <= 59; ++i) all.insert(i);
    EXPECT_EQ(seen, all);
}

}  // namespace
}  // namespace tarnwell

namespace tarnwell {
namespace {

using namespace testing_krt;

// Identical genotypes: every set is compatible, so the passes grow without end
// in sight; the triple search must still stop when asked and stay bounded.
dna_type identical(int32_t n) {
    return make_table(std::vector<std::vector<Genotype>>(static_cast<size_t>(n), {{1, 2}, {3, 4}}));
}

// A cancel asked for 100 ms into the search of n identical individuals on
// the given threads: the search stops with the message, once.
void expect_cancel_stops_search(int32_t n, int threads) {
    Workspace ws;
    ws.threads = threads;
    JobOptions s;
    s.algorithm = Algorithm::KrtT;
    EstimatorContext ctx(s, &ws);
    const dna_type t = identical(n);
    std::thread canceller([&ws] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ws.request_cancel();
    });
    nodetype krts;
    EXPECT_THROW(enumerate_triplets(ctx, all_rows(n), krts, t, n), Cancelled);
    canceller.join();
    EXPECT_EQ(ws.memo.lines(), std::vector<std::string>{">Task Cancelled"});
}

TEST(EnumerateTriplets, ACancelRequestStopsThePasses) {
    // Over a minute of passes when not stopped: the cancel comes while the
    // passes run, long after the triples are found.
    expect_cancel_stops_search(16, Workspace::default_thread_count());
}

TEST(EnumerateTriplets, ProgressRunsOverTheTriplesWhenOn) {
    // No triple fits, so the triple phase is the only stage: one step per first member.
    const dna_type t = make_table({{{1, 1}}, {{2, 2}}, {{3, 3}}, {{4, 4}}, {{5, 5}}});
    for (bool on : {true, false}) {
        Workspace ws;
        ws.panel.set_checked(Opt::OnKrtListConstruction, on);
        JobOptions s;
        s.algorithm = Algorithm::KrtT;
        EstimatorContext ctx(s, &ws);
        nodetype krts;
        enumerate_triplets(ctx, all_rows(5), krts, t, 5);
        EXPECT_EQ(ws.progress.max(Bar::KrtListConstruction), 3);
        EXPECT_EQ(ws.progress.position(Bar::KrtListConstruction), on ? 2 : 0);
    }
}

TEST(EnumerateTriplets, ALevelListBeyondTheTreeMemoryStopsWithItsMessage) {
    JobOptions s;
    s.algorithm = Algorithm::KrtT;
    EstimatorContext ctx(s, 1);  // one megabyte
    nodetype krts;
    try {
        enumerate_triplets(ctx, all_rows(60), krts, identical(60), 60);
        FAIL() << "no limit";
    } catch (const UserError& e) {
        const std::string m = e.what();
        EXPECT_EQ(m.rfind("Triplet enumeration would hold more than ", 0), 0u) << m;
        EXPECT_NE(m.find(" candidate sets. Set Maximum Triplet Iterations or use KRT-G."), std::string::npos) << m;
    }
    // The level and the pass it merges stay within the megabyte together.
    EXPECT_GT(ctx.memory.held(MemoryAccount::LevelLists), 0u);
    EXPECT_LE(ctx.memory.held(MemoryAccount::LevelLists), uint64_t{1} << 20);
}

}  // namespace
}  // namespace tarnwell

namespace tarnwell {
namespace {

using namespace testing_krt;

// n offspring of families at `loci` loci of `alleles` alleles, each family of
// `largest` offspring or, with random_sizes, of 1 to `largest`; in family
// order or shuffled.
struct FamilyShape {
    int32_t loci, alleles, largest;
    bool random_sizes, shuffled;
};
dna_type simulated_families(uint32_t seed, int32_t n, const FamilyShape& shape) {
    std::mt19937 rng(seed);
    std::vector<std::vector<Genotype>> rows;
    while (static_cast<int32_t>(rows.size()) < n) {
        std::vector<std::array<int32_t, 4>> parents(static_cast<size_t>(shape.loci));
        for (auto& p : parents)
            for (auto& a : p) a = 1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(shape.alleles));
        const int32_t size = shape.random_sizes
                                 ? 1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(shape.largest))
                                 : shape.largest;
        for (int32_t m = 0; m < size && static_cast<int32_t>(rows.size()) < n; ++m) {
            std::vector<Genotype> row;
            for (const auto& p : parents) row.push_back({p[rng() % 2], p[2 + rng() % 2]});
            rows.push_back(row);
        }
    }
    if (shape.shuffled) std::shuffle(rows.begin(), rows.end(), rng);
    return make_table(rows);
}

// Families of ten: over a thousand triples and long passes, so both the
// triple search and the passes run in pieces when there are threads.
dna_type families_of_ten(uint32_t seed, int32_t n) {
    return simulated_families(seed, n, {6, 8, 10, false, false});
}

TEST(EnumerateTriplets, ParallelPiecesGiveTheSameKrtsForOneTwoAndManyThreads) {
    for (uint32_t seed : {3u, 8u}) {
        const dna_type t = families_of_ten(seed, 120);
        std::vector<std::vector<int32_t>> reference;
        std::vector<std::string> reference_memo;
        for (int threads : {1, 2, 7}) {
            Workspace ws;
            ws.threads = threads;
            EstimatorContext ctx(JobOptions{}, &ws);
            nodetype krts;
            enumerate_triplets(ctx, all_rows(t.individual_count), krts, t, t.individual_count);
            std::vector<std::vector<int32_t>> got;
            for (size_t i = 1; i < krts.size(); ++i) got.push_back(members_of(krts[i].list));
            if (threads == 1) {
                reference = got;
                reference_memo = ws.memo.lines();
                EXPECT_GT(reference.size(), 5u);
            } else {
                EXPECT_EQ(got, reference) << "seed " << seed << ", " << threads << " threads";
                EXPECT_EQ(ws.memo.lines(), reference_memo);
            }
        }
    }
}

TEST(EnumerateTriplets, ParallelPiecesStopOnACancelAndAtTheLimit) {
    expect_cancel_stops_search(40, 4);  // a first pass of 49 million unions
    // The same message, at the same set, as on one thread.
    std::vector<std::string> messages;
    for (int threads : {1, 4}) {
        Workspace ws;
        ws.threads = threads;
        ws.limits.tree_memory = 1;
        JobOptions s;
        s.algorithm = Algorithm::KrtT;
        EstimatorContext ctx(s, &ws);
        nodetype krts;
        try {
            enumerate_triplets(ctx, all_rows(70), krts, identical(70), 70);
        } catch (const UserError& e) {
            messages.push_back(e.what());
        }
    }
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], messages[1]);
}

}  // namespace
}  // namespace tarnwell

namespace tarnwell {
namespace {

using namespace testing_krt;

// Families of 1 to 30 at 10 loci of 10 alleles: the large families' passes
// would run for many minutes.
dna_type families_of_one_to_thirty(uint32_t seed, int32_t n) {
    return simulated_families(seed, n, {10, 10, 30, true, true});
}

// Families of ten at 6 loci of 6 alleles: too few genotypes to tell the
// families apart, so the sets to merge multiply.
dna_type families_at_six_loci_of_six_alleles(uint32_t seed, int32_t n) {
    return simulated_families(seed, n, {6, 6, 10, false, true});
}

// The KRTs, or the message the search stopped with.
struct SearchOutcome {
    std::vector<std::vector<int32_t>> krts;
    std::string message;
    std::vector<std::string> memo;
    bool operator==(const SearchOutcome&) const = default;
};

// work_limit 0: the limit of the tree memory and the sample, as in a job.
SearchOutcome search(const dna_type& t, int threads, int64_t work_limit, int32_t tree_memory = 1000) {
    Workspace ws;
    ws.threads = threads;
    ws.limits.tree_memory = tree_memory;
    JobOptions s;
    s.algorithm = Algorithm::KrtT;
    EstimatorContext ctx(s, &ws);
    ctx.krt_t_work_limit = work_limit;
    SearchOutcome out;
    nodetype krts;
    try {
        enumerate_triplets(ctx, all_rows(t.individual_count), krts, t, t.individual_count);
        for (size_t i = 1; i < krts.size(); ++i) out.krts.push_back(members_of(krts[i].list));
    } catch (const UserError& e) {
        out.message = e.what();
    }
    out.memo = ws.memo.lines();
    return out;
}

TEST(EnumerateTriplets, RunawayInputsStopAtTheWorkLimitWithItsMessage) {
    struct Case {
        const char* name;
        dna_type table;
        int64_t limit;
    };
    const Case cases[] = {
        // 300 identical genotypes "1,2": every set fits every other.
        {"identical", make_table(std::vector<std::vector<Genotype>>(300, {{1, 2}})), 500'000},
        // The next two at the limit a job has, in a second or so.
        {"families of 1 to 30", families_of_one_to_thirty(5, 200), 0},
        {"6 loci of 6 alleles", families_at_six_loci_of_six_alleles(5, 400), 0},
    };
    for (const Case& c : cases)
        for (int threads : {1, 3}) {
            const SearchOutcome out = search(c.table, threads, c.limit);
            EXPECT_EQ(out.message, kKrtTStoppedMessage) << c.name << ", " << threads << " threads";
            EXPECT_TRUE(out.memo.empty()) << c.name;
        }
}

TEST(EnumerateTriplets, TheWorkLimitStopsAtTheSamePointWhateverTheThreads) {
    // Limits that fall in the triple search, in each pass and beyond the
    // whole search; the level list's own limit is met on the way for some.
    const dna_type t = families_of_ten(3, 120);
    const SearchOutcome whole = search(t, 1, int64_t{1} << 40);
    ASSERT_TRUE(whole.message.empty());
    int stopped = 0;
    for (int64_t limit = 1000; limit < (int64_t{1} << 26); limit = limit * 5 / 2) {
        const SearchOutcome one = search(t, 1, limit);
        stopped += one.message == kKrtTStoppedMessage;
        if (one.message.empty()) {
            EXPECT_EQ(one, whole) << limit;
        }
        for (int threads : {2, 5}) EXPECT_EQ(search(t, threads, limit), one) << limit << ", " << threads;
    }
    EXPECT_GT(stopped, 3);
    // A level list over its memory before the work limit, and the reverse.
    const dna_type same = make_table(std::vector<std::vector<Genotype>>(90, {{1, 2}}));
    for (int64_t limit : {int64_t{20'000}, int64_t{200'000}, int64_t{2'000'000}}) {
        const SearchOutcome one = search(same, 1, limit, 1);
        EXPECT_FALSE(one.message.empty());
        for (int threads : {2, 4}) EXPECT_EQ(search(same, threads, limit, 1), one) << limit;
    }
}

TEST(EnumerateTriplets, TheWorkLimitFollowsTheTreeMemoryAndTheSampleAndIsShownInTheSystemBox) {
    EXPECT_EQ(krt_t_work_limit(1000, 18), 100'000'000);
    EXPECT_EQ(krt_t_work_limit(1000, 447), 100'000'000);
    EXPECT_EQ(krt_t_work_limit(1000, 448), 100'352'000);
    EXPECT_EQ(krt_t_work_limit(1000, 5000), 12'500'000'000);
    EXPECT_EQ(krt_t_work_limit(3, 1001), 1'503'000);
    EXPECT_EQ(krt_t_work_limit(std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()),
              std::numeric_limits<int64_t>::max());
    Workspace ws;
    EXPECT_EQ(ws.panel.text(Opt::KrtTWorkLimit), "100000000, or 500 N^2 for N individuals above 447");
    ws.set_limits(MemoryLimits{201, 3000, 6000});
    EXPECT_EQ(ws.panel.text(Opt::KrtTWorkLimit), "20100000, or 100.5 N^2 for N individuals above 447");
    // A job's search meets the limit of its tree memory: families of ten need
    // more than a megabyte's 100,000 and far less than 1000 megabytes'.
    const dna_type t = families_of_ten(3, 120);
    EXPECT_TRUE(search(t, 1, 0).message.empty());
    EXPECT_EQ(search(t, 1, 0, 1).message, kKrtTStoppedMessage);
}

// Over few individuals a level list marks the subsets of its sets; its
// containment answers must be those of the lists by member, whatever the
// order of the sets, across a clear and a swap.
TEST(LevelList, MarkedSubsetsAnswerAsTheListsByMemberDo) {
    std::mt19937 rng(11);
    const int32_t few = LevelList::kMarkedUniverse;
    LevelList marked(few, 1), listed(few + 1, 1), spare(few, 1);
    ASSERT_TRUE(marked.marked());
    ASSERT_FALSE(listed.marked());
    const uint64_t classes = 1;
    auto random_set = [&](int32_t most) {
        std::vector<int32_t> m;
        const uint32_t keep = rng() % 4 == 0 ? 3 : 1;  // some sets dense, most sparse
        for (int32_t i = 1; i <= few; ++i)
            if (static_cast<int32_t>(m.size()) < most && rng() % (keep + 2) < keep) m.push_back(i);
        if (m.empty()) m.push_back(1 + static_cast<int32_t>(rng() % few));
        return m;
    };
    for (int round = 0; round < 3; ++round) {
        int held = 0;
        for (int op = 0; op < 3000; ++op) {
            const std::vector<int32_t> m = random_set(op % 7 == 0 ? few : 8);
            const int32_t n = static_cast<int32_t>(m.size());
            const uint64_t hash = LevelList::hash_of(m.data(), n);
            const bool want = listed.contains_superset(m.data(), n, hash);
            uint32_t bits = 0;
            for (int32_t x : m) bits |= uint32_t{1} << (x - 1);
            ASSERT_EQ(marked.contains_superset(m.data(), n, hash), want) << round << " " << op;
            ASSERT_EQ(marked.contains_subset(bits), want) << round << " " << op;
            if (!want && rng() % 3 == 0) {
                marked.append(m.data(), n, &classes, hash);
                listed.append(m.data(), n, &classes, hash);
                EXPECT_EQ(marked.subset(marked.size() - 1), bits);
                ++held;
            }
        }
        EXPECT_GT(held, 20);
        // The pass's lists change places, and the new one starts empty.
        marked.swap(spare);
        marked.clear();
        listed.clear();
        EXPECT_EQ(marked.size(), 0);
    }
}

}  // namespace
}  // namespace tarnwell
