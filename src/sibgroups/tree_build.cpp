// The locus tree built depth by depth. Each depth's frontier (the nodes of
// the depth above that can have children, in ascending number) is expanded
// in pieces, on the pool when there is one, and the pieces are put into the
// tree in frontier order, so node numbers, children and individual lists are
// those of a build that expands one node after another.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "shell/errors.h"
#include "shell/parallel.h"
#include "shell/progress_model.h"
#include "shell/worker_pool.h"
#include "sibgroups/estimator_context.h"
#include "sibgroups/depth_frontier.h"
#include "sibgroups/locus_tree.h"
#include "sibgroups/node_expansion.h"

namespace tarnwell {

namespace {

using Front = DepthFrontier::Front;

// Frees v, its pages first.
template <class V>
void free_with_pages(V& v) {
    drop_pages(v.data(), v.capacity() * sizeof(typename V::value_type));
    V().swap(v);
}

// The expansion of a run of frontier nodes of one depth, made apart from the
// tree: the children numbered from 0 in frontier order, and what the next
// depth needs of them.
struct FrontPiece {
    int32_t begin = 0, end = 0;     // frontier entries [begin, end)
    TreeStore work;                 // holds the children
    ExpansionScratch own;
    TreeStore* store = &work;       // where the children go: the tree itself on one thread
    ExpansionScratch* scratch = &own;  // the job thread's on one thread
    std::vector<int32_t> children;  // [entry - begin]: its number of children
    BuildVector<Front> next;        // next frontier, nodes numbered within the store
    BuildVector<int32_t> members;   // their individuals (offsets into this)
    std::vector<int32_t> leaf_start{0};  // depth L: every child's individuals
    BuildVector<int32_t> leaf_members;
    std::exception_ptr error;
    // Where the piece goes in the tree, the next frontier and the leaves.
    int32_t node_base = 0;
    size_t front_base = 0, member_base = 0, leaf_base = 0, leaf_member_base = 0;

    // Frees what the piece handed to the tree: held over to the next depth,
    // the largest depth's lists would stay beside the finished tree.
    void release_results() {
        std::vector<int32_t>().swap(children);
        BuildVector<Front>().swap(next);
        BuildVector<int32_t>().swap(members);
        std::vector<int32_t>{0}.swap(leaf_start);
        BuildVector<int32_t>().swap(leaf_members);
    }

