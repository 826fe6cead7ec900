#include "partition/family_support.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace tarnwell {
namespace {

using Groups = std::vector<std::vector<int32_t>>;

// One replicate against the estimate {1 2 3 4 5} {6 7} {8}: what each family
// and individual counts. Shares are of one replicate, so 0 or 1.
struct SupportCase {
    const char* name;
    Groups replicate;
    std::vector<double> exact, whole;  // families 1..3
    std::vector<double> stays;         // individuals 1..8
};

TEST(FamilySupport, OneReplicate) {
    const partition_type estimate = make_partition({{1, 2, 3, 4, 5}, {6, 7}, {8}});
    const SupportCase cases[] = {
        {"the same partition", {{5, 4, 3, 2, 1}, {7, 6}, {8}}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1}},
        {"a member too many", {{1, 2, 3, 4, 5, 8}, {6, 7}}, {0, 1, 0}, {1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1}},
        {"three of five stay", {{1, 2, 3}, {4, 5, 6, 7}, {8}}, {0, 0, 1}, {0, 1, 1}, {1, 1, 1, 0, 0, 1, 1, 1}},
        {"a pair split", {{1, 2, 3, 4, 5, 6}, {7, 8}}, {0, 0, 0}, {1, 0, 1}, {1, 1, 1, 1, 1, 0, 0, 1}},
        // Two of five is no majority, though the best match holds them.
        {"no majority", {{1, 2}, {3, 4}, {5}, {6, 7, 8}}, {0, 0, 0}, {0, 1, 1}, {0, 0, 0, 0, 0, 1, 1, 1}},
    };
    for (const SupportCase& c : cases) {
        FamilySupport s(estimate, 8);
        s.take(make_partition(c.replicate));
        ASSERT_EQ(s.replicates(), 1);
        for (int32_t g = 1; g <= 3; ++g) {
            EXPECT_EQ(s.family_exact(g), c.exact[g - 1]) << c.name << " family " << g;
            EXPECT_EQ(s.family_whole(g), c.whole[g - 1]) << c.name << " family " << g;
        }
        for (int32_t i = 1; i <= 8; ++i)
            EXPECT_EQ(s.individual_support(i), c.stays[i - 1]) << c.name << " individual " << i;
    }
}

// Shares over several replicates; group order and member order in a
// replicate never matter, and before any replicate every share is 0.
TEST(FamilySupport, SharesOverReplicates) {
    const partition_type estimate = make_partition({{4, 2, 6}, {1, 3, 5}});
    FamilySupport s(estimate, 6);
    EXPECT_EQ(s.family_of(4), 1);
    EXPECT_EQ(s.family_size(2), 3);
    EXPECT_EQ(s.family_exact(1), 0.0);
    s.take(make_partition({{1, 3, 5}, {2, 4, 6}}));
    s.take(make_partition({{6, 2}, {5, 3, 1, 4}}));
    s.take(make_partition({{2}, {4}, {6}, {1}, {3}, {5}}));
    s.take(make_partition({{3, 1, 5}, {6, 4, 2}}));
    EXPECT_EQ(s.replicates(), 4);
    EXPECT_DOUBLE_EQ(s.family_exact(1), 0.5);
    EXPECT_DOUBLE_EQ(s.family_whole(1), 0.5);
    EXPECT_DOUBLE_EQ(s.family_exact(2), 0.5);
    EXPECT_DOUBLE_EQ(s.family_whole(2), 0.75);
    EXPECT_DOUBLE_EQ(s.individual_support(4), 0.5);   // left its family's majority once
    EXPECT_DOUBLE_EQ(s.individual_support(2), 0.75);  // all alone once
    EXPECT_DOUBLE_EQ(s.individual_support(1), 0.75);
}

}  // namespace
}  // namespace tarnwell
