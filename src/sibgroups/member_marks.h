// Marks on individuals that cost nothing to clear.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

namespace tarnwell {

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

}  // namespace tarnwell
