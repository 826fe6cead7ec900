/*
 * Looks for the parent assignment with the highest total score by simulated annealing over
 * orderings of the individuals. An ordering fixes the pedigree: each individual takes the first
 * entry of its list whose known parents all stand later, so nobody can become their own ancestor.
 * The search builds two read-only indexes of the lists, draws a seed per chain and runs the chains
 * through the pool. A chain applies each proposed move provisionally in order to score it, then
 * either commits the new choices or undoes the move. The chains write to nothing in common but the
 * atomic progress values, and their outcomes are compared once all have ended.
 */
#include "multigen/best_pedigree_search.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <numeric>

#include "multigen/individual_pieces.h"

namespace tarnwell {

namespace {

// A chain's own generator (splitmix64): fast, and seeded from the run's.
struct ChainRandom {
    uint64_t state = 0;
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Scales the top 32 bits to 0..n-1 by multiplying and shifting instead of dividing: a top half
    // of 0x80000000 with n = 10 gives 5.
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(((next() >> 32) * n) >> 32); }
    // The top 53 bits, as many as a double holds exactly, give a value from 0 up to but not
    // including 1, so an acceptance probability of 1 always passes.
    double fraction() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
};

// [x]: the entries (y, e) of other individuals' lists that name x.
using Reverse = std::vector<std::vector<std::pair<int32_t, int32_t>>>;

// Lets a move of x visit just the entries that name x instead of scanning every list. Unknown
// parents (0) are left out, so slot 0 stays empty.
Reverse reverse_of(const ScoredPairLists& lists) {
    Reverse rev(lists.size());
    for (int32_t y = 1; y < static_cast<int32_t>(lists.size()); ++y)
        for (int32_t e = 0; e < static_cast<int32_t>(lists[y].size()); ++e) {
            const ScoredPair& s = lists[y][e];
            if (s.p) rev[s.p].emplace_back(y, e);
            if (s.q) rev[s.q].emplace_back(y, e);
        }
    return rev;
}

// [y][e]: the couple of entry e of y's list, numbered over all lists; -1 for
// an entry with an unknown parent.
using Couples = std::vector<std::vector<int32_t>>;

Couples couples_of(const ScoredPairLists& lists, int32_t& count) {
    std::map<std::pair<int32_t, int32_t>, int32_t> number;
    Couples out(lists.size());
    for (size_t y = 1; y < lists.size(); ++y)
        for (const ScoredPair& s : lists[y]) {
            int32_t id = -1;
            // The size is read before the insertion, so a new couple gets the next free number,
            // while a couple already met keeps its first one.
            if (s.p && s.q) id = number.emplace(std::make_pair(s.p, s.q), static_cast<int32_t>(number.size())).first->second;
            out[y].push_back(id);
        }
    count = static_cast<int32_t>(number.size());
    return out;
}

struct ChainOutcome {
    IntegerArray choice;  // entry per individual
    double total = 0;
    int32_t levels = 0;
    int64_t moves = 0;
};

// One annealing run with its own order, choices and generator. Between moves three things agree:
// pos_ is the inverse of order_, choice_[y] is the first valid entry of y, and uses_ counts the
// couples of those choices. start must be called before run.
class Chain {
  public:
    Chain(const ScoredPairLists& lists, const Reverse& rev, const Couples& couples,
          int32_t couple_count, double couple_cost, uint64_t seed)
        : lists_(lists), rev_(rev), couples_(couples), cost_(couple_cost),
          n_(static_cast<int32_t>(lists.size()) - 1) {
        uses_.assign(static_cast<size_t>(couple_count), 0);
        random_.state = seed;
        const size_t size = static_cast<size_t>(n_) + 1;
        order_.assign(size, 0);
        pos_.assign(size, 0);
        choice_.assign(size, 0);
        candidate_.assign(size, -1);
    }

