// The filter in front of the KRT store: a KRT enters only when no entry holds
// it, and the entries it holds leave. An index of which slots hold each
// individual, kept beside the store while KRT-G fills it, lets the filter read
// only the entries that share a member with the offered KRT; without it (or
// once it no longer matches the store) the filter walks the whole chain.
#pragma once
#include <cstdint>
#include <vector>

#include "shell/types.h"
#include "sibgroups/member_marks.h"
#include "sibgroups/scored_lists.h"

namespace tarnwell {

class KrtStoreFilter {
  public:
    bool enabled = true;  // tests turn it off to compare with the plain walk

    // The index, when enabled, serves a store of capacity c over individuals 1..n.
    void reset(int32_t c, int32_t n);
    // The index is no longer kept: the filter walks from now on.
    void stop() { valid_ = false; }
    bool indexed() const { return valid_; }
    // Whether s (of at least one member, as every KRT has) may enter the
    // store; the entries inside s are removed from it.
    bool admit(KrtStore& store, const arctype& s);
    // Adds s with score x to the store and indexes the slot it went to.
    void add(KrtStore& store, const arctype& s, long double x);

  private:
    void clear_slot(int32_t slot);
    void index_slot(const KrtStore& store, int32_t slot);
    bool holds_all(const arctype& s);
    int quick(const KrtStore& store, const arctype& s);
    void remove_inside(KrtStore& store);
    bool walk(KrtStore& store, const arctype& s);

    bool valid_ = false;
    std::vector<std::vector<int32_t>> slots_of_;  // [individual]
    std::vector<std::vector<int32_t>> indexed_;   // [slot]: the members indexed
    SlotMembers members_;                         // the same, one bit per (slot, individual)
    std::vector<uint32_t> stamp_;                 // [slot]
    std::vector<int32_t> hits_;                   // [slot]
    std::vector<int32_t> touched_;
    uint32_t gen_ = 0;
    // The slots that last held a refused KRT, the latest first (0: none).
    int32_t recent_[2] = {0, 0};
    bool empty_entry_ = false;  // an entry of no members was indexed
    MemberMarks in_s_;          // the offered KRT, in the walk
};

}  // namespace tarnwell
