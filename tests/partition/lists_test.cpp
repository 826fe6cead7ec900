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

}  // namespace
}  // namespace tarnwell
