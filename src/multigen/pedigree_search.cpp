#include "multigen/pedigree_search.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace tarnwell {

namespace {

// Takes x in as the n-th value of a running mean and variance (the squared
// spread around the mean, divided by n).
inline void add_to_moments(double& mean, double& variance, double n, double x) {
    const double d = x - mean;
    variance = (n - 1) / n * variance + (n - 1) / (n * n) * (d * d);
    mean = ((n - 1) * mean + x) / n;
}

// A move's ratio as the search takes it: certain when it does not lower the
// likelihood, never at temperature 0, otherwise ratio^(1/T).
MoveRatio move_of_ratio(double ratio, double temperature) {
    MoveRatio out;
    out.log_ratio = std::log(ratio);
    if (ratio >= 1)
        out.probability = 1;
    else if (temperature == 0)
        out.probability = 0;
    else
        out.probability = std::pow(ratio, 1.0 / temperature);
    return out;
}

// ---- Skipping draws -------------------------------------------------------
// The parents chosen from a list depend only on the keys of the first run of
// equal ratios that holds a pair that fits; the other runs' keys are drawn
// all the same. Skipping them by composing the generator step gives the same
// seed without the work.

struct Affine {
    uint32_t mul = 1;
    uint32_t add = 0;
};

// g after f.
constexpr Affine then(const Affine& f, const Affine& g) {
    return Affine{g.mul * f.mul, g.mul * f.add + g.add};
}

constexpr std::array<Affine, 32> make_powers() {
    std::array<Affine, 32> p{};
    p[0] = Affine{Random::kMultiplier, Random::kIncrement};
    for (size_t b = 1; b < 32; ++b) p[b] = then(p[b - 1], p[b - 1]);
    return p;
}
constexpr std::array<Affine, 32> kPowers = make_powers();

void skip_draws(Random& random, uint32_t draws) {
    uint32_t seed = random.random_seed;
    for (size_t b = 0; draws != 0; ++b, draws >>= 1)
        if (draws & 1u) seed = kPowers[b].mul * seed + kPowers[b].add;
    random.random_seed = seed;
}

// One list's runs of equal ratios, in list order, and where their keys fall
// among the list's draws: one draw for the empty run before the first entry,
// then each run's keys when the next run starts, and the last run's keys only
// when it has more than one entry.
struct Runs {
    IntegerArray start;  // first entry of each run
    IntegerArray length;
    std::vector<uint32_t> offset;  // draws before the run's first key
    uint32_t draws = 0;            // all draws of the list
};

Runs runs_of(const RealArray& ratios) {
    Runs r;
    const int32_t n = high(ratios);
    double v = 0;
    for (int32_t j = 1; j <= n; ++j) {
        if (j == 1 || ratios[j] != v) {
            r.start.push_back(j);
            r.length.push_back(1);
        } else {
            ++r.length.back();
        }
        v = ratios[j];
    }
    uint32_t drawn = 1;
    for (size_t q = 0; q < r.start.size(); ++q) {
        r.offset.push_back(drawn);
        const bool last = q + 1 == r.start.size();
        if (!last || r.length[q] > 1) drawn += static_cast<uint32_t>(r.length[q]);
    }
    r.draws = n == 0 ? 0 : drawn;
    return r;
}

std::vector<Runs> runs_of_lists(const LikListList& lists) {
    std::vector<Runs> out(lists.size());
    for (size_t i = 1; i < lists.size(); ++i) out[i] = runs_of(lists[i].ratios);
    return out;
}

// The entry that the tie-shuffled walk of x's list would take first, for x at
// position i: parents must be unknown or stand after i. Draws as that walk does.
template <class Later>
int32_t choose_entry(Random& random, const LikList& list, const Runs& runs, Later later) {
    auto fits = [&](int32_t e) {
        const Pair& p = list.pairs[e];
        return later(p.first) && later(p.second);
    };
    const uint32_t start_seed = random.random_seed;
    int32_t chosen = 0;
    for (size_t q = 0; q < runs.start.size() && chosen == 0; ++q) {
        const int32_t first = runs.start[q], c = runs.length[q];
        bool any = false;
        for (int32_t e = first; e < first + c && !any; ++e) any = fits(e);
        if (!any) continue;
        if (c == 1) {
            chosen = first;
            break;
        }
        // The shuffled run lists its entries by ascending key.
        random.random_seed = start_seed;
        skip_draws(random, runs.offset[q]);
        double best_key = 2;
        for (int32_t t = 0; t < c; ++t) {
            const double key = random.random_fraction();
            if (key < best_key && fits(first + t)) {
                best_key = key;
                chosen = first + t;
            }
        }
    }
    random.random_seed = start_seed;
    skip_draws(random, runs.draws);
    return chosen;
}

// ---- The search state -----------------------------------------------------

class Search {
  public:
    Search(Random& random, const LikListList& lists)
        : random_(random), lists_(lists), runs_(runs_of_lists(lists)), n_(high(lists)) {
        const size_t size = static_cast<size_t>(n_) + 1;
        position_.assign(size, 0);
        pairs_.assign(size, Pair{});
        ratios_.assign(size, 0.0);
        logs_.assign(size, 0.0);
    }