    void start(const LifeData& life) {
        std::iota(order_.begin(), order_.end(), 0);
        // A Fisher-Yates shuffle of positions 1..n. Slot 0 keeps 0, so pos_[0] stays 0 as well,
        // which propose relies on for unknown parents.
        for (int32_t p = n_; p >= 2; --p) std::swap(order_[p], order_[1 + random_.below(p)]);
        if (!life.birth.empty()) {
            // Youngest first, so that parents born earlier stand later; the
            // unknown ones stay where the shuffle put them, at the front.
            auto key = [&](int32_t x) {
                return life.birth[x] ? static_cast<int64_t>(*life.birth[x])
                                     : std::numeric_limits<int64_t>::max();
            };
            std::stable_sort(order_.begin() + 1, order_.end(),
                             [&](int32_t a, int32_t b) { return key(a) > key(b); });
        }
        for (int32_t p = 1; p <= n_; ++p) pos_[order_[p]] = p;
        // Needs every position filled in first, because the validity of an entry compares the
        // positions of child and parents.
        for (int32_t x = 1; x <= n_; ++x) choice_[x] = first_valid(x, 0);
        total_ = objective();
        best_total_ = total_;
        at_best_ = true;
    }

    // Anneals level by level, goes back to the best state, then climbs from there at temperature
    // 0. A stop request skips or cuts short the climb, but the best state is still restored and
    // returned.
    ChainOutcome run(const BestSearchParameters& par, const std::atomic<bool>* stop,
                     SearchProgress* progress) {
        ChainOutcome out;
        // A move needs a second position to go to, and propose would have none to draw from.
        if (n_ < 2) return finish(out);
        double temperature = start_temperature(par, out);
        int32_t quiet = 0;
        bool stopped = false;
        const int64_t wanted = static_cast<int64_t>(par.level_moves) * n_;
        // A level ends after enough changing moves, or at the cap when most proposals change
        // nothing. With 100 individuals and the default parameters that is 1000 changing moves or
        // 20000 of any kind; the cap is never below the wanted number.
        const int64_t cap = std::max<int64_t>(static_cast<int64_t>(par.level_cap) * n_, wanted);
        while (temperature > 0 && out.levels < par.max_levels) {
            if (stop && stop->load(std::memory_order_relaxed)) {
                stopped = true;
                break;
            }
            ++out.levels;
            const double best_before = best_total_;
            int64_t changing = 0;
            for (int64_t v = 0; v < cap && changing < wanted; ++v) {
                // The flag is polled once every 4096 moves, which keeps its cost out of the inner
                // loop.
                if ((v & 4095) == 0 && stop && stop->load(std::memory_order_relaxed)) {
                    stopped = true;
                    break;
                }
                ++out.moves;
                if (step(temperature)) ++changing;
            }
            report(progress, out.levels, temperature);
            if (stopped) break;
            quiet = best_total_ > best_before + kTiny ? 0 : quiet + 1;
            if (quiet >= par.patience) break;
            temperature *= par.cooling;
            // Below this no move that lowers the total by a unit is ever taken.
            if (temperature < 1e-3) break;
        }
        restore_best();
        // Zero temperature from the best, round after round while it gains.
        while (!stopped) {
            const double before = best_total_;
            // At temperature 0 step still takes moves that leave the total equal, so the climb can
            // wander across a plateau to reach a better state, but it never goes down.
            for (int64_t v = 0; v < static_cast<int64_t>(par.final_moves) * n_; ++v) {
                if ((v & 4095) == 0 && stop && stop->load(std::memory_order_relaxed)) {
                    stopped = true;
                    break;
                }
                ++out.moves;
                step(0);
            }
            if (!(best_total_ > before + kTiny)) break;
        }
        restore_best();
        report(progress, out.levels, 0);
        return finish(out);
    }

  private:
    static constexpr double kTiny = 1e-9;

    double ratio(int32_t x, int32_t e) const { return lists_[x][e].log_ratio; }

    // An entry fits when each known parent stands later in the order than y. This is the rule that
    // keeps cycles out of the pedigree.
    bool valid(int32_t y, int32_t e) const {
        const ScoredPair& s = lists_[y][e];
        const int32_t py = pos_[y];
        return (s.p == 0 || pos_[s.p] > py) && (s.q == 0 || pos_[s.q] > py);
    }

    // The list ends with (0, 0), which always fits.
    int32_t first_valid(int32_t y, int32_t from) const {
        int32_t e = from;
        while (!valid(y, e)) ++e;
        return e;
    }

