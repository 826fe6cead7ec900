/*
 * Checks the search for a best pedigree by simulated annealing over orders of the individuals,
 * where each one takes the highest-ranked parent pair whose members stand later in the order.
 * Small functions here spell out shuffling, moving, accepting and assigning, and literal_anneal
 * joins them into a complete reference run. The search and the reference start from equal seeds
 * and must agree on results and on the final seed, so the number and the order of random draws are
 * part of what is tested. Doubles are mostly compared exactly, which makes the order of the
 * arithmetic count as well.
 */
#include "multigen/pedigree_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>
#include <tuple>

#include "pedigree_sim.h"
#include "table_fixture.h"

namespace tarnwell {
namespace {

// The exchange sort by key, written out, as the reference for the faster sorts.
arctype exchange_sorted_permutation(Random& random, int32_t a, int32_t n) {
    // Each of the n items gets a key, also when only the first a are wanted, so the number of
    // draws depends on n alone.
    RealArray keys(static_cast<size_t>(n) + 1);
    arctype index(static_cast<size_t>(n) + 1);
    for (int32_t i = 1; i <= n; ++i) {
        keys[i] = random.random_fraction();
        index[i] = i;
    }
    // After pass k the k largest keys stand at the end, hence the shrinking bound n - k. The
    // strict comparison leaves equal keys in their first order, which a faster sort has to
    // reproduce.
    for (int32_t k = 1; k <= n - 1; ++k)
        for (int32_t p = 1; p <= n - k; ++p)
            if (keys[p] > keys[p + 1]) {
                std::swap(keys[p], keys[p + 1]);
                std::swap(index[p], index[p + 1]);
            }
    index.resize(static_cast<size_t>(a) + 1);
    return index;
}

// Sets the seed directly, so two generators made from the same number give the same draws.
Random seeded(uint32_t seed) {
    Random r;
    r.random_seed = seed;
    return r;
}

// Expresses a number of draws as a seed: a test that expects k draws compares its generator's seed
// with seed_after(seed, k).
uint32_t seed_after(uint32_t seed, int draws) {
    Random r = seeded(seed);
    for (int d = 0; d < draws; ++d) r.advance_seed();
    return r.random_seed;
}

// ---- The search's steps written out, the reference for its own bookkeeping ----

// Replaces positions start..start+c-1 of order by a random order of themselves.
void shuffle_run(Random& random, arctype& order, int32_t start, int32_t c) {
    // Takes c draws, even for a run of one entry that cannot change.
    const arctype perm = random_permutation(random, c, c);
    arctype run(static_cast<size_t>(c) + 1, 0);
    // The run is gathered in a copy first, because writing straight into order would overwrite
    // entries still to be read. With start = 3 and perm = {0, 2, 1}, run becomes order[4],
    // order[3].
    for (int32_t t = 1; t <= c; ++t) run[t] = order[start - 1 + perm[t]];
    for (int32_t t = 1; t <= c; ++t) order[start + t - 1] = run[t];
}

// Entry indices in descending ratio, each run of equal ratios shuffled.
arctype tie_shuffled_order(Random& random, const RealArray& ratios) {
    const int32_t n = high(ratios);
    arctype order(static_cast<size_t>(n) + 1, 0);
    std::iota(order.begin(), order.end(), 0);
    int32_t c = 1;
    // Ratios are above 0, so the first entry always differs from this start value and enters the
    // branch that takes the one extra draw.
    double v = 0;
    for (int32_t j = 1; j <= n; ++j) {
        // A change of ratio at j closes the run at positions j - c to j - 1. The comparison is
        // exact: only identical doubles count as a tie.
        if (ratios[j] != v) {
            // At j = 1 this shuffles the empty run before the first entry:
            // one draw, no change.
            shuffle_run(random, order, j - c, c);
            c = 1;
        } else {
            ++c;
        }
        // No later entry closes the last run, so it is done here, and a last run of one entry
        // costs no draw. Ratios {2, 1} therefore take 2 draws in all, while {1, 1, 1} take 1 + 3 =
        // 4.
        if (j == n && c > 1) shuffle_run(random, order, n - c + 1, c);
        v = ratios[j];
    }
    return order;
}

// Both ends belong to the stretch. Outside it each position keeps its individual and the same set
// of later ones, so only the stretch needs new parents after a move.
struct Stretch {
    int32_t low = 0;
    int32_t high = 0;
};

// Takes out one drawn position's individual and re-inserts it at the other.
arctype propose_move(Random& random, const arctype& order, Stretch& stretch) {
    const int32_t n = high(order);
    // The two positions always differ, so a move always changes the order. It needs n >= 2 and
    // costs n draws.
    const arctype drawn = random_permutation(random, 2, n);
    const int32_t p1 = drawn[1], p2 = drawn[2];
    arctype moved = order;
    const int32_t x = order[p1];
    // The individuals between the two positions close up by one place. For 5 3 1 4 2 with p1 = 2
    // and p2 = 4, individual 3 leaves position 2, 1 and 4 step forward, and the result is 5 1 4 3
    // 2.
    if (p1 < p2) {
        for (int32_t k = p1; k < p2; ++k) moved[k] = order[k + 1];
    } else {
        for (int32_t k = p1; k > p2; --k) moved[k] = order[k - 1];
    }
    moved[p2] = x;
    stretch.low = std::min(p1, p2);
    stretch.high = std::max(p1, p2);
    return moved;
}

// new_ratios by relative position in the stretch; current_ratios by individual.
// Certain when the move does not lower the likelihood, never at temperature 0,
// otherwise ratio^(1/T).
MoveRatio move_ratio(const Stretch& stretch, const RealArray& new_ratios,
                     const RealArray& current_ratios, const arctype& current_order,
                     double temperature) {
    double ratio = 1.0;
    // The same individuals fill the stretch before and after the move, only in another order, so
    // the product is the likelihood ratio of the two whole pedigrees. Individuals outside the
    // stretch would contribute a factor of 1.
    for (int32_t pos = stretch.low; pos <= stretch.high; ++pos)
        ratio *= new_ratios[pos - stretch.low + 1] / current_ratios[current_order[pos]];
    MoveRatio out;
    // The logarithm is taken once, of the finished product; summing logarithms could differ in the
    // last bits and break the exact comparison.
    out.log_ratio = std::log(ratio);
    // Temperature 0 is handled before the power, which would otherwise divide by 0. A ratio of
    // 0.25 at temperature 2 gives 0.25^(1/2) = 0.5.
    if (ratio >= 1)
        out.probability = 1;
    else if (temperature == 0)
        out.probability = 0;
    else
        out.probability = std::pow(ratio, 1.0 / temperature);
    return out;
}

TEST(RandomPermutation, SameOrderAndDrawsAsTheExchangeSort) {
    // Includes the limits: all items wanted (a = n) and none wanted (a = 0), where the n draws
    // still happen.
    for (auto [a, n] : {std::pair{2, 2}, {2, 9}, {4, 30}, {5, 5}, {17, 40}, {0, 3}}) {
        for (uint32_t seed : {1u, 1234567890u, 4000000000u}) {
            Random mine = seeded(seed), reference = seeded(seed);
            EXPECT_EQ(random_permutation(mine, a, n), exchange_sorted_permutation(reference, a, n))
                << a << " of " << n;
            EXPECT_EQ(mine.random_seed, seed_after(seed, n));
        }
    }
}

TEST(TieShuffledOrder, KeepsDescendingOrderAndShufflesEachRun) {
    const RealArray ratios{0, 3, 2, 2, 2, 1, 1};
    std::set<int32_t> firsts_of_run;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        Random r = seeded(seed);
        const arctype order = tie_shuffled_order(r, ratios);
        ASSERT_EQ(high(order), 6);
        // Shuffling may exchange only equal ratios, so the descending order has to survive for
        // each seed.
        for (int32_t j = 2; j <= 6; ++j) EXPECT_GE(ratios[order[j - 1]], ratios[order[j]]);
        arctype sorted(order.begin() + 1, order.end());
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (arctype{1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(order[1], 1);
        firsts_of_run.insert(order[2]);
        // One draw before the first entry, one per entry for each run but
        // the last, and the last run only when it is longer than one.
        EXPECT_EQ(r.random_seed, seed_after(seed, 1 + 1 + 3 + 2));
    }
    // Over the 60 seeds each of the three tied entries must come first at least once; a shuffle
    // that favours the list's own order would fail here.
    EXPECT_EQ(firsts_of_run, (std::set<int32_t>{2, 3, 4}));

    // Covers the counts at the edges: a single entry takes the opening draw only, and an empty
    // list takes none.
    for (auto [ratios_case, draws] : {std::pair{RealArray{0, 2, 1}, 2},
                                      {RealArray{0, 1}, 1},
                                      {RealArray{0, 1, 1, 1}, 4},
                                      {RealArray{0}, 0}}) {
        Random r = seeded(99);
        tie_shuffled_order(r, ratios_case);
        EXPECT_EQ(r.random_seed, seed_after(99, draws)) << high(ratios_case);
    }
}

// Lists of the one-locus example: individual 1 (1,2), 2 (1,1), 3 (2,2).
LikListList example_lists() {
    // Four elements for three individuals, since element 0 is unused. Each list holds (0, 0), so
    // an individual always finds a pair it may take.
    LikListList lists(4);
    lists[1].pairs = {{}, {2, 3}, {0, 0}, {2, 0}, {3, 0}};
    lists[1].ratios = {0, 2, 1, 1, 1};
    lists[2].pairs = {{}, {0, 0}, {1, 0}};
    lists[2].ratios = {0, 1, 1};
    lists[3].pairs = {{}, {0, 0}, {1, 0}};
    lists[3].ratios = {0, 1, 1};
    return lists;
}

TEST(AssignParents, TakesOnlyParentsStandingLater) {
    const LikListList lists = example_lists();
    PedigreeType pairs;
    RealArray ratios;
    Random r = seeded(5);
    // Individual 1 stands first and can take (2, 3). Individuals 2 and 3 would like 1 as a parent
    // just as much, but 1 stands before them, so only (0, 0) remains.
    assign_parents(r, 1, 3, arctype{0, 1, 2, 3}, lists, pairs, ratios);
    EXPECT_EQ(pairs, (PedigreeType{{}, {2, 3}, {0, 0}, {0, 0}}));
    EXPECT_EQ(ratios, (RealArray{0, 2, 1, 1}));
    // 1 stands after 2 and 3 here: 1 gets (0, 0); 3 and 2 take (0, 0) or
    // (1, 0) at random, both of ratio 1.
    std::set<int32_t> chosen;
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        r = seeded(seed);
        assign_parents(r, 1, 3, arctype{0, 3, 2, 1}, lists, pairs, ratios);
        // Results are numbered by position, not by individual: position 3 holds individual 1, and
        // pairs[1] below belongs to individual 3.
        EXPECT_EQ(pairs[3], (Pair{0, 0}));
        chosen.insert(pairs[1].first);
        // A stretch is assigned by relative position.
        assign_parents(r, 2, 3, arctype{0, 3, 2, 1}, lists, pairs, ratios);
        // The call replaces the earlier contents instead of adding to them, and element 1 now
        // stands for position 2 of the order.
        ASSERT_EQ(high(pairs), 2);
        EXPECT_EQ(pairs[2], (Pair{0, 0}));
    }
    EXPECT_EQ(chosen, (std::set<int32_t>{0, 1}));
}

TEST(ProposeMove, MovesOneIndividualWithinTheStretch) {
    const arctype order{0, 5, 3, 1, 4, 2};
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        // The second generator repeats the draws of the first, which reveals the two positions
        // that propose_move used.
        Random r = seeded(seed), drawn = seeded(seed);
        Stretch s;
        const arctype moved = propose_move(r, order, s);
        const arctype p = random_permutation(drawn, 2, 5);
        ASSERT_NE(p[1], p[2]);
        EXPECT_EQ(s.low, std::min(p[1], p[2]));
        EXPECT_EQ(s.high, std::max(p[1], p[2]));
        EXPECT_EQ(moved[p[2]], order[p[1]]);
        arctype expected = order;
        // Erasing first and inserting afterwards gives the right place for a move in either
        // direction, because p[2] is a position in the finished order.
        expected.erase(expected.begin() + p[1]);
        expected.insert(expected.begin() + p[2], order[p[1]]);
        EXPECT_EQ(moved, expected);
        // A move takes no draws beyond those for its two positions.
        EXPECT_EQ(r.random_seed, drawn.random_seed);
    }
}

TEST(MoveRatio, LogRatioAndAcceptance) {
    // Individuals 1..3 at positions 3, 1, 2; the stretch is positions 1..2.
    const arctype order{0, 2, 3, 1};
    // Indexed by individual: position 1 holds individual 2 with ratio 4, and position 2 holds
    // individual 3 with ratio 2. Fresh ratios 2 and 1 thus give 2/4 * 1/2 = 0.25. Powers of two
    // keep these products exact.
    const RealArray current{0, 1.0, 4.0, 2.0};
    struct Case {
        RealArray fresh;
        double temperature;
        double log_ratio;
        double probability;
    };
    const Case cases[] = {
        {{0, 8.0, 1.0}, 0.0, std::log(1.0), 1.0},  // 8/4 * 1/2 = 1
        {{0, 8.0, 4.0}, 0.0, std::log(4.0), 1.0},
        {{0, 2.0, 1.0}, 0.0, std::log(0.25), 0.0},
        {{0, 2.0, 1.0}, 2.0, std::log(0.25), std::pow(0.25, 0.5)},
    };
    for (const Case& c : cases) {
        const MoveRatio m = move_ratio(Stretch{1, 2}, c.fresh, current, order, c.temperature);
        EXPECT_EQ(m.log_ratio, c.log_ratio);
        EXPECT_EQ(m.probability, c.probability);
    }
}

TEST(SampleRandomOrders, RunningMeanAndVarianceOfTheTotals) {
    const auto s = pedigree_sim::simulate(15, 4, 4, 3);
    const LikListList lists =
        parent_pair_lists(transmission_tables(s.frequencies, s.table), s.table);
    Random r = seeded(77);
    const RandomSample sample = sample_random_orders(r, lists, 200);
    ASSERT_EQ(high(sample.totals), 200);
    // The plain two-pass formulas, dividing by the full count of 200 and not by 199. They add in
    // another order than a running update does, so the comparison allows a small relative error.
    double mean = 0, variance = 0;
    for (int m = 1; m <= 200; ++m) mean += sample.totals[m] / 200;
    for (int m = 1; m <= 200; ++m)
        variance += (sample.totals[m] - mean) * (sample.totals[m] - mean) / 200;
    EXPECT_NEAR(sample.mean, mean, 1e-9 * std::abs(mean));
    EXPECT_NEAR(sample.variance, variance, 1e-9 * variance);
    // If all totals were equal, the variance check would compare 0 with 0 and show nothing.
    EXPECT_GT(variance, 0);
}

// The search written out step by step from the pieces above, each list
// walked in full tie-shuffled order: the reference for the search's own
// bookkeeping, which skips the draws that cannot change a choice.
void literal_assign(Random& r, int32_t first, int32_t last, const arctype& order,
                    const LikListList& lists, PedigreeType& pairs, RealArray& ratios) {
    // Turns the order around, from position to individual into individual to position. It covers
    // the whole order, not just first to last, because a parent may stand beyond the stretch.
    IntegerArray position(order.size(), 0);
    for (int32_t pos = 1; pos <= high(order); ++pos) position[order[pos]] = pos;
    // Drops the previous contents and leaves the unused element 0, so the result for position
    // first lands at index 1.
    pairs.assign(1, Pair{});
    ratios.assign(1, 0.0);
    for (int32_t i = first; i <= last; ++i) {
        const LikList& list = lists[order[i]];
        // The complete list is shuffled before the walk begins, so the draws depend on the list
        // alone and not on which entry is taken.
        const arctype entries = tie_shuffled_order(r, list.ratios);
        for (int32_t e = 1; e <= high(entries); ++e) {
            const Pair& p = list.pairs[entries[e]];
            // An unknown parent, 0, is allowed at each position. Requiring real parents to stand
            // later rules out cycles: no one can become their own ancestor.
            auto later = [&](int32_t q) { return q == 0 || position[q] > i; };
            if (later(p.first) && later(p.second)) {
                pairs.push_back(p);
                ratios.push_back(list.ratios[entries[e]]);
                // The walk ends at the first pair that fits, the one with the highest ratio. Each
                // list must contain (0, 0): if nothing fitted, nothing would be added and the
                // results of later positions would slip by one.
                break;
            }
        }
    }
}

// Pairs and ratios are numbered by individual here, unlike the output of literal_assign, which
// goes by position.
struct LiteralRun {
    PedigreeType pairs;
    RealArray ratios;
    MCMCSummaryType record;
};

LiteralRun literal_anneal(Random& r, const LikListList& lists, const AnnealParameters& par) {
    const int32_t n = high(lists);
    arctype order;
    LiteralRun out;
    auto total = [&] {
        // Added up afresh from individual 1 to n each time. The totals are compared exactly, so
        // this order of addition matters.
        double t = 0;
        for (int32_t i = 1; i <= n; ++i) t += std::log(out.ratios[i]);
        return t;
    };
    auto start = [&] {
        // Draws a new order first and then assigns parents along it; the two steps share one
        // generator and cannot change places.
        order = random_permutation(r, n, n);
        out.pairs.assign(lists.size(), Pair{});
        out.ratios.assign(lists.size(), 0.0);
        PedigreeType pairs;
        RealArray ratios;
        literal_assign(r, 1, n, order, lists, pairs, ratios);
        for (int32_t pos = 1; pos <= n; ++pos) {
            // Translates from position to individual through the order that was just used.
            out.pairs[order[pos]] = pairs[pos];
            out.ratios[order[pos]] = ratios[pos];
        }
    };
    // One move at temperature T: (log ratio, accepted).
    auto step = [&](double& temperature, bool trial, int32_t& m1, int32_t& m2, double& g) {
        // Each move draws in a fixed sequence: the two positions, the ties within the stretch,
        // then the acceptance.
        Stretch st;
        const arctype moved = propose_move(r, order, st);
        PedigreeType pairs;
        RealArray ratios;
        literal_assign(r, st.low, st.high, moved, lists, pairs, ratios);
        const MoveRatio m = move_ratio(st, ratios, out.ratios, order, temperature);
        // The acceptance probability was computed just above, so a temperature changed by this
        // trial move counts only from the next move on.
        if (trial) {
            if (m.log_ratio >= 0) {
                ++m1;
            } else {
                ++m2;
                // Running mean of the log ratios of the worsening moves alone, so g is negative
                // once m2 is above 0.
                g = ((m2 - 1) * g + m.log_ratio) / m2;
            }
            // Solves (m1 + m2 * e^(g/T)) / (m1 + m2) = target for T, where h is the number of
            // worsening moves that should be accepted. With target 0.8, m1 = m2 = 1 and g = -1, h
            // = 0.8 - 0.2 = 0.6 and T = 1 / ln(1 / 0.6), about 1.96; the share accepted is then (1
            // + 0.6) / 2 = 0.8. When h is not above 0 no temperature fits, and the old one stays.
            const double h = m2 * par.target_acceptance - (1 - par.target_acceptance) * m1;
            if (m2 > 0 && h > 0) temperature = -g / std::log(m2 / h);
        }
        // Draws a number for each move, even when the probability is 0 or 1, so the sequence of
        // draws does not depend on the ratio.
        const bool accepted = r.random_fraction() < m.probability;
        if (accepted) {
            // The order is replaced first, because the loop below looks up the individuals at
            // their new positions.
            order = moved;
            for (int32_t pos = st.low; pos <= st.high; ++pos) {
                out.pairs[order[pos]] = pairs[pos - st.low + 1];
                out.ratios[order[pos]] = ratios[pos - st.low + 1];
            }
        }
        return std::pair{m.log_ratio, accepted};
    };

    MCMCSummaryType& rec = out.record;
    // The traces are, by number: 1 total after each move, 2 temperature, 3 mean and 4 variance of
    // a level, 5 acceptance rate, 6 log ratio of each move. Each starts with the unused element 0.
    for (int t = 1; t <= 6; ++t) rec.traces[t].assign(1, 0.0);
    double mean = 0, variance = 0;
    for (int32_t m = 1; m <= par.random_sample_size; ++m) {
        start();
        const double x = total();
        // The variance has to be updated before the mean, because the formula needs the mean of
        // the earlier totals. Totals 2 and 4 give 1/2 * 0 + 1/4 * (4 - 2)^2 = 1 and then a mean of
        // 3.
        variance = double(m - 1) / m * variance +
                   double(m - 1) / (double(m) * m) * ((x - mean) * (x - mean));
        mean = ((m - 1) * mean + x) / m;
    }
    rec.sample_mean = mean;
    rec.sample_variance = variance;
    // Annealing begins from a newly drawn order, not from the last one of the random sample.
    start();
    // At temperature 0 the trial moves accept no worsening until one of them has supplied a
    // temperature.
    double temperature = 0, g = 0;
    int32_t m1 = 0, m2 = 0;
    for (int32_t t = 1; t <= par.trial_moves; ++t) step(temperature, true, m1, m2, g);
    rec.traces[2].push_back(temperature);
    // Taken after the trial moves, so a higher total passed during the trial is not counted.
    rec.best_total = total();
    // Adding 0.5 before the cast rounds to the nearest whole number.
    rec.chain_length = static_cast<int32_t>(par.chain_factor * n * (n - 1) / 2 + 0.5);
    int32_t quiet = 0;
    for (bool stop = false; !stop;) {
        // The first level is compared with the mean of the random sample, each later one with the
        // level before it.
        const double previous = mean;
        double s2 = 0, rho = 0;
        mean = 0;
        for (int32_t v = 1; v <= rec.chain_length; ++v) {
            const auto [log_ratio, accepted] = step(temperature, false, m1, m2, g);
            rec.traces[6].push_back(log_ratio);
            const double c = total();
            rec.traces[1].push_back(c);
            rec.best_total = std::max(rec.best_total, c);
            s2 = double(v - 1) / (double(v) * v) * ((c - mean) * (c - mean)) +
                 double(v - 1) / v * s2;
            mean = ((v - 1) * mean + c) / v;
            rho = ((v - 1) * rho + (accepted ? 1 : 0)) / v;
        }
        rec.traces[4].push_back(s2);
        // With no spread in the random sample there is nothing to scale by. A changed mean then
        // counts as beyond the tolerance and an unchanged one as 0, which avoids dividing by 0.
        const double z = rec.sample_variance == 0
                             ? (mean != previous ? par.stop_tolerance + 1 : 0)
                             : (mean - previous) / std::sqrt(rec.sample_variance);
        // Counts consecutive quiet levels. A falling mean gives a negative z and resets the count,
        // just as a large rise does.
        quiet = (0 <= z && z <= par.stop_tolerance) ? quiet + 1 : 0;
        stop = quiet >= par.patience;
        const double s = std::sqrt(s2);
        // The larger the spread of the totals in a level, the slower the cooling. With ln(1 +
        // distance) = 0.1, temperature 1 and s = 0.3, d is 0.1 + 0.9 = 1 and the next temperature
        // is 0.9. Without spread the next temperature is 0.
        const double d = std::log(1 + par.cooling_distance) * temperature + 3 * s;
        temperature = d != 0 ? temperature * (3 * s) / d : 0;
        rec.traces[3].push_back(mean);
        rec.traces[2].push_back(temperature);
        rec.traces[5].push_back(rho);
        // At temperature 0 the step above can only give 0 again, so the search ends whatever the
        // patience.
        stop = stop || temperature == 0;
    }
    // The last temperature pushed was meant for a level that never ran; removing it leaves one
    // temperature per level.
    rec.traces[2].pop_back();
    rec.final_total = total();
    return out;
}

TEST(AssignParents, SameChoicesAndDrawsAsTheFullTieShuffledWalk) {
    // Few loci and alleles: long lists with many equal ratios.
    const auto s = pedigree_sim::simulate(25, 2, 3, 9);
    const LikListList lists =
        parent_pair_lists(transmission_tables(s.frequencies, s.table), s.table);
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        Random order_draws = seeded(seed);
        const arctype order = random_permutation(order_draws, 25, 25);
        // The stretch starts at position 1 to 7 and ends at 21 to 25, so both whole orders and
        // inner stretches occur.
        const int32_t first = 1 + static_cast<int32_t>(seed % 7),
                      last = 25 - static_cast<int32_t>(seed % 5);
        Random mine = seeded(seed * 7919u), reference = seeded(seed * 7919u);
        PedigreeType pairs, want_pairs;
        RealArray ratios, want_ratios;
        assign_parents(mine, first, last, order, lists, pairs, ratios);
        literal_assign(reference, first, last, order, lists, want_pairs, want_ratios);
        EXPECT_EQ(pairs, want_pairs);
        EXPECT_EQ(ratios, want_ratios);
        // Equal choices are not enough: the generators must also end at the same seed, or the next
        // move of a search would differ.
        EXPECT_EQ(mine.random_seed, reference.random_seed);
    }
}