    // A random order with its greedy parents; returns its total.
    double start_random() {
        order_ = random_permutation(random_, n_, n_);
        for (int32_t pos = 1; pos <= n_; ++pos) position_[order_[pos]] = pos;
        for (int32_t pos = 1; pos <= n_; ++pos) {
            const int32_t x = order_[pos];
            const int32_t e = choose(x, pos);
            take(x, lists_[x].pairs[e], lists_[x].ratios[e]);
        }
        total_ = total_of_logs();
        return total_;
    }

    // Proposes a move, scores it at the temperature and leaves the proposed
    // order in place until accept() or reject().
    MoveRatio propose(double temperature) {
        draw_two_positions(p1_, p2_);
        low_ = std::min(p1_, p2_);
        high_ = std::max(p1_, p2_);
        old_stretch_.assign(order_.begin() + low_, order_.begin() + high_ + 1);
        const int32_t x = order_[p1_];
        if (p1_ < p2_)
            std::copy(old_stretch_.begin() + 1, old_stretch_.end(), order_.begin() + low_);
        else
            std::copy(old_stretch_.begin(), old_stretch_.end() - 1, order_.begin() + low_ + 1);
        order_[p2_] = x;
        for (int32_t pos = low_; pos <= high_; ++pos) position_[order_[pos]] = pos;

        new_entries_.clear();
        double ratio = 1.0;
        for (int32_t pos = low_; pos <= high_; ++pos) {
            const int32_t y = order_[pos];
            const int32_t e = choose(y, pos);
            new_entries_.push_back(e);
            ratio *= lists_[y].ratios[e] / ratios_[old_stretch_[pos - low_]];
        }
        return move_of_ratio(ratio, temperature);
    }

    void accept() {
        for (int32_t pos = low_; pos <= high_; ++pos) {
            const int32_t y = order_[pos];
            const int32_t e = new_entries_[static_cast<size_t>(pos - low_)];
            take(y, lists_[y].pairs[e], lists_[y].ratios[e]);
        }
        total_ = total_of_logs();
    }

    void reject() {
        std::copy(old_stretch_.begin(), old_stretch_.end(), order_.begin() + low_);
        for (int32_t pos = low_; pos <= high_; ++pos) position_[order_[pos]] = pos;
    }

    double total() const { return total_; }
    const PedigreeType& pairs() const { return pairs_; }
    const RealArray& ratios() const { return ratios_; }

  private:
    int32_t choose(int32_t x, int32_t pos) {
        return choose_entry(random_, lists_[x], runs_[x], [this, pos](int32_t parent) {
            return parent == 0 || position_[parent] > pos;
        });
    }

    void take(int32_t x, const Pair& pair, double ratio) {
        pairs_[x] = pair;
        ratios_[x] = ratio;
        logs_[x] = std::log(ratio);
    }

    // Sum over individuals, in individual order.
    double total_of_logs() const {
        double total = 0;
        for (int32_t i = 1; i <= n_; ++i) total += logs_[i];
        return total;
    }

    // The first two entries of a random order of 1..n: the two smallest of n
    // keys, the earlier one first among equal keys, as the exchange sort has it.
    void draw_two_positions(int32_t& first, int32_t& second) {
        double k1 = 2, k2 = 2;
        first = second = 0;
        for (int32_t i = 1; i <= n_; ++i) {
            const double key = random_.random_fraction();
            if (key < k1) {
                k2 = k1;
                second = first;
                k1 = key;
                first = i;
            } else if (key < k2) {
                k2 = key;
                second = i;
            }
        }
    }

