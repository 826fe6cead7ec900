#include "sibgroups/scored_lists.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <vector>

#include "shell/errors.h"

namespace tarnwell {
namespace {

struct ScoredLists : ::testing::Test {
    PartitionList list;
    KrtStore store;
    void prepare(int32_t c, int32_t m) {
        list.prepare(c, m);
        store.prepare(c, m);
    }
    std::vector<int32_t> entry(int32_t s) const {
        const uint16_t* row = list.members(s);
        return std::vector<int32_t>(row + 1, row + 1 + list.size(s));
    }
    std::vector<int32_t> krt_entry(int32_t s) const {
        const uint16_t* row = store.members(s);
        return std::vector<int32_t>(row + 1, row + 1 + store.size(s));
    }
    std::vector<int32_t> chain() const {
        std::vector<int32_t> c;
        for (int32_t p = store.head(); p != 0; p = store.next(p)) c.push_back(p);
        return c;
    }
    std::vector<int32_t> free_chain() const {
        std::vector<int32_t> c;
        for (int32_t p = store.first_free(); p != 0; p = store.next(p)) c.push_back(p);
        return c;
    }
    void add(std::vector<int32_t> m, long double x) {
        list.add(m.data(), static_cast<int32_t>(m.size()), x);
    }
    void add_krt(std::vector<int32_t> m, long double x) {
        store.add(m.data(), static_cast<int32_t>(m.size()), x);
    }
};

TEST_F(ScoredLists, FullPartitionListTieRule) {
    prepare(3, 10);
    add({1, 2}, -3.5L);
    add({3}, -1.0L);
    add({4, 5, 6}, -2.0L);
    EXPECT_EQ(list.lowest_slot(), 1);
    EXPECT_EQ(list.lowest_score(), -3.5L);
    add({7}, -3.5L);  // equal to the lowest: refused
    EXPECT_EQ(entry(1), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(list.score(1), -3.5L);
    add({8}, -3.4L);
    EXPECT_EQ(entry(1), (std::vector<int32_t>{8}));
    EXPECT_EQ(list.score(1), -3.4L);
    EXPECT_EQ(list.lowest_slot(), 1);
    EXPECT_EQ(list.lowest_score(), -3.4L);
    // The new lowest is the first slot holding the smallest score.
    add({9, 10}, -2.0L);  // replaces slot 1; slots 1 and 3 hold -2
    EXPECT_EQ(list.lowest_slot(), 1);
    add({4}, -1.5L);  // replaces slot 1; slot 3 is the lowest now
    EXPECT_EQ(list.lowest_slot(), 3);
    EXPECT_EQ(list.lowest_score(), -2.0L);
    EXPECT_EQ(entry(1), (std::vector<int32_t>{4}));
    EXPECT_EQ(list.members(1)[2], 0);  // the old members are cleared
    EXPECT_EQ(list.count(), 3);
}

// The list as written: a plain rescan of slots 1..C after each replacement.
struct ReferenceList {
    int32_t capacity;
    std::vector<long double> scores{0};
    std::vector<std::vector<int32_t>> rows{{}};
    long double lowest = -1000.0L;
    int32_t slot = 1;
    void add(const std::vector<int32_t>& m, long double x) {
        if (static_cast<int32_t>(scores.size()) - 1 < capacity) {
            scores.push_back(x);
            rows.push_back(m);
            const int32_t s = static_cast<int32_t>(scores.size()) - 1;
            if (s == 1 || x < lowest) lowest = x, slot = s;
            return;
        }
        if (x <= lowest) return;
        scores[slot] = x;
        rows[slot] = m;
        const long double previous = lowest;
        int32_t best = 1;
        for (int32_t s = 1; s <= capacity; ++s) {
            if (scores[s] < scores[best]) best = s;
            if (scores[s] == previous) break;
        }
        lowest = scores[best];
        slot = best;
    }
};

TEST_F(ScoredLists, PartitionListMatchesAPlainRescanUnderManyTies) {
    std::mt19937 rng(11);
    for (int32_t capacity : {1, 2, 5, 64, 300}) {
        prepare(capacity, 8);
        ReferenceList ref{capacity};
        std::uniform_int_distribution<int> score(0, 40), size(1, 8), member(1, 500);
        for (int i = 0; i < 20000; ++i) {
            std::vector<int32_t> m(static_cast<size_t>(size(rng)));
            for (auto& v : m) v = member(rng);
            const long double x = score(rng) / 4.0L - 5.0L + i / 4000.0L;
            add(m, x);
            ref.add(m, x);
            ASSERT_EQ(list.lowest_slot(), ref.slot) << capacity << " " << i;
            ASSERT_EQ(list.lowest_score(), ref.lowest);
        }
        for (int32_t s = 1; s <= capacity; ++s) {
            ASSERT_EQ(entry(s), ref.rows[s]);
            ASSERT_EQ(list.score(s), ref.scores[s]);
        }
    }
}

TEST_F(ScoredLists, ClearedListRefillsCleanly) {
    prepare(4, 4);
    add({1, 2, 3, 4}, 1.0L);
    add({5}, 2.0L);
    add({6}, 3.0L);
    add({7}, 4.0L);
    add({8}, 5.0L);  // full: replaces slot 1
    list.clear();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.lowest_score(), kNoLowestScore);
    add({9}, 5.0L);
    add({10, 11}, 9.0L);
    add({12}, 8.0L);
    add({13}, 7.0L);
    EXPECT_EQ(entry(1), (std::vector<int32_t>{9}));
    EXPECT_EQ(list.members(1)[2], 0);
    add({14}, 6.0L);   // replaces slot 1
    add({15}, 10.0L);  // replaces slot 1 again; slot 4 (7.0) is the lowest now
    EXPECT_EQ(list.lowest_slot(), 4);
    EXPECT_EQ(list.lowest_score(), 7.0L);
    EXPECT_EQ(entry(1), (std::vector<int32_t>{15}));
}

TEST_F(ScoredLists, KrtStoreChainAndFreeListThroughRemovals) {
    prepare(4, 6);
    add_krt({1, 2, 3}, -2.0L);  // slot 1
    add_krt({4, 5}, -1.0L);     // slot 2
    add_krt({6}, -3.0L);        // slot 3
    EXPECT_EQ(chain(), (std::vector<int32_t>{3, 2, 1}));
    EXPECT_EQ(free_chain(), (std::vector<int32_t>{4}));
    EXPECT_EQ(store.lowest_slot(), 3);
    store.remove(2, 3);
    EXPECT_EQ(chain(), (std::vector<int32_t>{3, 1}));
    EXPECT_EQ(free_chain(), (std::vector<int32_t>{2, 4}));
    EXPECT_EQ(store.count(), 2);
    add_krt({7, 8, 9, 10}, -1.5L);  // takes the freed slot 2, at the front
    EXPECT_EQ(chain(), (std::vector<int32_t>{2, 3, 1}));
    EXPECT_EQ(krt_entry(2), (std::vector<int32_t>{7, 8, 9, 10}));
    store.remove(2, 0);  // the head
    store.remove(1, 3);  // the tail
    EXPECT_EQ(chain(), (std::vector<int32_t>{3}));
    EXPECT_EQ(free_chain(), (std::vector<int32_t>{1, 2, 4}));
    EXPECT_THROW(store.remove(1, 3), std::logic_error);  // not linked there
    add_krt({11}, -4.0L);
    EXPECT_EQ(chain(), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(krt_entry(1), (std::vector<int32_t>{11}));
    store.clear();
    EXPECT_EQ(chain(), (std::vector<int32_t>{}));
    EXPECT_EQ(free_chain(), (std::vector<int32_t>{1, 2, 3, 4}));
}

TEST_F(ScoredLists, FullKrtStoreReplacesItsLowestInChainOrder) {
    prepare(3, 6);
    add_krt({1}, -2.0L);  // slot 1
    add_krt({2}, -5.0L);  // slot 2
    add_krt({3}, -2.0L);  // slot 3; chain 3, 2, 1
    EXPECT_EQ(store.lowest_slot(), 2);
    add_krt({4}, -5.0L);  // equal to the lowest: refused
    EXPECT_EQ(krt_entry(2), (std::vector<int32_t>{2}));
    add_krt({5, 6}, -1.0L);  // replaces slot 2, keeps its place in the chain
    EXPECT_EQ(chain(), (std::vector<int32_t>{3, 2, 1}));
    EXPECT_EQ(krt_entry(2), (std::vector<int32_t>{5, 6}));
    // Slots 3 and 1 both hold -2: slot 3 comes first in the chain.
    EXPECT_EQ(store.lowest_slot(), 3);
    EXPECT_EQ(store.lowest_score(), -2.0L);
}

TEST_F(ScoredLists, KrtTiesKeepTheOlderEntryUntilTheLowestIsLookedForAgain) {
    prepare(3, 6);
    add_krt({1}, -2.0L);  // slot 1
    add_krt({2}, -2.0L);  // slot 2; chain 2, 1
    EXPECT_EQ(store.lowest_slot(), 1);
    store.find_lowest();  // the first of the tie in chain order
    EXPECT_EQ(store.lowest_slot(), 2);
    add_krt({3}, -1.0L);  // slot 3; full
    add_krt({4}, -1.5L);  // evicts slot 2, the lowest named
    EXPECT_EQ(krt_entry(2), (std::vector<int32_t>{4}));
    EXPECT_EQ(krt_entry(1), (std::vector<int32_t>{1}));
    EXPECT_EQ(store.lowest_slot(), 1);
    EXPECT_EQ(store.lowest_score(), -2.0L);
}

TEST_F(ScoredLists, RemovingTheLowestKrtKeepsTheNextReplacementOnTheLowest) {
    prepare(3, 6);
    add_krt({1}, -5.0L);  // slot 1, the lowest
    add_krt({2}, -2.0L);  // slot 2
    add_krt({3}, -3.0L);  // slot 3; chain 3, 2, 1
    store.remove(1, 2);
    EXPECT_EQ(store.lowest_slot(), 3);
    EXPECT_EQ(store.lowest_score(), -3.0L);
    add_krt({1, 4}, -1.0L);  // refills slot 1
    add_krt({5}, -2.5L);     // full: evicts slot 3 (-3), not the newest entry
    EXPECT_EQ(krt_entry(1), (std::vector<int32_t>{1, 4}));
    EXPECT_EQ(krt_entry(3), (std::vector<int32_t>{5}));
    EXPECT_EQ(store.lowest_slot(), 3);
    EXPECT_EQ(store.lowest_score(), -2.5L);
}

TEST_F(ScoredLists, ListLimitsAreCheckedBeforeFilling) {
    // Rows are as wide as the member limit: no ceiling of 2000 members.
    prepare(3000, 5000);
    std::vector<int32_t> wide(4500);
    for (int32_t i = 0; i < 4500; ++i) wide[i] = i + 1;
    list.add(wide.data(), 4500, -1.0L);
    store.add(wide.data(), 4500, -1.0L);
    EXPECT_EQ(list.size(1), 4500);
    EXPECT_EQ(list.members(1)[4500], 4500);
    EXPECT_EQ(krt_entry(1).back(), 4500);
    for (int32_t c : {0, 10001}) {
        EXPECT_THROW(list.prepare(c, 10), UserError) << c;
        EXPECT_THROW(store.prepare(c, 10), UserError) << c;
    }
    prepare(10000, 2000);
    // Capacity is a limit: nothing is taken for rows before slots fill.
    EXPECT_EQ(list.row_words(), 0u);
    prepare(3, 2);
    EXPECT_THROW(add({1, 2, 3}, 0.0L), UserError);
    EXPECT_THROW(add({1, 65536}, 0.0L), UserError);  // would wrap to 0 in a row
    EXPECT_THROW(add_krt({70000}, 0.0L), UserError);
    add({65535}, 0.0L);
    EXPECT_EQ(entry(1), (std::vector<int32_t>{65535}));
}

}  // namespace
}  // namespace tarnwell
