#include "partition/likelihood_refine.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <limits>

#include "shell/errors.h"
#include "shell/number_texts.h"
#include "shell/parallel.h"
#include "sibgroups/estimator_context.h"

namespace tarnwell {

namespace {

constexpr int16_t kOther = -2;  // the class of every allele not seen in the family
constexpr long double kNone = -std::numeric_limits<long double>::infinity();

// The refinement's tables grow with the square of the sample; they count
// against Tree Mem (MB), as the tree does, and are refused before they are made.
void hold_tables(EstimatorContext& ctx, uint64_t bytes) {
    const uint64_t limit = ctx.memory.tree_limit;
    if (limit != 0 && bytes > limit) {
        const uint64_t mb = uint64_t{1} << 20;
        throw UserError("The likelihood refinement's tables would need " + std::to_string((bytes + mb - 1) / mb) +
                        " MB, more than Tree Mem (MB) " + std::to_string(limit / mb) +
                        ". See Memory Allocation topic in Help File.");
    }
    ctx.memory.hold(MemoryAccount::Refinement, bytes);
}
// A merge that brings a family to more than four alleles, more than either
// part had, at more loci than this is not scored: no error rate makes it pay.
// Loci where a part already has more than four count not: that part's
// errors are there whether it merges or not.
constexpr int32_t kLooseLoci = 2;
// Larger families get no split candidate (moves still take members out).
constexpr int32_t kMaxSplitMembers = 64;
// The other class's frequency below which it is taken as absent.
constexpr long double kNoOther = 1e-12L;

struct Cls {
    int16_t a = 0, b = 0;  // positions into the locus's alleles, a <= b
    int32_t count = 0;
};
using Classes = std::vector<Cls>;

struct LocusState {
    Classes classes;
    std::vector<int16_t> seen;  // ascending positions
    // Kinds are seen's positions then the other class. Each parent genotype
    // (two kind indices, u <= v in turn); each pair of them in the order
    // summed (m <= f) with its weight and the children's part of it, their
    // product of probabilities given the pair.
    std::vector<std::pair<int16_t, int16_t>> parents;
    std::vector<long double> w, children;
    // The weights summed by the two alleles passed on, as a share of the
    // total and times the chance (1 - e)^2 of a true reading: cell
    // u * kinds + v for the first parent passing kind u and the second kind
    // v. One more child's likelihood reads two cells, whatever its alleles.
    std::vector<long double> passed;
    int32_t kinds = 0;
    long double other = 0;  // the other class's frequency; 0 when absent
    long double total = 0;  // the likelihood
    long double ln = 0;
};

// The state's weights summed by the alleles the two parents pass on.
void fill_passed(LocusState& s, long double keep) {
    const size_t K = static_cast<size_t>(s.kinds);
    s.passed.assign(K * K, 0);
    size_t k = 0;
    for (size_t m = 0; m < s.parents.size(); ++m)
        for (size_t f = m; f < s.parents.size(); ++f, ++k) {
            // Each parent passes either of its two alleles with 1/2; an
            // unordered pair of two genotypes stands for both orders.
            const int16_t mi[2] = {s.parents[m].first, s.parents[m].second};
            const int16_t fi[2] = {s.parents[f].first, s.parents[f].second};
            const long double share = m == f ? s.w[k] * 0.25L : s.w[k] * 0.125L;
            for (int16_t i : mi)
                for (int16_t j : fi) {
                    s.passed[static_cast<size_t>(i) * K + static_cast<size_t>(j)] += share;
                    if (m != f) s.passed[static_cast<size_t>(j) * K + static_cast<size_t>(i)] += share;
                }
        }
    if (s.total > 0)
        for (long double& v : s.passed) v = v / s.total * keep;
}

long double ipow(long double x, int32_t n) {
    long double r = 1.0L;
    while (n > 0) {
        if (n & 1) r *= x;
        x *= x;
        n >>= 1;
    }
    return r;
}

long double safe_log(long double v) {
    return std::log(v > LDBL_TRUE_MIN ? v : LDBL_TRUE_MIN);
}

int copies(const std::pair<int16_t, int16_t>& g, int16_t a) { return (g.first == a) + (g.second == a); }

// Mendelian probability that parents m and f give the child (a, b).
long double transmit(const std::pair<int16_t, int16_t>& m, const std::pair<int16_t, int16_t>& f, int16_t a,
                     int16_t b) {
    if (a == b) return static_cast<long double>(copies(m, a) * copies(f, a)) * 0.25L;
    return static_cast<long double>(copies(m, a) * copies(f, b) + copies(m, b) * copies(f, a)) * 0.25L;
}

long double genotype_freq(const std::vector<long double>& p, int16_t a, int16_t b) {
    return a == b ? p[static_cast<size_t>(a)] * p[static_cast<size_t>(a)]
                  : 2.0L * p[static_cast<size_t>(a)] * p[static_cast<size_t>(b)];
}

void add_class(Classes& c, int16_t a, int16_t b, int32_t count) {
    for (Cls& k : c)
        if (k.a == a && k.b == b) {
            k.count += count;
            return;
        }
    c.push_back({a, b, count});
}

Classes classes_of(const LikelihoodData& d, const arctype& members, int32_t l, int32_t skip = 0) {
    Classes c;
    for (int32_t k = 1; k <= high(members); ++k) {
        const int32_t x = members[static_cast<size_t>(k)];
        if (x == skip || !d.typed(x, l)) continue;
        add_class(c, d.first(x, l), d.second(x, l), 1);
    }
    return c;
}

// The likelihood of the classes at locus l; the state for later additions
// when out is given.
long double locus_likelihood(const LikelihoodData& d, int32_t l, const Classes& classes,
                             LocusState* out = nullptr) {
    if (out) {
        out->classes = classes;
        out->seen.clear();
        out->parents.clear();
        out->w.clear();
        out->children.clear();
        out->passed.clear();
        out->kinds = 0;
        out->other = 0;
        out->total = 1.0L;
        out->ln = 0;
    }
    if (classes.empty()) return 1.0L;
    const std::vector<long double>& p = d.freq[static_cast<size_t>(l)];
    // Scratch kept per thread: this runs millions of times in a search.
    thread_local std::vector<int16_t> seen, kinds;
    thread_local std::vector<std::pair<int16_t, int16_t>> parents, slots;
    thread_local std::vector<long double> prob, wrong;
    seen.clear();
    for (const Cls& c : classes) {
        seen.push_back(c.a);
        seen.push_back(c.b);
    }
    std::sort(seen.begin(), seen.end());
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    long double q = 1.0L;
    for (int16_t a : seen) q -= p[static_cast<size_t>(a)];

    kinds.assign(seen.begin(), seen.end());
    if (q > kNoOther) kinds.push_back(kOther);
    auto freq_of = [&](int16_t a) { return a == kOther ? q : p[static_cast<size_t>(a)]; };
    parents.clear();
    slots.clear();
    prob.clear();
    for (size_t u = 0; u < kinds.size(); ++u)
        for (size_t v = u; v < kinds.size(); ++v) {
            parents.emplace_back(kinds[u], kinds[v]);
            slots.emplace_back(static_cast<int16_t>(u), static_cast<int16_t>(v));
            prob.push_back(u == v ? freq_of(kinds[u]) * freq_of(kinds[u])
                                  : 2.0L * freq_of(kinds[u]) * freq_of(kinds[v]));
        }

    const long double keep = (1.0L - d.error_rate) * (1.0L - d.error_rate);
    wrong.resize(classes.size());
    for (size_t c = 0; c < classes.size(); ++c)
        wrong[c] = (1.0L - keep) * genotype_freq(p, classes[c].a, classes[c].b);

    const size_t K = kinds.size();
    if (out) {
        out->w.reserve(parents.size() * (parents.size() + 1) / 2);
        out->children.reserve(parents.size() * (parents.size() + 1) / 2);
    }
    long double total = 0;
    for (size_t m = 0; m < parents.size(); ++m)
        for (size_t f = m; f < parents.size(); ++f) {
            long double kids = 1.0L;
            for (size_t c = 0; c < classes.size(); ++c)
                kids *= ipow(keep * transmit(parents[m], parents[f], classes[c].a, classes[c].b) + wrong[c],
                             classes[c].count);
            const long double w = prob[m] * prob[f] * (m == f ? 1.0L : 2.0L) * kids;
            total += w;
            if (!out) continue;
            out->w.push_back(w);
            out->children.push_back(kids);
        }
    if (out) {
        out->seen = seen;
        out->parents = slots;
        out->kinds = static_cast<int32_t>(K);
        out->other = q > kNoOther ? q : 0;
        out->total = total;
        out->ln = safe_log(total);
        fill_passed(*out, keep);
    }
    return total;
}

bool has(const std::vector<int16_t>& seen, int16_t a) {
    return std::binary_search(seen.begin(), seen.end(), a);
}
// The kind index of a seen allele: its position among the seen.
int16_t seen_kind(const std::vector<int16_t>& seen, int16_t a) {
    return static_cast<int16_t>(std::lower_bound(seen.begin(), seen.end(), a) - seen.begin());
}

// The likelihood of the state with one more child (a, b), as a ratio to the
// state's. An allele the family has not seen is one of the other class,
// passed on with its share of that class's frequency: the family's own
// children never carry it, so their probabilities do not tell it from the
// rest of the class. False where the family has no other class to draw such
// an allele from, or no likelihood to take a ratio to.
bool child_ratio(const LikelihoodData& d, int32_t l, const LocusState& s, int16_t a, int16_t b,
                 long double& out) {
    if (!(s.total > 0)) return false;
    const std::vector<long double>& p = d.freq[static_cast<size_t>(l)];
    const size_t seen = s.seen.size();
    auto kind = [&](int16_t x, long double& share) {
        for (size_t k = 0; k < seen; ++k)
            if (s.seen[k] == x) {
                share = 1.0L;
                return k;
            }
        share = s.other > 0 ? std::min(1.0L, p[static_cast<size_t>(x)] / s.other) : -1.0L;
        return seen;
    };
    long double sa = 1, sb = 1;
    const size_t K = static_cast<size_t>(s.kinds);
    const size_t u = kind(a, sa), v = kind(b, sb);
    if (sa < 0 || sb < 0) return false;
    const long double pair = a == b ? s.passed[u * K + u] : s.passed[u * K + v] + s.passed[v * K + u];
    const long double keep = (1.0L - d.error_rate) * (1.0L - d.error_rate);
    out = pair * sa * sb + (1.0L - keep) * genotype_freq(p, a, b);
    return true;
}

// The likelihood of the state without one child of class k, all of whose
// alleles are seen: each parent pair's weight less that child's factor. An
// allele no child has then is one of the other class again, which changes
// nothing, as in child_ratio. False where a factor is 0 (no error rate).
bool without_child(const LikelihoodData& d, int32_t l, const LocusState& s, size_t k, long double& out) {
    const Cls& c = s.classes[k];
    const int16_t a = seen_kind(s.seen, c.a), b = seen_kind(s.seen, c.b);
    const long double keep = (1.0L - d.error_rate) * (1.0L - d.error_rate);
    const long double wrong = (1.0L - keep) * genotype_freq(d.freq[static_cast<size_t>(l)], c.a, c.b);
    long double total = 0;
    size_t i = 0;
    for (size_t m = 0; m < s.parents.size(); ++m)
        for (size_t f = m; f < s.parents.size(); ++f, ++i) {
            const long double factor = keep * transmit(s.parents[m], s.parents[f], a, b) + wrong;
            if (!(factor > 0)) return false;
            total += s.w[i] / factor;
        }
    out = total;
    return true;
}

// The state with its children of class k less one (by -1) or one more (by
// 1) of the seen alleles (a, b): each pair's weight divided or multiplied by
// that child's factor. The seen alleles stay as they were: an allele no
// child has any more is a kind of its own that changes nothing. False where
// that is not possible (a factor of 0, an allele not seen, no children).
// The summed weights for child_ratio are left stale unless passed is set.
bool change_child(const LikelihoodData& d, int32_t l, LocusState& s, int16_t a, int16_t b, int by, bool passed) {
    if (s.classes.empty() || !has(s.seen, a) || !has(s.seen, b)) return false;
    const int16_t ka = seen_kind(s.seen, a), kb = seen_kind(s.seen, b);
    const long double keep = (1.0L - d.error_rate) * (1.0L - d.error_rate);
    const long double wrong = (1.0L - keep) * genotype_freq(d.freq[static_cast<size_t>(l)], a, b);
    thread_local std::vector<long double> factor;
    factor.clear();
    for (size_t m = 0; m < s.parents.size(); ++m)
        for (size_t f = m; f < s.parents.size(); ++f) {
            factor.push_back(keep * transmit(s.parents[m], s.parents[f], ka, kb) + wrong);
            if (by < 0 && !(factor.back() > 0)) return false;
        }
    if (by < 0) {
        const int32_t c = [&] {
            for (size_t k = 0; k < s.classes.size(); ++k)
                if (s.classes[k].a == a && s.classes[k].b == b) return static_cast<int32_t>(k);
            return -1;
        }();
        if (c < 0) return false;
        if (s.classes.size() == 1 && s.classes[0].count == 1) {
            locus_likelihood(d, l, {}, &s);
            return true;
        }
        if (--s.classes[static_cast<size_t>(c)].count == 0)
            s.classes.erase(s.classes.begin() + static_cast<std::ptrdiff_t>(c));
    } else {
        add_class(s.classes, a, b, 1);
    }
    long double total = 0;
    for (size_t i = 0; i < factor.size(); ++i) {
        if (by < 0) {
            s.children[i] /= factor[i];
            s.w[i] /= factor[i];
        } else {
            s.children[i] *= factor[i];
            s.w[i] *= factor[i];
        }
        total += s.w[i];
    }
    s.total = total;
    s.ln = safe_log(total);
    if (passed) fill_passed(s, keep);
    return true;
}

// Position of the genotype (u, v), u <= v, among those of k kinds, and of
// the pair (m, f), m <= f, among those of g genotypes: the order summed.
size_t triangle(size_t k, size_t u, size_t v) { return u * k - u * (u - 1) / 2 + (v - u); }

// The likelihood of two families as one at a locus, from their states: the
// parents range over the alleles either has seen plus the other class, and
// each family's children give a pair what they gave the pair it maps to in
// their own state (an allele they have not seen is of their other class).
// False where one has no other class to map an allele to.
bool merged_likelihood(const LikelihoodData& d, int32_t l, const LocusState& a, const LocusState& b,
                       long double& out) {
    const std::vector<long double>& p = d.freq[static_cast<size_t>(l)];
    thread_local std::vector<int16_t> seen, to_a, to_b;
    thread_local std::vector<size_t> ga, gb;
    thread_local std::vector<long double> prob;
    seen.clear();
    std::set_union(a.seen.begin(), a.seen.end(), b.seen.begin(), b.seen.end(), std::back_inserter(seen));
    long double q = 1.0L;
    for (int16_t x : seen) q -= p[static_cast<size_t>(x)];
    const bool other = q > kNoOther;
    // Each kind of the union as a kind of either state.
    auto map_to = [&](const LocusState& s, std::vector<int16_t>& to) {
        to.clear();
        const int16_t rest = s.other > 0 ? static_cast<int16_t>(s.kinds - 1) : int16_t{-1};
        size_t k = 0;
        for (int16_t x : seen) {
            while (k < s.seen.size() && s.seen[k] < x) ++k;
            to.push_back(k < s.seen.size() && s.seen[k] == x ? static_cast<int16_t>(k) : rest);
        }
        if (other) to.push_back(rest);
        return std::find(to.begin(), to.end(), int16_t{-1}) == to.end();
    };
    if (!map_to(a, to_a) || !map_to(b, to_b)) return false;
    const size_t K = to_a.size();
    const size_t ka = static_cast<size_t>(a.kinds), kb = static_cast<size_t>(b.kinds);
    const size_t na = a.parents.size(), nb = b.parents.size();
    ga.clear();
    gb.clear();
    prob.clear();
    auto freq_of = [&](size_t u) { return u < seen.size() ? p[static_cast<size_t>(seen[u])] : q; };
    for (size_t u = 0; u < K; ++u)
        for (size_t v = u; v < K; ++v) {
            prob.push_back(u == v ? freq_of(u) * freq_of(u) : 2.0L * freq_of(u) * freq_of(v));
            auto genotype = [&](const std::vector<int16_t>& to, size_t k) {
                const size_t x = static_cast<size_t>(to[u]), y = static_cast<size_t>(to[v]);
                return triangle(k, std::min(x, y), std::max(x, y));
            };
            ga.push_back(genotype(to_a, ka));
            gb.push_back(genotype(to_b, kb));
        }
    long double total = 0;
    for (size_t m = 0; m < prob.size(); ++m)
        for (size_t f = m; f < prob.size(); ++f) {
            const size_t pa = triangle(na, std::min(ga[m], ga[f]), std::max(ga[m], ga[f]));
            const size_t pb = triangle(nb, std::min(gb[m], gb[f]), std::max(gb[m], gb[f]));
            total += prob[m] * prob[f] * (m == f ? 1.0L : 2.0L) * (a.children[pa] * b.children[pb]);
        }
    out = total;
    return true;
}

// Runs f(i) for i = 0..count-1 on the context's pool, in runs of about equal
// cost(i); each i writes only its own results, so the order of running does
// not matter. A run is at least kPieceWork (a unit is about one locus scored
// for one individual, some tens of nanoseconds) and work of less than two
// runs stays on this thread: a search round is short, and each thread woken
// for it, or waited for when the system is busy, costs more than it saves.
constexpr int64_t kPieceWork = 4096;

template <class Cost, class F>
void for_items_by_cost(EstimatorContext& ctx, size_t count, Cost&& cost, F&& f) {
    int64_t work = 0;
    for (size_t i = 0; i < count; ++i) work += cost(i);
    WorkerPool* pool = work >= 2 * kPieceWork ? split_on(ctx.split_pool(), static_cast<int64_t>(count), 2) : nullptr;
    if (!pool) {
        for (size_t i = 0; i < count; ++i) {
            if ((i & 63) == 63) ctx.poll_cancel();
            f(i);
        }
        return;
    }
    const int32_t pieces = static_cast<int32_t>(std::min<int64_t>(pieces_for(*pool), work / kPieceWork));
    const auto runs = split_by_cost(0, static_cast<int32_t>(count), pieces,
                                    [&](int32_t i) { return cost(static_cast<size_t>(i)); });
    ordered_pieces(
        ctx, *pool, runs.size(),
        [&](size_t r, const std::atomic<bool>& stop) {
            for (int32_t i = runs[r].first; i < runs[r].second; ++i) {
                if (stop.load(std::memory_order_relaxed) || ctx.cancel_requested()) throw Cancelled();
                f(static_cast<size_t>(i));
            }
        },
        [](size_t) {});
}

template <class F>
void for_items(EstimatorContext& ctx, size_t count, int64_t cost_each, F&& f) {
    for_items_by_cost(ctx, count, [cost_each](size_t) { return cost_each; }, std::forward<F>(f));
}

class Search {
  public:
    Search(EstimatorContext& ctx, const LikelihoodData& d, const partition_type& start, long double threshold)
        : ctx_(ctx), d_(d), n_(d.individuals), L_(d.loci), threshold_(threshold) {
        fam_.resize(1);
        home_.assign(static_cast<size_t>(n_) + 1, 0);
        for (int32_t g = 1; g <= high(start); ++g) {
            Family f;
            f.members = start[static_cast<size_t>(g)].members;
            std::sort(f.members.begin() + 1, f.members.end());
            f.live = high(f.members) > 0;
            fam_.push_back(std::move(f));
            for (int32_t k = 1; k <= high(fam_.back().members); ++k)
                home_[static_cast<size_t>(fam_.back().members[static_cast<size_t>(k)])] = g;
        }
        single_.assign(static_cast<size_t>(n_ + 1) * static_cast<size_t>(L_ + 1), 0);
        single_total_.assign(static_cast<size_t>(n_) + 1, 0);
        rem_.assign(static_cast<size_t>(n_) + 1, kNone);
        for_items(ctx_, static_cast<size_t>(n_), L_, [&](size_t i) {
            const int32_t x = static_cast<int32_t>(i) + 1;
            long double sum = 0;
            for (int32_t l = 1; l <= L_; ++l) {
                if (!d_.typed(x, l)) continue;
                const Classes c{{d_.first(x, l), d_.second(x, l), 1}};
                const long double v = safe_log(locus_likelihood(d_, l, c));
                single_[cell(x, l)] = v;
                sum += v;
            }
            single_total_[static_cast<size_t>(x)] = sum;
        });
        std::vector<int32_t> all;
        for (int32_t g = 1; g < slots(); ++g) all.push_back(g);
        rescore(all, true);
    }

