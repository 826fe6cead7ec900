// The KRT-G / KRT-MG estimate written out step by step in its plainest form
// (tree walks, expansion passes, a chained KRT store with its filter walk, a
// scored list rescanned on every replacement, the exchange sort, the greedy
// assembly), using only the shared primitives. The fast build must give the
// same partitions, groups and order alike, on many small random tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "jobs/workspace.h"
#include "krt_fixture.h"
#include "list_support.h"
#include "partition/compatibility.h"
#include "partition/random.h"
#include "shell/errors.h"
#include "sibgroups/assembly.h"
#include "sibgroups/candidates.h"
#include "sibgroups/krt_g.h"

namespace tarnwell {
namespace {

using namespace testing_krt;
using namespace testing_lists;

// Reference implementation that the fast build is compared with. For each iteration run makes a
// table of the individuals still unassigned, build_tree grows the tree locus by locus, and
// build_krt_g walks its leaves into the store, offers subsets of the stored KRTs to plist and
// calls assemble. The order of these steps and the handling of ties decide the result, so a change
// here must keep both. The settings are held by reference and must outlive the object.
struct Oracle {
    const JobOptions& s;
    CompatOptions opt;
    EstimatorContext prim;  // only for group_score's term tables and loci
    CompatScratch scratch;

    explicit Oracle(const JobOptions& settings)
        : s(settings), opt(compat_options(settings)), prim(settings, nullptr) {}

    // ---- progress: bars KRT List Construction, KRT List Trim, Partition left and right ----
    struct PBar {
        int min = 0, max = 100, pos = 0;
    };
    PBar bars[4];
    bool on[3] = {true, true, true};  // rows KRT List Construction, KRT List Trim, Partition
    // Called at each cancel check. A test hooks in here to record the bars and to switch the boxes
    // in on.
    std::function<void()> check = [] {};
    void set_bar(int b, int max) {
        bars[b].min = 0;
        bars[b].max = std::max(max, 0);
        bars[b].pos = 0;
    }
    void set_pos(int b, int p) { bars[b].pos = std::clamp(p, bars[b].min, bars[b].max); }
    // A step past the maximum wraps to the minimum: with max 3, position 3 is followed by 0.
    void step_bar(int b) {
        const int p = bars[b].pos + 1;
        bars[b].pos = p > bars[b].max ? bars[b].min : p;
    }

    // ---- tree ----
    struct Node {
        std::vector<int32_t> classes;
        int32_t first_child = 0;
        int32_t child_count = 0;
        bool active = true;
    };
    std::vector<Node> tree;
    // One depth of the current path: ind lists the individuals that fit the path down to here,
    // node is the position in tree, and last is the final sibling at this depth.
    struct Level {
        IntegerArray ind = new_list();
        int32_t node = 0, last = 0;
    };
    // mode tells how the walk reached the current node: -1 from its parent, 0 from the sibling
    // before it, 1 back up from a child.
    struct Iter {
        int32_t d = 0;
        int mode = -1;
        bool done = false;
    };

    // Joins the members of the node's classes and, from depth 2 on, keeps those also present one
    // depth higher. The levels must therefore be filled from the top down. Members come out class
    // by class, so the list need not be ascending, and later steps depend on that order.
    void path_ind(int32_t d, std::vector<Level>& path, const dna_type& t) {
        IntegerArray& out = path[d].ind;
        out = new_list();
        if (d == 0) {
            for (int32_t i = 1; i <= t.individual_count; ++i) out.push_back(i);
            return;
        }
        for (int32_t c : tree[path[d].node].classes) {
            const IntegerArray& m = t.genotype_members[d][c];
            if (d == 1)
                append_all(m, out);
            else
                append_common(m, out, path[d - 1].ind);
        }
    }
    // Makes one move of a depth-first walk limited to depth D: down to the first child if allowed,
    // else to the next sibling, else back up. Callers repeat it until the walk stands at depth D
    // or is done.
    void step(int32_t D, Iter& it, std::vector<Level>& path) {
        const Node& root = tree[0];
        // The walk ends on coming back to the root, or at once if the root has nothing to descend
        // into. With D == 0 the root itself is the single stop: first makes no step, and the first
        // next ends the walk.
        if (it.d == 0 && (it.mode == 1 || !root.active || root.child_count == 0 || D == 0)) {
            it.done = true;
            return;
        }
        Level& lv = path[it.d];
        if (it.mode == 1) {
            if (lv.node < lv.last) {
                ++lv.node;
                it.mode = 0;
            } else {
                --it.d;
                it.mode = 1;
            }
            return;
        }
        const Node& b = tree[lv.node];
        // An inactive or childless node above depth D is passed over with all that lies below it.
        if (it.d < D && b.child_count > 0 && b.active) {
            ++it.d;
            path[it.d].node = b.first_child;
            path[it.d].last = b.first_child + b.child_count - 1;
            it.mode = -1;
        } else if (lv.node < lv.last) {
            ++lv.node;
            it.mode = 0;
        } else {
            --it.d;
            it.mode = 1;
        }
    }
    // The member lists are worked out only for an active node at depth D. At an inactive one they
    // are left from an earlier stop, so callers test active before they read ind.
    void fill(int32_t D, Iter& it, std::vector<Level>& path, const dna_type& t) {
        if (!it.done && tree[path[D].node].active)
            for (int32_t d = 0; d <= D; ++d) path_ind(d, path, t);
    }
    void first(int32_t D, Iter& it, std::vector<Level>& path, const dna_type& t) {
        path.assign(static_cast<size_t>(D) + 1, Level{});
        it = Iter{};
        while (it.d < D && !it.done) step(D, it, path);
        fill(D, it, path, t);
    }
    // At least one step is needed, because the walk already stands at depth D when this is called.
    void next(int32_t D, Iter& it, std::vector<Level>& path, const dna_type& t) {
        do step(D, it, path);
        while (it.d != D && !it.done);
        fill(D, it, path, t);
    }

