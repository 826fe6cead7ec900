// The one generator every draw comes from, and the ordering of a pair.
#pragma once
#include <cstdint>

#include "shell/types.h"

namespace tarnwell {

// Linear congruential generator; a small value owned by the workspace.
struct Random {
    // Each draw takes the seed to seed * kMultiplier + kIncrement (mod 2^32).
    static constexpr uint32_t kMultiplier = 134775813u;
    static constexpr uint32_t kIncrement = 1u;

    uint32_t random_seed = 0;

    void advance_seed() { random_seed = random_seed * kMultiplier + kIncrement; }
    uint32_t random_below(uint32_t n) {
        advance_seed();
        return static_cast<uint32_t>((static_cast<uint64_t>(random_seed) * n) >> 32);
    }
    double random_fraction() {
        advance_seed();
        return static_cast<double>(random_seed) * 2.3283064365386963e-10;
    }
    void set_seed(int32_t seed) { random_seed = static_cast<uint32_t>(seed); }
    // Milliseconds since midnight UTC.
    void seed_from_clock();
};

inline void order_pair(int32_t& a, int32_t& b) {
    if (a > b) {
        int32_t t = a;
        a = b;
        b = t;
    }
}

}  // namespace tarnwell