TEST(AnnealPedigree, SameRunAsTheStepByStepSearch) {
    AnnealParameters quick;
    // A smaller random sample shortens the test; the other parameters keep their defaults.
    quick.random_sample_size = 30;
    for (auto [n, loci, alleles, seed] : {std::tuple{9, 2, 3, 4u}, {12, 4, 6, 8u}}) {
        const auto s = pedigree_sim::simulate(n, loci, alleles, seed);
        const LikListList lists =
            parent_pair_lists(transmission_tables(s.frequencies, s.table), s.table);
        Random mine = seeded(seed + 100), reference = seeded(seed + 100);
        PedigreeType pedigree;
        RealArray ratios;
        MCMCSummaryType record;
        anneal_pedigree(mine, lists, pedigree, ratios, record, quick);
        const LiteralRun want = literal_anneal(reference, lists, quick);
        EXPECT_EQ(pedigree, want.pairs);
        EXPECT_EQ(ratios, want.ratios);
        for (int t = 1; t <= 6; ++t) EXPECT_EQ(record.traces[t], want.record.traces[t]) << t;
        EXPECT_EQ(record.sample_mean, want.record.sample_mean);
        EXPECT_EQ(record.sample_variance, want.record.sample_variance);
        EXPECT_EQ(record.best_total, want.record.best_total);
        EXPECT_EQ(record.final_total, want.record.final_total);
        EXPECT_EQ(record.chain_length, want.record.chain_length);
        EXPECT_EQ(mine.random_seed, reference.random_seed);
        // Requires more than three levels, so that cooling and the stopping rule have been
        // followed over several rounds.
        EXPECT_GT(high(record.traces[3]), 3);
    }
}