    // Appends the children of one node at locus k: the maximal sets of genotype classes among the
    // members S that pass the compatibility test together and cover at least a members. Children
    // are appended in the order found, and that order fixes their node numbers.
    void expand_node(int32_t k, int32_t a, const IntegerArray& S, const dna_type& t) {
        // No child can cover more than S itself, so a smaller S needs no search.
        if (high(S) < a) return;
        // Slot 0 is filler. Classes are numbered from 1 in the order in which their genotype first
        // appears in S.
        std::vector<int32_t> cls(1), cnt(1);
        for (int32_t i = 1; i <= high(S); ++i) {
            const int32_t g = t.genotype_of_individual[S[i]][k];
            auto f = std::find(cls.begin() + 1, cls.end(), g);
            if (f == cls.end()) {
                cls.push_back(g);
                cnt.push_back(1);
            } else {
                ++cnt[f - cls.begin()];
            }
        }
        const int32_t u = static_cast<int32_t>(cls.size()) - 1;
        auto add = [&](const std::vector<int32_t>& T) {
            Node n;
            for (int32_t p : T) n.classes.push_back(cls[p]);
            tree.push_back(n);
        };
        // A single class needs no test, and its count is the size of S, already known to reach a.
        if (u == 1) {
            add({1});
            return;
        }
        // Pairs enter untested: two genotypes carry at most four alleles, which one pair of
        // parents can always supply.
        std::vector<std::vector<int32_t>> cand;
        for (int32_t i = 1; i < u; ++i)
            for (int32_t j = i + 1; j <= u; ++j) cand.push_back({i, j});
        // Grows the sets one class at a time, so cand holds sets of one size in each pass. A set
        // that no further class can join is maximal.
        bool extended = true;
        while (extended) {
            extended = false;
            std::vector<bool> maximal(cand.size(), true);
            std::vector<std::vector<int32_t>> nxt;
            for (size_t c = 0; c < cand.size(); ++c) {
                const std::vector<int32_t>& T = cand[c];
                for (int32_t x = 1; x <= u; ++x) {
                    if (std::find(T.begin(), T.end(), x) != T.end()) continue;
                    PairArray test(1);
                    for (int32_t p : T) test.push_back(t.genotype_list[k][cls[p]]);
                    test.push_back(t.genotype_list[k][cls[x]]);
                    if (!missing_value_test(test, opt)) continue;
                    extended = true;
                    maximal[c] = false;
                    // A set grows only by a class beyond its last one, so {1,2,3} comes from {1,2}
                    // and not again from {1,3}. The set {1,3} still loses its maximal mark through
                    // class 2.
                    if (x > T.back()) {
                        nxt.push_back(T);
                        nxt.back().push_back(x);
                    }
                }
            }
            for (size_t c = 0; c < cand.size(); ++c) {
                if (!maximal[c]) continue;
                // Size is counted in members, not classes: classes with counts 2 and 1 reach a = 3
                // together. A maximal set that falls short is dropped and not replaced by anything
                // smaller.
                int32_t total = 0;
                for (int32_t p : cand[c]) total += cnt[p];
                if (total >= a) add(cand[c]);
            }
            cand = nxt;
        }
    }

    // Breadth first: for locus k the walk stops at the nodes of depth k - 1 and gives each its
    // children. New nodes lie one depth deeper, so the walk under way does not enter them.
    void build_tree(const dna_type& t, int32_t a) {
        tree.assign(1, Node{});
        set_bar(0, t.locus_count);
        for (int32_t k = 1; k <= t.locus_count; ++k) {
            Iter it;
            std::vector<Level> path;
            const int32_t D = k - 1;
            for (first(D, it, path, t); !it.done; next(D, it, path, t)) {
                const int32_t b = path[D].node;
                if (!tree[b].active) continue;
                const int32_t before = static_cast<int32_t>(tree.size());
                expand_node(k, a, path[D].ind, t);
                const int32_t now = static_cast<int32_t>(tree.size());
                // The node is looked up again by index, because appending children may have moved
                // the vector's storage.
                tree[b].first_child = now == before ? 0 : before;
                tree[b].child_count = now - before;
            }
            // The box governs the bar alone; the check below is made either way.
            if (on[0]) step_bar(0);
            check();
        }
    }

