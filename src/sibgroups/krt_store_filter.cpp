#include "sibgroups/krt_store_filter.h"

#include <algorithm>
#include <utility>

namespace tarnwell {

namespace {

// Whether the stored row of slot equals s.
bool row_is(const KrtStore& store, int32_t slot, const arctype& s) {
    if (slot < 1 || store.size(slot) != high(s)) return false;
    const uint16_t* row = store.members(slot);
    for (int32_t i = 1; i <= high(s); ++i)
        if (row[i] != s[i]) return false;
    return true;
}

}  // namespace

void KrtStoreFilter::reset(int32_t c, int32_t n) {
    valid_ = enabled;
    if (!valid_) return;
    slots_of_.assign(static_cast<size_t>(n) + 1, {});
    indexed_.assign(static_cast<size_t>(c) + 1, {});
    stamp_.assign(static_cast<size_t>(c) + 1, 0);
    hits_.assign(static_cast<size_t>(c) + 1, 0);
    gen_ = 0;
    members_.reset(n, c);
    recent_[0] = recent_[1] = 0;
    empty_entry_ = false;
}

void KrtStoreFilter::clear_slot(int32_t slot) {
    if (slot >= static_cast<int32_t>(indexed_.size())) return;
    for (int32_t m : indexed_[slot]) {
        members_.unset(m, slot);
        std::vector<int32_t>& list = slots_of_[m];
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] == slot) {
                list[i] = list.back();
                list.pop_back();
                break;
            }
    }
    indexed_[slot].clear();
}

void KrtStoreFilter::index_slot(const KrtStore& store, int32_t slot) {
    clear_slot(slot);
    if (store.size(slot) == 0) empty_entry_ = true;
    const uint16_t* row = store.members(slot);
    for (int32_t i = 1; i <= store.size(slot); ++i) {
        members_.set(row[i], slot);
        indexed_[slot].push_back(row[i]);
        slots_of_[row[i]].push_back(slot);
    }
}

// Whether an entry holds every member of s (1..n, n >= 1, all indexed): only
// the entries on the shortest member list can.
bool KrtStoreFilter::holds_all(const arctype& s) {
    const int32_t n = high(s);
    // KRTs met in turn mostly lie in the same entry or the one before: ask
    // those first. Their bits are the slots' present entries, or clear once
    // removed.
    auto holds = [&](int32_t slot, int32_t skip) {
        for (int32_t i = 1; i <= n; ++i)
            if (i != skip && !members_.has(s[i], slot)) return false;
        return true;
    };
    if (recent_[0] != 0 && holds(recent_[0], 0)) return true;
    if (recent_[1] != 0 && holds(recent_[1], 0)) {
        std::swap(recent_[0], recent_[1]);
        return true;
    }
    int32_t pick = 1;
    for (int32_t i = 2; i <= n; ++i)
        if (slots_of_[s[i]].size() < slots_of_[s[pick]].size()) pick = i;
    for (int32_t slot : slots_of_[s[pick]])
        if (holds(slot, pick)) {
            recent_[1] = recent_[0];
            recent_[0] = slot;
            return true;
        }
    return false;
}

// From the index: 1 accept, 0 refuse, 2 accept once the entries left in
// touched_ are removed, -1 the walk must run.
int KrtStoreFilter::quick(const KrtStore& store, const arctype& s) {
    const int32_t n = high(s);
    for (int32_t i = 1; i <= n; ++i)
        if (s[i] >= static_cast<int32_t>(slots_of_.size())) return -1;
    // No entry lies inside another (each came in with no entry holding it and
    // its subsets removed), so with an entry holding s none lies inside s: the
    // walk would refuse s and remove nothing. Most KRTs end here.
    if (holds_all(s)) return 0;
    if (++gen_ == 0) {
        std::fill(stamp_.begin(), stamp_.end(), 0u);
        gen_ = 1;
    }
    touched_.clear();
    for (int32_t i = 1; i <= n; ++i) {
        for (int32_t slot : slots_of_[s[i]]) {
            if (stamp_[slot] != gen_) {
                stamp_[slot] = gen_;
                hits_[slot] = 0;
                touched_.push_back(slot);
            }
            ++hits_[slot];
        }
    }
    // No entry holds s (above), so s is accepted; the entries inside it are
    // kept in touched_ for their removal.
    size_t inside = 0;
    for (int32_t slot : touched_) {
        const int32_t size = store.size(slot);
        if (size < n && hits_[slot] == size) touched_[inside++] = slot;
    }
    touched_.resize(inside);
    return inside == 0 ? 1 : 2;
}

