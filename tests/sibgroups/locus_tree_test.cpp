/*
 * Checks how the locus tree is built and trimmed, on small tables with worked-out answers and on
 * seeded random tables against two plain reference versions. A test makes a context, calls
 * init_tree and then build_tree with a minimum group size, and reads the result out of ctx.tree,
 * which holds all the state. A context used again goes through init_tree before its next build.
 * trim_tree comes after a build and removes no nodes: it clears active flags, and the walk that
 * collects the KRTs skips nodes whose flag is clear.
 */
#include "sibgroups/locus_tree.h"

#include <gtest/gtest.h>

#include "jobs/workspace.h"
#include "krt_fixture.h"
#include "partition/compatibility.h"
#include "partition/random.h"
#include "shell/errors.h"

namespace tarnwell {
namespace {

// The trim written plainly: a second walk of the tree for every KRT.
void trim_tree_by_visits(EstimatorContext& ctx, const dna_type& t) {
    const int32_t depth = t.locus_count;
    TreeStore& tree = ctx.tree;
    ProgressModel* progress = ctx.progress();
    if (progress) progress->set_bar(Bar::KrtListTrim, 0, tree.used, 1, 0);
    // Flags left by an earlier trim of the same tree are undone here, so the result depends on the
    // tree alone.
    for (int32_t i = 0; i < tree.used; ++i) tree.nodes[i].active = 1;

    TreeIterator outer, inner;
    krt_tree_index_type path, inner_path;
    tree_first(ctx, depth, outer, path, t);
    int32_t j = 1;
    // The bar is to move about twenty times over tree.used moves. Integer division gives 0 for
    // trees under 20 nodes, hence the floor of 1, with which each move reaches the cancel check.
    const int32_t stride = std::max(tree.used / 20, 1);
    // Called after each move of either walk. With 100 nodes the stride is 5: four calls raise j
    // from 1 to 5 and the fifth reports, checks for a cancel and starts again. While the row is
    // off it returns before counting, so no cancel is noticed.
    auto tick = [&] {
        if (!progress || !progress->on(ProgressRow::KrtListTrim)) return;
        if (j < stride) {
            ++j;
        } else {
            // The position comes from the outer path even when an inner move triggered the tick,
            // so the bar follows the KRT being compared and not its partners.
            progress->set_position(Bar::KrtListTrim, path[depth].node);
            ctx.cancel_check();
            j = 1;
        }
    };
    // is_subset by marks: the answer of the member scan, in linear time.
    MemberMarks marks;
    auto subset = [&](const IntegerArray& a, const IntegerArray& b) {
        // The marks must be started afresh for each pair, or members of an earlier b would still
        // count. Both lists are one-based, so the loops skip slot 0; an empty a is a subset of
        // anything.
        marks.begin(t.individual_count);
        for (size_t i = 1; i < b.size(); ++i) marks.mark(b[i]);
        for (size_t i = 1; i < a.size(); ++i)
            if (!marks.marked(a[i])) return false;
        return true;
    };

    while (!outer.done) {
        const int32_t x = path[depth].node;
        // A KRT already found inside an earlier one needs no inner walk: whatever it contains, the
        // earlier one contains too.
        if (tree.nodes[x].active) {
            const IntegerArray& xs = path[depth].individuals;
            const int32_t n = high(xs);
            // Iterator and path are copied together because tree_next advances the two as a pair.
            // Starting one step past the outer position compares each pair once, the earlier KRT
            // always being x.
            inner = outer;
            inner_path = path;
            tree_next(ctx, depth, inner, inner_path, t);
            tick();
            while (!inner.done) {
                const int32_t y = inner_path[depth].node;
                if (tree.nodes[y].active) {
                    const IntegerArray& ys = inner_path[depth].individuals;
                    // Only a strictly shorter x can be dropped in favour of y. Equal lengths fall
                    // to the other branch, which drops y, so of two equal KRTs the first in
                    // visiting order stays.
                    if (n < high(ys)) {
                        if (subset(xs, ys)) {
                            tree.nodes[x].active = 0;
                            // Nothing is lost by stopping: subsets of x met before y are already
                            // inactive, and those after y are also subsets of y, which has its own
                            // turn later.
                            break;
                        }
                    } else if (subset(ys, xs)) {
                        // The inner walk goes on after this, since x may contain further KRTs.
                        tree.nodes[y].active = 0;
                    }
                }
                tree_next(ctx, depth, inner, inner_path, t);
                tick();
            }
        }
        // The outer walk moves on even from an inactive KRT, and that move counts towards the
        // stride too.
        tree_next(ctx, depth, outer, path, t);
        tick();
    }
}

using namespace testing_krt;

// A KRT copied out of the tree, so it stays usable after later trims or builds change the store.
// Path order runs class by class: classes {1,4} and {2,5} give 1, 4, 2, 5.
struct Krt {
    int32_t node;
    std::vector<int32_t> individuals;  // path order
};

// The active nodes of depth L with their individuals, in visiting order.
std::vector<Krt> krts(EstimatorContext& ctx, const dna_type& t) {
    std::vector<Krt> out;
    TreeIterator it;
    krt_tree_index_type path;
    const int32_t d = t.locus_count;
    tree_first(ctx, d, it, path, t);
    while (!it.done) {
        if (ctx.tree.nodes[path[d].node].active)
            out.push_back({path[d].node, members_of(path[d].individuals)});
        tree_next(ctx, d, it, path, t);
    }
    return out;
}

// The class numbers sit in slots 1 to class_count; slot 0 is skipped, and slots past the count are
// not read.
std::vector<int32_t> classes_of(const TreeNode& n) {
    return std::vector<int32_t>(n.classes + 1, n.classes + 1 + n.class_count);
}

// Default options. A workspace is passed by the tests that watch the progress bar or ask for a
// cancel.
EstimatorContext make_ctx(Workspace* ws = nullptr) { return EstimatorContext(JobOptions{}, ws); }

TEST(LocusTree, OneLocusGivesOverlappingMaximalClassPairsInPathOrder) {
    // (1,1), (2,2), (3,3) twice each: no three homozygous classes fit one pair of
    // parents, so the three pairs are maximal, each with four individuals.
    dna_type t = make_table({{{1, 1}}, {{2, 2}}, {{3, 3}}, {{1, 1}}, {{2, 2}}, {{3, 3}}});
    EstimatorContext ctx = make_ctx();
    init_tree(ctx);
    build_tree(ctx, t, 3);
    std::vector<Krt> k = krts(ctx, t);
    ASSERT_EQ(k.size(), 3u);
    EXPECT_EQ(k[0].individuals, (std::vector<int32_t>{1, 4, 2, 5}));
    EXPECT_EQ(k[1].individuals, (std::vector<int32_t>{1, 4, 3, 6}));
    EXPECT_EQ(k[2].individuals, (std::vector<int32_t>{2, 5, 3, 6}));
    // The root is node 0 and its three children follow it as nodes 1 to 3.
    EXPECT_EQ(ctx.tree.used, 4);
    EXPECT_EQ(ctx.tree.nodes[0].first_child, 1);
    EXPECT_EQ(ctx.tree.nodes[0].child_count, 3);

    trim_tree(ctx, t);  // none contains another
    EXPECT_EQ(krts(ctx, t).size(), 3u);

    // Each pair holds four: with minimum size 5 no node reaches depth 1.
    init_tree(ctx);
    build_tree(ctx, t, 5);
    EXPECT_TRUE(krts(ctx, t).empty());
    // The root remains although it has no children, and the walk to depth 1 meets nothing.
    EXPECT_EQ(ctx.tree.used, 1);
}

TEST(LocusTree, FiveMutuallyIncompatibleClassesGiveThePairsThatHoldEnough) {
    // Every three of these classes show six alleles; class sizes 1, 1, 2, 2, 3.
    dna_type t = make_table({{{1, 2}}, {{3, 4}}, {{5, 6}}, {{5, 6}}, {{7, 8}}, {{7, 8}},
                             {{9, 10}}, {{9, 10}}, {{9, 10}}});
    EstimatorContext ctx = make_ctx();
    init_tree(ctx);
    build_tree(ctx, t, 4);
    std::vector<std::vector<int32_t>> sets;
    for (const Krt& k : krts(ctx, t)) sets.push_back(classes_of(ctx.tree.nodes[k.node]));
    // Classes 1 to 5 hold 1, 1, 2, 2 and 3 individuals. {1,5} reaches 1 + 3 = 4 and {3,4} reaches
    // 2 + 2 = 4, while {1,4} has 1 + 2 = 3 and is left out.
    EXPECT_EQ(sets, (std::vector<std::vector<int32_t>>{{1, 5}, {2, 5}, {3, 4}, {3, 5}, {4, 5}}));

    init_tree(ctx);
    build_tree(ctx, t, 1);
    // With minimum 1 every pair counts: 5 * 4 / 2 = 10.
    EXPECT_EQ(krts(ctx, t).size(), 10u);
}

TEST(LocusTree, LargerCompatibleSetsAreBuiltFromTheirSmallestPositions) {
    // (1,3), (1,4), (2,3), (2,4) fit parents (1,2) x (3,4); (5,6) fits none of them in threes.
    dna_type t = make_table({{{1, 3}}, {{5, 6}}, {{1, 4}}, {{2, 3}}, {{2, 4}}});
    EstimatorContext ctx = make_ctx();
    init_tree(ctx);
    build_tree(ctx, t, 1);
    std::vector<std::vector<int32_t>> sets;
    // Pairs without class 2, such as {1,3}, are missing because a third class still fits them. The
    // order is by set size first, so the set of four comes last.
    for (const Krt& k : krts(ctx, t)) sets.push_back(classes_of(ctx.tree.nodes[k.node]));
    // Class numbers follow first appearance: (1,3)=1, (5,6)=2, (1,4)=3, (2,3)=4, (2,4)=5.
    EXPECT_EQ(sets, (std::vector<std::vector<int32_t>>{{1, 2}, {2, 3}, {2, 4}, {2, 5}, {1, 3, 4, 5}}));
}

TEST(LocusTree, OneSharedGenotypeGivesOneChildWhateverTheMinimumSize) {
    // Locus 1 gives three nodes of four. At locus 2 node (1,4,2,5) shares one
    // genotype: one child, with no size test; the others hold two classes, and
    // any two classes fit one pair of parents.
    dna_type t = make_table({{{1, 1}, {7, 7}}, {{2, 2}, {7, 7}}, {{3, 3}, {8, 8}},
                             {{1, 1}, {7, 7}}, {{2, 2}, {7, 7}}, {{3, 3}, {8, 8}}});
    EstimatorContext ctx = make_ctx();
    init_tree(ctx);
    build_tree(ctx, t, 4);
    // Nodes 1 to 3 are the three locus-1 nodes; their children are numbered on from 4 in the order
    // of the parents.
    for (int32_t n = 1; n <= 3; ++n) EXPECT_EQ(ctx.tree.nodes[n].child_count, 1) << n;
    EXPECT_EQ(classes_of(ctx.tree.nodes[4]), std::vector<int32_t>{1});
    EXPECT_EQ(classes_of(ctx.tree.nodes[5]), (std::vector<int32_t>{1, 2}));
    std::vector<Krt> k = krts(ctx, t);
    ASSERT_EQ(k.size(), 3u);
    // All four share class 1 at locus 2, so that class's own member order replaces the locus-1
    // order 1, 4, 2, 5.
    EXPECT_EQ(k[0].individuals, (std::vector<int32_t>{1, 2, 4, 5}));  // ordered by the locus-2 class
    EXPECT_EQ(k[1].individuals, (std::vector<int32_t>{1, 4, 3, 6}));
}

TEST(LocusTree, TrimKeepsTheFirstOfTwoEqualKrts) {
    // Locus 1: nodes {a,b} = 1..4 and {a,c} = 1,2,3,5; at locus 2 individuals 4
    // and 5 fit no three-class set, so both nodes end in the KRT (1,2,3).
    dna_type t = make_table({{{1, 1}, {1, 2}}, {{1, 1}, {3, 4}}, {{1, 1}, {1, 3}},
                             {{2, 2}, {5, 6}}, {{3, 3}, {7, 8}}});
    EstimatorContext ctx = make_ctx();
    init_tree(ctx);
    build_tree(ctx, t, 3);
    std::vector<Krt> before = krts(ctx, t);
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(before[0].individuals, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(before[1].individuals, (std::vector<int32_t>{1, 2, 3}));
    // Both lists have three members, so this rests on the rule for equal lengths and not on which
    // is larger.
    trim_tree(ctx, t);
    std::vector<Krt> after = krts(ctx, t);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].node, before[0].node);
}

// Leaves out the node numbers so that KRTs can be compared by content alone.
std::vector<std::vector<int32_t>> individuals_of(const std::vector<Krt>& k) {
    std::vector<std::vector<int32_t>> out;
    for (const Krt& x : k) out.push_back(x.individuals);
    return out;
}

TEST(LocusTree, TrimDeactivatesTheSmallerOfTwoNestedKrtsInEitherOrder) {
    // Locus 1: homozygous classes give the nodes (1,4,2), (1,4,3) and (2,3). At
    // locus 2, (1,2), (3,4), (1,3) fit one family and (5,6) fits none of them.
    // Smaller first: (1,4) from node (1,4,2), later (1,4,3) from node (1,4,3).
    dna_type t = make_table({{{1, 1}, {1, 2}}, {{2, 2}, {5, 6}}, {{3, 3}, {1, 3}}, {{1, 1}, {3, 4}}});
    EstimatorContext ctx = make_ctx();
    init_tree(ctx);
    build_tree(ctx, t, 1);
    // In node (1,4,2) the locus-2 genotypes (1,2), (3,4) and (5,6) show six alleles, more than two
    // parents carry, so its three pairs are the KRTs there.
    EXPECT_EQ(individuals_of(krts(ctx, t)),
              (std::vector<std::vector<int32_t>>{{1, 4}, {1, 2}, {4, 2}, {1, 4, 3}, {2, 3}}));
    trim_tree(ctx, t);
    EXPECT_EQ(individuals_of(krts(ctx, t)),
              (std::vector<std::vector<int32_t>>{{1, 2}, {4, 2}, {1, 4, 3}, {2, 3}}));

    // Larger first: (1,4,2), later (1,4) inside it.
    dna_type u = make_table({{{1, 1}, {1, 2}}, {{3, 3}, {1, 3}}, {{2, 2}, {5, 6}}, {{1, 1}, {3, 4}}});
    // The same context takes another table: init_tree must come first to empty the store of the
    // previous tree.
    init_tree(ctx);
    build_tree(ctx, u, 1);
    EXPECT_EQ(individuals_of(krts(ctx, u)),
              (std::vector<std::vector<int32_t>>{{1, 4, 2}, {1, 4}, {1, 3}, {4, 3}, {2, 3}}));
    trim_tree(ctx, u);
    EXPECT_EQ(individuals_of(krts(ctx, u)),
              (std::vector<std::vector<int32_t>>{{1, 4, 2}, {1, 3}, {4, 3}, {2, 3}}));
}

TEST(LocusTree, ExhaustedStoreStopsWithTheMemoryMessage) {
    dna_type t = make_table({{{1, 1}}, {{2, 2}}, {{3, 3}}, {{1, 1}}, {{2, 2}}, {{3, 3}}});
    EstimatorContext ctx = make_ctx();
    ctx.tree.capacity = 3;  // root and two of the three children
    init_tree(ctx);
    try {
        build_tree(ctx, t, 3);
        // Reached only if the build returns without an error, which would mean the limit was
        // ignored.
        FAIL() << "no error";
    } catch (const UserError& e) {
        EXPECT_STREQ(e.what(),
                     "Memory allocated to tree not sufficient. See Memory Allocation topic in Help File.");
    }
    // Root and three children fill four nodes exactly, so a store that is full to the last node is
    // still no error.
    ctx.tree.capacity = 4;
    init_tree(ctx);
    EXPECT_NO_THROW(build_tree(ctx, t, 3));
}

TEST(LocusTree, DefaultCapacityIsTreeMemoryTimesNodesPerMegabyteAndIsNotCommitted) {
    EstimatorContext ctx = make_ctx();
    EXPECT_EQ(ctx.tree.capacity, 41943000);
    init_tree(ctx);
    // The capacity is a limit and not a reservation: after init_tree the store holds room for one
    // block of nodes at most.
    EXPECT_LE(ctx.tree.nodes.capacity(), NodeBlocks::kBlock);
}

TEST(LocusTree, TrimReachesTheCancelCheckOnlyWhileItsOnBoxIsChecked) {
    dna_type t = make_table({{{1, 1}}, {{2, 2}}, {{3, 3}}, {{1, 1}}, {{2, 2}}, {{3, 3}}});
    Workspace ws;
    EstimatorContext ctx = make_ctx(&ws);
    init_tree(ctx);
    build_tree(ctx, t, 3);
    // The cancel is requested after the build, so the trim is the first step that can meet it. The
    // request stays pending through the trim with the box off and is what stops the second one.
    ws.request_cancel();
    ws.progress.set_on(ProgressRow::KrtListTrim, false);
    EXPECT_NO_THROW(trim_tree(ctx, t));
    ws.progress.set_on(ProgressRow::KrtListTrim, true);
    EXPECT_THROW(trim_tree(ctx, t), Cancelled);
}

TEST(LocusTree, MissingValueModeDecidesWhichClassSetsAreCompatible) {
    dna_type t = make_table({{{1, 2}}, {{3, 999}}, {{1, 3}}, {{5, 999}}});
    // 999 as an allele: four classes show five alleles, so the sets stay small.
    EstimatorContext plain = make_ctx();
    init_tree(plain);
    build_tree(plain, t, 1);
    // The set {1,2,3} fits parents (1,999) x (2,3), and {2,3,4} fits (3,5) x (1,999). Individuals
    // 1 and 4 together show 1, 2, 5 and 999, and either remaining genotype adds 3 as a fifth
    // allele, so they stay a pair.
    EXPECT_EQ(individuals_of(krts(plain, t)),
              (std::vector<std::vector<int32_t>>{{1, 4}, {1, 2, 3}, {2, 3, 4}}));
    // As the missing-value code: typed (1,2), (1,3) and the known alleles 3 and 5
    // still fit one pair of parents, so all four are one KRT.
    JobOptions s;
    // Parents (1,5) x (2,3) now explain all four: (1,2) and (1,3) in full, and the known alleles 3
    // and 5 from one parent each.
    s.use_missing_value = true;
    EstimatorContext ctx(s, nullptr);
    init_tree(ctx);
    build_tree(ctx, t, 1);
    EXPECT_EQ(individuals_of(krts(ctx, t)), (std::vector<std::vector<int32_t>>{{1, 2, 3, 4}}));
}

// The build as first written: a visit of every depth, the class sets found
// pass by pass with every test made. The store's build must give the same nodes.
std::vector<TreeNode> reference_tree(const dna_type& t, int32_t a, const CompatOptions& opt) {
    // Node 0 is the root. nodes and members grow together, so one index serves both.
    std::vector<TreeNode> nodes(1);
    nodes[0].class_count = 0;
    std::vector<std::vector<int32_t>> members(1);  // individuals of each node, path order
    for (int32_t i = 1; i <= t.individual_count; ++i) members[0].push_back(i);
    // Node numbers of the depth being split. Going depth by depth gives the children of one node
    // consecutive numbers, which first_child and child_count rely on.
    std::vector<int32_t> level = {0};
    for (int32_t k = 1; k <= t.locus_count; ++k) {
        std::vector<int32_t> next_level;
        for (int32_t b : level) {
            // A copy and not a reference: members grows further down, and a reallocation would
            // leave a reference dangling.
            const std::vector<int32_t> s = members[b];
            const int32_t first = static_cast<int32_t>(nodes.size());
            std::vector<std::vector<int32_t>> sets;
            std::vector<int32_t> cls, cnt;
            // Only the root can fall short here, since the sets kept below hold at least a
            // individuals and a single shared class passes on all of them.
            if (static_cast<int32_t>(s.size()) >= a) {
                // Gathers the classes in order of first appearance along the path, with their
                // counts. The sets below are made of positions in cls, not of class numbers.
                for (int32_t x : s) {
                    const int32_t g = t.genotype_of_individual[x][k];
                    auto it = std::find(cls.begin(), cls.end(), g);
                    if (it == cls.end()) {
                        cls.push_back(g);
                        cnt.push_back(1);
                    } else {
                        ++cnt[it - cls.begin()];
                    }
                }
                const int32_t u = static_cast<int32_t>(cls.size());
                // One class yields no pairs, so its single set is entered directly, without the
                // size test.
                if (u == 1) sets.push_back({0});
                std::vector<std::vector<int32_t>> cand;
                // Pairs start untested because any two genotypes fit one pair of parents.
                for (int32_t i = 0; i < u; ++i)
                    for (int32_t j = i + 1; j < u; ++j) cand.push_back({i, j});
                bool extended = u >= 2;
                // Each pass handles sets of one size. The pass in which nothing can be extended
                // still records its maximal sets before the loop ends.
                while (extended) {
                    extended = false;
                    std::vector<std::vector<int32_t>> next;
                    std::vector<bool> maximal(cand.size(), true);
                    for (size_t c = 0; c < cand.size(); ++c)
                        for (int32_t x = 0; x < u; ++x) {
                            if (std::find(cand[c].begin(), cand[c].end(), x) != cand[c].end()) continue;
                            // Slot 0 is a placeholder, as the list is read from 1.
                            PairArray test(1);
                            for (int32_t p : cand[c]) test.push_back(t.genotype_list[k][cls[p]]);
                            test.push_back(t.genotype_list[k][cls[x]]);
                            if (!missing_value_test(test, opt)) continue;
                            extended = true;
                            maximal[c] = false;
                            // Any fitting x shows that the set is not maximal, but only an x
                            // beyond the last position makes a new set. So {0,2,3} arises once,
                            // from {0,2}; {0,3} with x = 2 is merely marked as extendable.
                            if (x > cand[c].back()) {
                                next.push_back(cand[c]);
                                next.back().push_back(x);
                            }
                        }
                    for (size_t c = 0; c < cand.size(); ++c) {
                        int32_t total = 0;
                        for (int32_t p : cand[c]) total += cnt[p];
                        // A set that can be extended is dropped however many it holds, and a
                        // maximal one is dropped if it holds fewer than a.
                        if (maximal[c] && total >= a) sets.push_back(cand[c]);
                    }
                    cand = next;
                }
            }
            for (const auto& set : sets) {
                TreeNode n;
                for (uint16_t& c : n.classes) c = 0;
                n.class_count = static_cast<uint8_t>(set.size());
                std::vector<int32_t> ind;
                for (size_t q = 0; q < set.size(); ++q) {
                    // Turns the position back into a class number and shifts it by one, as slot 0
                    // of classes is not used.
                    n.classes[q + 1] = static_cast<uint16_t>(cls[set[q]]);
                    // Takes the class members that are also in the parent node, class after class,
                    // which gives path order. The test for 0 skips the placeholder at the head of
                    // the one-based list.
                    for (int32_t x : t.genotype_members[k][cls[set[q]]])
                        if (x != 0 && std::find(s.begin(), s.end(), x) != s.end()) ind.push_back(x);
                }
                nodes.push_back(n);
                members.push_back(ind);
                next_level.push_back(static_cast<int32_t>(nodes.size()) - 1);
            }
            const int32_t added = static_cast<int32_t>(nodes.size()) - first;
            // 0 can stand for no children because node 0 is the root and is never a child.
            nodes[b].first_child = added ? first : 0;
            nodes[b].child_count = static_cast<uint16_t>(added);
        }
        level = next_level;
    }
    return nodes;
}

TEST(LocusTree, BuildMatchesThePlainAlgorithmOnRandomTables) {
    Random r;
    // A fixed seed keeps the tables the same from run to run, so a failing round can be repeated.
    r.set_seed(11);
    int64_t nodes = 0;
    for (int round = 0; round < 9; ++round) {
        // Rounds 2, 5 and 8 use the missing-value code; the number of alleles cycles through 3 to
        // 6.
        const bool missing = round % 3 == 2;
        const int32_t alleles = 3 + round % 4;
        std::vector<std::vector<Genotype>> rows(24 + round * 2);
        for (auto& row : rows)
            for (int k = 0; k < 3; ++k) {
                auto draw = [&] {
                    if (missing && r.random_below(6) == 0) return 999;
                    return 1 + static_cast<int32_t>(r.random_below(static_cast<uint32_t>(alleles)));
                };
                // Braces evaluate the two draws from left to right, so the table does not depend
                // on the compiler.
                row.push_back({draw(), draw()});
            }
        dna_type t = make_table(rows);
        JobOptions s;
        s.use_missing_value = missing;
        EstimatorContext ctx(s, nullptr);
        for (int32_t a : {1, 3, 6}) {
            init_tree(ctx);
            build_tree(ctx, t, a);
            std::vector<TreeNode> want = reference_tree(t, a, ctx.compat);
            nodes += ctx.tree.used;
            // The KRTs the build records are those a walk of the tree meets.
            std::vector<Krt> walked = krts(ctx, t);
            ASSERT_TRUE(ctx.tree.leaves_valid);
            // leaf_start has one entry more than there are KRTs: KRT q occupies leaf_start[q] up
            // to, but not including, leaf_start[q + 1].
            ASSERT_EQ(walked.size() + 1, ctx.tree.leaf_start.size());
            for (size_t q = 0; q < walked.size(); ++q) {
                // The KRTs are numbered without gaps from leaf_node, in visiting order.
                EXPECT_EQ(walked[q].node, ctx.tree.leaf_node + static_cast<int32_t>(q));
                EXPECT_EQ(walked[q].individuals,
                          std::vector<int32_t>(ctx.tree.leaf_members.begin() + ctx.tree.leaf_start[q],
                                               ctx.tree.leaf_members.begin() + ctx.tree.leaf_start[q + 1]));
            }
            // The counts must agree before the loop below indexes both trees by the same number.
            ASSERT_EQ(ctx.tree.used, static_cast<int32_t>(want.size())) << "round " << round << " a " << a;
            for (size_t n = 0; n < want.size(); ++n) {
                const TreeNode& got = ctx.tree.nodes[n];
                ASSERT_EQ(classes_of(got), classes_of(want[n])) << "node " << n;
                // first_child is compared only where at least one side has children; for a node
                // childless in both trees its value is left open.
                if (static_cast<int32_t>(n) < ctx.tree.used && got.child_count + want[n].child_count > 0) {
                    ASSERT_EQ(got.first_child, want[n].first_child) << "node " << n;
                    ASSERT_EQ(got.child_count, want[n].child_count) << "node " << n;
                }
            }
        }
    }
    EXPECT_GT(nodes, 1000);  // the tables are not trivial
}

// The trim reads the KRTs once and counts the moves of its inner walks; the
// walk-by-walk trim must leave the same KRTs active and meet the cancel check
// at the same moments with the same bar positions.
TEST(LocusTree, TrimMatchesTheWalkByWalkTrim) {
    Random r;
    r.set_seed(5);
    for (int round = 0; round < 6; ++round) {
        std::vector<std::vector<Genotype>> rows(30 + 4 * round);
        for (auto& row : rows)
            for (int k = 0; k < 3; ++k)
                row.push_back({1 + static_cast<int32_t>(r.random_below(4)),
                               1 + static_cast<int32_t>(r.random_below(4))});
        dna_type t = make_table(rows);
        std::vector<std::vector<uint8_t>> active;
        std::vector<std::vector<int>> checks;
        // Index 0 of active and checks is trim_tree and index 1 the reference, both on a tree
        // built afresh from the same table.
        for (bool walks : {false, true}) {
            Workspace ws;
            std::vector<int> seen;
            // Notes the bar position each time events are processed, which records both when the
            // checks happen and what the bar shows then.
            ws.process_events = [&] { seen.push_back(ws.progress.position(Bar::KrtListTrim)); };
            ws.progress.set_on(ProgressRow::KrtListTrim, true);
            EstimatorContext ctx = make_ctx(&ws);
            init_tree(ctx);
            build_tree(ctx, t, round % 2 ? 1 : 3);
            // Drops whatever the build itself may have recorded, so that only the trim's moments
            // are compared.
            seen.clear();
            if (walks)
                trim_tree_by_visits(ctx, t);
            else
                trim_tree(ctx, t);
            std::vector<uint8_t> a;
            for (int32_t n = 0; n < ctx.tree.used; ++n) a.push_back(ctx.tree.nodes[n].active);
            active.push_back(a);
            checks.push_back(seen);
        }
        EXPECT_EQ(active[0], active[1]) << "round " << round;
        EXPECT_EQ(checks[0], checks[1]) << "round " << round;
        // Guards against a comparison of two empty or nearly empty lists.
        EXPECT_GT(checks[0].size(), 5u);
        // At least one node must have been made inactive, or the round would not have exercised
        // the trim.
        EXPECT_LT(std::count(active[0].begin(), active[0].end(), 1), static_cast<long>(active[0].size()));
    }
}

}  // namespace
}  // namespace tarnwell