    // Switches off each leaf whose members all lie in another active leaf, comparing every active
    // leaf with those after it.
    void trim(const dna_type& t) {
        const int32_t L = t.locus_count;
        set_bar(1, static_cast<int>(tree.size()));
        for (Node& n : tree) n.active = true;
        Iter outer, inner;
        std::vector<Level> path, ipath;
        int32_t j = 1;
        // About twenty updates per count through the nodes: with 100 nodes the stride is 5, and
        // every fifth tick moves the bar and checks.
        const int32_t stride = std::max(static_cast<int32_t>(tree.size()) / 20, 1);
        auto tick = [&] {
            // With the box off the tick neither counts nor checks, so here, unlike in build_tree,
            // the box also decides how many cancel checks there are.
            if (!on[1]) return;
            if (j < stride) {
                ++j;
            } else {
                // Shows the outer leaf even when the tick comes from the inner walk.
                set_pos(1, path[L].node);
                check();
                j = 1;
            }
        };
        for (first(L, outer, path, t); !outer.done; next(L, outer, path, t), tick()) {
            const int32_t x = path[L].node;
            if (!tree[x].active) continue;
            const std::vector<int32_t> xs = members_of(path[L].ind);
            // The inner walk starts as a copy of the outer one, so it meets the later leaves only
            // and no pair is compared twice.
            inner = outer;
            ipath = path;
            for (next(L, inner, ipath, t), tick(); !inner.done; next(L, inner, ipath, t), tick()) {
                const int32_t y = ipath[L].node;
                if (!tree[y].active) continue;
                const std::vector<int32_t> ys = members_of(ipath[L].ind);
                // Of two leaves with the same members the later one is switched off, since equal
                // sizes go to the other branch. Once x itself is contained in a larger y there is
                // nothing left to compare it with, hence the break.
                if (xs.size() < ys.size()) {
                    if (subset(xs, ys)) {
                        tree[x].active = false;
                        break;
                    }
                } else if (subset(ys, xs)) {
                    tree[y].active = false;
                }
            }
        }
    }

    // ---- lists ----
    int32_t C = 0, M = 0, F = 0;
    // Shared by the store and the candidate list, which are filled one after the other. The first
    // entry of either sets both values, so nothing carries over from the store to the list.
    long double lowest = -1000.0L;
    int32_t lowest_slot = 1;
    struct Row {
        std::vector<int32_t> m;
        long double score = 0;
    };
    std::vector<Row> plist;  // slots 1..count
    int32_t pcount = 0;

    // Fills the slots in order, then lets a better candidate take the lowest slot. A candidate
    // that only equals the lowest score is refused. Among equal lowest scores the smallest slot
    // goes first: with C = 3 and scores 5, 2, 2, a 3 replaces slot 2, and slot 3 becomes the
    // lowest. Duplicates are not looked for and take slots of their own.
    void plist_add(const std::vector<int32_t>& m, long double x) {
        if (pcount < C) {
            ++pcount;
            plist[pcount] = Row{m, x};
            if (pcount == 1 || x < lowest) {
                lowest = x;
                lowest_slot = pcount;
            }
            return;
        }
        if (x <= lowest) return;
        plist[lowest_slot] = Row{m, x};
        lowest = plist[1].score;
        lowest_slot = 1;
        for (int32_t s2 = 2; s2 <= C; ++s2)
            if (plist[s2].score < lowest) {
                lowest = plist[s2].score;
                lowest_slot = s2;
            }
    }

    // Slots 1 to C, linked through nxt into two chains: the used ones from head and the free ones
    // from free_head. Index 0 ends a chain.
    std::vector<Row> store;
    std::vector<int32_t> nxt;
    int32_t scount = 0, head = 0, free_head = 1;

    // A new KRT goes to the head of the chain, so a walk meets the newest first. When the store is
    // full the new KRT takes over the slot of the lowest one and with it that slot's place in the
    // chain.
    void store_add(const std::vector<int32_t>& m, long double x) {
        if (scount < C) {
            ++scount;
            const int32_t s2 = free_head;
            // Read before nxt[s2] is overwritten with the link into the used chain.
            free_head = nxt[s2];
            store[s2] = Row{m, x};
            if (scount == 1 || x < lowest) {
                lowest = x;
                lowest_slot = s2;
            }
            nxt[s2] = head;
            head = s2;
            return;
        }
        if (x <= lowest) return;
        store[lowest_slot] = Row{m, x};
        recompute_store_lowest();
    }
    // Among equal scores the one nearest the head becomes the lowest, whereas store_add, while
    // filling, leaves the mark on the older entry. This decides which KRT is replaced next.
    void recompute_store_lowest() {
        if (head == 0) {
            lowest = -1000.0L;
            lowest_slot = 1;
            return;
        }
        lowest = store[head].score;
        lowest_slot = head;
        for (int32_t s2 = nxt[head]; s2 != 0; s2 = nxt[s2])
            if (store[s2].score < lowest) {
                lowest = store[s2].score;
                lowest_slot = s2;
            }
    }
    // True if every member of a is in b, in whatever order; an empty a gives true.
    static bool subset(const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
        for (int32_t x : a)
            if (std::find(b.begin(), b.end(), x) == b.end()) return false;
        return true;
    }
    // Decides whether S may enter the store and removes the smaller KRTs that it contains. S is
    // refused if a stored KRT of equal or larger size contains it, so a repeat of a stored KRT is
    // refused too. A refusal does not stop the walk.
    bool filter(const std::vector<int32_t>& S) {
        if (scount == 0) return true;
        bool accept = true, removed = false;
        int32_t pred = 0, s2 = head;
        while (s2 != 0) {
            // Saved first, because unlinking reuses nxt[s2] for the free chain.
            const int32_t follow = nxt[s2];
            if (store[s2].m.size() < S.size()) {
                if (subset(store[s2].m, S)) {
                    if (pred == 0)
                        head = follow;
                    else
                        nxt[pred] = follow;
                    --scount;
                    nxt[s2] = free_head;
                    // The slot freed last is the first to be used again, which affects the slot
                    // numbers that later KRTs receive.
                    free_head = s2;
                    removed = true;
                    s2 = follow;
                    continue;
                }
            } else if (subset(S, store[s2].m)) {
                accept = false;
            }
            pred = s2;
            s2 = follow;
        }
        if (removed) recompute_store_lowest();
        return accept;
    }

