// The annealing pedigree search: one parent pair per individual, as likely as
// possible, nobody its own ancestor. An order of the individuals keeps the
// pedigree free of cycles (parents stand later in the order); annealing
// moves individuals within the order and re-chooses parents greedily.
#pragma once
#include <array>
#include <cstdint>

#include "multigen/parent_pairs.h"
#include "partition/random.h"
#include "shell/types.h"

namespace tarnwell {

// One-based by individual: the chosen pair, 0 = unknown.
using PedigreeType = PairArray;

// The run's record. traces[1..6], each one-based: 1 the total log-likelihood
// after every step of the levels, 2 the temperature of every level, 3 the
// level means, 4 the level variances, 5 the acceptance rates, 6 the log ratio
// of every proposed move.
struct MCMCSummaryType {
    std::array<RealArray, 7> traces{};
    double sample_mean = 0;
    double sample_variance = 0;
    double best_total = 0;
    double final_total = 0;
    int32_t chain_length = 0;
};

struct AnnealParameters {
    double target_acceptance = 0.95;  // chi
    double cooling_distance = 0.1;    // delta
    double stop_tolerance = 0.01;     // epsilon
    double chain_factor = 6;
    int32_t patience = 3;
    int32_t trial_moves = 100;
    int32_t random_sample_size = 1000;
    // Traces 1 and 6 hold a value per step (millions for a few hundred
    // individuals); without them the run is the same, only not recorded.
    bool step_traces = true;
};

// The first a entries of a random order of 1..n (n keys drawn, key 1 first).
arctype random_permutation(Random& random, int32_t a, int32_t n);

// For positions first..last of order: the first pair, in tie-shuffled list
// order, whose members are unknown or stand later in the order. pairs and
// ratios are one-based by relative position.
void assign_parents(Random& random, int32_t first, int32_t last, const arctype& order,
                    const LikListList& lists, PedigreeType& pairs, RealArray& ratios);

// A proposed move: the log of its likelihood ratio and the chance it is taken.
struct MoveRatio {
    double log_ratio = 0;
    double probability = 0;
};

struct RandomSample {
    RealArray totals{0.0};  // one-based
    double mean = 0;
    double variance = 0;
};

// count random orders, each with its greedy pedigree and total log-likelihood.
RandomSample sample_random_orders(Random& random, const LikListList& lists, int32_t count);

// Fills pedigree, ratios (the chosen pairs' ratios, by individual) and record
// with the final state. With fewer than two individuals no move exists: the
// start state is final and no level runs.
void anneal_pedigree(Random& random, const LikListList& lists, PedigreeType& pedigree,
                     RealArray& ratios, MCMCSummaryType& record,
                     const AnnealParameters& parameters = {});

}  // namespace tarnwell
