// The default pedigree search: the order of individuals of the annealing
// search (parents stand later), moved by simulated annealing, but returning
// the best pedigree met. A move changes only the individuals whose best
// available pair it changes, and the total follows each move's change. Levels
// last until enough moves that change the total have been proposed, the run
// stops once the best has not improved for `patience` levels, and a pass at
// temperature 0 from the best finishes it. Independent chains, seeded from
// the run's seed, share out over the pool; the best chain wins, so the result
// depends on the seed and the chain count, never on the thread count.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "multigen/pedigree_lists.h"
#include "multigen/pedigree_search.h"
#include "partition/random.h"

namespace tarnwell {

class WorkerPool;

struct BestSearchParameters {
    int32_t chains = 4;
    int32_t patience = 8;            // levels without a better best that end a chain
    double start_acceptance = 0.5;   // of the trial moves that lower the total
    double cooling = 0.9;            // temperature factor per level
    int32_t level_moves = 10;        // moves that change the total, per individual and level
    int32_t level_cap = 200;         // moves of any kind, per individual and level
    int32_t final_moves = 20;        // per individual and round of the last pass
    int32_t max_levels = 2000;
    // Log prior cost of each distinct couple the pedigree uses: a pair that
    // is already a couple elsewhere wins a near tie against a new one.
    double couple_cost = 2;
};

// Read by a progress display while the chains run.
struct SearchProgress {
    std::atomic<int32_t> level{0};         // the furthest level any chain has reached
    std::atomic<double> temperature{0};    // of the chain at that level
    std::atomic<double> best{-1e300};      // the best total of any chain so far
};

struct BestPedigree {
    PedigreeType pedigree;  // one-based by individual, (0, 0) for none known
    RealArray log_ratios;   // the chosen pair's log likelihood ratio
    RealArray support[2];   // per parent slot: the share of chains that give the same parent
    double total = 0;       // of the pedigree returned
    std::vector<double> chain_totals;
    int32_t winner = 0;     // 1-based chain
    int32_t levels = 0;     // all chains
    int64_t moves = 0;      // all chains, the last pass included
    bool stopped = false;   // stop was asked for: the best met so far
};

// life orders the start (youngest first) when births are known; stop, when
// it turns true, ends every chain with the best it has met.
BestPedigree search_best_pedigree(const ScoredPairLists& lists, const LifeData& life,
                                  Random& random, const BestSearchParameters& parameters,
                                  WorkerPool* pool = nullptr,
                                  const std::atomic<bool>* stop = nullptr,
                                  SearchProgress* progress = nullptr);

}  // namespace tarnwell