    long double score(const std::vector<int32_t>& m, const dna_type& t) {
        arctype a = new_list();
        a.insert(a.end(), m.begin(), m.end());
        return group_score(prim, a, t);
    }
    // Sorts by repeated insertion, which also drops duplicates.
    static std::vector<int32_t> ascending(const std::vector<int32_t>& m) {
        arctype a = new_list();
        for (int32_t x : m) insert_sorted(x, a);
        return members_of(a);
    }
    void offer(const std::vector<int32_t>& m, const dna_type& t) { plist_add(m, score(m, t)); }

    // Offers every non-empty subset, sorted, in order of its mask: 7 of them for three members.
    // The order matters because equal scores are settled by slot. The work doubles with each
    // member, which is why build_krt_g comes here only for small sets.
    void all_subsets(const std::vector<int32_t>& S, const dna_type& t) {
        const int32_t n = static_cast<int32_t>(S.size());
        for (int64_t mask = 1; mask < (int64_t{1} << n); ++mask) {
            BooleanArray flags = mask_flags(n, mask);
            arctype c = new_list();
            for (int32_t i = 1; i <= n; ++i)
                if (flags[i]) insert_sorted(S[i - 1], c);
            offer(members_of(c), t);
        }
    }
    void by_deletion(const std::vector<int32_t>& S, const dna_type& t) {
        const int32_t n = static_cast<int32_t>(S.size());
        // The full set keeps the member order of the store, while the reduced sets are sorted
        // first. The slots are compared member by member in the test, so the difference shows.
        offer(S, t);
        // Positions count from 1, so j = 0 leaves out just the one member i.
        auto without = [&](int32_t i, int32_t j) {
            std::vector<int32_t> c;
            for (int32_t q = 1; q <= n; ++q)
                if (q != i && q != j) c.push_back(S[q - 1]);
            offer(ascending(c), t);
        };
        if (s.reduced_search_deletion > 0)
            for (int32_t i = 1; i <= n; ++i) without(i, 0);
        // With 11 members this level offers 1 + 11 + 55 = 67 sets in all.
        if (s.reduced_search_deletion > 1)
            for (int32_t i = 1; i < n; ++i)
                for (int32_t j = i + 1; j <= n; ++j) without(i, j);
    }

    // Tests the entry and the group as one family. Members that both share are counted once, since
    // insertion skips duplicates.
    bool union_ok(int32_t e, const arctype& g, const dna_type& t) {
        arctype u = new_list();
        for (int32_t x : plist[e].m) insert_sorted(x, u);
        for (int32_t i = 1; i <= high(g); ++i) insert_sorted(g[i], u);
        return group_compatible(u, t, opt, scratch);
    }

    std::vector<int32_t> order;

    // Ranks the candidates by falling score and builds the partition greedily: the best one
    // becomes the first group, and each of the others is handed to place in rank order.
    void assemble(const dna_type& t, partition_type& part) {
        const int32_t Cp = pcount;
        order.assign(static_cast<size_t>(Cp) + 1, 0);
        for (int32_t s2 = 1; s2 <= Cp; ++s2) order[s2] = s2;
        // Neighbours are exchanged only on a strictly higher score, so equal scores stay in slot
        // order.
        for (int32_t i = 1; i <= Cp - 1; ++i)
            for (int32_t k = 1; k <= Cp - i; ++k)
                if (plist[order[k + 1]].score > plist[order[k]].score) std::swap(order[k], order[k + 1]);
        part.assign(1, partitionunit{});
        if (Cp < 1) return;
        auto asc = [&](const std::vector<int32_t>& m) {
            arctype a = new_list();
            for (int32_t x : m) insert_sorted(x, a);
            return a;
        };
        partitionunit g1;
        g1.members = asc(plist[order[1]].m);
        // Scored afresh on the sorted members, as the listed entry may hold them in another order.
        g1.score = group_score(prim, g1.members, t);
        part.push_back(g1);
        set_bar(3, Cp);
        for (int32_t m = 2; m <= Cp; ++m) {
            place(order[m], t, part);
            // The test against the maximum keeps step_bar from wrapping to the start.
            if (bars[3].pos < bars[3].max && on[2]) step_bar(3);
            check();
        }
    }

    // Fits one candidate into the partition. If it shares members with two or more groups it is
    // dropped; with one group, it may only enlarge that group; with none, it either joins a group
    // or becomes a new one. No individual can therefore end up in two groups.
    void place(int32_t e, const dna_type& t, partition_type& part) {
        {
            const std::vector<int32_t>& em = plist[e].m;
            const int32_t G = static_cast<int32_t>(part.size()) - 1;
            int32_t found = 0, g = 0;
            // Two overlaps settle the matter, so the search stops there.
            for (int32_t j = 1; j <= G && found < 2; ++j) {
                bool ov = false;
                for (int32_t x : em)
                    for (int32_t i = 1; i <= high(part[j].members); ++i)
                        if (x == part[j].members[i]) ov = true;
                if (ov) {
                    ++found;
                    g = j;
                }
            }
            if (found >= 2) return;
            if (found == 1) {
                if (!union_ok(e, part[g].members, t)) return;
                arctype U = part[g].members;
                for (int32_t x : em) insert_sorted(x, U);
                const long double y = group_score(prim, U, t);
                // The union must score strictly higher than the group alone; on a tie the group
                // stays as it is.
                if (y > part[g].score) {
                    part[g].members = U;
                    part[g].score = y;
                }
                return;
            }
            // Compares the total score of the partition for each choice. With group scores 2 and 3
            // and an entry score of 1, standing alone gives 6 and base is 5; if the union with the
            // first group scores 4, the total is 4 + 5 - 2 = 7 and joining wins. The casts round
            // each step to double and must stay where they are, since a last bit can settle a near
            // tie.
            const long double es = plist[e].score;
            double best = static_cast<double>(es);
            for (int32_t q = 1; q <= G; ++q) best = static_cast<double>(best + part[q].score);
            const double base = static_cast<double>(best - es);
            int32_t choice = 0;
            for (int32_t q = 1; q <= G; ++q) {
                if (!union_ok(e, part[q].members, t)) continue;
                arctype U = part[q].members;
                for (int32_t x : em) insert_sorted(x, U);
                const long double y = group_score(prim, U, t);
                const double tt = static_cast<double>(static_cast<double>(y + base) - part[q].score);
                // Strict, so on a tie the entry stays on its own, or the earlier group is kept.
                if (tt > best) {
                    best = tt;
                    choice = q;
                }
            }
            if (choice == 0) {
                partitionunit u;
                for (int32_t x : em) insert_sorted(x, u.members);
                u.score = es;
                part.push_back(u);
            } else {
                for (int32_t x : em) insert_sorted(x, part[choice].members);
                part[choice].score = group_score(prim, part[choice].members, t);
            }
        }
    }

