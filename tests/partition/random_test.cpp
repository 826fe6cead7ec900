#include "partition/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "shell/errors.h"

namespace tarnwell {
namespace {

TEST(Random, DefaultSeedSequence) {
    Random r;
    r.set_seed(str_to_int("1234567890"));
    Random below = r;
    EXPECT_EQ(r.random_fraction(), 0.43729150923900306);
    EXPECT_EQ(r.random_seed, 1878152731u);
    EXPECT_EQ(below.random_below(10), 4u);
    EXPECT_EQ(below.random_seed, 1878152731u);
    r.advance_seed();
    EXPECT_EQ(r.random_seed, 2902039176u);
    r.advance_seed();
    EXPECT_EQ(r.random_seed, 684598441u);
}

TEST(Random, FractionIsExactlySeedTimesTwoToMinus32) {
    Random r;  // 0 at load
    EXPECT_EQ(r.random_seed, 0u);
    EXPECT_EQ(r.random_fraction(), 0x1p-32);
    EXPECT_EQ(r.random_seed, 1u);
    r.random_seed = 1298181734u;  // steps to 2^32 - 1, the largest draw
    EXPECT_EQ(r.random_fraction(), 1.0 - 0x1p-32);
    EXPECT_EQ(r.random_seed, 0xFFFFFFFFu);
}

TEST(Random, NegativeSeedTextKeepsItsBitPattern) {
    Random r;
    r.set_seed(str_to_int("-1"));
    EXPECT_EQ(r.random_seed, 4294967295u);
    EXPECT_THROW(str_to_int("12x"), EConvertError);
}

TEST(Random, BelowZeroOrOneIsZeroAndStillAdvances) {
    Random r;
    r.set_seed(1234567890);
    EXPECT_EQ(r.random_below(0), 0u);
    EXPECT_EQ(r.random_seed, 1878152731u);
    EXPECT_EQ(r.random_below(1), 0u);
    EXPECT_EQ(r.random_seed, 2902039176u);
    // The full unsigned range: the upper 32 bits of seed * n.
    r.random_seed = 0;
    EXPECT_EQ(r.random_below(0xFFFFFFFFu), 0u);  // seed 1
    r.random_seed = 1234567890;
    EXPECT_EQ(r.random_below(0x80000000u), 1878152731u >> 1);
}

TEST(Random, SameSeedSameSequence) {
    Random a, b;
    a.set_seed(42);
    b.set_seed(42);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(a.random_below(1000), b.random_below(1000));
}

TEST(Random, SeedFromClockIsUtcMillisecondsSinceMidnight) {
    using namespace std::chrono;
    auto ms_today = [] {
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() %
               86400000LL;
    };
    long long before = ms_today();
    Random r;
    r.seed_from_clock();
    long long after = ms_today();
    EXPECT_LT(r.random_seed, 86400000u);
    if (after >= before) {  // not across midnight
        EXPECT_GE(static_cast<long long>(r.random_seed), before);
        EXPECT_LE(static_cast<long long>(r.random_seed), after);
    }
}

TEST(Sorts, SortAscendingLeavesElementZero) {
    IntegerArray a{-7, 5, -3, 5, 0, 2};
    sort_ascending(a);
    EXPECT_EQ(a, (IntegerArray{-7, -3, 0, 2, 5, 5}));
    IntegerArray one{99, 4};
    sort_ascending(one);
    EXPECT_EQ(one, (IntegerArray{99, 4}));
    IntegerArray none{99};
    sort_ascending(none);
    EXPECT_EQ(none, IntegerArray{99});
    IntegerArray empty;
    sort_ascending(empty);
    EXPECT_TRUE(empty.empty());
}

TEST(Sorts, OrderPairThreeFour) {
    int32_t a = 4, b = 3, c = 2, d = 1;
    order_four(a, b, c, d);
    EXPECT_EQ((IntegerArray{a, b, c, d}), (IntegerArray{1, 2, 3, 4}));
    int32_t x = 3, y = -1, z = 2;
    order_three(x, y, z);
    EXPECT_EQ((IntegerArray{x, y, z}), (IntegerArray{-1, 2, 3}));
    int32_t p = 5, q = 5;
    order_pair(p, q);
    EXPECT_EQ(p, 5);
    EXPECT_EQ(q, 5);
    // Every order of four distinct values comes out sorted.
    IntegerArray v{10, 20, 30, 40};
    do {
        int32_t e = v[0], f = v[1], g = v[2], h = v[3];
        order_four(e, f, g, h);
        ASSERT_EQ((IntegerArray{e, f, g, h}), (IntegerArray{10, 20, 30, 40}));
    } while (std::next_permutation(v.begin(), v.end()));
}

}  // namespace
}  // namespace tarnwell