    // The individual at a goes to position b; those between close up.
    void shift(int32_t a, int32_t b) {
        const int32_t x = order_[a];
        if (a < b) {
            std::memmove(&order_[a], &order_[a + 1], sizeof(int32_t) * static_cast<size_t>(b - a));
            order_[b] = x;
            for (int32_t p = a; p <= b; ++p) pos_[order_[p]] = p;
        } else {
            std::memmove(&order_[b + 1], &order_[b], sizeof(int32_t) * static_cast<size_t>(a - b));
            order_[b] = x;
            for (int32_t p = b; p <= a; ++p) pos_[order_[p]] = p;
        }
    }

    // Moves x from a to b and finds the individuals whose best pair changes:
    // x itself, and those x stopped or started being a possible parent of.
    double evaluate(int32_t x, int32_t a, int32_t b) {
        changes_.clear();
        shift(a, b);
        double delta = 0;
        const int32_t ex = first_valid(x, 0);
        if (ex != choice_[x]) {
            changes_.emplace_back(x, ex);
            delta += ratio(x, ex) - ratio(x, choice_[x]);
        }
        if (b < a) {
            // Those now at b+1..a lost x as a parent.
            for (const auto& [y, e] : rev_[x]) {
                // Only an individual whose current entry names x loses anything. With a move from
                // 7 to 3 these stand at 4..7, each pushed back by one and now behind x.
                if (choice_[y] != e || pos_[y] <= b || pos_[y] > a) continue;
                // The search can start after e: the earlier entries did not fit before, and moving
                // x forward makes no entry of y that names x or anyone else newly valid.
                const int32_t ny = first_valid(y, e + 1);
                changes_.emplace_back(y, ny);
                delta += ratio(y, ny) - ratio(y, e);
            }
        } else {
            // Those now at a..b-1 may take x.
            touched_.clear();
            for (const auto& [y, e] : rev_[x]) {
                if (pos_[y] < a || pos_[y] >= b) continue;
                // Several entries of y may name x, so the lowest valid index met so far is kept in
                // candidate_. An entry is of interest only if it comes before the current choice.
                const int32_t best = candidate_[y] >= 0 ? candidate_[y] : choice_[y];
                if (e >= best || !valid(y, e)) continue;
                if (candidate_[y] < 0) touched_.push_back(y);
                candidate_[y] = e;
            }
            for (int32_t y : touched_) {
                changes_.emplace_back(y, candidate_[y]);
                delta += ratio(y, candidate_[y]) - ratio(y, choice_[y]);
                // Back to -1, since the next evaluation takes any other value for a candidate of
                // its own.
                candidate_[y] = -1;
            }
        }
        if (cost_ != 0) delta += count_couples(+1);
        return delta;
    }

    // Moves the couples' uses from the old choices of the changes to the new
    // ones (direction +1) or back (-1); the change in couple cost.
    double count_couples(int direction) {
        double delta = 0;
        for (const auto& [y, e] : changes_) {
            const int32_t from = couples_[y][direction > 0 ? choice_[y] : e];
            const int32_t to = couples_[y][direction > 0 ? e : choice_[y]];
            if (from >= 0 && --uses_[from] == 0) delta += cost_;
            if (to >= 0 && uses_[to]++ == 0) delta -= cost_;
        }
        return delta;
    }

    // The total log-likelihood less the couple cost, summed in individual order.
    double objective() {
        std::fill(uses_.begin(), uses_.end(), 0);
        double total = 0;
        for (int32_t x = 1; x <= n_; ++x) {
            total += ratio(x, choice_[x]);
            const int32_t c = couples_[x][choice_[x]];
            if (c >= 0 && uses_[c]++ == 0) total -= cost_;
        }
        return total;
    }

    // A proposal: an individual and where it goes, drawn at random or next to
    // one of its possible parents or offspring.
    void propose(int32_t& a, int32_t& b) {
        const int32_t x = 1 + static_cast<int32_t>(random_.below(static_cast<uint32_t>(n_)));
        a = pos_[x];
        b = 0;
        const uint32_t kind = random_.below(4);
        if (kind == 2 && lists_[x].size() > 1) {
            // Picks among the first eight entries at most and leaves out the last one, (0, 0),
            // which has no parent to move next to.
            const size_t e = random_.below(static_cast<uint32_t>(std::min<size_t>(lists_[x].size() - 1, 8)));
            const ScoredPair& s = lists_[x][e];
            // Going to the position of the earlier parent pushes both parents behind x. With x at
            // 7 and parents at 3 and 9, x goes to 3 and the first parent to 4, so the pair becomes
            // possible.
            int32_t m = pos_[s.p];
            if (s.q) m = std::min(m, pos_[s.q]);
            if (m < a) b = m;
        } else if (kind == 3 && !rev_[x].empty()) {
            const auto& [y, e] = rev_[x][random_.below(static_cast<uint32_t>(rev_[x].size()))];
            // Taking the place of offspring y moves y one forward, so x ends up right behind it
            // and can be its parent.
            if (pos_[y] > a) b = pos_[y];
        }
        if (b == 0) {
            // Draws from n - 1 values and steps over a, so that a move always goes somewhere: with
            // n = 5 and a = 3, the draws 1, 2, 3, 4 become 1, 2, 4, 5.
            b = 1 + static_cast<int32_t>(random_.below(static_cast<uint32_t>(n_ - 1)));
            if (b >= a) ++b;
        }
    }

