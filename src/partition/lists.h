// Integer list operations on one-based lists.
#pragma once
#include "shell/types.h"

namespace tarnwell {

void add_unique(IntegerArray& list, int32_t value);

}  // namespace tarnwell
