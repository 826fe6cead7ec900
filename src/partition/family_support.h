// How often the replicates of a bootstrap keep the families of the estimate
// they were drawn from, counted one replicate at a time so that no replicate
// partition is kept.
//
// In a replicate, a family's best match is the replicate group holding the
// most of its members; of groups holding equally many, the one holding the
// family's lowest-numbered individual among them. The family
//   - is kept exactly when its best match holds its members and no others,
//   - is kept whole when its best match holds all its members,
// and a member stays with the majority of its family when it is in the best
// match and the best match holds more than half the family's members (so
// both members of a pair must stay together, and a family of one always
// counts its member as staying).
#pragma once
#include <cstdint>
#include <vector>

#include "shell/partition_records.h"

namespace tarnwell {

class FamilySupport {
public:
    // The families are the groups of estimate; individuals 1..individuals.
    FamilySupport(const partition_type& estimate, int32_t individuals);

    // Counts one replicate's estimate of the same individuals.
    void take(const partition_type& replicate);

    int32_t replicates() const { return replicates_; }
    int32_t families() const { return static_cast<int32_t>(members_.size()) - 1; }
    int32_t individuals() const { return static_cast<int32_t>(family_.size()) - 1; }
    // The family of individual i (0 for one the estimate leaves out).
    int32_t family_of(int32_t i) const { return family_[static_cast<size_t>(i)]; }
    int32_t family_size(int32_t g) const { return high(members_[static_cast<size_t>(g)]); }

    // The shares of the replicates counted so far; 0 before any.
    double family_exact(int32_t g) const { return share(exact_[static_cast<size_t>(g)]); }
    double family_whole(int32_t g) const { return share(whole_[static_cast<size_t>(g)]); }
    double individual_support(int32_t i) const { return share(stays_[static_cast<size_t>(i)]); }

private:
    double share(int32_t count) const {
        return replicates_ == 0 ? 0.0 : static_cast<double>(count) / replicates_;
    }

    std::vector<IntegerArray> members_;  // one-based families, members ascending
    IntegerArray family_;                // per individual
    IntegerArray exact_, whole_, stays_;
    int32_t replicates_ = 0;
    // Scratch of take: each individual's replicate group, each group's size
    // and its count of the family at hand.
    IntegerArray group_of_, group_size_, shared_;
};

}  // namespace tarnwell
