// The two scored lists a construction fills: the KRT store, then the partition
// list of candidates. Each holds up to C entries of up to M members in slots
// 1..C, in rows M + 1 words wide that are taken only as slots fill, and keeps
// its own lowest entry, the one a better entry replaces once the list is full.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarnwell {

// A group longer than the member limit M.
inline constexpr const char* kMaxKrtTooLow =
    "Max KRT setting too low. See Memory Allocation topic in Help File.";

// What the lowest reads while a list holds nothing.
inline constexpr long double kNoLowestScore = -1000.0L;

// The lowest of a set of slots, as a tournament over leaves 1..n: each inner
// node holds the lower of its two children (0 stands for none), so changing
// one slot costs one walk to the root. lower(a, b) orders two held slots.
class LowestOfSlots {
  public:
    // Leaves for slots 1..n, all empty.
    void reset(int32_t n) {
        leaves_ = 1;
        while (leaves_ < n) leaves_ *= 2;
        tree_.assign(2 * static_cast<size_t>(leaves_), 0);
    }
    // Empties every leaf.
    void clear() { std::fill(tree_.begin(), tree_.end(), 0); }
    // Leaves for slots 1..n, each holding its slot.
    template <class Lower>
    void fill(int32_t n, Lower lower) {
        reset(n);
        for (int32_t s = 1; s <= n; ++s) tree_[leaves_ + s - 1] = s;
        for (int32_t v = leaves_ - 1; v >= 1; --v) tree_[v] = pick(tree_[2 * v], tree_[2 * v + 1], lower);
    }
    // Leaf s holds value (s, or 0 once the slot holds nothing).
    template <class Lower>
    void set(int32_t s, int32_t value, Lower lower) {
        int32_t v = leaves_ + s - 1;
        tree_[v] = value;
        for (v /= 2; v >= 1; v /= 2) tree_[v] = pick(tree_[2 * v], tree_[2 * v + 1], lower);
    }
    // The lowest slot held; 0 when none.
    int32_t top() const { return tree_.empty() ? 0 : tree_[1]; }

  private:
    template <class Lower>
    static int32_t pick(int32_t a, int32_t b, Lower& lower) {
        if (b == 0) return a;
        if (a == 0) return b;
        return lower(b, a) ? b : a;
    }

    std::vector<int32_t> tree_;
    int32_t leaves_ = 1;
};

// What both lists keep: C slots, each with a row of up to M members (row s
// at s * (M + 1), members(s)[1..]) and a score.
class SlotRows {
  public:
    int32_t capacity() const { return capacity_; }
    int32_t member_limit() const { return member_limit_; }
    // For held slots.
    long double score(int32_t s) const { return scores_[s]; }
    // The start of row s (p[0] holds no value); valid until the next add or clear.
    const uint16_t* members(int32_t s) const {
        return rows_.data() + static_cast<size_t>(s) * stride_;
    }

  protected:
    // C must lie in 1..kListCapacity (UserError). Sets C and M, reserves the
    // rows and sizes the per-slot arrays; returns the slot count C + 1.
    size_t prepare_rows(int32_t capacity, int32_t member_limit);
    // Slot s takes the n members (checked) with score x; its row is made on
    // first use and keeps no member of an earlier entry.
    void put(int32_t s, const int32_t* members, int32_t n, long double x);

    int32_t capacity_ = 0;      // C
    int32_t member_limit_ = 0;  // M
    int32_t stride_ = 0;        // M + 1
    std::vector<long double> scores_;  // [slot]
    std::vector<uint16_t> sizes_;      // [slot]
    std::vector<uint16_t> rows_;       // row s at s * stride
};

// Candidates in slots 1..count, filled in order; an entry's members are
// members(s)[1..size(s)], each in 1..65535.
// - count <= capacity; the lowest slot holds the smallest score (slot 1 and
//   kNoLowestScore while empty).
// - Filling, a later entry becomes the lowest only below it: ties keep the
//   earlier slot.
// - Full, an entry enters only above the lowest (equal does not enter), into
//   the lowest's slot; the lowest is then the smallest score, ties to the
//   lower slot.
class PartitionList : public SlotRows {
  public:
    // C must lie in 1..kListCapacity (UserError); empties the list.
    void prepare(int32_t capacity, int32_t member_limit);
    void clear();
    // Offers n members with score x; kMaxKrtTooLow when n exceeds M.
    void add(const int32_t* members, int32_t n, long double x);

