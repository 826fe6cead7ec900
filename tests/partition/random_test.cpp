/*
 * Pins the generator to exact seeds and draws, so a change to its arithmetic shows up as a
 * different number. A draw first steps the 32-bit seed, then scales the new seed to a fraction or
 * to an integer below n. The remaining tests cover seeding from text and from the clock, and the
 * ordering of a pair.
 */
#include "partition/random.h"

#include <gtest/gtest.h>

#include <chrono>

#include "shell/errors.h"

namespace tarnwell {
namespace {

TEST(Random, DefaultSeedSequence) {
    Random r;
    r.set_seed(str_to_int("1234567890"));
    // Copied before the first draw, so both kinds of draw start from the same seed: 0.437 * 10
    // gives 4, and each takes one step.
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
    // Even the largest draw stays below 1, and a double holds it without rounding, so exact
    // comparison is right.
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
    // Multiplying by 2^31 and keeping the upper 32 bits halves the stepped seed.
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
    // The system clock counts from a UTC midnight, so the remainder by one day's milliseconds is
    // the time of day.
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

TEST(Sorts, OrderPair) {
    int32_t a = 4, b = 3;
    order_pair(a, b);
    EXPECT_EQ((IntegerArray{a, b}), (IntegerArray{3, 4}));
    int32_t p = 5, q = 5;
    order_pair(p, q);
    EXPECT_EQ(p, 5);
    EXPECT_EQ(q, 5);
}

}  // namespace
}  // namespace tarnwell