    void clear_results() {
        children.clear();
        next.clear();
        members.clear();
        leaf_start.assign(1, 0);
        leaf_members.clear();
        work.nodes.clear();
        work.used = 0;
        work.room_used = 0;
        work.room_granted = 0;
        error = nullptr;
    }
};

// The individuals of the node's children by class, each class ascending as
// the genotype index lists them (the expansion left each member's class
// position in member_pos).
void bucket_by_class(ExpansionScratch& w, const int32_t* members, int32_t length) {
    const int32_t u = w.class_count;
    if (w.bucket_start.size() < static_cast<size_t>(u) + 2) {
        w.bucket_start.resize(static_cast<size_t>(u) + 2);
        w.bucket_fill.resize(static_cast<size_t>(u) + 2);
    }
    if (w.bucketed.size() < static_cast<size_t>(length)) w.bucketed.resize(static_cast<size_t>(length));
    int32_t* start = w.bucket_start.data();
    int32_t* fill = w.bucket_fill.data();
    int32_t* out = w.bucketed.data();
    const int32_t* cnt = w.cnt.data();
    const int32_t* pos = w.member_pos.data();
    start[1] = 0;
    for (int32_t p = 1; p <= u; ++p) {
        fill[p] = start[p];
        start[p + 1] = start[p] + cnt[p];
    }
    for (int32_t i = 0; i < length; ++i) out[fill[pos[i]]++] = members[i];
    for (int32_t p = 1; p <= u; ++p) {
        int32_t* lo = out + start[p];
        int32_t* hi = out + start[p + 1];
        if (hi - lo > 16) {
            std::sort(lo, hi);
            continue;
        }
        for (int32_t* i = lo + 1; i < hi; ++i)  // insertion sort: buckets are small
            for (int32_t* j = i; j > lo && j[-1] > *j; --j) std::swap(j[-1], *j);
    }
}

// Appends the individuals of a child (a node of w) in path order: its classes
// in class order, each class's bucket. Buckets hold a few individuals, so a
// plain loop copies them.
void append_child_members(const ExpansionScratch& w, const TreeNode& child, int32_t length,
                          BuildVector<int32_t>& out) {
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(length));
    int32_t* to = out.data() + at;
    const int32_t* start = w.bucket_start.data();
    for (int32_t q = 1; q <= child.class_count; ++q) {
        const int32_t p = w.class_pos[child.classes[q]];
        for (const int32_t* x = w.bucketed.data() + start[p]; x != w.bucketed.data() + start[p + 1]; ++x)
            *to++ = *x;
    }
}

int32_t child_length(const ExpansionScratch& w, const TreeNode& child) {
    int32_t length = 0;
    for (int32_t q = 1; q <= child.class_count; ++q) length += w.cnt[w.class_pos[child.classes[q]]];
    return length;
}

// Records what the next depth needs of the children just added (nodes
// [before, w.used) of the piece): at the last locus every child's
// individuals, since those are the KRTs; above it the children with at least
// a individuals, which are the next frontier.
void record_children(FrontPiece& piece, int32_t before, bool last_locus, int32_t a) {
    TreeStore& tree = *piece.store;
    const ExpansionScratch& w = *piece.scratch;
    for (int32_t c = before; c < tree.used; ++c) {
        const TreeNode& child = tree.nodes[c];
        const int32_t length = child_length(w, child);
        if (last_locus) {
            take_room(tree, int64_t{length + 1} * static_cast<int64_t>(sizeof(int32_t)));
            append_child_members(w, child, length, piece.leaf_members);
            piece.leaf_start.push_back(static_cast<int32_t>(piece.leaf_members.size()));
            continue;
        }
        if (length < a) continue;  // too few to have children: not kept
        take_room(tree, int64_t{length} * static_cast<int64_t>(sizeof(int32_t)) +
                            static_cast<int64_t>(sizeof(Front)));
        const int32_t offset = static_cast<int32_t>(piece.members.size());
        append_child_members(w, child, length, piece.members);
        piece.next.push_back(Front{c, offset, length});
    }
}

// Expands the piece's frontier entries at locus k. Stops at a cancel request.
void expand_piece(FrontPiece& piece, const EstimatorContext& ctx, const dna_type& t, int32_t k,
                  int32_t a, const BuildVector<Front>& front,
                  const BuildVector<int32_t>& front_members) {
    TreeStore& w = *piece.store;
    ExpansionScratch& s = *piece.scratch;
    const bool last_locus = k == t.locus_count;
    for (int32_t e = piece.begin; e < piece.end; ++e) {
        if (ctx.cancel_requested()) throw Cancelled();
        const Front& f = front[e];
        const int32_t* members = front_members.data() + f.offset;
        const int32_t before = w.used;
        expand_node_in(w, s, ctx.compat, k, a, members, f.length, t);
        piece.children.push_back(w.used - before);
        if (w.used == before) continue;
        bucket_by_class(s, members, f.length);
        record_children(piece, before, last_locus, a);
    }
}

// Copies a finished piece into the room set aside for it: its nodes, its
// parents' child runs, its part of the next frontier and of the leaves.
// Pieces write disjoint places, so they are copied at the same time.
void place_piece(TreeStore& tree, DepthFrontier& frontier, FrontPiece& piece) {
    int32_t node = piece.node_base;
    for (int32_t e = piece.begin; e < piece.end; ++e) {
        const int32_t count = piece.children[e - piece.begin];
        TreeNode& parent = tree.nodes[frontier.front[e].node];
        parent.first_child = count == 0 ? 0 : node;
        parent.child_count = static_cast<uint16_t>(count);
        node += count;
    }
    const NodeBlocks& from = piece.work.nodes;
    for (int32_t local = 0; local < piece.work.used; ++local) {
        tree.nodes[static_cast<size_t>(piece.node_base) + local] = from[local];
        if ((local + 1) % NodeBlocks::kBlock == 0) {
            const size_t b = local / NodeBlocks::kBlock;
            drop_pages(&from[b * NodeBlocks::kBlock], NodeBlocks::kBlock * sizeof(TreeNode));
            piece.work.nodes.drop_block(b);
        }
    }
    piece.work.nodes.clear();
    Front* next = frontier.next_front.data() + piece.front_base;
    for (const Front& f : piece.next)
        *next++ = Front{piece.node_base + f.node, static_cast<int32_t>(piece.member_base) + f.offset,
                        f.length};
    std::copy(piece.members.begin(), piece.members.end(), frontier.next_members.begin() + piece.member_base);
    for (size_t i = 1; i < piece.leaf_start.size(); ++i)
        tree.leaf_start[piece.leaf_base + i] =
            static_cast<int32_t>(piece.leaf_member_base) + piece.leaf_start[i];
    std::copy(piece.leaf_members.begin(), piece.leaf_members.end(),
              tree.leaf_members.begin() + piece.leaf_member_base);
    free_with_pages(piece.members);
    free_with_pages(piece.leaf_members);
    free_with_pages(piece.next);
    piece.release_results();
}

struct RunAgainFromHere {};

class DepthBuild {
  public:
    DepthBuild(EstimatorContext& ctx, const dna_type& t, int32_t k, int32_t a,
               std::vector<std::unique_ptr<FrontPiece>>& pieces)
        : ctx_(ctx), tree_(ctx.tree), frontier_(ctx.frontier), t_(t), k_(k), a_(a), pieces_(pieces), pool_(ctx.split_pool()),
          budget_(tree_.capacity - tree_.used), room_budget_(tree_.room - tree_.room_used) {}