    long double total() const {
        long double sum = 0;
        for (int32_t g = 1; g < slots(); ++g)
            if (fam_[static_cast<size_t>(g)].live) sum += fam_[static_cast<size_t>(g)].ln;
        return sum;
    }

    void run(std::vector<RefineMove>& moves) {
        const int64_t max_rounds = 4 * static_cast<int64_t>(n_) + 100;
        for (int64_t round = 0; round < max_rounds; ++round) {
            ctx_.poll_cancel();
            Candidate best = find_best();
            if (!(best.gain > threshold_)) return;
            const long double before = total();
            RefineMove m = apply(best);
            m.gain = total() - before;
            moves.push_back(std::move(m));
        }
    }

    partition_type result() const {
        partition_type p(1);
        for (int32_t g = 1; g < slots(); ++g) {
            const Family& f = fam_[static_cast<size_t>(g)];
            if (!f.live) continue;
            partitionunit u;
            u.members = f.members;
            p.push_back(std::move(u));
        }
        return p;
    }

  private:
    struct Family {
        arctype members = new_list();
        std::vector<LocusState> loci;  // [l]
        long double ln = 0;
        bool live = false;
    };
    struct Split {
        long double gain = kNone;
        arctype part = new_list();
    };
    struct Candidate {
        RefineMove::Kind kind = RefineMove::Kind::Move;
        int32_t x = 0, a = 0, b = 0;  // Move: x to b (0: a new SG); Merge: a, b; Split: a
        long double gain = kNone;
    };