    // What the store held after the last build_krt_g, in chain order.
    std::vector<std::vector<int32_t>> chain;

    // Turns a finished tree into a partition in three stages: active leaves go through filter into
    // the store, subsets of the stored KRTs go to the candidate list, and assemble builds the
    // groups. It needs build_tree to have run on the same table.
    void build_krt_g(const dna_type& t, partition_type& part) {
        part.assign(1, partitionunit{});
        chain.clear();
        const int32_t L = t.locus_count;
        Iter it;
        std::vector<Level> path;
        first(L, it, path, t);
        // Without a leaf at full depth the partition stays empty and the lists are not touched;
        // chain is left empty, which the test uses to skip its comparison of the lists.
        if (it.done) return;
        C = s.maximum_partition_list_size.get();
        F = s.max_sib_size_for_full_search.get();
        M = std::min(t.individual_count, s.limits.max_krt);
        prepare_lists(prim, C, M);
        build_term_tables(prim, M);
        store.assign(static_cast<size_t>(C) + 1, Row{});
        nxt.assign(static_cast<size_t>(C) + 1, 0);
        // Links the free slots 1, 2, up to C; the last one keeps 0 as its end mark.
        for (int32_t q = 1; q < C; ++q) nxt[q] = q + 1;
        scount = 0;
        head = 0;
        free_head = 1;
        lowest = -1000.0L;
        lowest_slot = 1;
        plist.assign(static_cast<size_t>(C) + 1, Row{});
        pcount = 0;
        set_bar(2, static_cast<int>(tree.size()));
        while (!it.done) {
            if (tree[path[L].node].active) {
                const std::vector<int32_t> krt = members_of(path[L].ind);
                if (static_cast<int32_t>(krt.size()) > M) throw UserError("max krt");
                // filter must come first: it frees the slots of contained KRTs before store_add
                // looks for room. Only accepted KRTs are scored.
                if (filter(krt)) store_add(krt, score(krt, t));
            }
            next(L, it, path, t);
            // Set after the move, so the bar shows the leaf just reached and not the one just
            // handled.
            if (on[2]) set_pos(2, path[L].node);
            check();
        }
        set_bar(2, scount);
        int32_t l = 0;
        // Newest first. The candidate slots, and with them the ranking of equal scores, follow
        // from this order.
        for (int32_t s2 = head; s2 != 0; s2 = nxt[s2]) {
            const std::vector<int32_t> m = store[s2].m;
            chain.push_back(m);
            if (static_cast<int32_t>(m.size()) > F)
                by_deletion(m, t);
            else
                all_subsets(m, t);
            ++l;
            if (on[2]) set_pos(2, l);
            check();
        }
        // Offers each pair along with its two single members, whether or not a KRT contains them.
        // The same individual is offered again with every partner, and the repeats take slots too.
        for (int32_t j = 1; j < t.individual_count; ++j)
            for (int32_t k = j + 1; k <= t.individual_count; ++k) all_subsets({j, k}, t);
        assemble(t, part);
    }