// Trace 3 gets one mean per level, so its last index is the number of levels.
int32_t levels(const MCMCSummaryType& record) {
    return high(record.traces[3]);
}

TEST(AnnealPedigree, OnlyUnknownParentsEndAfterOneLevel) {
    LikListList lists(5);
    for (int32_t i = 1; i <= 4; ++i) {
        // With (0, 0) as the only choice each ratio is 1 and each move has log ratio 0. No trial
        // move worsens anything, so the temperature stays 0, all moves are accepted and the search
        // stops after its first level.
        lists[i].pairs.push_back(Pair{0, 0});
        lists[i].ratios.push_back(1.0);
    }
    Random r = seeded(3);
    PedigreeType pedigree;
    RealArray ratios;
    MCMCSummaryType record;
    anneal_pedigree(r, lists, pedigree, ratios, record);
    EXPECT_EQ(record.chain_length, 36);  // 6 * 4 * 3 / 2
    EXPECT_EQ(levels(record), 1);
    EXPECT_EQ(record.traces[2], (RealArray{0, 0.0}));
    EXPECT_EQ(record.traces[4], (RealArray{0, 0.0}));
    EXPECT_EQ(record.traces[5], (RealArray{0, 1.0}));
    EXPECT_EQ(high(record.traces[1]), 36);
    EXPECT_EQ(high(record.traces[6]), 36);
    EXPECT_EQ(record.sample_variance, 0);
    EXPECT_EQ(record.final_total, 0);
    EXPECT_EQ(pedigree, (PedigreeType(5, Pair{})));
}