    int32_t slots() const { return static_cast<int32_t>(fam_.size()); }
    size_t cell(int32_t x, int32_t l) const {
        return static_cast<size_t>(x) * static_cast<size_t>(L_ + 1) + static_cast<size_t>(l);
    }

    long double add_gain(const Family& h, int32_t x) const {
        if (!h.live) return kNone;
        // The ratios' product is taken to its log only when it grows far
        // from 1: one log for most families rather than one per locus.
        long double gain = 0, ratio = 1.0L;
        for (int32_t l = 1; l <= L_; ++l) {
            if (!d_.typed(x, l)) continue;
            const LocusState& s = h.loci[static_cast<size_t>(l)];
            const int16_t a = d_.first(x, l), b = d_.second(x, l);
            long double v = 0;
            if (s.classes.empty()) {
                gain += single_[cell(x, l)];
            } else if (child_ratio(d_, l, s, a, b, v) && v > 0) {
                ratio *= v;
                if (ratio < 1e-1000L || ratio > 1e1000L) {
                    gain += std::log(ratio);
                    ratio = 1.0L;
                }
            } else {
                Classes c = s.classes;
                add_class(c, a, b, 1);
                gain += safe_log(locus_likelihood(d_, l, c)) - s.ln;
            }
        }
        return gain + std::log(ratio);
    }