    // When set, run trims the tree after each partition and collects the remaining leaves in
    // listed. The groups are built by then, so the partition does not change, while the bars, the
    // checks and the active marks do.
    bool show = false;
    std::vector<std::vector<int32_t>> listed;  // the KRT list rows 1.., when shown
    // Runs the iterations and returns the groups in the numbering of t. remaining maps the row
    // numbers of an iteration's table back to that numbering. The starting values give one
    // iteration with minimum size 3; KRT-MG starts with a larger minimum and lowers it.
    partition_type run(const dna_type& t) {
        partition_type part(1);
        IntegerArray remaining = all_rows(t.individual_count);
        int32_t a = 3, n = 1, inc = 1;
        if (s.algorithm == Algorithm::KrtMG) {
            if (s.use_suggested_settings) {
                inc = 10;
                a = high(remaining);
                // Enough iterations to bring the minimum down to 3: 24 individuals give n = 4 and
                // the minimum sizes 24, 14, 4 and 3.
                n = (a - 4) / 10 + 2;
                if (a <= 3) {
                    a = 3;
                    n = 1;
                }
            } else {
                inc = s.min_krt_size_increment.get();
                a = s.minimum_krt_size.get();
                n = s.number_of_krt_iterations.get();
            }
        }
        for (int32_t k = 1; k <= n && a > 2 && high(remaining) > 2; ++k) {
            // A table of the remaining individuals alone, renumbered from 1, with the alleles of
            // each genotype put in order so that (2,1) and (1,2) count as one.
            dna_type it;
            it.individual_count = high(remaining);
            it.locus_count = t.locus_count;
            it.table.assign(static_cast<size_t>(it.individual_count) + 1,
                            IntegerArray(static_cast<size_t>(2 * t.locus_count) + 1, 0));
            for (int32_t i = 1; i <= it.individual_count; ++i)
                for (int32_t q = 1; q <= t.locus_count; ++q) {
                    int32_t x = t.table[remaining[i]][2 * q - 1], y = t.table[remaining[i]][2 * q];
                    order_pair(x, y);
                    it.table[i][2 * q - 1] = x;
                    it.table[i][2 * q] = y;
                }
            // build_tree reads the genotype lists and member lists, so the index has to be rebuilt
            // once the table is filled.
            rebuild_genotype_index(it);
            build_tree(it, a);
            partition_type local;
            build_krt_g(it, local);
            if (show) {
                trim(it);
                Iter w;
                std::vector<Level> path;
                const int32_t L = it.locus_count;
                for (first(L, w, path, it); !w.done; next(L, w, path, it)) {
                    if (!tree[path[L].node].active) continue;
                    std::vector<int32_t> row;
                    for (int32_t i = 1; i <= high(path[L].ind); ++i) row.push_back(remaining[path[L].ind[i]]);
                    listed.push_back(row);
                }
            }
            for (size_t g = 1; g < local.size(); ++g) {
                // While the minimum is above 3, smaller groups are passed over and their members
                // stay for a later iteration. At 3 groups of any size are taken, singletons
                // included.
                if (high(local[g].members) < a && a != 3) continue;
                partitionunit u;
                for (int32_t i = 1; i <= high(local[g].members); ++i)
                    insert_sorted(remaining[local[g].members[i]], u.members);
                part.push_back(u);
            }
            // Collected anew from all individuals in ascending order, so the row numbers of the
            // next iteration follow the numbering of t.
            IntegerArray next_rem = new_list();
            for (int32_t x = 1; x <= t.individual_count; ++x) {
                bool in = false;
                for (size_t g = 1; g < part.size() && !in; ++g)
                    for (int32_t i = 1; i <= high(part[g].members); ++i) in = in || part[g].members[i] == x;
                if (!in) next_rem.push_back(x);
            }
            remaining = next_rem;
            // The minimum never skips 3: from 8 in steps of 3 it runs 8, 5, 3. After the round
            // with 3 it becomes 0, which ends the loop whatever n allows.
            a = a == 3 ? 0 : std::max(a - inc, 3);
        }
        // Individuals that no group took become groups of one.
        for (int32_t i = 1; i <= high(remaining); ++i) {
            if (show) listed.push_back({remaining[i]});
            partitionunit u;
            u.members.push_back(remaining[i]);
            part.push_back(u);
        }
        return part;
    }
};

struct Case {
    int algorithm;            // 0 KRT-G, 2 KRT-MG
    bool suggested;
    const char* min_size;     // KRT-MG manual
    const char* iterations;
    const char* increment;
    const char* capacity;     // C
    const char* full_search;  // F
    int deletion;             // R
    bool missing;
    const char* code;
};

// Families of a few sizes drawn from random parents, some genotypes typed wrong
// or missing, so that KRTs overlap and nest.
dna_type random_table(Random& r, int32_t n, int32_t loci, int32_t alleles, bool missing, int32_t code) {
    std::vector<std::vector<Genotype>> rows;
    while (static_cast<int32_t>(rows.size()) < n) {
        // One to seven children; the last family is cut short when the table is full.
        const int32_t family = 1 + static_cast<int32_t>(r.random_below(7));
        std::vector<std::vector<int32_t>> parents(static_cast<size_t>(loci));
        for (auto& p : parents)
            for (int q = 0; q < 4; ++q) p.push_back(1 + static_cast<int32_t>(r.random_below(static_cast<uint32_t>(alleles))));
        for (int32_t c = 0; c < family && static_cast<int32_t>(rows.size()) < n; ++c) {
            std::vector<Genotype> row;
            for (int32_t k = 0; k < loci; ++k) {
                // One allele from each parent: entries 0 and 1 belong to the first, 2 and 3 to the
                // second.
                int32_t x = parents[k][r.random_below(2)], y = parents[k][2 + r.random_below(2)];
                if (r.random_below(12) == 0) x = 1 + static_cast<int32_t>(r.random_below(static_cast<uint32_t>(alleles)));
                // Without missing values these two lines draw nothing, so the flag also changes
                // the random numbers that follow.
                if (missing && r.random_below(7) == 0) x = code;
                if (missing && r.random_below(25) == 0) y = code;
                row.push_back({x, y});
            }
            rows.push_back(row);
        }
    }
    return make_table(rows);
}

TEST(KrtGOracle, FastBuildGivesThePartitionsOfThePlainAlgorithm) {
    const Case cases[] = {
        {0, true, "3", "1", "5", "3000", "10", 1, false, "999"},
        {0, true, "3", "1", "5", "40", "10", 1, false, "999"},
        {0, true, "3", "1", "5", "7", "3", 0, false, "999"},
        {0, true, "3", "1", "5", "1", "10", 1, false, "999"},
        {0, true, "3", "1", "5", "25", "2", 1, true, "999"},
        {0, true, "3", "1", "5", "3000", "3", 2, true, "0"},
        {0, true, "3", "1", "5", "60", "4", 2, false, "999"},
        {2, true, "3", "1", "5", "3000", "10", 1, false, "999"},
        {2, true, "3", "1", "5", "30", "3", 2, true, "999"},
        {2, false, "8", "3", "3", "3000", "4", 1, false, "999"},
        {2, false, "5", "1", "5", "50", "2", 0, true, "0"},
        {2, false, "6", "4", "2", "12", "10", 2, false, "999"},
    };
    // One generator serves all cases, so each table depends on every draw before it; adding or
    // moving a case changes the tables of the later ones.
    Random r;
    r.set_seed(2027);
    int compared = 0, groups_seen = 0, evictions = 0;
    for (const Case& c : cases)
        for (int round = 0; round < 20; ++round) {
            JobOptions s;
            s.algorithm = algorithm_of_choice(c.algorithm);
            s.use_suggested_settings = c.suggested;
            s.minimum_krt_size = c.min_size;
            s.number_of_krt_iterations = c.iterations;
            s.min_krt_size_increment = c.increment;
            s.maximum_partition_list_size = c.capacity;
            s.max_sib_size_for_full_search = c.full_search;
            s.reduced_search_deletion = c.deletion;
            s.use_missing_value = c.missing;
            s.missing_value_code = c.code;
            const int32_t n = 4 + static_cast<int32_t>(r.random_below(20));
            const int32_t loci = 1 + static_cast<int32_t>(r.random_below(4));
            const int32_t alleles = 2 + static_cast<int32_t>(r.random_below(6));
            const dna_type t = random_table(r, n, loci, alleles, c.missing, str_to_int(c.code));

            const bool show = round % 2 == 1;  // the trim runs, though no grid shows it
            Oracle oracle(s);
            oracle.show = show;
            const partition_type want = oracle.run(t);
            EstimatorContext ctx(s, nullptr);
            partition_type got;
            run_krt_g(ctx, t, all_rows(n), show, got);
            // Groups and members are compared in order, not as sets.
            ASSERT_EQ(groups_of(got), groups_of(want))
                << "case " << (&c - cases) << " round " << round << " n " << n << " loci " << loci;
            // One iteration leaves its store behind: the same KRTs in the same chain order.
            if (c.algorithm == 0 && !oracle.chain.empty()) {
                std::vector<std::vector<int32_t>> chain;
                for (int32_t sl = ctx.krt_store.head(); sl != 0; sl = ctx.krt_store.next(sl)) {
                    const uint16_t* row = ctx.krt_store.members(sl);
                    chain.emplace_back(row + 1, row + 1 + ctx.krt_store.size(sl));
                }
                ASSERT_EQ(chain, oracle.chain) << "case " << (&c - cases) << " round " << round;
                // The candidates in the same slots with the same scores, ranked alike.
                ASSERT_EQ(ctx.partition_list.count(), oracle.pcount);
                // Ranks count from 0 here and from 1 in the oracle's order.
                const std::vector<int32_t> order = rank_candidates(ctx.partition_list);
                for (int32_t sl = 1; sl <= oracle.pcount; ++sl) {
                    const uint16_t* e = ctx.partition_list.members(sl);
                    EXPECT_EQ(std::vector<int32_t>(e + 1, e + 1 + ctx.partition_list.size(sl)),
                              oracle.plist[sl].m)
                        << "slot " << sl;
                    // Compared for equality, since a difference in the last bit could change the
                    // ranking.
                    EXPECT_EQ(ctx.partition_list.score(sl), oracle.plist[sl].score)
                        << "slot " << sl;
                    EXPECT_EQ(order[sl - 1], oracle.order[sl]) << "rank " << sl;
                }
                // Counts the rounds whose candidate list ended full.
                evictions += oracle.pcount == oracle.C;
                // The same tree, and the trim leaves the same KRTs active.
                ASSERT_EQ(ctx.tree.used, static_cast<int32_t>(oracle.tree.size()));
                for (int32_t q = 0; q < ctx.tree.used; ++q) {
                    const TreeNode& node = ctx.tree.nodes[q];
                    ASSERT_EQ(std::vector<int32_t>(node.classes + 1, node.classes + 1 + node.class_count),
                              oracle.tree[q].classes) << "node " << q;
                    ASSERT_EQ(node.active != 0, oracle.tree[q].active) << "node " << q;
                }
            }
            ++compared;
            groups_seen += static_cast<int>(got.size()) - 1;
        }
    EXPECT_EQ(compared, 12 * 20);
    EXPECT_GT(groups_seen, compared * 2);
    EXPECT_GT(evictions, 10);  // small capacities did push candidates out
}

// The progress bars at every cancel check, with the rows' "On" boxes switched
// on and off between checks: the fast build must meet the checks at the same
// moments with the same positions, reading each box each time.
TEST(KrtGOracle, CancelChecksComeAtTheSameMomentsWithTheSameBarPositions) {
    Random r;
    r.set_seed(404);
    for (int round = 0; round < 24; ++round) {
        JobOptions s;
        s.algorithm = round % 3 == 2 ? Algorithm::KrtMG : Algorithm::KrtG;
        s.maximum_partition_list_size = round % 4 == 0 ? "30" : "3000";
        s.max_sib_size_for_full_search = round % 2 ? "3" : "10";
        s.use_missing_value = round % 5 == 1;
        const int32_t n = 5 + static_cast<int32_t>(r.random_below(30));
        const dna_type t = random_table(r, n, 1 + static_cast<int32_t>(r.random_below(3)),
                                        2 + static_cast<int32_t>(r.random_below(5)), s.use_missing_value, 999);
        const bool toggling = round % 2 == 1;
        // The boxes after check c (both sides switch them the same way).
        auto boxes = [&](int c) {
            std::array<bool, 3> b = {true, true, true};
            if (toggling) b = {c % 3 != 1, c % 4 != 2, c % 5 < 3};
            return b;
        };
        using Tuple = std::array<int, 4>;
        std::vector<Tuple> want, got;
        Oracle oracle(s);
        oracle.show = true;
        oracle.check = [&] {
            // Recorded before the boxes change, so each entry shows the positions reached under
            // the earlier setting.
            want.push_back({oracle.bars[0].pos, oracle.bars[1].pos, oracle.bars[2].pos, oracle.bars[3].pos});
            const auto b = boxes(static_cast<int>(want.size()));
            std::copy(b.begin(), b.end(), oracle.on);
        };
        const partition_type wp = oracle.run(t);
        Workspace ws;
        // The oracle starts with its three boxes on, so the workspace must do the same.
        for (ProgressRow row : {ProgressRow::KrtListConstruction, ProgressRow::KrtListTrim, ProgressRow::Partition})
            ws.progress.set_on(row, true);
        ws.progress.reset_positions();
        // The cancel checks of the fast build arrive here; the callback mirrors the oracle's
        // check, bar for bar and box for box.
        ws.process_events = [&] {
            ProgressModel& p = ws.progress;
            got.push_back({p.position(Bar::KrtListConstruction), p.position(Bar::KrtListTrim),
                           p.position(Bar::PartitionLeft), p.position(Bar::PartitionRight)});
            const auto b = boxes(static_cast<int>(got.size()));
            p.set_on(ProgressRow::KrtListConstruction, b[0]);
            p.set_on(ProgressRow::KrtListTrim, b[1]);
            p.set_on(ProgressRow::Partition, b[2]);
        };
        EstimatorContext ctx(s, &ws);
        partition_type gp;
        run_krt_g(ctx, t, all_rows(n), true, gp);
        ASSERT_EQ(groups_of(gp), groups_of(wp)) << "round " << round;
        // The KRT list: rows numbered on across iterations, the singletons last.
        ASSERT_FALSE(oracle.listed.empty());
        const GridModel& grid = ws.output_grid;
        // Row 0 is not part of the list, hence one row more than the KRTs listed.
        ASSERT_GE(grid.row_count(), static_cast<int>(oracle.listed.size()) + 1);
        for (size_t q = 0; q < oracle.listed.size(); ++q) {
            const int row = static_cast<int>(q) + 1;
            EXPECT_EQ(grid.cell(0, row), std::to_string(row));
            std::vector<int32_t> shown;
            // Rows differ in length; the first empty cell ends the members.
            for (int c = 1; c < grid.col_count() && !grid.cell(c, row).empty(); ++c)
                shown.push_back(str_to_int(grid.cell(c, row)));
            ASSERT_EQ(shown, oracle.listed[q]) << "round " << round << " row " << row;
        }
        // Equal lengths are required first, so that the loop can index both lists.
        ASSERT_EQ(got.size(), want.size()) << "round " << round;
        for (size_t q = 0; q < want.size(); ++q) ASSERT_EQ(got[q], want[q]) << "round " << round << " check " << q;
    }
}

// Nodes with a dozen classes or more, and loci with more than 64 alleles, take
// the build's other paths: the same partitions there too.
TEST(KrtGOracle, ManyClassesAndAllelesGiveThePartitionsOfThePlainAlgorithm) {
    Random r;
    r.set_seed(77);
    int wide = 0;
    for (int round = 0; round < 8; ++round) {
        JobOptions s;
        s.algorithm = round % 2 ? Algorithm::KrtMG : Algorithm::KrtG;
        s.use_missing_value = round % 4 >= 2;
        s.maximum_partition_list_size = round % 3 ? "3000" : "200";
        s.max_sib_size_for_full_search = "4";
        s.reduced_search_deletion = round % 3;
        const int32_t n = 50 + static_cast<int32_t>(r.random_below(10));
        // Locus 1: a few families on few alleles plus many individuals with rare alleles.
        std::vector<std::vector<Genotype>> rows;
        for (int32_t i = 0; i < n; ++i) {
            std::vector<Genotype> row;
            const bool common = i % 3 == 0;
            // Every third individual draws from 4 alleles, which makes shared genotypes likely.
            // The others draw from 40 in the first four rounds and from 300 in the last four,
            // which allows for more than 64 alleles at a locus.
            const uint32_t range = common ? 4 : (round < 4 ? 40 : 300);
            for (int32_t k = 0; k < 2; ++k) {
                int32_t x = 1 + static_cast<int32_t>(r.random_below(range));
                int32_t y = 1 + static_cast<int32_t>(r.random_below(range));
                if (s.use_missing_value && r.random_below(9) == 0) x = 999;
                row.push_back({x, y});
            }
            rows.push_back(row);
        }
        const dna_type t = make_table(rows);
        std::vector<int32_t> alleles;
        // Columns 1 and 2 hold locus 1, so the count of distinct alleles covers that locus alone.
        for (int32_t i = 1; i <= n; ++i) alleles.insert(alleles.end(), {t.table[i][1], t.table[i][2]});
        std::sort(alleles.begin(), alleles.end());
        // unique drops neighbouring repeats only, so the sort above is needed. The comparison adds
        // 1 for a round with more than 64 alleles.
        wide += std::unique(alleles.begin(), alleles.end()) - alleles.begin() > 64;
        Oracle oracle(s);
        const partition_type want = oracle.run(t);
        EstimatorContext ctx(s, nullptr);
        partition_type got;
        run_krt_g(ctx, t, all_rows(n), false, got);
        ASSERT_EQ(groups_of(got), groups_of(want)) << "round " << round;
    }
    EXPECT_GE(wide, 3);  // and the other rounds have at most 64
}

}  // namespace
}  // namespace tarnwell