    // One move at the temperature; true when it would change the total.
    bool step(double temperature) {
        int32_t a = 0, b = 0;
        propose(a, b);
        const double delta = evaluate(order_[a], a, b);
        const bool changing = delta != 0;
        bool take = delta >= 0;
        // The Metropolis rule: a loss of 2 at temperature 4 is taken with probability exp(-0.5),
        // about 0.61. No random number is used up for moves that do not lower the total.
        if (!take && temperature > 0) take = random_.fraction() < std::exp(delta / temperature);
        if (!take) {
            shift(b, a);
            if (cost_ != 0) count_couples(-1);
            return changing;
        }
        // The best state is copied only when it is about to be left, not at every improvement,
        // which saves a full copy per gain while climbing. choice_ is still the old one here, but
        // the order has to be shifted back for the copy.
        if (delta < 0 && at_best_) {
            // Leaving a best state: keep it first.
            shift(b, a);
            best_order_ = order_;
            best_choice_ = choice_;
            shift(a, b);
            at_best_ = false;
        }
        for (const auto& [y, e] : changes_) choice_[y] = e;
        total_ += delta;
        // The margin keeps rounding in the running total from passing as a new best.
        if (total_ > best_total_ + kTiny) {
            best_total_ = total_;
            at_best_ = true;
        } else if (delta > 0 && at_best_) {
            at_best_ = total_ >= best_total_ - kTiny;
        }
        return changing;
    }

    // When at_best_ is set the current state is the best one and the saved copy may be older, so
    // nothing is copied.
    void restore_best() {
        if (!at_best_) {
            order_ = best_order_;
            choice_ = best_choice_;
            for (int32_t p = 1; p <= n_; ++p) pos_[order_[p]] = p;
            // Called for its recount of uses_; the value returned is not needed.
            objective();
            total_ = best_total_;
            at_best_ = true;
        }
    }

    // The temperature at which a typical lowering move of the start is taken
    // with the start acceptance; trial moves are scored, never taken.
    double start_temperature(const BestSearchParameters& par, ChainOutcome& out) {
        double sum = 0;
        int32_t lowering = 0;
        const int32_t trials = std::max(100, n_);
        for (int32_t t = 0; t < trials; ++t) {
            int32_t a = 0, b = 0;
            propose(a, b);
            const double delta = evaluate(order_[a], a, b);
            shift(b, a);
            if (cost_ != 0) count_couples(-1);
            ++out.moves;
            if (delta < 0) {
                sum -= delta;
                ++lowering;
            }
        }
        if (lowering == 0) return 0;
        return sum / lowering / std::log(1 / par.start_acceptance);
    }

    void report(SearchProgress* progress, int32_t level, double temperature) {
        if (!progress) return;
        int32_t seen = progress->level.load(std::memory_order_relaxed);
        // Raises the shared level to at least this one. A failed exchange reloads seen, so the
        // loop ends as soon as another chain has got as far or further.
        while (level > seen && !progress->level.compare_exchange_weak(seen, level)) {
        }
        // Only a chain at the furthest level shows its temperature; those lagging behind leave it
        // alone.
        if (level >= seen) progress->temperature.store(temperature, std::memory_order_relaxed);
        double best = progress->best.load(std::memory_order_relaxed);
        while (best_total_ > best && !progress->best.compare_exchange_weak(best, best_total_)) {
        }
    }

    ChainOutcome& finish(ChainOutcome& out) {
        out.choice = choice_;
        // The total again, summed in individual order, free of the moves' rounding.
        out.total = objective();
        return out;
    }

