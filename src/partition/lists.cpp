/*
 * Appends a value to a one-based list unless already present.
 */
#include "partition/lists.h"

namespace tarnwell {

void add_unique(IntegerArray& list, int32_t value) {
    // Slot 0 is filler that the scan skips.
    if (list.empty()) list.push_back(0);
    for (size_t i = 1; i < list.size(); ++i)
        if (list[i] == value) return;
    list.push_back(value);
}

}  // namespace tarnwell