    static int32_t class_index(const Classes& c, int16_t a, int16_t b) {
        for (size_t k = 0; k < c.size(); ++k)
            if (c[k].a == a && c[k].b == b) return static_cast<int32_t>(k);
        return -1;
    }

    // ln of the classes with one fewer of class k, and with one more of (a, b).
    long double ln_without(int32_t l, const LocusState& s, size_t k) const {
        const Classes& c = s.classes;
        if (c.size() == 1 && c[0].count == 1) return 0;
        long double v = 0;
        if (without_child(d_, l, s, k, v)) return safe_log(v);
        Classes less = c;
        if (--less[k].count == 0) less.erase(less.begin() + static_cast<std::ptrdiff_t>(k));
        return safe_log(locus_likelihood(d_, l, less));
    }
    long double ln_with(int32_t l, const LocusState& s, int16_t a, int16_t b) const {
        long double v = 0;
        if (!s.classes.empty() && child_ratio(d_, l, s, a, b, v)) return safe_log(v) + s.ln;
        Classes more = s.classes;
        add_class(more, a, b, 1);
        return safe_log(locus_likelihood(d_, l, more));
    }

    // What each member gains by leaving: at a locus it depends only on its
    // genotype, so each class is scored once.
    void removals(const Family& f) {
        std::vector<long double> sum(static_cast<size_t>(high(f.members)) + 1, 0);
        for (int32_t l = 1; l <= L_; ++l) {
            const LocusState& s = f.loci[static_cast<size_t>(l)];
            std::vector<long double> v(s.classes.size());
            for (size_t k = 0; k < s.classes.size(); ++k) v[k] = ln_without(l, s, k) - s.ln;
            for (int32_t m = 1; m <= high(f.members); ++m) {
                const int32_t x = f.members[static_cast<size_t>(m)];
                if (!d_.typed(x, l)) continue;
                sum[static_cast<size_t>(m)] += v[static_cast<size_t>(class_index(s.classes, d_.first(x, l), d_.second(x, l)))];
            }
        }
        for (int32_t m = 1; m <= high(f.members); ++m)
            rem_[static_cast<size_t>(f.members[static_cast<size_t>(m)])] = sum[static_cast<size_t>(m)];
    }

    // A family of one joining another is a move, scored as such.
    long double merge_gain(const Family& a, const Family& b) const {
        if (!a.live || !b.live || high(a.members) < 2 || high(b.members) < 2) return kNone;
        int32_t loose = 0;
        for (int32_t l = 1; l <= L_ && loose <= kLooseLoci; ++l) {
            const auto& sa = a.loci[static_cast<size_t>(l)].seen;
            const auto& sb = b.loci[static_cast<size_t>(l)].seen;
            size_t k = sa.size();
            for (int16_t v : sb)
                if (!has(sa, v)) ++k;
            if (k > 4 && k > sb.size() && k > sa.size()) ++loose;
        }
        if (loose > kLooseLoci) return kNone;
        long double gain = 0;
        for (int32_t l = 1; l <= L_; ++l) {
            const LocusState& sa = a.loci[static_cast<size_t>(l)];
            const LocusState& sb = b.loci[static_cast<size_t>(l)];
            if (sa.classes.empty() || sb.classes.empty()) continue;
            long double v = 0;
            if (!merged_likelihood(d_, l, sa, sb, v)) {
                Classes c = sa.classes;
                for (const Cls& k : sb.classes) add_class(c, k.a, k.b, k.count);
                v = locus_likelihood(d_, l, c);
            }
            gain += safe_log(v) - sa.ln - sb.ln;
        }
        return gain;
    }

