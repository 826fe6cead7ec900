/*
 * Checks the distance between two partitions and the minimum-cost assignment on small inputs with
 * known answers. Each expected distance equals the number of members of p less the largest total
 * overlap when groups of p and q are paired one to one. The assignment is then tested alone, on
 * fixed matrices and against a brute-force search.
 */
#include "partition/partition_distance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "test_support.h"

namespace tarnwell {
namespace {

using Groups = std::vector<std::vector<int32_t>>;

struct DistanceCase {
    const char* name;
    Groups p, q;
    int32_t distance;
};

TEST(PartitionDistance, Examples) {
    const DistanceCase cases[] = {
        {"same groups, other order", {{1, 2}, {3, 4, 5}}, {{5, 3, 4}, {2, 1}}, 0},
        {"one move", {{1, 2}, {3}}, {{1}, {2, 3}}, 1},
        {"zero rows padded", {{1, 2, 3}}, {{1}, {2}, {3}}, 2},
        {"zero columns padded", {{1}, {2}, {3}}, {{1, 2, 3}}, 2},
        {"member of p missing from q", {{1, 2}, {3}}, {{1, 2}}, 1},
        {"member of q missing from p", {{1, 2}}, {{1, 2, 3}}, 0},
        {"empty q", {{1, 2}, {3}}, {}, 3},
        {"both empty", {}, {}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(partition_distance(make_partition(c.p), make_partition(c.q)), c.distance) << c.name;
}

// Only members of p count: 3 - 2 = 1 one way, 2 - 2 = 0 the other, where individual 3 is extra in
// q.
TEST(PartitionDistance, NotSymmetricWhenTheIndividualsDiffer) {
    const partition_type p = make_partition({{1, 2}, {3}});
    const partition_type q = make_partition({{1, 2}});
    EXPECT_EQ(partition_distance(p, q), 1);
    EXPECT_EQ(partition_distance(q, p), 0);
}

TEST(MinCostAssignment, SmallMatricesAndInputUnchanged) {
    EXPECT_EQ(min_cost_assignment({{}, {0, -4}}), -4);
    // Row 0 and column 0 are padding. Both assignments tie here: -2 + 0 and -1 - 1.
    const IntegerMatrix m{{}, {0, -2, -1}, {0, -1, 0}};
    EXPECT_EQ(min_cost_assignment(m), -2);
    EXPECT_EQ(m, (IntegerMatrix{{}, {0, -2, -1}, {0, -1, 0}}));
}

// Every permutation tried, on random matrices that need many adjustments.
TEST(MinCostAssignment, MatchesExhaustiveSearch) {
    std::mt19937 gen(7);
    for (int trial = 0; trial < 300; ++trial) {
        const int n = 1 + trial % 7;
        IntegerMatrix m(n + 1, IntegerArray(n + 1, 0));
        // Odd trials draw from four values only, so ties are frequent.
        std::uniform_int_distribution<int> value(trial % 2 ? -3 : -9, 0);
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) m[i][j] = value(gen);
        std::vector<int> perm(n);
        // next_permutation reaches all n! orders only from the sorted one; n is at most 7, so 5040
        // at the most.
        std::iota(perm.begin(), perm.end(), 1);
        int best = 1 << 30;
        do {
            int sum = 0;
            for (int i = 1; i <= n; ++i) sum += m[i][perm[i - 1]];
            best = std::min(best, sum);
        } while (std::next_permutation(perm.begin(), perm.end()));
        ASSERT_EQ(min_cost_assignment(m), best) << "trial " << trial;
    }
}

}  // namespace
}  // namespace tarnwell