    void run() {
        if (!pool_) {
            expand_in_place();
            return;
        }
        // Runs of about equal work (individuals to sort through), several per thread.
        const BuildVector<Front>& front = frontier_.front;
        const auto runs = split_by_cost(0, static_cast<int32_t>(front.size()), pieces_for(*pool_),
                                        [&front](int32_t e) { return int64_t{front[e].length}; });
        prepare_pieces(runs);
        // A piece keeps its own error; the pieces are settled in frontier
        // order, and the first that fails stops the build once all have ended.
        // From the first piece that ran out of room (or failed) on, the
        // pieces run again one at a time once every piece has ended and
        // those after it have let go of what they held: otherwise they would
        // keep the room it is run again in.
        std::exception_ptr error;
        size_t again_from = runs.size();
        try {
            ordered_pieces(
                *pool_, runs.size(), [this](size_t r, const std::atomic<bool>&) { expand(*pieces_[r]); },
                [this, &again_from](size_t r) {
                    FrontPiece& p = *pieces_[r];
                    if (p.error && !is_cancel(p.error)) {
                        budget_.store(0);  // the pieces still running stop soon
                        room_budget_.store(0);
                        again_from = r;
                        throw RunAgainFromHere{};
                    }
                    if (std::exception_ptr e = settle(p)) {
                        budget_.store(0);
                        room_budget_.store(0);
                        std::rethrow_exception(e);
                    }
                },
                [] {});
        } catch (const RunAgainFromHere&) {
        } catch (...) {
            error = std::current_exception();
        }
        if (!error && again_from < runs.size()) {
            for (size_t q = again_from; q < runs.size(); ++q) {
                FrontPiece& p = *pieces_[q];
                p.release_results();
                p.work.nodes.clear();
                p.work.nodes.shrink_to_fit();
            }
#if defined(__GLIBC__)
            malloc_trim(0);  // their pages were in the threads' arenas
#endif
            for (size_t q = again_from; q < runs.size() && !error; ++q) {
                FrontPiece& p = *pieces_[q];
                p.error = std::make_exception_ptr(PieceOutOfRoom{});  // settle runs it alone
                error = settle(p);
            }
        }
        if (error) fail(error);
        place_all(runs.size());
    }