    // Peels members off one at a time, each time the one whose leaving
    // raises the two parts' likelihood most; the best split met on the way.
    // At a locus a member's part in both sums depends only on its genotype.
    Split best_split(const Family& f) const {
        Split best;
        const int32_t n = high(f.members);
        if (!f.live || n < 4 || n > kMaxSplitMembers) return best;
        std::vector<Classes> ca(static_cast<size_t>(L_) + 1), cb(static_cast<size_t>(L_) + 1);
        std::vector<LocusState> sa = f.loci, sb(static_cast<size_t>(L_) + 1);
        std::vector<long double> lna(static_cast<size_t>(L_) + 1, 0), lnb(static_cast<size_t>(L_) + 1, 0);
        for (int32_t l = 1; l <= L_; ++l) {
            ca[static_cast<size_t>(l)] = f.loci[static_cast<size_t>(l)].classes;
            lna[static_cast<size_t>(l)] = f.loci[static_cast<size_t>(l)].ln;
        }
        // Per locus and class of the family, one over each parent pair's
        // factor for a child of that class: a member leaving the part that
        // keeps the family's parent pairs is then a sum of products. Empty
        // where a factor is 0 or the part's pairs were built anew.
        const long double keep = (1.0L - d_.error_rate) * (1.0L - d_.error_rate);
        std::vector<std::vector<std::vector<long double>>> inverse(static_cast<size_t>(L_) + 1);
        for (int32_t l = 1; l <= L_; ++l) {
            const LocusState& s = f.loci[static_cast<size_t>(l)];
            auto& inv = inverse[static_cast<size_t>(l)];
            inv.resize(s.classes.size());
            for (size_t k = 0; k < s.classes.size(); ++k) {
                const int16_t u = seen_kind(s.seen, s.classes[k].a), v = seen_kind(s.seen, s.classes[k].b);
                const long double wrong =
                    (1.0L - keep) * genotype_freq(d_.freq[static_cast<size_t>(l)], s.classes[k].a, s.classes[k].b);
                for (size_t m = 0; m < s.parents.size(); ++m)
                    for (size_t g = m; g < s.parents.size(); ++g) {
                        const long double factor = keep * transmit(s.parents[m], s.parents[g], u, v) + wrong;
                        if (!(factor > 0)) break;
                        inv[k].push_back(1.0L / factor);
                    }
                if (inv[k].size() != s.w.size()) inv[k].clear();
            }
        }
        auto leave = [&](int32_t l, size_t k) {
            const LocusState& s = sa[static_cast<size_t>(l)];
            const Classes& c0 = f.loci[static_cast<size_t>(l)].classes;
            const int32_t o = class_index(c0, s.classes[k].a, s.classes[k].b);
            const auto& inv = inverse[static_cast<size_t>(l)][static_cast<size_t>(o)];
            if (inv.empty() || (s.classes.size() == 1 && s.classes[0].count == 1)) return ln_without(l, s, k);
            long double total = 0;
            for (size_t i = 0; i < inv.size(); ++i) total += s.w[i] * inv[i];
            return safe_log(total);
        };
        arctype a = f.members, b = new_list();
        std::vector<std::vector<long double>> without(static_cast<size_t>(L_) + 1), with(static_cast<size_t>(L_) + 1);
        for (int32_t step = 1; step < n; ++step) {
            long double base = 0;
            for (int32_t l = 1; l <= L_; ++l) {
                const Classes& c = ca[static_cast<size_t>(l)];
                auto& w0 = without[static_cast<size_t>(l)];
                auto& w1 = with[static_cast<size_t>(l)];
                w0.assign(c.size(), 0);
                w1.assign(c.size(), 0);
                for (size_t k = 0; k < c.size(); ++k) {
                    w0[k] = leave(l, k);
                    w1[k] = ln_with(l, sb[static_cast<size_t>(l)], c[k].a, c[k].b);
                }
                base += lna[static_cast<size_t>(l)] + lnb[static_cast<size_t>(l)];
            }
            long double top = kNone;
            int32_t pick = 0;
            for (int32_t k = 1; k <= high(a); ++k) {
                const int32_t x = a[static_cast<size_t>(k)];
                long double v = base;
                for (int32_t l = 1; l <= L_; ++l) {
                    if (!d_.typed(x, l)) continue;
                    const int32_t c = class_index(ca[static_cast<size_t>(l)], d_.first(x, l), d_.second(x, l));
                    v += without[static_cast<size_t>(l)][static_cast<size_t>(c)] +
                         with[static_cast<size_t>(l)][static_cast<size_t>(c)] - lna[static_cast<size_t>(l)] -
                         lnb[static_cast<size_t>(l)];
                }
                if (v > top) {
                    top = v;
                    pick = k;
                }
            }
            const int32_t x = a[static_cast<size_t>(pick)];
            for (int32_t l = 1; l <= L_; ++l) {
                if (!d_.typed(x, l)) continue;
                Classes& c = ca[static_cast<size_t>(l)];
                const size_t k = static_cast<size_t>(class_index(c, d_.first(x, l), d_.second(x, l)));
                const int16_t ga = c[k].a, gb = c[k].b;
                add_class(cb[static_cast<size_t>(l)], ga, gb, 1);
                if (--c[k].count == 0) c.erase(c.begin() + static_cast<std::ptrdiff_t>(k));
                if (!change_child(d_, l, sa[static_cast<size_t>(l)], ga, gb, -1, false)) {
                    locus_likelihood(d_, l, c, &sa[static_cast<size_t>(l)]);
                    for (auto& inv : inverse[static_cast<size_t>(l)]) inv.clear();
                }
                if (!change_child(d_, l, sb[static_cast<size_t>(l)], ga, gb, 1, true))
                    locus_likelihood(d_, l, cb[static_cast<size_t>(l)], &sb[static_cast<size_t>(l)]);
                lna[static_cast<size_t>(l)] = sa[static_cast<size_t>(l)].ln;
                lnb[static_cast<size_t>(l)] = sb[static_cast<size_t>(l)].ln;
            }
            a.erase(a.begin() + pick);
            b.insert(std::upper_bound(b.begin() + 1, b.end(), x), x);
            // One member peeled off is a move; splits start at two.
            if (high(b) >= 2 && high(a) >= 2 && top - f.ln > best.gain) {
                best.gain = top - f.ln;
                best.part = b;
            }
        }
        return best;
    }

    // Scores again everything that involves the families given (all when full).
    void rescore(const std::vector<int32_t>& changed, bool full) {
        const size_t S = static_cast<size_t>(slots());
        // The changed families' states, a locus at a time.
        std::vector<std::pair<int32_t, int32_t>> cells;
        for (int32_t h : changed) {
            Family& f = fam_[static_cast<size_t>(h)];
            f.loci.assign(static_cast<size_t>(L_) + 1, LocusState{});
            f.ln = 0;
            if (f.live)
                for (int32_t l = 1; l <= L_; ++l) cells.emplace_back(h, l);
        }
        for_items_by_cost(
            ctx_, cells.size(),
            [&](size_t i) { return static_cast<int64_t>(high(fam_[static_cast<size_t>(cells[i].first)].members)); },
            [&](size_t i) {
                const auto [h, l] = cells[i];
                Family& f = fam_[static_cast<size_t>(h)];
                locus_likelihood(d_, l, classes_of(d_, f.members, l), &f.loci[static_cast<size_t>(l)]);
            });
        for (int32_t h : changed) {
            Family& f = fam_[static_cast<size_t>(h)];
            if (f.live)
                for (int32_t l = 1; l <= L_; ++l) f.ln += f.loci[static_cast<size_t>(l)].ln;
        }
        const size_t row = sizeof(std::vector<long double>) + sizeof(long double);
        hold_tables(ctx_, static_cast<uint64_t>(S) * (row * 2 + sizeof(long double) * (static_cast<size_t>(n_) + 1 + S)));
        add_.resize(S);
        merge_.resize(S);
        split_.resize(S);
        for (size_t g = 0; g < S; ++g) {
            add_[g].resize(static_cast<size_t>(n_) + 1, kNone);
            merge_[g].resize(S, kNone);
        }
        std::vector<uint8_t> is_changed(S, 0);
        for (int32_t h : changed) is_changed[static_cast<size_t>(h)] = 1;
        // Merges with a changed family: rows by the lower number.
        std::vector<std::pair<int32_t, int32_t>> pairs;
        if (full) {
            for (int32_t a = 1; a < slots(); ++a)
                for (int32_t b = a + 1; b < slots(); ++b) pairs.emplace_back(a, b);
        } else {
            for (int32_t h : changed)
                for (int32_t b = 1; b < slots(); ++b)
                    if (b != h && !(is_changed[static_cast<size_t>(b)] && b < h))
                        pairs.emplace_back(std::min(h, b), std::max(h, b));
        }
        // Everything else in one fan-out: the changed families' columns of
        // joining gains in runs of individuals, their members' leaving gains,
        // their merges in runs of pairs and their best splits.
        enum class Kind { Join, Leave, Merges, Split };
        struct Job {
            Kind kind;
            int32_t h, first, last;
            int64_t cost;
        };
        constexpr int32_t kRun = 64;
        std::vector<Job> jobs;
        for (int32_t h : changed) {
            const int32_t m = high(fam_[static_cast<size_t>(h)].members);
            for (int32_t x = 1; x <= n_; x += kRun)
                jobs.push_back({Kind::Join, h, x, std::min(n_, x + kRun - 1),
                                static_cast<int64_t>(std::min(n_, x + kRun - 1) - x + 1) * L_});
            if (m > 0) jobs.push_back({Kind::Leave, h, 0, 0, static_cast<int64_t>(4) * m * L_});
            if (m >= 4 && m <= kMaxSplitMembers) jobs.push_back({Kind::Split, h, 0, 0, static_cast<int64_t>(2) * m * m * L_});
        }
        for (size_t i = 0; i < pairs.size(); i += static_cast<size_t>(kRun)) {
            const size_t last = std::min(pairs.size(), i + static_cast<size_t>(kRun));
            jobs.push_back({Kind::Merges, 0, static_cast<int32_t>(i), static_cast<int32_t>(last),
                            static_cast<int64_t>(last - i) * L_});
        }
        for_items_by_cost(
            ctx_, jobs.size(), [&](size_t i) { return jobs[i].cost; },
            [&](size_t i) {
                const Job& j = jobs[i];
                const Family& f = fam_[static_cast<size_t>(j.h)];
                switch (j.kind) {
                    case Kind::Join:
                        for (int32_t x = j.first; x <= j.last; ++x)
                            add_[static_cast<size_t>(j.h)][static_cast<size_t>(x)] =
                                home_[static_cast<size_t>(x)] == j.h ? kNone : add_gain(f, x);
                        break;
                    case Kind::Leave:
                        removals(f);
                        break;
                    case Kind::Split:
                        split_[static_cast<size_t>(j.h)] = best_split(f);
                        break;
                    case Kind::Merges:
                        for (int32_t k = j.first; k < j.last; ++k) {
                            const auto [a, b] = pairs[static_cast<size_t>(k)];
                            merge_[static_cast<size_t>(a)][static_cast<size_t>(b)] =
                                merge_gain(fam_[static_cast<size_t>(a)], fam_[static_cast<size_t>(b)]);
                        }
                        break;
                }
            });
        for (int32_t h : changed) {
            const Family& f = fam_[static_cast<size_t>(h)];
            if (high(f.members) < 4 || high(f.members) > kMaxSplitMembers) split_[static_cast<size_t>(h)] = Split{};
        }
        best_joins(changed, is_changed, full);
        best_merges(changed, is_changed, full);
    }