TEST(AnnealPedigree, NoWorseningTrialMoveLeavesTemperatureZeroAndOneLevel) {
    // Two individuals: 1 gains from 2 as a parent only when 2 stands later.
    LikListList lists(3);
    lists[1].pairs = {{}, {2, 0}, {0, 0}};
    lists[1].ratios = {0, 2.0, 1.0};
    lists[2].pairs = {{}, {0, 0}};
    lists[2].ratios = {0, 1.0};
    AnnealParameters one_trial;
    // A single trial move leaves the temperature at 0 unless that one move makes things worse.
    one_trial.trial_moves = 1;
    int cold_starts = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        Random r = seeded(seed);
        PedigreeType pedigree;
        RealArray ratios;
        MCMCSummaryType record;
        anneal_pedigree(r, lists, pedigree, ratios, record, one_trial);
        // Trace 2 starts with the temperature of the first level; the checks below are for cold
        // starts only.
        if (record.traces[2][1] != 0) continue;  // the trial move made things worse
        ++cold_starts;
        EXPECT_EQ(levels(record), 1);
        EXPECT_EQ(high(record.traces[2]), 1);
        // At temperature 0 a worsening move is never accepted, so the total cannot fall from one
        // move to the next.
        for (int32_t v = 2; v <= high(record.traces[1]); ++v)
            EXPECT_GE(record.traces[1][v], record.traces[1][v - 1]);
        // With two individuals each move swaps them. The order 1, 2 gives ratio 2, and at
        // temperature 0 the swap back, with ratio 0.5, is refused.
        EXPECT_EQ(record.final_total, std::log(2.0));
        EXPECT_EQ(pedigree, (PedigreeType{{}, {2, 0}, {0, 0}}));
        EXPECT_EQ(ratios, (RealArray{0, 2.0, 1.0}));
    }
    // Makes sure that the loop did not skip all its seeds and pass without checking anything.
    EXPECT_GT(cold_starts, 0);
}

