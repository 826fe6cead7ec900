// The locus tree itself: fixed small node records in one contiguous array,
// children as contiguous runs, the room a tree may take, and the individuals
// of its leaves as the build recorded them.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "shell/memory_budget.h"
#include "sibgroups/member_marks.h"

namespace tarnwell {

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

// Hands the whole pages of [p, p + bytes) back to the system; the memory
// stays allocated and reads as zeros until written.
void drop_pages(const void* p, size_t bytes);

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
    // A large buffer's pages go back to the system as it is freed (when the
    // vector grows, or on a thread other than the one that took it), rather
    // than stay resident in an allocator's arena that counts against nothing.
    void deallocate(T* p, size_t n) {
        if (n * sizeof(T) >= kDropPagesFrom) drop_pages(p, n * sizeof(T));
        std::allocator<T>::deallocate(p, n);
    }
    static constexpr size_t kDropPagesFrom = size_t{1} << 20;
};
template <class T>
using BuildVector = std::vector<T, UninitializedAllocator<T>>;

struct TreeStore {
    NodeBlocks nodes;  // grows as nodes are added
    int64_t capacity = 0;  // tree memory x 41943 nodes: a limit, not an allocation
    int32_t used = 0;      // U
    // Set on the stores of a build split into pieces: the nodes the pieces of
    // a depth may still add between them, so that a tree out of room stops
    // them early.
    std::atomic<int64_t>* budget = nullptr;
    int64_t granted = 0;  // of it, taken and not yet used
    // Bytes the tree and the lists of its build (nodes, frontiers, leaves)
    // may take, "Tree Mem (MB)", and those counted so far; each node and list
    // entry is counted before it is added. A split build's pieces take from
    // room_budget as they take nodes from budget.
    int64_t room = INT64_MAX;
    int64_t room_used = 0;
    std::atomic<int64_t>* room_budget = nullptr;
    int64_t room_granted = 0;
    // On one thread, what the room used takes from the job's memory, in steps.
    MemoryAccount* account = nullptr;
    int64_t account_held = 0;

    // The individuals of every node of depth L (path order), recorded by the
    // build so the KRTs can be read without walking the tree again: leaf i is
    // node leaf_node + i, its individuals leaf_members[leaf_start[i] .. leaf_start[i+1]).
    bool leaves_valid = false;
    int32_t leaf_node = 0;
    BuildVector<int32_t> leaf_start, leaf_members;

    // The walks' marks: [d] holds the individuals of node level_node[d]
    // (depth d), kept while the siblings below it are filled. Node numbers
    // start again with each tree, so a new tree forgets them.
    std::vector<MemberMarks> level_marks;
    std::vector<int32_t> level_node;
};

// Appends a node with classes[1..n]; past the room left it releases the tree
// and throws the tree memory message (PieceOutOfRoom in a piece).
void add_child(TreeStore& tree, const int32_t* classes, int32_t n);
// Counts bytes of the tree's room; past it releases the tree and throws the
// tree memory message (PieceOutOfRoom in a piece).
void take_room(TreeStore& tree, int64_t bytes);
// Frees every node, after a build that failed.
void release_tree(TreeStore& tree);
// Thrown inside a piece of a split depth whose shared room is used up; the
// build decides in frontier order whether the tree is really out of room.
struct PieceOutOfRoom {};
inline constexpr const char* kTreeMemoryMessage =
    "Memory allocated to tree not sufficient. See Memory Allocation topic in Help File.";

}  // namespace tarnwell
