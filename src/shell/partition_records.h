// A sibling group and a partition into groups: the estimators build them, and
// so do the chart code (the group sizes of the Sibling Group Sizes grid) and
// the simulations (the true partition).
#pragma once
#include <vector>

#include "shell/types.h"

namespace tarnwell {

struct partitionunit {
    long double score = 0;
    arctype members = new_list();  // ascending, one-based
};
using partition_type = std::vector<partitionunit>;  // one-based; element 0 holds no group

}  // namespace tarnwell
