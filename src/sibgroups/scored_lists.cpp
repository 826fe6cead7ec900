#include "sibgroups/scored_lists.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "shell/errors.h"
#include "shell/memory_settings.h"

namespace tarnwell {

namespace {

void check_capacity(int32_t capacity) {
    if (capacity < 1) throw UserError("Invalid Maximum Partition List Size");
    if (capacity > kListCapacity)
        throw UserError(
            "Not enough memory allocated for partition list. See Memory Allocation topic in Help "
            "File.");
}

// Makes sure row s exists; rows taken for the first time since a clear are zero.
void ensure_row(std::vector<uint16_t>& rows, int32_t stride, int32_t s) {
    const size_t need = (static_cast<size_t>(s) + 1) * static_cast<size_t>(stride);
    if (rows.size() < need) rows.resize(need, 0);
}

// Rows hold members in 16 bits; a larger number would silently become another.
void check_members(const int32_t* members, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        if (members[i] < 1 || members[i] > 65535)
            throw UserError("Individual " + std::to_string(members[i]) +
                            " is outside the 1 to 65535 that the candidate lists can hold");
}

// Writes n members into row s, clearing what an earlier occupant left beyond
// them, so a row always reads as its members followed by zeros.
void write_row(uint16_t* row, const int32_t* members, int32_t n, int32_t old_size) {
    for (int32_t i = 0; i < n; ++i) row[i + 1] = static_cast<uint16_t>(members[i]);
    for (int32_t i = n + 1; i <= old_size; ++i) row[i] = 0;
}


}  // namespace

size_t SlotRows::prepare_rows(int32_t capacity, int32_t member_limit) {
    check_capacity(capacity);
    capacity_ = capacity;
    member_limit_ = std::max(member_limit, 0);
    stride_ = member_limit_ + 1;
    const size_t slots = static_cast<size_t>(capacity) + 1;
    // Rows are reserved, not touched: pages are taken only as slots fill.
    rows_.clear();
    rows_.reserve(slots * static_cast<size_t>(stride_));
    scores_.assign(slots, 0.0L);
    sizes_.assign(slots, 0);
    return slots;
}

void SlotRows::put(int32_t s, const int32_t* members, int32_t n, long double x) {
    ensure_row(rows_, stride_, s);
    scores_[s] = x;
    // Clears what an earlier entry left in the row, within the row.
    write_row(&rows_[static_cast<size_t>(s) * stride_], members, n,
              std::min<int32_t>(sizes_[s], member_limit_));
    sizes_[s] = static_cast<uint16_t>(n);
}

// ---- the partition list ----

void PartitionList::prepare(int32_t capacity, int32_t member_limit) {
    prepare_rows(capacity, member_limit);
    clear();
}

void PartitionList::clear() {
    count_ = 0;
    rows_.clear();  // rows come back zeroed as they are taken again
    lowest_ready_ = false;
    lowest_score_ = kNoLowestScore;
    lowest_slot_ = 1;
}

void PartitionList::add(const int32_t* members, int32_t n, long double x) {
    if (n > member_limit_) throw UserError(kMaxKrtTooLow);
    if (count_ < capacity_) {
        check_members(members, n);
        const int32_t s = ++count_;
        put(s, members, n, x);
        lowest_ready_ = false;
        if (s == 1 || x < lowest_score_) {
            lowest_score_ = x;
            lowest_slot_ = s;
        }
        return;
    }
    if (x <= lowest_score_) return;  // equal to the lowest does not enter
    check_members(members, n);
    const int32_t s = lowest_slot_;
    if (s < 1 || s > count_) throw std::logic_error("partition list: lowest slot out of range");
    put(s, members, n, x);
    // (score, slot) order: the lower score, ties to the lower slot.
    auto lower = [this](int32_t a, int32_t b) {
        return scores_[a] < scores_[b] || (scores_[a] == scores_[b] && a < b);
    };
    if (lowest_ready_) {
        lowest_.set(s, s, lower);
    } else {
        lowest_.fill(count_, lower);
        lowest_ready_ = true;
    }
    lowest_slot_ = lowest_.top();
    lowest_score_ = scores_[lowest_slot_];
}

// ---- the KRT store ----

void KrtStore::prepare(int32_t capacity, int32_t member_limit) {
    const size_t slots = prepare_rows(capacity, member_limit);
    next_.assign(slots, 0);
    prev_.assign(slots, 0);
    seq_.assign(slots, 0);
    lowest_.reset(capacity);
    clear();
}

void KrtStore::clear() {
    const int32_t c = capacity_;
    count_ = 0;
    head_ = 0;
    free_head_ = c >= 1 ? 1 : 0;
    for (int32_t s = 1; s < c; ++s) next_[s] = static_cast<uint16_t>(s + 1);
    if (c >= 1) next_[c] = 0;
    for (int32_t s = 1; s <= c; ++s) sizes_[s] = 0;
    rows_.clear();
    lowest_.clear();
    last_seq_ = 0;
    lowest_score_ = kNoLowestScore;
    lowest_slot_ = 1;
}

void KrtStore::add(const int32_t* members, int32_t n, long double x) {
    if (n > member_limit_) throw UserError(kMaxKrtTooLow);
    if (count_ < capacity_) {
        check_members(members, n);
        const int32_t s = free_head_;
        if (s < 1 || s > capacity_) throw std::logic_error("KRT store: free chain broken");
        ++count_;
        free_head_ = next_[s];
        put(s, members, n, x);
        if (count_ == 1 || x < lowest_score_) {
            lowest_score_ = x;
            lowest_slot_ = s;
        }
        next_[s] = static_cast<uint16_t>(head_);
        prev_[s] = 0;
        if (head_ != 0) prev_[head_] = static_cast<uint16_t>(s);
        head_ = s;
        seq_[s] = ++last_seq_;
        set_leaf(s, s);
        return;
    }
    if (x <= lowest_score_) return;  // equal to the lowest does not enter
    check_members(members, n);
    const int32_t s = lowest_slot_;
    if (s < 1 || s > capacity_) throw std::logic_error("KRT store: lowest slot out of range");
    put(s, members, n, x);
    set_leaf(s, s);
    take_lowest_from_tree();
}

void KrtStore::remove(int32_t s, int32_t pred) {
    if (pred == 0 ? head_ != s : next_[pred] != s)
        throw std::logic_error("KRT store: slot is not linked after its predecessor");
    if (pred == 0)
        head_ = next_[s];
    else
        next_[pred] = next_[s];
    if (next_[s] != 0) prev_[next_[s]] = static_cast<uint16_t>(pred);
    --count_;
    next_[s] = static_cast<uint16_t>(free_head_);
    free_head_ = s;
    set_leaf(s, 0);
    // The lowest entry gone, the next replacement must not evict whatever
    // entry later takes over its slot: find the lowest of what is left.
    if (count_ == 0) {
        lowest_score_ = kNoLowestScore;
        lowest_slot_ = 1;
    } else if (s == lowest_slot_) {
        take_lowest_from_tree();
    }
}

void KrtStore::find_lowest() {
    if (count_ == 0 || head_ == 0) {
        lowest_score_ = kNoLowestScore;
        lowest_slot_ = 1;
        return;
    }
    take_lowest_from_tree();
}

void KrtStore::set_leaf(int32_t s, int32_t value) {
    // The lower score, ties to the one first in chain order.
    lowest_.set(s, value, [this](int32_t a, int32_t b) {
        return scores_[a] < scores_[b] || (scores_[a] == scores_[b] && seq_[a] > seq_[b]);
    });
}

// The first slot in chain order holding the smallest score.
void KrtStore::take_lowest_from_tree() {
    const int32_t best = lowest_.top();
    if (best != 0) {
        lowest_score_ = scores_[best];
        lowest_slot_ = best;
    }
}

}  // namespace tarnwell