    // Each family's best merge with a family of a higher number, the first
    // of the highest; a row is read again only where it or its best changed.
    void best_merges(const std::vector<int32_t>& changed, const std::vector<uint8_t>& is_changed, bool full) {
        const size_t S = static_cast<size_t>(slots());
        merge_to_.resize(S, 0);
        merge_gain_.resize(S, kNone);
        for (int32_t a = 1; a < slots(); ++a) {
            const std::vector<long double>& row = merge_[static_cast<size_t>(a)];
            int32_t& to = merge_to_[static_cast<size_t>(a)];
            long double& gain = merge_gain_[static_cast<size_t>(a)];
            if (full || is_changed[static_cast<size_t>(a)] || (to != 0 && is_changed[static_cast<size_t>(to)])) {
                to = 0;
                gain = kNone;
                for (int32_t b = a + 1; b < slots(); ++b)
                    if (row[static_cast<size_t>(b)] != kNone && (to == 0 || row[static_cast<size_t>(b)] > gain)) {
                        to = b;
                        gain = row[static_cast<size_t>(b)];
                    }
            } else {
                for (int32_t b : changed)
                    if (b > a && row[static_cast<size_t>(b)] != kNone &&
                        (to == 0 || row[static_cast<size_t>(b)] > gain || (row[static_cast<size_t>(b)] == gain && b < to))) {
                        to = b;
                        gain = row[static_cast<size_t>(b)];
                    }
            }
        }
    }

    // Each individual's best family to join, the first of the highest in
    // slot order. Only the changed columns moved: a row is read again only
    // where its best was one of them.
    void best_joins(const std::vector<int32_t>& changed, const std::vector<uint8_t>& is_changed, bool full) {
        join_to_.resize(static_cast<size_t>(n_) + 1, 0);
        join_gain_.resize(static_cast<size_t>(n_) + 1, kNone);
        auto better = [&](int32_t x, int32_t h) {
            const long double a = add_[static_cast<size_t>(h)][static_cast<size_t>(x)];
            const int32_t to = join_to_[static_cast<size_t>(x)];
            return a != kNone && (to == 0 || a > join_gain_[static_cast<size_t>(x)] ||
                                  (a == join_gain_[static_cast<size_t>(x)] && h < to));
        };
        for (int32_t x = 1; x <= n_; ++x) {
            const int32_t to = join_to_[static_cast<size_t>(x)];
            if (full || (to != 0 && is_changed[static_cast<size_t>(to)])) {
                join_to_[static_cast<size_t>(x)] = 0;
                join_gain_[static_cast<size_t>(x)] = kNone;
                for (int32_t h = 1; h < slots(); ++h)
                    if (better(x, h)) {
                        join_to_[static_cast<size_t>(x)] = h;
                        join_gain_[static_cast<size_t>(x)] = add_[static_cast<size_t>(h)][static_cast<size_t>(x)];
                    }
            } else {
                for (int32_t h : changed)
                    if (better(x, h)) {
                        join_to_[static_cast<size_t>(x)] = h;
                        join_gain_[static_cast<size_t>(x)] = add_[static_cast<size_t>(h)][static_cast<size_t>(x)];
                    }
            }
        }
    }

    // In a fixed order, the first of the highest gains: moves by individual
    // (its best family to join, then a new SG), then merges, then splits.
    Candidate find_best() const {
        Candidate best;
        for (int32_t x = 1; x <= n_; ++x) {
            const int32_t own = home_[static_cast<size_t>(x)];
            const long double r = rem_[static_cast<size_t>(x)];
            if (r == kNone) continue;
            const int32_t to = join_to_[static_cast<size_t>(x)];
            if (to != 0 && r + join_gain_[static_cast<size_t>(x)] > best.gain)
                best = {RefineMove::Kind::Move, x, own, to, r + join_gain_[static_cast<size_t>(x)]};
            if (high(fam_[static_cast<size_t>(own)].members) >= 2) {
                const long double g = r + single_total_[static_cast<size_t>(x)];
                if (g > best.gain) best = {RefineMove::Kind::Move, x, own, 0, g};
            }
        }
        for (int32_t a = 1; a < slots(); ++a) {
            const long double g = merge_gain_[static_cast<size_t>(a)];
            if (merge_to_[static_cast<size_t>(a)] != 0 && g > best.gain)
                best = {RefineMove::Kind::Merge, 0, a, merge_to_[static_cast<size_t>(a)], g};
        }
        for (int32_t a = 1; a < slots(); ++a) {
            const long double g = split_[static_cast<size_t>(a)].gain;
            if (g != kNone && g > best.gain) best = {RefineMove::Kind::Split, 0, a, 0, g};
        }
        return best;
    }

    int32_t new_family() {
        fam_.push_back(Family{});
        fam_.back().live = true;
        return slots() - 1;
    }

    static void insert_member(arctype& m, int32_t x) { m.insert(std::upper_bound(m.begin() + 1, m.end(), x), x); }
    static void erase_member(arctype& m, int32_t x) {
        m.erase(std::lower_bound(m.begin() + 1, m.end(), x));
    }

    RefineMove apply(const Candidate& c) {
        RefineMove m;
        m.kind = c.kind;
        std::vector<int32_t> changed;
        if (c.kind == RefineMove::Kind::Move) {
            const int32_t to = c.b == 0 ? new_family() : c.b;
            Family& from = fam_[static_cast<size_t>(c.a)];
            erase_member(from.members, c.x);
            from.live = high(from.members) > 0;
            insert_member(fam_[static_cast<size_t>(to)].members, c.x);
            home_[static_cast<size_t>(c.x)] = to;
            m.individual = c.x;
            m.from = c.a;
            m.to = to;
            changed = {c.a, to};
        } else if (c.kind == RefineMove::Kind::Merge) {
            Family& a = fam_[static_cast<size_t>(c.a)];
            Family& b = fam_[static_cast<size_t>(c.b)];
            for (int32_t k = 1; k <= high(b.members); ++k) {
                insert_member(a.members, b.members[static_cast<size_t>(k)]);
                home_[static_cast<size_t>(b.members[static_cast<size_t>(k)])] = c.a;
            }
            b.members = new_list();
            b.live = false;
            m.from = c.a;
            m.to = c.b;
            changed = {c.a, c.b};
        } else {
            const arctype part = split_[static_cast<size_t>(c.a)].part;
            const int32_t to = new_family();
            Family& a = fam_[static_cast<size_t>(c.a)];
            for (int32_t k = 1; k <= high(part); ++k) {
                const int32_t x = part[static_cast<size_t>(k)];
                erase_member(a.members, x);
                insert_member(fam_[static_cast<size_t>(to)].members, x);
                home_[static_cast<size_t>(x)] = to;
            }
            m.from = c.a;
            m.to = to;
            m.moved = part;
            changed = {c.a, to};
        }
        rescore(changed, false);
        return m;
    }

