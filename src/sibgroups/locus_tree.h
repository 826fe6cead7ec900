// The locus tree: fixed small node records in one contiguous array, children
// as contiguous runs, individuals recomputed along the path.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "charts/genotype_table.h"
#include "partition/compatibility.h"
#include "shell/types.h"

namespace tarnwell {

class EstimatorContext;

struct TreeNode {
    uint16_t classes[10];  // positions 1..9
    uint8_t class_count = 0;
    uint8_t active = 1;
    uint16_t child_count = 0;
    int32_t first_child = 0;
};
static_assert(std::is_trivially_copyable_v<TreeNode> && std::is_aggregate_v<TreeNode>);

// The node array in fixed blocks: growing it never copies the nodes already
// there, so a tree of tens of millions of nodes peaks at its own size rather
// than at one and a half times it while a single array reallocates. Blocks
// are raw storage: their pages are touched first by whoever writes the nodes,
// so a build that places nodes on several threads also takes the pages there.
class NodeBlocks {
  public:
    static constexpr int kShift = 14;
    static constexpr size_t kBlock = size_t{1} << kShift;

    TreeNode& operator[](size_t i) { return blocks_[i >> kShift][i & (kBlock - 1)]; }
    const TreeNode& operator[](size_t i) const { return blocks_[i >> kShift][i & (kBlock - 1)]; }
    size_t size() const { return size_; }
    size_t capacity() const { return blocks_.size() * kBlock; }
    void push_back(const TreeNode& node) { append() = node; }
    // A new last node, not yet written.
    TreeNode& append() {
        if (size_ == capacity()) blocks_.push_back(new_block());
        return (*this)[size_++];
    }
    // n more nodes, not yet written: the caller writes each before any is read.
    void extend(size_t n) {
        size_ += n;
        while (capacity() < size_) blocks_.push_back(new_block());
    }
    // Keeps the first block for the next tree.
    void clear() {
        size_ = 0;
        if (blocks_.size() > 1) blocks_.resize(1);
        if (!blocks_.empty() && !blocks_[0]) blocks_.clear();
    }
    // Frees block b once its nodes have been copied elsewhere; only clear()
    // may follow.
    void drop_block(size_t b) { blocks_[b].reset(); }
    void shrink_to_fit() {
        if (size_ == 0) blocks_.clear();
        blocks_.shrink_to_fit();
    }

  private:
    struct Release {
        void operator()(TreeNode* p) const { ::operator delete(p); }
    };
    using Block = std::unique_ptr<TreeNode[], Release>;
    // TreeNode is an aggregate of plain fields, so the storage holds nodes as
    // soon as they are assigned.
    static Block new_block() { return Block(static_cast<TreeNode*>(::operator new(kBlock * sizeof(TreeNode)))); }
    std::vector<Block> blocks_;
    size_t size_ = 0;
};

// Grows without zeroing: a depth's build writes every element it adds, on
// the thread that works it out, so the pages are taken there and only once.
template <class T>
struct UninitializedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitializedAllocator<U>;
    };
    UninitializedAllocator() = default;
    template <class U>
    UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
template <class T>
using BuildVector = std::vector<T, UninitializedAllocator<T>>;

// Marks individuals by stamping the current generation, so that a membership
// test costs one load and clearing costs nothing.
struct MemberMarks {
    std::vector<uint32_t> stamp;
    uint32_t gen = 0;
    void begin(int32_t n) {
        if (stamp.size() < static_cast<size_t>(n) + 1) stamp.resize(static_cast<size_t>(n) + 1, 0);
        if (++gen == 0) {
            std::fill(stamp.begin(), stamp.end(), 0u);
            gen = 1;
        }
    }
    void mark(int32_t i) { stamp[static_cast<size_t>(i)] = gen; }
    bool marked(int32_t i) const { return stamp[static_cast<size_t>(i)] == gen; }
};