    int32_t count() const { return count_; }
    long double lowest_score() const { return lowest_score_; }
    int32_t lowest_slot() const { return lowest_slot_; }
    // 0 outside 1..count.
    int32_t size(int32_t s) const { return s < 1 || s > count_ ? 0 : sizes_[s]; }
    // Words the rows take now.
    size_t row_words() const { return rows_.size(); }

  private:
    int32_t count_ = 0;
    long double lowest_score_ = kNoLowestScore;
    int32_t lowest_slot_ = 1;
    // Once the list is full: the slots keyed (score, slot), so a replacement
    // finds the new lowest without rescanning every slot.
    LowestOfSlots lowest_;
    bool lowest_ready_ = false;
};

// KRTs in slots 1..C. The held slots form a chain from the newest (head) to
// the oldest, the other slots a free chain taken from its front.
// - count is the held chain's length; each slot is on exactly one chain.
// - The lowest slot holds the smallest score held (slot 1 and kNoLowestScore
//   while empty). Adding, ties keep the entry held before; a replacement, the
//   removal of the lowest and find_lowest take the first in chain order.
// - Full, an entry enters only above the lowest (equal does not enter), into
//   the lowest's slot, which keeps its place in the chain.
class KrtStore : public SlotRows {
  public:
    // C must lie in 1..kListCapacity (UserError); empties the store.
    void prepare(int32_t capacity, int32_t member_limit);
    void clear();
    // Offers n members with score x; kMaxKrtTooLow when n exceeds M.
    void add(const int32_t* members, int32_t n, long double x);
    // Unlinks slot s (pred: its predecessor in the chain, 0 when s is the head)
    // and frees it.
    void remove(int32_t s, int32_t pred);
    // The lowest looked for again: the first slot in chain order holding the
    // smallest score.
    void find_lowest();

    int32_t count() const { return count_; }
    long double lowest_score() const { return lowest_score_; }
    int32_t lowest_slot() const { return lowest_slot_; }
    int32_t head() const { return head_; }  // 0: empty
    int32_t first_free() const { return free_head_; }
    // The slot after s on its chain; 0 at the end.
    int32_t next(int32_t s) const { return next_[s]; }
    // For held slots: the one before s on the held chain (0: s is the head),
    // and whether a comes before b there.
    int32_t prev(int32_t s) const { return prev_[s]; }
    bool before_in_chain(int32_t a, int32_t b) const { return seq_[a] > seq_[b]; }
    // 0 outside 1..C.
    int32_t size(int32_t s) const {
        return s < 1 || static_cast<size_t>(s) >= sizes_.size() ? 0 : sizes_[s];
    }

  private:
    // Leaf s of the lowest-entry tree holds s while held, else 0.
    void set_leaf(int32_t s, int32_t value);
    void take_lowest_from_tree();

    int32_t count_ = 0;
    int32_t head_ = 0;
    int32_t free_head_ = 1;
    long double lowest_score_ = kNoLowestScore;
    int32_t lowest_slot_ = 1;
    std::vector<uint16_t> next_;  // [slot]: along the held or the free chain
    std::vector<uint16_t> prev_;  // [slot]: back along the held chain
    // The chain runs newest first and a replacement keeps its place, so chain
    // order is descending sequence number. The slots keyed (score, chain
    // order) give the first lowest in chain order without walking the chain.
    std::vector<uint64_t> seq_;  // [slot]
    uint64_t last_seq_ = 0;
    LowestOfSlots lowest_;
};

// Which individuals each slot holds, one bit per (slot, individual), a slot's
// bits side by side: a store filter tests "does this entry hold m" in one load,
// and the tests of one entry share a cache line or two.
class SlotMembers {
  public:
    // Individuals 0..n, slots 0..c; every bit clear.
    void reset(int32_t n, int32_t c) {
        words_ = (static_cast<size_t>(n) + 64) / 64;
        bits_.assign((static_cast<size_t>(c) + 1) * words_, 0);
    }
    void set(int32_t m, int32_t slot) { bits_[at(m, slot)] |= bit(m); }
    void unset(int32_t m, int32_t slot) { bits_[at(m, slot)] &= ~bit(m); }
    bool has(int32_t m, int32_t slot) const { return (bits_[at(m, slot)] & bit(m)) != 0; }

  private:
    size_t at(int32_t m, int32_t slot) const {
        return static_cast<size_t>(slot) * words_ + static_cast<size_t>(m) / 64;
    }
    static uint64_t bit(int32_t m) { return uint64_t{1} << (m % 64); }

    size_t words_ = 0;
    std::vector<uint64_t> bits_;
};

}  // namespace tarnwell
