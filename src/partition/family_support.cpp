/*
 * Counts, one replicate at a time, how well the estimate's families survive. The constructor fixes
 * the families and zeroes the counters; each take labels individuals with their replicate group,
 * looks for each family's best match through those labels and raises the counters that the
 * accessors divide by replicates_. The scratch arrays carry nothing from one call to the next.
 */
#include "partition/family_support.h"

#include <algorithm>

namespace tarnwell {

FamilySupport::FamilySupport(const partition_type& estimate, int32_t individuals)
    : members_(1), family_(static_cast<size_t>(individuals) + 1, 0),
      stays_(static_cast<size_t>(individuals) + 1, 0),
      group_of_(static_cast<size_t>(individuals) + 1, 0) {
    for (int32_t g = 1; g <= high(estimate); ++g) {
        IntegerArray m = estimate[static_cast<size_t>(g)].members;
        std::sort(m.begin() + 1, m.end());
        for (int32_t k = 1; k <= high(m); ++k) family_[static_cast<size_t>(m[static_cast<size_t>(k)])] = g;
        members_.push_back(std::move(m));
    }
    exact_.assign(members_.size(), 0);
    whole_.assign(members_.size(), 0);
}

void FamilySupport::take(const partition_type& replicate) {
    const int32_t n = individuals();
    std::fill(group_of_.begin(), group_of_.end(), 0);
    group_size_.assign(replicate.size(), 0);
    shared_.assign(replicate.size(), 0);
    for (int32_t r = 1; r <= high(replicate); ++r)
        for (int32_t k = 1; k <= high(replicate[static_cast<size_t>(r)].members); ++k) {
            const int32_t i = replicate[static_cast<size_t>(r)].members[static_cast<size_t>(k)];
            // Skipped before the size is raised, so a number outside 1..n cannot keep a group from
            // being an exact match.
            if (i < 1 || i > n) continue;
            group_of_[static_cast<size_t>(i)] = r;
            ++group_size_[static_cast<size_t>(r)];
        }
    for (int32_t g = 1; g <= families(); ++g) {
        const IntegerArray& m = members_[static_cast<size_t>(g)];
        const int32_t size = high(m);
        int32_t most = 0;
        for (int32_t k = 1; k <= size; ++k) {
            const int32_t r = group_of_[static_cast<size_t>(m[static_cast<size_t>(k)])];
            if (r != 0) most = std::max(most, ++shared_[static_cast<size_t>(r)]);
        }
        // Members ascending: the first whose group holds the most names the
        // best match, so a tie goes to the group of the lowest member.
        int32_t best = 0;
        for (int32_t k = 1; k <= size && best == 0; ++k) {
            const int32_t r = group_of_[static_cast<size_t>(m[static_cast<size_t>(k)])];
            if (r != 0 && shared_[static_cast<size_t>(r)] == most) best = r;
        }
        // Zeroes just the entries this family raised, so shared_ is all zero for the next family
        // without a full refill.
        for (int32_t k = 1; k <= size; ++k) {
            const int32_t r = group_of_[static_cast<size_t>(m[static_cast<size_t>(k)])];
            if (r != 0) shared_[static_cast<size_t>(r)] = 0;
        }
        // An empty family, or one wholly absent from the replicate, gains nothing, yet the
        // replicate still counts in its shares.
        if (best == 0) continue;
        if (most == size) {
            ++whole_[static_cast<size_t>(g)];
            // best already holds all the family's members, so equal sizes mean it holds no others.
            if (group_size_[static_cast<size_t>(best)] == size) ++exact_[static_cast<size_t>(g)];
        }
        // With 4 members, 2 together credit nobody; 3 together credit those 3 but not the fourth.
        if (2 * most > size)
            for (int32_t k = 1; k <= size; ++k) {
                const int32_t i = m[static_cast<size_t>(k)];
                if (group_of_[static_cast<size_t>(i)] == best) ++stays_[static_cast<size_t>(i)];
            }
    }
    ++replicates_;
}

}  // namespace tarnwell
