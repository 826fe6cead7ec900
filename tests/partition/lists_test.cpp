#include "partition/lists.h"

#include <gtest/gtest.h>

namespace tarnwell {
namespace {

// One-based list with the given members.
IntegerArray L(std::initializer_list<int32_t> members) {
    IntegerArray l = new_list();
    l.insert(l.end(), members);
    return l;
}

TEST(Lists, AddUnique) {
    IntegerArray l = new_list();
    add_unique(l, 5);
    EXPECT_EQ(l, L({5}));
    add_unique(l, 5);
    EXPECT_EQ(l, L({5}));
    add_unique(l, 0);  // 0 is a value like any other
    EXPECT_EQ(l, L({5, 0}));
    IntegerArray empty;  // not even element 0
    add_unique(empty, 3);
    EXPECT_EQ(empty, L({3}));
}

TEST(Lists, AddUniquePairIsOrdered) {
    PairArray p;
    add_unique_pair(p, 2, 3);
    add_unique_pair(p, 3, 2);
    add_unique_pair(p, 2, 3);
    ASSERT_EQ(high(p), 2);
    EXPECT_EQ(p[1], (Pair{2, 3}));
    EXPECT_EQ(p[2], (Pair{3, 2}));
}

TEST(Lists, AppendAllCommonAndMember) {
    IntegerArray t = L({9});
    append_common(L({1, 2, 2, 3}), t, L({2, 3}));
    EXPECT_EQ(t, L({9, 2, 2, 3}));
    append_common(L({1, 2}), t, new_list());  // empty reference: nothing
    EXPECT_EQ(t, L({9, 2, 2, 3}));
    append_all(L({7, 8}), t);
    EXPECT_EQ(t, L({9, 2, 2, 3, 7, 8}));
    EXPECT_EQ(append_member(4, t), 7);
    EXPECT_EQ(t[7], 4);

    // A list appended to itself doubles.
    IntegerArray s = L({1, 2, 3});
    append_all(s, s);
    EXPECT_EQ(s, L({1, 2, 3, 1, 2, 3}));
    IntegerArray c = L({1, 2});
    append_common(c, c, c);
    EXPECT_EQ(c, L({1, 2, 1, 2}));
}

TEST(Lists, DistinctSorted) {
    struct Case {
        IntegerArray source, plain, except999;
    };
    const Case cases[] = {
        {L({7, 3, 7, 1}), L({1, 3, 7}), L({1, 3, 7})},
        {L({4}), L({4}), L({4})},
        {new_list(), new_list(), new_list()},
        {L({999, 5, 999, 2}), L({2, 5, 999}), L({2, 5})},
        {L({999, 999}), L({999}), new_list()},
        {L({999}), L({999}), new_list()},
        {L({-1, 0, -1, 3}), L({-1, 0, 3}), L({-1, 0, 3})},
    };
    for (const auto& c : cases) {
        IntegerArray t = L({42, 43});  // previous contents are replaced
        distinct_sorted(c.source, t);
        EXPECT_EQ(t, c.plain);
        distinct_sorted_except(c.source, t, 999);
        EXPECT_EQ(t, c.except999);
    }
    // In place.
    IntegerArray a = L({3, 1, 3});
    distinct_sorted(a, a);
    EXPECT_EQ(a, L({1, 3}));
    IntegerArray b = L({3, 999, 1});
    distinct_sorted_except(b, b, 999);
    EXPECT_EQ(b, L({1, 3}));
}

TEST(Lists, Copies) {
    IntegerArray t = L({1, 2, 3, 4});
    copy_list(L({5, 6}), t);
    EXPECT_EQ(t, L({5, 6}));
    WordArray w;
    copy_word_list(WordArray{0, 65535, 7}, w);
    EXPECT_EQ(w, (WordArray{0, 65535, 7}));
    IntegerMatrix m;
    IntegerMatrix src{new_list(), L({1}), L({2, 3})};
    copy_matrix(src, m);
    ASSERT_EQ(high(m), 2);
    EXPECT_EQ(m[2], L({2, 3}));
    src[2][1] = 9;  // a deep copy
    EXPECT_EQ(m[2], L({2, 3}));
}

TEST(Lists, Flags) {
    BooleanArray f;
    make_flags(f, 3, true);
    EXPECT_EQ(high(f), 3);
    EXPECT_TRUE(all_flags_set(f));
    f[2] = 0;
    EXPECT_FALSE(all_flags_set(f));  // (true, false, true)
    make_flags(f, 0, false);
    EXPECT_TRUE(all_flags_set(f));  // no members
    make_flags(f, -1, true);
    EXPECT_EQ(high(f), 0);
    EXPECT_TRUE(all_flags_set(BooleanArray{}));

    BooleanMatrix m;
    make_flag_matrix(m, 2, 4, false);
    ASSERT_EQ(high(m), 2);
    EXPECT_EQ(high(m[1]), 4);
    EXPECT_FALSE(m[2][4]);
    EXPECT_FALSE(all_flags_set(m[1]));
}

}  // namespace
}  // namespace tarnwell
