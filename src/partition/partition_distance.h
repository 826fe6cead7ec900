// How far two partitions lie apart: the fewest individuals to move (or set
// aside) to make them equal, found by an exact minimum-cost assignment.
#pragma once
#include "shell/types.h"
#include "shell/partition_records.h"

namespace tarnwell {

// N - (largest total overlap of a one-to-one matching of groups), N the
// number of members of p. Individuals of q absent from p are ignored.
int32_t partition_distance(const partition_type& p, const partition_type& q);

// The minimum over all one-to-one assignments of rows to columns of a square,
// one-based matrix of the sum of the chosen entries.
int32_t min_cost_assignment(const IntegerMatrix& matrix);

}  // namespace tarnwell