    Random& random_;
    const LikListList& lists_;
    std::vector<Runs> runs_;
    int32_t n_;
    arctype order_;
    IntegerArray position_;
    PedigreeType pairs_;
    RealArray ratios_;
    RealArray logs_;
    double total_ = 0;
    int32_t p1_ = 0, p2_ = 0, low_ = 0, high_ = 0;
    IntegerArray old_stretch_;
    IntegerArray new_entries_;
};

void add_to_sample(RandomSample& sample, int32_t m, double x) {
    add_to_moments(sample.mean, sample.variance, m, x);
    sample.totals.push_back(x);
}

}  // namespace

arctype random_permutation(Random& random, int32_t a, int32_t n) {
    RealArray keys(static_cast<size_t>(n) + 1, 0.0);
    for (int32_t i = 1; i <= n; ++i) keys[i] = random.random_fraction();
    a = std::clamp(a, 0, n);
    // Exchanging neighbours whose keys are out of order is a stable sort by
    // key; a stable sort, or for a few entries picking the smallest in turn,
    // gives the same order.
    arctype out = new_list();
    if (a <= 4) {
        BooleanArray taken(static_cast<size_t>(n) + 1, 0);
        for (int32_t t = 1; t <= a; ++t) {
            int32_t best = 0;
            for (int32_t i = 1; i <= n; ++i)
                if (!taken[i] && (best == 0 || keys[i] < keys[best])) best = i;
            taken[best] = 1;
            out.push_back(best);
        }
        return out;
    }
    arctype index(static_cast<size_t>(n));
    std::iota(index.begin(), index.end(), 1);
    std::stable_sort(index.begin(), index.end(),
                     [&](int32_t x, int32_t y) { return keys[x] < keys[y]; });
    out.insert(out.end(), index.begin(), index.begin() + a);
    return out;
}

void assign_parents(Random& random, int32_t first, int32_t last, const arctype& order,
                    const LikListList& lists, PedigreeType& pairs, RealArray& ratios) {
    const int32_t n = high(order);
    IntegerArray position(static_cast<size_t>(n) + 1, 0);
    for (int32_t pos = 1; pos <= n; ++pos) position[order[pos]] = pos;
    pairs.assign(1, Pair{});
    ratios.assign(1, 0.0);
    for (int32_t i = first; i <= last; ++i) {
        const LikList& list = lists[order[i]];
        const int32_t e = choose_entry(random, list, runs_of(list.ratios), [&](int32_t parent) {
            return parent == 0 || position[parent] > i;
        });
        pairs.push_back(list.pairs[e]);
        ratios.push_back(list.ratios[e]);
    }
}

RandomSample sample_random_orders(Random& random, const LikListList& lists, int32_t count) {
    RandomSample out;
    Search search(random, lists);
    for (int32_t m = 1; m <= count; ++m) add_to_sample(out, m, search.start_random());
    return out;
}

