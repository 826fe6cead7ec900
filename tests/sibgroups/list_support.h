// Plain one-based list operations that the step-by-step reference builds of
// the tests are written with; the estimator itself works on bit sets.
#pragma once
#include <cstdint>

#include "shell/types.h"

namespace tarnwell::testing_lists {

// The ascending union of two ascending lists.
inline arctype merge_sorted(const arctype& a, const arctype& b) {
    arctype out = new_list();
    const int32_t na = high(a), nb = high(b);
    int32_t i = 1, j = 1;
    while (i <= na && j <= nb) {
        if (a[i] == b[j]) {
            out.push_back(a[i]);
            ++i;
            ++j;
        } else if (a[i] < b[j]) {
            out.push_back(a[i++]);
        } else {
            out.push_back(b[j++]);
        }
    }
    while (i <= na) out.push_back(a[i++]);
    while (j <= nb) out.push_back(b[j++]);
    return out;
}

inline bool is_subset(const arctype& a, const arctype& b) {
    const int32_t nb = high(b);
    for (int32_t i = 1; i <= high(a); ++i) {
        bool found = false;
        for (int32_t j = 1; j <= nb && !found; ++j) found = b[j] == a[i];
        if (!found) return false;
    }
    return true;
}

// flags[i] is bit i-1 of mask, i = 1..n.
inline BooleanArray mask_flags(int32_t n, int64_t mask) {
    BooleanArray flags(static_cast<size_t>(n < 0 ? 0 : n) + 1, 0);
    uint64_t m = static_cast<uint64_t>(mask);
    for (int32_t i = 1; i <= n; ++i) {
        flags[i] = static_cast<uint8_t>(m % 2);
        m /= 2;
    }
    return flags;
}

inline void append_all(const IntegerArray& source, IntegerArray& target) {
    const size_t n = source.size();  // counted first: a list may be appended to itself
    if (target.empty()) target.push_back(0);
    for (size_t i = 1; i < n; ++i) target.push_back(source[i]);
}

// Appends the members of source that reference also holds, in source order.
inline void append_common(const IntegerArray& source, IntegerArray& target,
                          const IntegerArray& reference) {
    if (target.empty()) target.push_back(0);
    for (size_t i = 1; i < source.size(); ++i)
        for (size_t j = 1; j < reference.size(); ++j)
            if (reference[j] == source[i]) {
                target.push_back(source[i]);
                break;
            }
}

}  // namespace tarnwell::testing_lists