    // Shared by all chains and only read. The caller keeps the three alive for as long as the
    // chain runs.
    const ScoredPairLists& lists_;
    const Reverse& rev_;
    const Couples& couples_;
    double cost_;
    IntegerArray uses_;  // per couple: how many individuals take it
    int32_t n_;
    ChainRandom random_;
    IntegerArray order_, pos_, choice_;
    IntegerArray best_order_, best_choice_;
    // Per individual, the better entry found during an evaluation; -1 everywhere between
    // evaluations.
    IntegerArray candidate_;
    IntegerArray touched_;
    // The individuals whose entry the move being scored changes, each once, with the new entry.
    std::vector<std::pair<int32_t, int32_t>> changes_;
    double total_ = 0, best_total_ = 0;
    // True while the current state is the best met; best_order_ and best_choice_ count only while
    // it is false.
    bool at_best_ = true;
};

}  // namespace

BestPedigree search_best_pedigree(const ScoredPairLists& lists, const LifeData& life,
                                  Random& random, const BestSearchParameters& parameters,
                                  WorkerPool* pool, const std::atomic<bool>* stop,
                                  SearchProgress* progress) {
    const int32_t n = static_cast<int32_t>(lists.size()) - 1;
    const int32_t chains = std::max(parameters.chains, 1);
    std::vector<uint64_t> seeds(static_cast<size_t>(chains) + 1, 0);
    // All seeds are drawn here in chain order, before any chain starts, so neither they nor the
    // state random is left in depend on threads. Two draws make up one 64-bit seed.
    for (int32_t c = 1; c <= chains; ++c) {
        random.advance_seed();
        const uint64_t high_part = random.random_seed;
        random.advance_seed();
        seeds[c] = high_part << 32 | random.random_seed;
    }
    const Reverse rev = reverse_of(lists);
    int32_t couple_count = 0;
    const Couples couples = couples_of(lists, couple_count);
    std::vector<ChainOutcome> outcomes(static_cast<size_t>(chains) + 1);
    // Chain numbers stand in for individuals here; each chain writes just its own slot of
    // outcomes.
    for_each_individual(pool, chains, [&](int32_t c) {
        Chain chain(lists, rev, couples, couple_count, parameters.couple_cost, seeds[c]);
        chain.start(life);
        outcomes[c] = chain.run(parameters, stop, progress);
    });

    BestPedigree out;
    out.winner = 1;
    for (int32_t c = 1; c <= chains; ++c) {
        out.chain_totals.push_back(outcomes[c].total);
        out.levels += outcomes[c].levels;
        out.moves += outcomes[c].moves;
        // Strictly greater, so on equal totals the chain with the lowest number wins.
        if (outcomes[c].total > outcomes[out.winner].total) out.winner = c;
    }
    out.stopped = stop && stop->load();
    const ChainOutcome& best = outcomes[out.winner];
    out.total = best.total;
    const size_t size = static_cast<size_t>(n) + 1;
    out.pedigree.assign(size, Pair{});
    out.log_ratios.assign(size, 0.0);
    out.support[0].assign(size, 0.0);
    out.support[1].assign(size, 0.0);
    for (int32_t i = 1; i <= n; ++i) {
        const ScoredPair& s = lists[i][best.choice[i]];
        out.pedigree[i] = Pair{s.p, s.q};
        out.log_ratios[i] = s.log_ratio;
        // How many parents the winner leaves unknown, for comparing the second slot. If the winner
        // has (5, 0), a chain with (0, 0) agrees on the unknown second parent but not on the 5.
        const int32_t unknown = (s.p == 0) + (s.q == 0);
        for (int slot = 0; slot < 2; ++slot) {
            const int32_t parent = slot == 0 ? s.p : s.q;
            int32_t agree = 0;
            for (int32_t c = 1; c <= chains; ++c) {
                const ScoredPair& t = lists[i][outcomes[c].choice[i]];
                // An unknown first parent means both are; an unknown second, at least one.
                agree += parent != 0 ? (t.p == parent || t.q == parent)
                                     : ((t.p == 0) + (t.q == 0) >= (slot == 0 ? 2 : unknown));
            }
            out.support[slot][i] = static_cast<double>(agree) / chains;
        }
    }
    return out;
}

}  // namespace tarnwell