// Which KRT-store slots hold each individual, kept beside the store while
// KRT-G fills it, so the store filter need read only the entries that share a
// member with the offered KRT. Used only while valid; otherwise the filter
// walks the whole chain.
struct KrtStoreIndex {
    bool enabled = true;  // tests turn it off to compare with the plain walk
    bool valid = false;
    std::vector<std::vector<int32_t>> slots_of;  // [individual]
    std::vector<std::vector<int32_t>> indexed;   // [slot]: the members indexed
    std::vector<uint32_t> stamp;                 // [slot]
    std::vector<int32_t> hits;                   // [slot]
    std::vector<int32_t> touched;
    uint32_t gen = 0;
};

// Results of the compatibility test for sets of three and of four classes,
// one cell per set of genotype numbers at each locus, filled as the sets are
// met (0 not yet known, 1 fails, 2 passes). One table serves every piece of a
// build: a result is the same whoever finds it, so cells are written relaxed.
class SetTestTable {
  public:
    // Cells for every locus of t whose sets fit the bound; others go without.
    void reset(const dna_type& t);
    // The cell of a set of genotype numbers (three or four, ascending), or
    // null when the locus has no cells for sets of that size.
    std::atomic<uint8_t>* cell(int32_t locus, const uint64_t* sorted, int32_t n) const;

  private:
    struct Release {
        void operator()(std::atomic<uint8_t>* p) const { std::free(p); }
    };
    std::unique_ptr<std::atomic<uint8_t>[], Release> cells_;
    std::vector<int64_t> base_[2];  // [n - 3][locus]: first cell, -1 for none
    std::vector<int64_t> genotypes_;  // [locus]
    std::vector<int64_t> choose_[5];  // [r][x] = C(x, r), for r = 1..4
};

// What a build reads of each locus and shares between its pieces.
struct LocusTables {
    SetTestTable tests;
    // [locus][genotype]: its known alleles as bits among the locus's known
    // alleles; empty for a locus with more than 64 of them.
    std::vector<std::vector<uint64_t>> allele_bits;
    void reset(const dna_type& t, const CompatOptions& compat);
};

struct TreeStore {
    NodeBlocks nodes;  // grows as nodes are added
    int64_t capacity = 0;         // tree memory x 41943 nodes: a limit, not an allocation
    int32_t used = 0;             // U
    // Set on the scratch stores of a build split into pieces: the nodes the
    // pieces of a depth may still add between them, so that a tree out of room
    // stops them early.
    std::atomic<int64_t>* budget = nullptr;
    int64_t granted = 0;  // of it, taken and not yet used