// Removes the entries inside an accepted KRT, in chain order as the walk
// meets them, each after its predecessor among those left.
void KrtStoreFilter::remove_inside(KrtStore& store) {
    std::sort(touched_.begin(), touched_.end(),
              [&store](int32_t a, int32_t b) { return store.before_in_chain(a, b); });
    for (int32_t slot : touched_) {
        store.remove(slot, store.prev(slot));
        clear_slot(slot);
    }
    store.find_lowest();
}

bool KrtStoreFilter::admit(KrtStore& store, const arctype& s) {
    if (store.count() == 0) return true;
    if (valid_) {
        const int q = quick(store, s);
        if (q == 0 || q == 1) return q == 1;
        // An entry of no members lies inside every KRT and in no member's
        // list: only the walk finds it.
        if (q == 2 && !empty_entry_) {
            remove_inside(store);
            return true;
        }
    }
    return walk(store, s);
}

bool KrtStoreFilter::walk(KrtStore& store, const arctype& s) {
    const int32_t n = high(s);
    bool accept = true;
    bool removed = false;
    // Member numbers fit 16 bits (the rows are words). With s marked, each
    // entry is read only until its answer is known: an entry lies inside s when
    // none of its members misses s; s lies inside an entry of at least n members
    // when the entry misses s at no more than size - n members.
    in_s_.begin(65535);
    for (int32_t i = 1; i <= n; ++i) in_s_.mark(s[i]);
    int32_t pred = 0;
    int32_t slot = store.head();
    while (slot != 0) {
        const int32_t follow = store.next(slot);
        const int32_t size = store.size(slot);
        const uint16_t* row = store.members(slot);
        if (size < n) {
            bool inside = true;
            for (int32_t i = 1; i <= size; ++i)
                if (!in_s_.marked(row[i])) {
                    inside = false;
                    break;
                }
            if (inside) {
                store.remove(slot, pred);
                if (valid_) clear_slot(slot);
                removed = true;
                slot = follow;
                continue;
            }
        } else {
            int32_t spare = size - n;
            bool inside = true;
            for (int32_t i = 1; i <= size; ++i)
                if (!in_s_.marked(row[i]) && --spare < 0) {
                    inside = false;
                    break;
                }
            if (inside) accept = false;
        }
        pred = slot;
        slot = follow;
    }
    // Removing the lowest found it again; this looks once more over what is
    // left, so that of equal scores the first in chain order is the lowest.
    if (removed) store.find_lowest();
    return accept;
}

void KrtStoreFilter::add(KrtStore& store, const arctype& s, long double x) {
    const int32_t n = high(s);
    const int32_t count = store.count();
    const int32_t lowest_slot = store.lowest_slot();
    const long double lowest = store.lowest_score();
    store.add(s.data() + 1, n, x);
    if (!valid_) return;
    // A new entry goes to the head; a full store puts a better one in the lowest slot.
    int32_t slot = 0;
    if (store.count() > count)
        slot = store.head();
    else if (x > lowest)
        slot = lowest_slot;
    if (slot == 0) return;
    if (row_is(store, slot, s))
        index_slot(store, slot);
    else
        valid_ = false;  // not where expected: walk from now on
}

}  // namespace tarnwell