  private:
    // One thread: the frontier expanded straight into the tree, which then
    // takes the piece's lists as they are; a tree out of room stops at the
    // node that does not fit.
    void expand_in_place() {
        if (pieces_.empty()) pieces_.push_back(std::make_unique<FrontPiece>());
        FrontPiece& p = *pieces_[0];
        p.begin = 0;
        p.end = static_cast<int32_t>(frontier_.front.size());
        p.clear_results();
        p.store = &tree_;
        p.scratch = &ctx_.expansion;
        take_spare_buffers(p);
        const int32_t first = tree_.used;
        expand(p);
        p.store = &p.work;
        p.scratch = &p.own;
        if (p.error) fail(p.error);
        int32_t node = first;
        for (int32_t e = p.begin; e < p.end; ++e) {
            const int32_t count = p.children[e];
            TreeNode& parent = tree_.nodes[frontier_.front[e].node];
            parent.first_child = count == 0 ? 0 : node;
            parent.child_count = static_cast<uint16_t>(count);
            node += count;
        }
        frontier_.next_front.swap(p.next);
        frontier_.next_members.swap(p.members);
        if (p.leaf_start.size() > 1) {
            if (tree_.leaf_start.size() == 1) tree_.leaf_node = first;
            if (tree_.leaf_members.empty()) {
                tree_.leaf_members.swap(p.leaf_members);  // the only leaves: taken as they are
            } else {
                tree_.leaf_members.insert(tree_.leaf_members.end(), p.leaf_members.begin(), p.leaf_members.end());
            }
            const int32_t base = static_cast<int32_t>(tree_.leaf_members.size() - p.leaf_start.back());
            tree_.leaf_start.reserve(tree_.leaf_start.size() + p.leaf_start.size() - 1);
            for (size_t i = 1; i < p.leaf_start.size(); ++i) tree_.leaf_start.push_back(base + p.leaf_start[i]);
        }
        p.release_results();
    }

    // The lists of the frontier two depths up are written again rather than
    // freed and taken anew: their pages are already there. At the last locus
    // the individuals' list holds the leaves, and no next frontier is made.
    void take_spare_buffers(FrontPiece& p) {
        const bool last_locus = k_ == t_.locus_count;
        if (last_locus) {
            p.leaf_members.swap(frontier_.next_members);
            BuildVector<Front>().swap(frontier_.next_front);
        } else {
            p.next.swap(frontier_.next_front);
            p.members.swap(frontier_.next_members);
        }
        p.next.clear();
        p.members.clear();
        p.leaf_members.clear();
        BuildVector<int32_t>().swap(frontier_.next_members);
    }

    void prepare_pieces(const std::vector<std::pair<int32_t, int32_t>>& runs) {
        if (pieces_.size() < runs.size()) pieces_.resize(runs.size());
        for (size_t r = 0; r < runs.size(); ++r) {
            if (!pieces_[r]) {
                pieces_[r] = std::make_unique<FrontPiece>();
                pieces_[r]->own.build = frontier_.inputs();
            }
            FrontPiece& p = *pieces_[r];
            p.begin = runs[r].first;
            p.end = runs[r].second;
            p.clear_results();
            p.work.budget = &budget_;
            p.work.granted = 0;
            p.work.room_budget = &room_budget_;
        }
    }

    void expand(FrontPiece& p) {
        try {
            expand_piece(p, ctx_, t_, k_, a_, frontier_.front, frontier_.front_members);
        } catch (...) {
            p.error = std::current_exception();
        }
    }

    // Decides, in frontier order, where a finished piece goes, or the error
    // the build stops with.
    std::exception_ptr settle(FrontPiece& p) {
        if (p.error && !is_cancel(p.error)) {
            // Out of room, or a piece's own error: the piece again on its own,
            // with the room the tree has left, fails exactly where a build
            // node by node fails.
            p.clear_results();
            p.work.budget = nullptr;
            p.work.capacity = tree_.capacity - placed_;
            p.work.room_budget = nullptr;
            p.work.room = tree_.room - placed_room_;
            expand(p);
        }
        if (p.error) return p.error;
        if (placed_ + p.work.used > tree_.capacity || placed_room_ + p.work.room_used > tree_.room) {
            release_tree(tree_);
            return std::make_exception_ptr(UserError(kTreeMemoryMessage));
        }
        p.node_base = static_cast<int32_t>(placed_);
        placed_ += p.work.used;
        placed_room_ += p.work.room_used;
        p.front_base = fronts_;
        fronts_ += p.next.size();
        p.member_base = members_;
        members_ += p.members.size();
        p.leaf_base = leaves_;
        leaves_ += p.leaf_start.size() - 1;
        p.leaf_member_base = leaf_members_;
        leaf_members_ += p.leaf_members.size();
        return nullptr;
    }

