// A construction split across the worker pool gives the serial one's tree,
// KRTs and partition, whatever the thread count, also when it runs inside a
// pool task, and fails with the same message when the tree is out of room.
// The pair candidates scored on the pool fill the partition list as the
// serial loop does, and the reassignment screen in pieces lists the serial
// records.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "jobs/workspace.h"
#include "krt_fixture.h"
#include "partition/random.h"
#include "partition/screens.h"
#include "shell/errors.h"
#include "shell/progress_model.h"
#include "shell/worker_pool.h"
#include "sibgroups/assembly.h"
#include "sibgroups/candidates.h"
#include "sibgroups/krt_g.h"
#include "sibgroups/locus_tree.h"

namespace tarnwell {
namespace {

using namespace testing_krt;

// Families of 1 to 12 from random parents; a few genotypes mistyped or missing (code 0).
dna_type family_table(Random& r, int32_t n, int32_t loci, int32_t alleles, bool missing) {
    std::vector<std::vector<Genotype>> rows;
    while (static_cast<int32_t>(rows.size()) < n) {
        const int32_t family = 1 + static_cast<int32_t>(r.random_below(12));
        std::vector<std::vector<int32_t>> parents(static_cast<size_t>(loci));
        for (auto& p : parents)
            for (int q = 0; q < 4; ++q)
                p.push_back(1 +
                            static_cast<int32_t>(r.random_below(static_cast<uint32_t>(alleles))));
        for (int32_t c = 0; c < family && static_cast<int32_t>(rows.size()) < n; ++c) {
            std::vector<Genotype> row;
            for (int32_t k = 0; k < loci; ++k) {
                int32_t x = parents[k][r.random_below(2)], y = parents[k][2 + r.random_below(2)];
                if (r.random_below(20) == 0)
                    x = 1 + static_cast<int32_t>(r.random_below(static_cast<uint32_t>(alleles)));
                if (missing && r.random_below(10) == 0) x = 0;
                row.push_back({x, y});
            }
            rows.push_back(row);
        }
    }
    return make_table(rows);
}

struct Built {
    std::vector<std::vector<int32_t>> nodes;  // classes, first child, child count per node
    std::vector<std::vector<int32_t>> krts;   // recorded leaves
    std::vector<std::vector<int32_t>> groups;
    std::string error;
};

Built build_with(const JobOptions& s, const dna_type& t, WorkerPool* pool,
                 int32_t tree_memory = 1000, int64_t capacity = 0, uint64_t tree_bytes = 0) {
    Built b;
    EstimatorContext ctx(s, tree_memory);
    ctx.pool = pool;
    if (capacity > 0) ctx.tree.capacity = capacity;
    if (tree_bytes > 0) ctx.memory.tree_limit = tree_bytes;
    try {
        init_tree(ctx);
        build_tree(ctx, t, 3);
        for (int32_t i = 0; i < ctx.tree.used; ++i) {
            const TreeNode& node = ctx.tree.nodes[i];
            std::vector<int32_t> v(node.classes + 1, node.classes + 1 + node.class_count);
            v.push_back(node.first_child);
            v.push_back(node.child_count);
            b.nodes.push_back(v);
        }
        for (size_t l = 0; l + 1 < ctx.tree.leaf_start.size(); ++l)
            b.krts.emplace_back(ctx.tree.leaf_members.begin() + ctx.tree.leaf_start[l],
                                ctx.tree.leaf_members.begin() + ctx.tree.leaf_start[l + 1]);
        partition_type p;
        run_krt_g(ctx, t, all_rows(t.individual_count), false, p);
        b.groups = groups_of(p);
    } catch (const UserError& e) {
        b.error = e.what();
    }
    return b;
}

void expect_same(const Built& want, const Built& got, const std::string& where) {
    EXPECT_EQ(got.error, want.error) << where;
    EXPECT_EQ(got.nodes, want.nodes) << where;
    EXPECT_EQ(got.krts, want.krts) << where;
    EXPECT_EQ(got.groups, want.groups) << where;
}

TEST(ParallelBuild, SameTreeKrtsAndPartitionForOneTwoAndManyThreads) {
    WorkerPool two(2), many(6);
    Random r;
    r.set_seed(4242);
    int with_krts = 0;
    for (int round = 0; round < 12; ++round) {
        JobOptions s;
        s.algorithm = round % 3 == 2 ? Algorithm::KrtMG : Algorithm::KrtG;  // KRT-G, and KRT-MG with suggested settings
        const bool missing = round % 4 == 1;
        s.use_missing_value = missing;
        s.missing_value_code = "0";
        const int32_t n = 20 + static_cast<int32_t>(r.random_below(40));
        const int32_t loci = 2 + static_cast<int32_t>(r.random_below(5));
        const int32_t alleles = 3 + static_cast<int32_t>(r.random_below(8));
        const dna_type t = family_table(r, n, loci, alleles, missing);
        const Built serial = build_with(s, t, nullptr);
        with_krts += !serial.krts.empty();
        const std::string where = "round " + std::to_string(round) + " n " + std::to_string(n);
        expect_same(serial, build_with(s, t, &two), where + " two threads");
        expect_same(serial, build_with(s, t, &many), where + " six threads");
    }
    EXPECT_GT(with_krts, 8);
}

TEST(ParallelBuild, OutOfRoomAtTheSameNodeCount) {
    WorkerPool many(6);
    Random r;
    r.set_seed(77);
    const dna_type t = family_table(r, 70, 4, 5, false);
    const JobOptions s;
    const Built full = build_with(s, t, nullptr);
    ASSERT_TRUE(full.error.empty());
    const int64_t used = static_cast<int64_t>(full.nodes.size());
    ASSERT_GT(used, 300);
    for (int64_t capacity : {used, used - 1, used / 2, int64_t{40}}) {
        const Built serial = build_with(s, t, nullptr, 1000, capacity);
        const Built split = build_with(s, t, &many, 1000, capacity);
        EXPECT_EQ(split.error, serial.error) << capacity;
        EXPECT_EQ(split.groups, serial.groups) << capacity;
    }
    EXPECT_EQ(build_with(s, t, &many, 1000, used - 1).error,
              "Memory allocated to tree not sufficient. See Memory Allocation topic in Help File.");
    EXPECT_EQ(build_with(s, t, &many, 1000, used).error, "");
}

// The tree's lists count with its nodes against Tree Mem (MB): the least room
// a build fits in is the same for every thread count, and one byte less stops
// it with the tree message, though its nodes alone would fit.
TEST(ParallelBuild, OutOfTreeMemoryAtTheSameByteCount) {
    WorkerPool two(2), many(6);
    Random r;
    r.set_seed(31);
    const JobOptions s;
    for (int round = 0; round < 3; ++round) {
        const dna_type t = family_table(r, 60 + 30 * round, 3 + round % 2, 4, round == 1);
        const Built full = build_with(s, t, nullptr);
        ASSERT_TRUE(full.error.empty());
        uint64_t lo = 1, hi = uint64_t{64} << 20;  // fails at lo, fits at hi
        while (hi - lo > 1) {
            const uint64_t mid = lo + (hi - lo) / 2;
            (build_with(s, t, nullptr, 1000, 0, mid).error.empty() ? hi : lo) = mid;
        }
        const std::string where = "round " + std::to_string(round) + " room " + std::to_string(hi);
        EXPECT_GT(hi, full.nodes.size() * sizeof(TreeNode)) << where;
        for (WorkerPool* pool : {static_cast<WorkerPool*>(nullptr), &two, &many}) {
            expect_same(full, build_with(s, t, pool, 1000, 0, hi), where);
            const Built short_of = build_with(s, t, pool, 1000, 0, hi - 1);
            EXPECT_EQ(short_of.error,
                      "Memory allocated to tree not sufficient. See Memory Allocation topic in Help File.")
                << where;
        }
    }
}

// Estimates inside pool tasks that split across the same pool: the waiting
// threads help, so nothing deadlocks, and every result is the serial one.
TEST(ParallelBuild, NestedInPoolTasks) {
    WorkerPool pool(3);
    Random r;
    r.set_seed(9);
    std::vector<dna_type> tables;
    for (int i = 0; i < 6; ++i) tables.push_back(family_table(r, 40, 4, 6, false));
    const JobOptions s;
    std::vector<Built> want, got(tables.size());
    for (const dna_type& t : tables) want.push_back(build_with(s, t, nullptr));
    std::atomic<int> done{0};
    for (size_t i = 0; i < tables.size(); ++i)
        pool.submit([&, i](int) {
            got[i] = build_with(s, tables[i], &pool);
            done.fetch_add(1);
        });
    pool.help_until([&] { return done.load() == static_cast<int>(tables.size()); });
    for (size_t i = 0; i < tables.size(); ++i) expect_same(want[i], got[i], std::to_string(i));
}

TEST(ParallelBuild, CancelStopsASplitDepth) {
    WorkerPool many(4);
    Random r;
    r.set_seed(5);
    const dna_type t = family_table(r, 120, 4, 4, false);
    EstimatorContext ctx(JobOptions{}, 1000);
    ctx.pool = &many;
    std::atomic<bool> cancel{true};
    ctx.cancel_request = &cancel;
    init_tree(ctx);
    EXPECT_THROW(build_tree(ctx, t, 3), Cancelled);
}

// The partition list after the pair candidates, slot by slot, then the
// partition assembled from it.
struct PairList {
    std::vector<long double> scores;
    std::vector<std::vector<int32_t>> entries;
    int32_t lowest_slot = 0;
    long double lowest_score = 0;
    std::vector<std::vector<int32_t>> groups;
};

// The list's entries and scores, slot by slot.
void read_slots(const PartitionList& list, PairList& l) {
    for (int32_t s = 1; s <= list.count(); ++s) {
        l.scores.push_back(list.score(s));
        l.entries.push_back(entry(list, s));
    }
}

PairList pairs_with(const dna_type& t, int32_t capacity, WorkerPool* pool, int64_t block) {
    EstimatorContext ctx(JobOptions{}, 1000);
    ctx.pool = pool;
    const int32_t n = t.individual_count;
    fresh_lists(ctx, capacity, n);
    add_pair_candidates(ctx, t, block);
    const PartitionList& list = ctx.partition_list;
    PairList l;
    read_slots(list, l);
    l.lowest_slot = list.lowest_slot();
    l.lowest_score = list.lowest_score();
    partition_type p;
    assemble_partition(ctx, t, rank_candidates(list), p);
    l.groups = groups_of(p);
    return l;
}

// Lists that fill up early and lists that never fill; one block or blocks of
// a few rows, so the pieces and the block ends fall in many places.
TEST(PairCandidates, ParallelPiecesGiveTheSerialListForOneTwoAndSixThreads) {
    WorkerPool two(2), many(6);
    Random r;
    r.set_seed(1717);
    for (int round = 0; round < 6; ++round) {
        const bool missing = round % 3 == 1;
        const int32_t n = 64 + static_cast<int32_t>(r.random_below(150));
        const dna_type t = family_table(r, n, 3 + round % 4, 4 + round, missing);
        const int32_t capacity = round % 2 == 0 ? 3 * n * (n - 1) / 2 + 1 : 40 + round * 50;
        const PairList serial = pairs_with(t, std::min(capacity, 10000), nullptr, kPairsPerBlock);
        for (int64_t block : {kPairsPerBlock, int64_t{1}, int64_t{3 * n + 7}}) {
            for (WorkerPool* pool : {&two, &many}) {
                const PairList split = pairs_with(t, std::min(capacity, 10000), pool, block);
                const std::string where = "round " + std::to_string(round) + " block " +
                                          std::to_string(block) + " threads " +
                                          std::to_string(pool->threads());
                EXPECT_EQ(split.scores, serial.scores) << where;
                EXPECT_EQ(split.entries, serial.entries) << where;
                EXPECT_EQ(split.lowest_slot, serial.lowest_slot) << where;
                EXPECT_EQ(split.lowest_score, serial.lowest_score) << where;
                EXPECT_EQ(split.groups, serial.groups) << where;
            }
        }
    }
}

// A cancel while the pairs are scored in pieces: the job stops with the
// serial loop's message, once.
TEST(PairCandidates, ParallelPiecesStopOnACancel) {
    Workspace ws;
    ws.threads = 4;
    Random r;
    r.set_seed(31);
    const dna_type t = family_table(r, 5000, 10, 10, false);  // 12.5 million pairs
    EstimatorContext ctx(JobOptions{}, &ws);
    fresh_lists(ctx, 3000, 2);
    std::thread canceller([&ws] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ws.request_cancel();
    });
    EXPECT_THROW(add_pair_candidates(ctx, t, 100000), Cancelled);
    canceller.join();
    EXPECT_EQ(ws.memo.lines(), std::vector<std::string>{">Task Cancelled"});
}

// Individuals 1..n in random groups of 1 to 12, each ascending.
partition_type random_partition(Random& r, int32_t n) {
    std::vector<int32_t> order(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) order[i] = i + 1;
    for (int32_t i = n - 1; i > 0; --i)
        std::swap(order[i], order[r.random_below(static_cast<uint32_t>(i + 1))]);
    partition_type p(1);
    for (int32_t i = 0; i < n;) {
        partitionunit g;
        const int32_t size = 1 + static_cast<int32_t>(r.random_below(12));
        for (int32_t m = 0; m < size && i < n; ++m) insert_sorted(order[i++], g.members);
        p.push_back(std::move(g));
    }
    return p;
}

// The partition list and partition after the candidates of the given KRTs,
// or the message the construction stopped with and the list at that moment.
struct KrtRun {
    PairList list;
    std::string error;
};

KrtRun krts_with(const dna_type& t, const nodetype& krts, const ListLimits& limits, int deletion,
                 WorkerPool* pool, int64_t block = kKrtScoresPerBlock) {
    JobOptions s;
    s.reduced_search_deletion = deletion;
    EstimatorContext ctx(s, 1000);
    ctx.pool = pool;
    prepare_construction(ctx, limits);
    KrtRun run;
    partition_type p;
    try {
        partition_from_krts(ctx, krts, limits, KrtBar::Stepped, t, p, block);
        run.list.groups = groups_of(p);
    } catch (const UserError& e) {
        run.error = e.what();
    }
    read_slots(ctx.partition_list, run.list);
    return run;
}

// Full searches, one and two deletions, lists that fill and lists that do
// not, and KRTs the construction stops at (longer than the member limit, too
// long for a full search) in the middle of a piece.
TEST(KrtCandidates, ParallelPiecesGiveTheSerialListForOneTwoAndSixThreads) {
    WorkerPool two(2), many(6);
    Random r;
    r.set_seed(4242);
    for (int round = 0; round < 8; ++round) {
        const int32_t n = 200 + static_cast<int32_t>(r.random_below(200));
        const dna_type t = family_table(r, n, 3 + round % 3, 4 + round, round % 2 == 1);
        nodetype krts(1);
        for (const partitionunit& g : random_partition(r, n)) {
            if (high(g.members) < 1) continue;
            nodeunit u;
            u.list = g.members;
            krts.push_back(u);
        }
        ListLimits limits;
        limits.capacity = round % 2 == 0 ? 6000 : 150;
        limits.member_limit = round == 5 ? 10 : n;
        limits.full_search = 3 + round % 5;
        if (round == 6) {
            nodeunit big;  // 31 members with F = 40: no full search of that size
            for (int32_t i = 1; i <= 31; ++i) big.list.push_back(i);
            krts.insert(krts.begin() + high(krts) / 2, big);
            limits.full_search = 40;
        }
        const int deletion = round % 3;
        const KrtRun serial = krts_with(t, krts, limits, deletion, nullptr);
        if (round == 5 || round == 6) {
            EXPECT_FALSE(serial.error.empty()) << round;
        }
        // Blocks of every size; 1 leaves every KRT of two or more candidates
        // to be scored in its turn.
        for (int64_t block : {kKrtScoresPerBlock, int64_t{1}, int64_t{300}}) {
            for (WorkerPool* pool : {&two, &many}) {
                const KrtRun split = krts_with(t, krts, limits, deletion, pool, block);
                const std::string where = "round " + std::to_string(round) + " block " +
                                          std::to_string(block) + " threads " +
                                          std::to_string(pool->threads());
                EXPECT_EQ(split.error, serial.error) << where;
                EXPECT_EQ(split.list.scores, serial.list.scores) << where;
                EXPECT_EQ(split.list.entries, serial.list.entries) << where;
                EXPECT_EQ(split.list.groups, serial.list.groups) << where;
            }
        }
    }
}

// A cancel while the KRTs' candidates are scored in pieces: the job stops
// with the message, once, before the last KRT's turn.
TEST(KrtCandidates, ParallelPiecesStopOnACancel) {
    Random r;
    r.set_seed(12);
    const dna_type t = family_table(r, 300, 6, 8, false);
    nodetype krts(1);
    while (high(krts) < 5000)
        for (const partitionunit& g : random_partition(r, 300))
            if (high(g.members) >= 1) {
                nodeunit u;
                u.list = g.members;
                krts.push_back(u);
            }
    Workspace ws;
    ws.threads = 4;
    EstimatorContext ctx(JobOptions{}, &ws);
    const ListLimits limits = list_limits(ctx.settings, t);
    prepare_construction(ctx, limits);
    std::thread canceller([&ws] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ws.request_cancel();
    });
    partition_type p;
    EXPECT_THROW(partition_from_krts(ctx, krts, limits, KrtBar::Numbered, t, p), Cancelled);
    canceller.join();
    EXPECT_EQ(ws.memo.lines(), std::vector<std::string>{">Task Cancelled"});
    EXPECT_LT(ws.progress.position(Bar::PartitionLeft), high(krts));
}