TEST(AnnealPedigree, SeededRunRepeatsExactly) {
    const auto s = pedigree_sim::simulate(12, 3, 4, 21);
    const LikListList lists =
        parent_pair_lists(transmission_tables(s.frequencies, s.table), s.table);
    MCMCSummaryType first, second;
    PedigreeType p1, p2;
    RealArray r1, r2;
    // Two separate generators with the same seed: the second run must not depend on anything left
    // over from the first.
    Random a = seeded(1234567890u), b = seeded(1234567890u);
    anneal_pedigree(a, lists, p1, r1, first);
    anneal_pedigree(b, lists, p2, r2, second);
    EXPECT_EQ(p1, p2);
    EXPECT_EQ(r1, r2);
    EXPECT_EQ(first.traces, second.traces);
    EXPECT_EQ(first.best_total, second.best_total);
    EXPECT_EQ(a.random_seed, b.random_seed);
    EXPECT_GT(levels(first), 1);
    EXPECT_EQ(high(first.traces[2]), levels(first));
    // One total per move and the same number of moves in each level, so the trace length is the
    // product of the two.
    EXPECT_EQ(high(first.traces[1]), levels(first) * first.chain_length);
    EXPECT_GE(first.best_total, first.final_total);
}

TEST(AnnealPedigree, RecoversASimulatedPedigree) {
    // Ten loci with up to twenty alleles each tell true parents from chance matches far better
    // than the small samples above.
    const auto s = pedigree_sim::simulate(20, 10, 20, 1);
    const LikListList lists =
        parent_pair_lists(transmission_tables(s.frequencies, s.table), s.table);
    Random r = seeded(2024);
    PedigreeType pedigree;
    RealArray ratios;
    MCMCSummaryType record;
    anneal_pedigree(r, lists, pedigree, ratios, record);
    // Exact recovery is checked for these fixed seeds. A change in the number or order of draws
    // leads to another run, which may end in a different pedigree.
    for (int32_t i = 1; i <= 20; ++i) EXPECT_EQ(pedigree[i], s.parents[i]) << "individual " << i;
    // The run must also finish at the best total it met, not merely pass through it.
    EXPECT_EQ(record.final_total, record.best_total);
}

}  // namespace
}  // namespace tarnwell