    static bool is_cancel(const std::exception_ptr& e) {
        try {
            std::rethrow_exception(e);
        } catch (const Cancelled&) {
            return true;
        } catch (...) {
        }
        return false;
    }

    [[noreturn]] void fail(const std::exception_ptr& error) {
        for (auto& p : pieces_)
            if (p) p->work.nodes.clear();
        release_tree(tree_);
        if (is_cancel(error)) ctx_.cancel_check();  // writes ">Task Cancelled" and stops, as at the end of a depth
        std::rethrow_exception(error);
    }

    void place_all(size_t count) {
        const size_t first_leaf = tree_.leaf_start.size();
        if (leaves_ > 0 && first_leaf == 1) tree_.leaf_node = tree_.used;
        tree_.nodes.extend(static_cast<size_t>(placed_ - tree_.used));
        tree_.used = static_cast<int32_t>(placed_);
        tree_.room_used = placed_room_;
        frontier_.next_front.resize(fronts_);
        frontier_.next_members.resize(members_);
        const size_t leaf_member_start = tree_.leaf_members.size();
        tree_.leaf_start.resize(first_leaf + leaves_);
        tree_.leaf_members.resize(leaf_member_start + leaf_members_);
        for (size_t r = 0; r < count; ++r) {
            pieces_[r]->leaf_base += first_leaf - 1;
            pieces_[r]->leaf_member_base += leaf_member_start;
        }
        run_all(pool_, count, [this](size_t r) { place_piece(tree_, frontier_, *pieces_[r]); });
    }