    EstimatorContext& ctx_;
    const LikelihoodData& d_;
    int32_t n_, L_;
    long double threshold_;
    std::vector<Family> fam_;                      // [slot], 0 unused
    std::vector<int32_t> home_;                    // [x]: its slot
    std::vector<long double> single_;              // [cell(x, l)]: ln L({x}) at l
    std::vector<long double> single_total_;        // [x]
    std::vector<long double> rem_;                 // [x]: leaving its family
    std::vector<std::vector<long double>> add_;    // [slot][x]: joining the slot
    std::vector<std::vector<long double>> merge_;  // [a][b], a < b
    std::vector<Split> split_;                     // [slot]
    std::vector<int32_t> join_to_;                 // [x]: its best family to join, 0 for none
    std::vector<long double> join_gain_;           // [x]: what joining it gains
    std::vector<int32_t> merge_to_;                // [slot]: its best merge above it, 0 for none
    std::vector<long double> merge_gain_;          // [slot]: what that merge gains
};

}  // namespace

bool LikelihoodData::loci_exclude_nothing() const {
    for (int32_t l = 1; l <= loci; ++l)
        if (alleles[static_cast<size_t>(l)].size() > 2) return false;
    return true;
}

LikelihoodData likelihood_data(const dna_type& t, const CompatOptions& opt, long double error_rate,
                               const AlleleFrequencyTable* chart) {
    if (!(error_rate >= 0.0L && error_rate < 1.0L)) throw UserError("Invalid Genotype Error Rate");
    LikelihoodData d;
    d.individuals = t.individual_count;
    d.loci = t.locus_count;
    d.error_rate = error_rate;
    d.alleles.assign(static_cast<size_t>(d.loci) + 1, {});
    d.freq.assign(static_cast<size_t>(d.loci) + 1, {});
    d.genotype.assign(static_cast<size_t>(d.individuals + 1) * static_cast<size_t>(d.loci + 1) * 2, -1);
    auto missing = [&](int32_t v) { return opt.missing_mode && v == opt.code; };
    for (int32_t l = 1; l <= d.loci; ++l) {
        std::vector<int32_t> codes;
        for (int32_t i = 1; i <= d.individuals; ++i) {
            const int32_t x = t.allele(i, l, 1), y = t.allele(i, l, 2);
            if (missing(x) || missing(y)) continue;
            codes.push_back(x);
            codes.push_back(y);
        }
        std::vector<int32_t> alleles = codes;
        std::sort(alleles.begin(), alleles.end());
        alleles.erase(std::unique(alleles.begin(), alleles.end()), alleles.end());
        if (alleles.size() > 32000) throw UserError("Too many alleles at locus " + std::to_string(l));
        std::vector<int64_t> counts(alleles.size(), 0);
        for (int32_t v : codes)
            ++counts[static_cast<size_t>(std::lower_bound(alleles.begin(), alleles.end(), v) - alleles.begin())];
        std::vector<long double> freq(alleles.size(), 0);
        const long double copies = static_cast<long double>(codes.size());
        for (size_t a = 0; a < alleles.size(); ++a) freq[a] = static_cast<long double>(counts[a]) / copies;
        if (chart && l <= chart->locus_count()) {
            const IntegerArray& cc = chart->codes[static_cast<size_t>(l)];
            const frequency_type& cf = chart->frequencies[static_cast<size_t>(l)];
            for (size_t a = 0; a < alleles.size(); ++a) {
                long double f = 0;
                for (int32_t k = 1; k <= high(cc); ++k)
                    if (cc[static_cast<size_t>(k)] == alleles[a]) f = cf[static_cast<size_t>(k)];
                freq[a] = f > 0 ? f : 1.0L / copies;
            }
        }
        for (int32_t i = 1; i <= d.individuals; ++i) {
            const int32_t x = t.allele(i, l, 1), y = t.allele(i, l, 2);
            if (missing(x) || missing(y)) continue;
            auto pos = [&](int32_t v) {
                return static_cast<int16_t>(std::lower_bound(alleles.begin(), alleles.end(), v) - alleles.begin());
            };
            int16_t a = pos(x), b = pos(y);
            if (a > b) std::swap(a, b);
            const size_t k = (static_cast<size_t>(i) * static_cast<size_t>(d.loci + 1) + static_cast<size_t>(l)) * 2;
            d.genotype[k] = a;
            d.genotype[k + 1] = b;
        }
        d.alleles[static_cast<size_t>(l)] = std::move(alleles);
        d.freq[static_cast<size_t>(l)] = std::move(freq);
    }
    return d;
}

long double family_locus_likelihood(const LikelihoodData& d, const arctype& members, int32_t locus) {
    return locus_likelihood(d, locus, classes_of(d, members, locus));
}

long double family_locus_likelihood_with(const LikelihoodData& d, const arctype& members, int32_t child,
                                         int32_t locus) {
    LocusState s;
    locus_likelihood(d, locus, classes_of(d, members, locus), &s);
    if (!d.typed(child, locus)) return s.total;
    const int16_t a = d.first(child, locus), b = d.second(child, locus);
    long double v = 0;
    if (!s.classes.empty() && child_ratio(d, locus, s, a, b, v)) return v * s.total;
    Classes c = s.classes;
    add_class(c, a, b, 1);
    return locus_likelihood(d, locus, c);
}

long double family_locus_likelihood_merged(const LikelihoodData& d, const arctype& a, const arctype& b,
                                           int32_t locus) {
    LocusState sa, sb;
    locus_likelihood(d, locus, classes_of(d, a, locus), &sa);
    locus_likelihood(d, locus, classes_of(d, b, locus), &sb);
    if (sa.classes.empty()) return sb.total;
    if (sb.classes.empty()) return sa.total;
    long double v = 0;
    if (merged_likelihood(d, locus, sa, sb, v)) return v;
    arctype all = a;
    all.insert(all.end(), b.begin() + 1, b.end());
    return family_locus_likelihood(d, all, locus);
}

long double family_log_likelihood(const LikelihoodData& d, const arctype& members) {
    long double sum = 0;
    for (int32_t l = 1; l <= d.loci; ++l) sum += safe_log(family_locus_likelihood(d, members, l));
    return sum;
}

long double partition_log_likelihood(const LikelihoodData& d, const partition_type& p) {
    long double sum = 0;
    for (int32_t g = 1; g <= high(p); ++g)
        if (high(p[static_cast<size_t>(g)].members) > 0) sum += family_log_likelihood(d, p[static_cast<size_t>(g)].members);
    return sum;
}

partition_type pairwise_clustering(EstimatorContext& ctx, const LikelihoodData& d) {
    const int32_t n = d.individuals;
    // Per locus, the ratio for each pair of genotypes (positions 0 and 1 give
    // the genotypes 0, 1, 2 by their sum).
    std::vector<std::array<long double, 9>> table(static_cast<size_t>(d.loci) + 1);
    for (int32_t l = 1; l <= d.loci; ++l) {
        if (d.alleles[static_cast<size_t>(l)].empty()) continue;
        auto genotype = [](int g) { return std::pair<int16_t, int16_t>(g == 2 ? 1 : 0, g == 0 ? 0 : 1); };
        const int kinds = d.alleles[static_cast<size_t>(l)].size() == 1 ? 1 : 3;
        for (int g = 0; g < kinds; ++g)
            for (int h = 0; h < kinds; ++h) {
                const auto [a, b] = genotype(g);
                const auto [c, e] = genotype(h);
                Classes both;
                add_class(both, a, b, 1);
                add_class(both, c, e, 1);
                table[static_cast<size_t>(l)][static_cast<size_t>(g * 3 + h)] =
                    safe_log(locus_likelihood(d, l, both)) - safe_log(locus_likelihood(d, l, {{a, b, 1}})) -
                    safe_log(locus_likelihood(d, l, {{c, e, 1}}));
            }
    }
    // Sums of the ratios between clusters; clusters start as single individuals.
    const uint64_t rows = static_cast<uint64_t>(n) + 1;
    hold_tables(ctx, rows * (rows * sizeof(double) + sizeof(std::vector<double>)));
    std::vector<std::vector<double>> sum(static_cast<size_t>(n) + 1, std::vector<double>(static_cast<size_t>(n) + 1, 0));
    for_items(ctx, static_cast<size_t>(n), static_cast<int64_t>(n) * d.loci, [&](size_t r) {
        const int32_t i = static_cast<int32_t>(r) + 1;
        for (int32_t j = 1; j <= n; ++j) {
            if (j == i) continue;
            long double s = 0;
            for (int32_t l = 1; l <= d.loci; ++l) {
                if (!d.typed(i, l) || !d.typed(j, l)) continue;
                const int g = d.first(i, l) + d.second(i, l), h = d.first(j, l) + d.second(j, l);
                s += table[static_cast<size_t>(l)][static_cast<size_t>(g * 3 + h)];
            }
            sum[static_cast<size_t>(i)][static_cast<size_t>(j)] = static_cast<double>(s);
        }
    });
    std::vector<int32_t> size(static_cast<size_t>(n) + 1, 1);
    std::vector<arctype> members(static_cast<size_t>(n) + 1);
    for (int32_t i = 1; i <= n; ++i) members[static_cast<size_t>(i)] = {0, i};
    std::vector<uint8_t> live(static_cast<size_t>(n) + 1, 1);
    std::vector<int32_t> best_of(static_cast<size_t>(n) + 1, 0);
    std::vector<double> best_val(static_cast<size_t>(n) + 1, -1e300);
    auto mean = [&](int32_t a, int32_t b) {
        return sum[static_cast<size_t>(a)][static_cast<size_t>(b)] /
               (static_cast<double>(size[static_cast<size_t>(a)]) * size[static_cast<size_t>(b)]);
    };
    auto row_best = [&](int32_t a) {
        best_of[static_cast<size_t>(a)] = 0;
        best_val[static_cast<size_t>(a)] = -1e300;
        for (int32_t b = 1; b <= n; ++b) {
            if (b == a || !live[static_cast<size_t>(b)]) continue;
            const double v = mean(a, b);
            if (v > best_val[static_cast<size_t>(a)]) {
                best_val[static_cast<size_t>(a)] = v;
                best_of[static_cast<size_t>(a)] = b;
            }
        }
    };
    for (int32_t a = 1; a <= n; ++a) row_best(a);
    for (;;) {
        ctx.poll_cancel();
        int32_t a = 0;
        for (int32_t i = 1; i <= n; ++i)
            if (live[static_cast<size_t>(i)] && best_of[static_cast<size_t>(i)] != 0 &&
                (a == 0 || best_val[static_cast<size_t>(i)] > best_val[static_cast<size_t>(a)]))
                a = i;
        if (a == 0 || !(best_val[static_cast<size_t>(a)] > 0)) break;
        int32_t b = best_of[static_cast<size_t>(a)];
        if (b < a) std::swap(a, b);
        // b joins a.
        for (int32_t c = 1; c <= n; ++c) {
            sum[static_cast<size_t>(a)][static_cast<size_t>(c)] += sum[static_cast<size_t>(b)][static_cast<size_t>(c)];
            sum[static_cast<size_t>(c)][static_cast<size_t>(a)] = sum[static_cast<size_t>(a)][static_cast<size_t>(c)];
        }
        size[static_cast<size_t>(a)] += size[static_cast<size_t>(b)];
        arctype& ma = members[static_cast<size_t>(a)];
        const arctype& mb = members[static_cast<size_t>(b)];
        ma.insert(ma.end(), mb.begin() + 1, mb.end());
        std::sort(ma.begin() + 1, ma.end());
        live[static_cast<size_t>(b)] = 0;
        for (int32_t c = 1; c <= n; ++c) {
            if (!live[static_cast<size_t>(c)]) continue;
            if (c == a || best_of[static_cast<size_t>(c)] == a || best_of[static_cast<size_t>(c)] == b) {
                row_best(c);
            } else if (mean(c, a) > best_val[static_cast<size_t>(c)]) {
                best_val[static_cast<size_t>(c)] = mean(c, a);
                best_of[static_cast<size_t>(c)] = a;
            }
        }
    }
    partition_type p(1);
    for (int32_t i = 1; i <= n; ++i)
        if (live[static_cast<size_t>(i)]) {
            partitionunit u;
            u.members = members[static_cast<size_t>(i)];
            p.push_back(std::move(u));
        }
    return p;
}

RefineResult refine_by_likelihood(EstimatorContext& ctx, const LikelihoodData& d, partition_type& p,
                                  const RefineOptions& options) {
    RefineResult r;
    r.before = partition_log_likelihood(d, p);
    partition_type start = p;
    if (d.individuals > 1 && d.loci_exclude_nothing()) {
        r.from_clustering = true;
        start = pairwise_clustering(ctx, d);
        r.clustering = partition_log_likelihood(d, start);
    }
    ctx.memory.hold(MemoryAccount::Refinement, 0);  // the clustering's table is gone
    {
        Search search(ctx, d, start, options.threshold);
        search.run(r.moves);
        p = search.result();
    }
    ctx.memory.hold(MemoryAccount::Refinement, 0);
    r.after = partition_log_likelihood(d, p);
    return r;
}

std::string log_likelihood_text(long double v) {
    const std::string body = format_picture(v < 0 ? -v : v, 1, 2, 2);
    std::string text;
    if (v < 0 && body != "0.00") text = "-";
    text += body;
    return text;
}

std::string refine_move_line(const RefineMove& m) {
    std::string gain;
    if (m.gain >= 0) gain = "+";
    gain += log_likelihood_text(m.gain);
    switch (m.kind) {
        case RefineMove::Kind::Move:
            return "Ind " + std::to_string(m.individual) + " from SG " + std::to_string(m.from) + " to SG " +
                   std::to_string(m.to) + ", " + gain;
        case RefineMove::Kind::Merge:
            return "SG " + std::to_string(m.to) + " merged into SG " + std::to_string(m.from) + ", " + gain;
        case RefineMove::Kind::Split: {
            std::string line = "SG " + std::to_string(m.from) + " split, Ind";
            for (int32_t k = 1; k <= high(m.moved); ++k) line += " " + std::to_string(m.moved[static_cast<size_t>(k)]);
            return line + " to SG " + std::to_string(m.to) + ", " + gain;
        }
    }
    return {};
}

}  // namespace tarnwell
