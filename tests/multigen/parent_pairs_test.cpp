/*
 * Checks the path from allele frequencies and genotypes to ranked candidate parents.
 * transmission_tables turns frequencies and a genotype table into per-locus probabilities,
 * parent_pair_lists combines these into one list of pairs and likelihood ratios per individual,
 * and read_frequency_file supplies the frequencies from text. Arrays here count from 1 and carry
 * an unused element 0, which the expected values spell out. Ratios are compared exactly, so a
 * change in the arithmetic or in the order of ties shows up as a failure.
 */
#include "multigen/parent_pairs.h"

#include <gtest/gtest.h>

#include <string>

#include "pedigree_sim.h"
#include "shell/errors.h"
#include "shell/worker_pool.h"
#include "table_fixture.h"
#include "test_support.h"

namespace tarnwell {
namespace {

using testing_tables::make_table;

// Adds both unused elements: {0.5, 0.5} becomes {{}, {0, 0.5, 0.5}}, a list whose only real locus
// is number 1.
frequency_list one_locus(RealArray f) {
    f.insert(f.begin(), 0.0);
    return frequency_list{RealArray{}, f};
}

struct Entry {
    Pair pair;
    double ratio;
};

std::vector<Entry> entries(const LikList& list) {
    std::vector<Entry> out;
    for (int32_t e = 1; e <= high(list.pairs); ++e) out.push_back({list.pairs[e], list.ratios[e]});
    return out;
}

// A failed ASSERT_EQ leaves only this helper, not the calling test; it keeps the loop from
// indexing past the end of got.
void expect_entries(const LikList& list, const std::vector<Entry>& want) {
    const auto got = entries(list);
    ASSERT_EQ(got.size(), want.size());
    for (size_t e = 0; e < want.size(); ++e) {
        EXPECT_EQ(got[e].pair, want[e].pair) << "entry " << e + 1;
        EXPECT_EQ(got[e].ratio, want[e].ratio) << "entry " << e + 1;
    }
}

// One locus, f(1) = f(2) = 0.5: individual 1 is (1,2), 2 is (1,1), 3 is (2,2).
TEST(ParentPairs, OneLocusListsSortedWithTiesInOrder) {
    // The second index of a table is the individual, and the one after the last individual is the
    // unknown parent: with three individuals, tables[1][4] holds the population frequencies
    // themselves. Individual 2 is (1,1), so it passes on allele 1 with probability 1.
    const dna_type t = make_table({{{1, 2}}, {{1, 1}}, {{2, 2}}});
    const auto tables = transmission_tables(one_locus({0.5, 0.5}), t);
    EXPECT_EQ(tables[1][1], (RealArray{0, 0.5, 0.5}));
    EXPECT_EQ(tables[1][2], (RealArray{0, 1.0, 0}));
    EXPECT_EQ(tables[1][4], (RealArray{0, 0.5, 0.5}));
    const LikListList lists = parent_pair_lists(tables, t);
    // (2, unknown): 1.0 * 0.5 + 0 * 0.5 = 0.5 over R = 0.5, listed after (0, 0).
    expect_entries(lists[1], {{{2, 3}, 2.0}, {{0, 0}, 1.0}, {{2, 0}, 1.0}, {{3, 0}, 1.0}});
    // 3 carries no allele 1, so it is in none of 2's pairs; nobody is their own parent.
    expect_entries(lists[2], {{{0, 0}, 1.0}, {{1, 0}, 1.0}});
    expect_entries(lists[3], {{{0, 0}, 1.0}, {{1, 0}, 1.0}});
}

TEST(ParentPairs, SimulatedListsHoldTheTrueParentsAndNeverSelf) {
    const auto s = pedigree_sim::simulate(30, 6, 5, 7);
    const LikListList lists =
        parent_pair_lists(transmission_tables(s.frequencies, s.table), s.table);
    // Each list must be usable as it stands: the smaller parent number comes first, an unknown
    // parent is a second member of 0, ratios are above 0 and never rise down the list.
    for (int32_t i = 1; i <= s.table.individual_count; ++i) {
        bool has_truth = false;
        for (int32_t e = 1; e <= high(lists[i].pairs); ++e) {
            const Pair& p = lists[i].pairs[e];
            EXPECT_NE(p.first, i);
            EXPECT_NE(p.second, i);
            EXPECT_TRUE(p.second == 0 || p.first < p.second);
            EXPECT_GT(lists[i].ratios[e], 0);
            if (e > 1) {
                EXPECT_GE(lists[i].ratios[e - 1], lists[i].ratios[e]);
            }
            // The comparison works only because the simulated parents are stored in the same form
            // as the listed pairs.
            has_truth = has_truth || p == s.parents[i];
        }
        EXPECT_TRUE(has_truth) << "individual " << i;
    }
}

TEST(ParentPairs, ListsOnSeveralThreadsEqualTheSerialLists) {
    // Few loci, so the lists are long.
    const auto s = pedigree_sim::simulate(60, 2, 4, 11);
    const auto tables = transmission_tables(s.frequencies, s.table);
    const LikListList serial = parent_pair_lists(tables, s.table);
    WorkerPool pool(4);
    // The pool may change who computes a list but not one bit of it; the comparison starts at 1
    // because list 0 belongs to nobody.
    const LikListList parallel = parent_pair_lists(tables, s.table, &pool);
    ASSERT_EQ(serial.size(), parallel.size());
    for (size_t i = 1; i < serial.size(); ++i) {
        EXPECT_EQ(serial[i].pairs, parallel[i].pairs);
        EXPECT_EQ(serial[i].ratios, parallel[i].ratios);
    }
}

TEST(ParentPairs, SortKeepsEqualRatiosInOrder) {
    LikList list;
    // A new LikList already holds the unused element 0 in pairs, so push_back starts at entry 1.
    // The first member records the original place: entries 2 and 4 share ratio 2 and must stay in
    // that order.
    for (int32_t e = 1; e <= 4; ++e) list.pairs.push_back(Pair{e, 0});
    list.ratios = {0, 0.5, 2, 1, 2};

    sort_parent_pairs(list);
    const PairArray pairs{{}, {2, 0}, {4, 0}, {3, 0}, {1, 0}};
    EXPECT_EQ(list.pairs, pairs);
    EXPECT_EQ(list.ratios, (RealArray{0, 2, 2, 1, 0.5}));
}

TEST(FrequencyFile, BlocksEndAtNegativeNumbers) {
    const auto dir = fresh_test_dir("tarnwell_freq_");
    const auto path = (dir / "f.txt").string();
    // Blank lines are skipped; the last block needs no end mark.
    write_whole_file(path, "0.25\r\n 0.75 \n-1\n\n.5\n0.5\n-0.001\n1e-1\n+0.9\n");
    // Any negative number closes a block, -0.001 as well as -1. Carriage returns, surrounding
    // spaces, a missing leading zero, exponents and a plus sign are all accepted.
    const frequency_list f = read_frequency_file(path);
    ASSERT_EQ(high(f), 3);
    EXPECT_EQ(f[1], (RealArray{0, 0.25, 0.75}));
    EXPECT_EQ(f[2], (RealArray{0, 0.5, 0.5}));
    EXPECT_EQ(f[3], (RealArray{0, 0.1, 0.9}));

    // An end mark on the last line opens no further empty block, and an empty file gives a list
    // without blocks rather than an error.
    write_whole_file(path, "0.5\n-1\n");
    EXPECT_EQ(read_frequency_file(path), (frequency_list{{}, {0, 0.5}}));
    write_whole_file(path, "");
    EXPECT_EQ(high(read_frequency_file(path)), 0);
}

TEST(FrequencyFile, ErrorsNameTheLineOrTheFile) {
    const auto dir = fresh_test_dir("tarnwell_freq_");
    const auto path = (dir / "f.txt").string();
    for (const char* bad : {"0.5 0.5", "abc", "inf", "0,5"}) {
        write_whole_file(path, std::string("0.5\n\n") + bad + "\n");
        try {
            read_frequency_file(path);
            ADD_FAILURE() << bad;
        } catch (const UserError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Frequency file " + path + " line 3: \"" + bad + "\" is not a number");
        }
    }
    EXPECT_THROW(read_frequency_file((dir / "missing.txt").string()), UserError);
}

// Only UserError is turned into text; another exception passes through and fails the test. The
// fixed text for no error cannot match an expected message.
std::string message_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const UserError& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(ParentPairs, UnusableFrequenciesStopWithTheIndividualAndLocus) {
    // The outer braces are individuals and the inner ones loci, so individual 2 has (2,3) at locus
    // 1, one code beyond the two frequencies given.
    const dna_type two_loci = make_table({{{1, 2}, {1, 1}}, {{2, 3}, {1, 2}}});
    const frequency_list two{{}, {0, 0.5, 0.5}, {0, 0.5, 0.5}};
    EXPECT_EQ(message_of([&] { transmission_tables(two, two_loci); }),
              "Individual 2 locus 1: allele code 3 is not between 1 and 2, the number of "
              "frequencies of locus 1 in the frequency file");
    // Three blocks for two loci are accepted, so the surplus block goes unreported and the error
    // is about the code at locus 2.
    EXPECT_EQ(
        message_of([&] {
            transmission_tables(frequency_list{{}, {0, 0.5, 0.5, 0}, {0, 1}, {0, 1}}, two_loci);
        }),
        "Individual 2 locus 2: allele code 2 is not between 1 and 1, the number of "
        "frequencies of locus 2 in the frequency file");
    EXPECT_EQ(message_of([&] {
                  transmission_tables(frequency_list{{}, {0, 0.5, 0.5}}, make_table({{{0, 1}}}));
              }),
              "Individual 1 locus 1: allele code 0 is not between 1 and 2, the number of "
              "frequencies of locus 1 in the frequency file");
    // Two blocks cannot serve three loci; only a single block is shared.
    const dna_type three_loci = make_table({{{1, 2}, {1, 1}, {1, 1}}});
    EXPECT_EQ(message_of([&] { transmission_tables(two, three_loci); }),
              "Locus 3 has no frequencies: the frequency file holds 2 blocks (one per locus, "
              "each ended by a negative number)");
    // A single block serves every locus.
    const auto shared = transmission_tables(frequency_list{{}, {0, 0.2, 0.8}}, three_loci);
    // With one individual, index 2 is already the unknown parent.
    EXPECT_EQ(shared[3][2], (RealArray{0, 0.2, 0.8}));

    // Individual 1 is (1,1) at locus 2, so two unknown parents give 0 * 0 = 0, which cannot be the
    // divisor of a ratio.
    const frequency_list zero{{}, {0, 0.2, 0.3, 0.5}, {0, 0.0, 1.0}};
    EXPECT_EQ(message_of([&] { parent_pair_lists(transmission_tables(zero, two_loci), two_loci); }),
              "Individual 1 locus 2: allele code 1 has frequency 0, so its genotype has "
              "likelihood 0 with two unknown parents");
}

}  // namespace
}  // namespace tarnwell