    EstimatorContext& ctx_;
    TreeStore& tree_;
    DepthFrontier& frontier_;
    const dna_type& t_;
    const int32_t k_, a_;
    std::vector<std::unique_ptr<FrontPiece>>& pieces_;
    WorkerPool* pool_;
    std::atomic<int64_t> budget_, room_budget_;
    int64_t placed_ = tree_.used;  // nodes in the tree once the settled pieces are in
    int64_t placed_room_ = tree_.room_used;  // and the bytes of the tree's room they use
    size_t fronts_ = 0, members_ = 0, leaves_ = 0, leaf_members_ = 0;
};

// Hands back to the system the pages of v past its size: a list written
// again at each depth then holds no more memory than a fresh one would.
template <class T>
void release_unused_pages(BuildVector<T>& v) {
#if defined(__unix__) || defined(__APPLE__)
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t from = (reinterpret_cast<uintptr_t>(v.data() + v.size()) + page - 1) & ~(page - 1);
    const uintptr_t to = reinterpret_cast<uintptr_t>(v.data() + v.capacity()) & ~(page - 1);
    if (v.data() && to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
#else
    (void)v;
#endif
}

// Depth 0: the root with every individual. Nodes with fewer than a
// individuals get no children, so they are not kept in a frontier.
void start_front(DepthFrontier& frontier, const dna_type& t, int32_t a) {
    frontier.front.clear();
    frontier.front_members.clear();
    if (t.individual_count < a) return;
    for (int32_t i = 1; i <= t.individual_count; ++i) frontier.front_members.push_back(i);
    frontier.front.push_back(Front{0, 0, t.individual_count});
}

// What the tree already holds, before a depth adds to it: its nodes, the
// frontier being expanded, the leaves and the genotypes by locus, by size
// (so the same for every thread count); the depth counts what it adds.
void count_tree_room(EstimatorContext& ctx) {
    TreeStore& tree = ctx.tree;
    const DepthFrontier& f = ctx.frontier;
    const uint64_t limit = ctx.memory.tree_limit;
    tree.room = limit == 0 ? INT64_MAX : static_cast<int64_t>(std::min<uint64_t>(limit, INT64_MAX));
    const int64_t entries = static_cast<int64_t>(f.front_members.size() + tree.leaf_start.size() +
                                                 tree.leaf_members.size() + f.genotype_at.size());
    tree.room_used = static_cast<int64_t>(tree.used) * static_cast<int64_t>(sizeof(TreeNode)) +
                     static_cast<int64_t>(f.front.size() * sizeof(Front)) +
                     entries * static_cast<int64_t>(sizeof(int32_t));
    // One thread (the only way a job's concurrent estimates build): the job's
    // memory follows the room used; a split build takes it at the depth's end.
    tree.account = ctx.split_pool() ? nullptr : &ctx.memory;
    tree.account_held = 0;
    ctx.memory.hold(MemoryAccount::TreeTables, static_cast<uint64_t>(tree.room_used));
    if (tree.room_used > tree.room) {
        release_tree(tree);
        throw UserError(kTreeMemoryMessage);
    }
}

// Only this build's expansions may read the frontier and the shared tables,
// however the build ends.
struct BuildScope {
    EstimatorContext& ctx;
    ~BuildScope() {
        ctx.expansion.build = BuildInputs{};
        ctx.frontier.release();
    }
};

}  // namespace

void drop_pages(const void* p, size_t bytes) {
#if defined(__unix__) || defined(__APPLE__)
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t from = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(page - 1);
    if (p && to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
#else
    (void)p;
    (void)bytes;
#endif
}

void DepthFrontier::start(const dna_type& t, const CompatOptions& compat) {
    genotype_stride = t.individual_count + 1;
    genotype_at.assign(static_cast<size_t>(t.locus_count + 1) * genotype_stride, 0);
    for (int32_t k = 1; k <= t.locus_count; ++k)
        for (int32_t i = 1; i <= t.individual_count; ++i)
            genotype_at[static_cast<size_t>(k) * genotype_stride + i] = t.genotype_of_individual[i][k];
    tables.reset(t, compat);
}

void DepthFrontier::release() {
    tables = LocusTables();
    std::vector<int32_t>().swap(genotype_at);
    genotype_stride = 0;
    BuildVector<Front>().swap(front);
    BuildVector<Front>().swap(next_front);
    BuildVector<int32_t>().swap(front_members);
    BuildVector<int32_t>().swap(next_members);
}

void build_tree(EstimatorContext& ctx, const dna_type& t, int32_t a) {
    ProgressModel* progress = ctx.progress();
    const int32_t loci = t.locus_count;
    if (progress) progress->set_bar(Bar::KrtListConstruction, 0, loci, 1, 0);
    TreeStore& tree = ctx.tree;
    DepthFrontier& frontier = ctx.frontier;
    ctx.expansion.forget_tests();
    tree.leaves_valid = false;
    tree.leaf_node = 0;
    tree.leaf_start.assign(1, 0);
    tree.leaf_members.clear();
    BuildScope scope{ctx};
    frontier.start(t, ctx.compat);
    ctx.expansion.build = frontier.inputs();
    start_front(frontier, t, a);
    std::vector<std::unique_ptr<FrontPiece>> pieces;
    for (int32_t k = 1; k <= loci; ++k) {
        // On several threads sized afresh for each depth rather than kept at
        // the largest one's size; one thread writes them again (take_spare_buffers).
        if (ctx.split_pool()) {
            BuildVector<Front>().swap(frontier.next_front);
            BuildVector<int32_t>().swap(frontier.next_members);
        }
        count_tree_room(ctx);
        DepthBuild(ctx, t, k, a, pieces).run();
#if defined(__GLIBC__)
        // The pieces' nodes and lists, freed as they were put in place, go
        // back to the system rather than stay in the threads' arenas beside the tree.
        if (ctx.split_pool()) malloc_trim(0);
#endif
        frontier.front.swap(frontier.next_front);
        frontier.front_members.swap(frontier.next_members);
        release_unused_pages(frontier.front);
        release_unused_pages(frontier.front_members);
        release_unused_pages(tree.leaf_members);
        if (progress && progress->on(ProgressRow::KrtListConstruction))
            progress->step_it(Bar::KrtListConstruction);
        ctx.cancel_check();
    }
    tree.leaves_valid = loci >= 1;
    tree.account = nullptr;
    ctx.memory.hold(MemoryAccount::TreeTables, static_cast<uint64_t>(tree.room_used));
}

}  // namespace tarnwell