namespace {

// Draws the move's acceptance and applies it; true when accepted.
bool accept_or_reject(Random& random, Search& search, const MoveRatio& move) {
    if (random.random_fraction() < move.probability) {
        search.accept();
        return true;
    }
    search.reject();
    return false;
}

// The start temperature, learnt from trial moves: the one at which the mean
// lowering move seen so far would be taken with the target acceptance. Each
// trial is scored at the temperature before its own update.
double trial_temperature(Random& random, Search& search, const AnnealParameters& parameters) {
    const double chi = parameters.target_acceptance;
    double temperature = 0;
    int32_t m1 = 0, m2 = 0;
    double g = 0;
    for (int32_t t = 1; t <= parameters.trial_moves; ++t) {
        const MoveRatio move = search.propose(temperature);
        if (move.log_ratio >= 0) {
            ++m1;
        } else {
            ++m2;
            g = ((m2 - 1) * g + move.log_ratio) / m2;
        }
        if (m2 > 0) {
            const double h = m2 * chi - (1 - chi) * m1;
            if (h > 0) temperature = -g / std::log(m2 / h);
        }
        accept_or_reject(random, search, move);
    }
    return temperature;
}

// A level's running mean and variance of the total, and its acceptance rate.
struct LevelStats {
    double mean = 0;
    double variance = 0;
    double rate = 0;
};

// Runs one level of chain moves at a fixed temperature, keeping the best total
// and, when asked, the per-step traces. Kept out of line: inlined into the
// annealing, the running sum of the accepted total spilled to the stack and the
// search ran several per cent slower.
[[gnu::noinline]] LevelStats run_level(Random& random, Search& search, double temperature, int32_t chain,
                     bool steps, MCMCSummaryType& record) {
    LevelStats level;
    for (int32_t v = 1; v <= chain; ++v) {
        const MoveRatio move = search.propose(temperature);
        if (steps) record.traces[6].push_back(move.log_ratio);
        const int a = accept_or_reject(random, search, move) ? 1 : 0;
        const double c = search.total();
        if (steps) record.traces[1].push_back(c);
        if (c > record.best_total) record.best_total = c;
        const double vd = v;
        add_to_moments(level.mean, level.variance, vd, c);
        level.rate = ((vd - 1) * level.rate + a) / vd;
    }
    return level;
}

// Whether a level's mean rose by no more than the tolerance, in units of the
// random sample's spread; with no spread, whether the mean stayed put.
bool level_is_quiet(double mean, double previous_mean, const RandomSample& sample,
                    double eps) {
    double z = 0;
    if (sample.variance == 0)
        z = mean != previous_mean ? eps + 1 : 0;
    else
        z = (mean - previous_mean) / std::sqrt(sample.variance);
    return z >= 0 && z <= eps;
}

// The next level's temperature: lowered the less, the wider the level spread.
double cooled_temperature(double temperature, double variance, double cooling_distance) {
    const double spread = std::sqrt(variance);
    const double d = std::log(1 + cooling_distance) * temperature + 3 * spread;
    return d != 0 ? temperature * (3 * spread) / d : 0;
}

// Runs levels, cooling after each, until the mean has been quiet for the
// patience or the temperature reaches 0.
void cool_until_settled(Random& random, Search& search, double temperature,
                        const RandomSample& sample, const AnnealParameters& parameters,
                        MCMCSummaryType& record) {
    RealArray& temperature_trace = record.traces[2];
    double mean = sample.mean;
    int32_t quiet = 0;
    for (;;) {
        const double previous_mean = mean;
        const LevelStats level = run_level(random, search, temperature, record.chain_length,
                                           parameters.step_traces, record);
        mean = level.mean;
        record.traces[4].push_back(level.variance);
        quiet = level_is_quiet(mean, previous_mean, sample, parameters.stop_tolerance) ? quiet + 1
                                                                                      : 0;
        temperature = cooled_temperature(temperature, level.variance, parameters.cooling_distance);
        record.traces[3].push_back(mean);
        temperature_trace.push_back(temperature);
        record.traces[5].push_back(level.rate);
        if (quiet >= parameters.patience || temperature == 0) break;
    }
    // The last temperature belongs to a level that never ran.
    temperature_trace.pop_back();
}

}  // namespace

void anneal_pedigree(Random& random, const LikListList& lists, PedigreeType& pedigree,
                     RealArray& ratios, MCMCSummaryType& record,
                     const AnnealParameters& parameters) {
    const int32_t n = high(lists);
    record = MCMCSummaryType{};
    for (int t = 1; t <= 6; ++t) record.traces[t].assign(1, 0.0);

    const RandomSample sample = sample_random_orders(random, lists, parameters.random_sample_size);
    record.sample_mean = sample.mean;
    record.sample_variance = sample.variance;

    Search search(random, lists);
    search.start_random();
    const double temperature = n >= 2 ? trial_temperature(random, search, parameters) : 0;
    record.traces[2].push_back(temperature);
    record.best_total = search.total();
    record.chain_length =
        n >= 2 ? static_cast<int32_t>(parameters.chain_factor * n * (n - 1) / 2 + 0.5) : 0;
    if (n >= 2) cool_until_settled(random, search, temperature, sample, parameters, record);
    record.final_total = search.total();
    pedigree = search.pairs();
    ratios = search.ratios();
}

}  // namespace tarnwell