TEST(ReassignmentScreen, ParallelPiecesGiveTheSerialRecordsForOneTwoAndSixThreads) {
    WorkerPool two(2), many(6);
    Random r;
    r.set_seed(2024);
    size_t records = 0;
    for (int round = 0; round < 6; ++round) {
        JobOptions s;
        s.use_missing_value = round % 2 == 1;
        s.missing_value_code = "0";
        const int32_t n = 300 + static_cast<int32_t>(r.random_below(300));  // 46 groups or more
        const dna_type t = family_table(r, n, 2 + round % 3, 3 + round, s.use_missing_value);
        const partition_type screened = random_partition(r, n);
        const int32_t max_errors = round % 3;
        EstimatorContext serial(s, 1000);
        const ReassignmentList want = reassignment_candidates(serial, t, screened, max_errors);
        EXPECT_EQ(want, reassignment_candidates(t, screened, max_errors, serial.compat));
        records += want.size();
        for (WorkerPool* pool : {&two, &many}) {
            EstimatorContext ctx(s, 1000);
            ctx.pool = pool;
            EXPECT_EQ(reassignment_candidates(ctx, t, screened, max_errors), want)
                << "round " << round << ", " << pool->threads() << " threads";
        }
    }
    EXPECT_GT(records, 600u);
}

// A cancel asked for before the screen: on one thread and in pieces it stops
// with the message, once.
TEST(ReassignmentScreen, ParallelPiecesStopOnACancel) {
    Random r;
    r.set_seed(8);
    const dna_type t = family_table(r, 2000, 4, 6, false);
    const partition_type p = random_partition(r, 2000);
    for (int threads : {1, 4}) {
        Workspace ws;
        ws.threads = threads;
        EstimatorContext ctx(JobOptions{}, &ws);
        ws.request_cancel();
        EXPECT_THROW(reassignment_candidates(ctx, t, p, 1), Cancelled) << threads;
        EXPECT_EQ(ws.memo.lines(), std::vector<std::string>{">Task Cancelled"}) << threads;
    }
}

}  // namespace
}  // namespace tarnwell