    // Scratch of expand_node and the path intersections, reused across calls.
    MemberMarks marks;
    MemberMarks filter_marks;  // the offered KRT, in the KRT store filter
    std::vector<int32_t> class_pos;   // [genotype number]: position among the node's classes
    std::vector<uint32_t> class_seen;  // stamp for class_pos
    uint32_t class_gen = 0;
    // [d]: marks of the individuals of node level_node[d] (depth d), kept while
    // the siblings below it are filled.
    std::vector<MemberMarks> level_marks;
    std::vector<int32_t> level_node;
    // expand_node's work lists: the last node's classes cls[1..class_count]
    // with their counts, and each member's class position. They only grow.
    std::vector<int32_t> cls, cnt, member_pos;
    int32_t class_count = 0;
    std::vector<uint8_t> maximal;
    struct ClassSet {
        uint8_t n = 0;
        uint8_t alleles = 0;  // distinct known alleles of the set (at most 4 when compatible)
        uint64_t allele_bits = 0;  // the known alleles as bits, when there are at most 64
        int32_t pos[10];
        int32_t allele[4];
    };
    std::vector<ClassSet> candidates, next;
    std::vector<int32_t> allele_codes;
    std::vector<uint64_t> partners;  // the classes that fit with a pair, by pair
    std::vector<uint64_t> class_bits;
    std::vector<int32_t> pass_positions;
    struct PassRun {
        uint64_t alleles = 0;
        uint32_t stamp = 0;
        int32_t offset = 0;
        int32_t length = 0;
    };
    std::vector<PassRun> pass_runs = std::vector<PassRun>(256);
    uint32_t pass_gen = 0;
    size_t pass_count = 0;
    PairArray test = PairArray(1);
    // Test results for sets of up to four classes, by locus and genotype
    // numbers, for the tree being built (one table): the same few classes meet
    // in many nodes.
    struct MemoEntry {
        uint64_t key = 0;
        uint32_t stamp = 0;
        int32_t locus = 0;  // with the value in its top bit
    };
    std::vector<MemoEntry> memo = std::vector<MemoEntry>(4096);
    // The shared table of the build, when it has one; the memo serves the
    // sets it has no cells for.
    LocusTables tables;
    const LocusTables* shared = nullptr;
    uint32_t memo_gen = 1;
    size_t memo_count = 0;
    // build_tree's frontier: the nodes of one depth that will be expanded, with
    // their individuals in path order, so the build never walks the tree again.
    struct Front {
        int32_t node;
        int32_t offset;
        int32_t length;
    };
    BuildVector<Front> front, next_front;
    BuildVector<int32_t> front_members, next_members;
    // The individuals of every node of depth L (path order), recorded by the
    // build so the KRTs can be read without walking the tree again: leaf i is
    // node leaf_node + i, its individuals leaf_members[leaf_start[i] .. leaf_start[i+1]).
    bool leaves_valid = false;
    int32_t leaf_node = 0;
    BuildVector<int32_t> leaf_start, leaf_members;
    // Genotype numbers by locus, then individual, in one block: [k * (N + 1) + i].
    // Filled by build_tree for the table it builds on.
    std::vector<int32_t> genotype_at;
    int32_t genotype_stride = 0;
    std::vector<int32_t> bucket_start, bucket_fill, bucketed;
};

struct krt_tree_index_record_type {
    IntegerArray individuals = new_list();
    WordArray words = WordArray(1, 0);
    int32_t node = 0;
    int32_t last = 0;
    // The node whose individuals the list holds (-1: none). A node's individuals
    // depend on that node alone, so an unchanged level need not be recomputed.
    int32_t filled = -1;
};
using krt_tree_index_type = std::vector<krt_tree_index_record_type>;

struct TreeIterator {
    int32_t d = 0;
    int32_t target = 0;
    int mode = -1;  // -1 descending, 0 at a new sibling, 1 returning upward
    bool done = false;
};

void init_tree(EstimatorContext& ctx);
void build_tree(EstimatorContext& ctx, const dna_type& t, int32_t a);
// Adds to the store the children of a node whose individuals at locus k are
// members[0..n-1] (a piece of a split build has a store of its own).
void expand_node_in(TreeStore& tree, const CompatOptions& compat, int32_t k, int32_t a,
                    const int32_t* members, int32_t n, const dna_type& t);
// Appends a node with classes[1..n]; past the room left it releases the tree
// and throws the tree memory message (PieceOutOfRoom in a piece).
void add_child(TreeStore& tree, const int32_t* classes, int32_t n);
// Frees every node, after a build that failed.
void release_tree(TreeStore& tree);
// Thrown inside a piece of a split depth whose shared room is used up; the
// build decides in frontier order whether the tree is really out of room.
struct PieceOutOfRoom {};
inline constexpr const char* kTreeMemoryMessage =
    "Memory allocated to tree not sufficient. See Memory Allocation topic in Help File.";
void path_individuals(EstimatorContext& ctx, int32_t d, krt_tree_index_type& path, const dna_type& t);
void tree_first(EstimatorContext& ctx, int32_t depth, TreeIterator& it, krt_tree_index_type& path,
                const dna_type& t);
void tree_next(EstimatorContext& ctx, int32_t depth, TreeIterator& it, krt_tree_index_type& path,
               const dna_type& t);
void trim_tree(EstimatorContext& ctx, const dna_type& t);

}  // namespace tarnwell
