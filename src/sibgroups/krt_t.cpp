#include "sibgroups/krt_t.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>

#include "shell/errors.h"
#include "shell/memory_settings.h"
#include "shell/progress_model.h"
#include "shell/worker_pool.h"
#include "sibgroups/expansion.h"
#include "sibgroups/ordered_pieces.h"
#include "sibgroups/pipeline.h"

namespace tarnwell {

namespace {

// The sets of one pass, kept as plain member runs. Each set also has a bit
// mask, and each individual the list of sets that hold it, so that the
// containment test of a new union looks only at sets sharing its rarest member.
class LevelList {
public:
    LevelList(int32_t universe, int32_t class_words)
        : words_((static_cast<size_t>(universe) + 64) / 64),
          class_words_(static_cast<size_t>(class_words)),
          holding_(static_cast<size_t>(universe) + 1) {}

    int32_t size() const { return static_cast<int32_t>(start_.size()); }
    const int32_t* members(int32_t i) const { return data_.data() + start_[i]; }
    int32_t length(int32_t i) const { return length_[i]; }
    const uint64_t* classes(int32_t i) const {
        return classes_.data() + static_cast<size_t>(i) * class_words_;
    }
    arctype as_list(int32_t i) const {
        arctype a = new_list();
        a.insert(a.end(), members(i), members(i) + length(i));
        return a;
    }

    void clear() {
        for (size_t i = 0; i < data_.size(); ++i) holding_[data_[i]].clear();
        data_.clear();
        start_.clear();
        length_.clear();
        bits_.clear();
        classes_.clear();
        exact_.clear();
    }

    // A key of the n members (an ascending run): equal runs, equal keys.
    static uint64_t hash_of(const int32_t* m, int32_t n) {
        uint64_t h = 1469598103934665603ull;
        for (int32_t i = 0; i < n; ++i) h = (h ^ static_cast<uint32_t>(m[i])) * 1099511628211ull;
        return h;
    }

    // True when some set already held contains the n members (an ascending
    // run whose hash_of is hash).
    bool contains_superset(const int32_t* m, int32_t n, uint64_t hash) const {
        if (size() == 0 || n == 0) return size() > 0;
        auto range = exact_.equal_range(hash);
        for (auto it = range.first; it != range.second; ++it)
            if (length_[it->second] == n && holds(it->second, m, n)) return true;
        const std::vector<Held>* rarest = &holding_[m[0]];
        for (int32_t i = 1; i < n && !rarest->empty(); ++i)
            if (holding_[m[i]].size() < rarest->size()) rarest = &holding_[m[i]];
        for (const Held& h : *rarest)
            if (h.length > n && holds(h.set, m, n)) return true;
        return false;
    }

    // classes: the set's class masks (ClassMasks), class_words words; hash: hash_of the run.
    void append(const int32_t* m, int32_t n, const uint64_t* classes, uint64_t hash) {
        classes_.insert(classes_.end(), classes, classes + class_words_);
        const int32_t idx = size();
        start_.push_back(static_cast<int32_t>(data_.size()));
        length_.push_back(n);
        data_.insert(data_.end(), m, m + n);
        bits_.resize(bits_.size() + words_, 0);
        uint64_t* b = bits_.data() + static_cast<size_t>(idx) * words_;
        for (int32_t i = 0; i < n; ++i) b[m[i] / 64] |= uint64_t{1} << (m[i] % 64);
        exact_.emplace(hash, idx);
        for (int32_t i = 0; i < n; ++i) holding_[m[i]].push_back(Held{idx, n});
    }
    void append(const int32_t* m, int32_t n, const uint64_t* classes) {
        append(m, n, classes, hash_of(m, n));
    }

    // Roughly what the list takes: its members, their entries in holding_,
    // each set's masks and its hash entry.
    size_t bytes() const {
        return data_.size() * (sizeof(int32_t) + sizeof(Held)) +
               start_.size() * (2 * sizeof(int32_t) + (words_ + class_words_) * sizeof(uint64_t) + 48);
    }

    void swap(LevelList& o) {
        data_.swap(o.data_);
        start_.swap(o.start_);
        length_.swap(o.length_);
        bits_.swap(o.bits_);
        classes_.swap(o.classes_);
        exact_.swap(o.exact_);
        holding_.swap(o.holding_);
    }

private:
    // Set idx holds each of the n members; a set that lacks one mostly lacks an early one.
    bool holds(int32_t idx, const int32_t* m, int32_t n) const {
        const uint64_t* b = bits_.data() + static_cast<size_t>(idx) * words_;
        for (int32_t i = 0; i < n; ++i)
            if (((b[m[i] / 64] >> (m[i] % 64)) & 1) == 0) return false;
        return true;
    }

    size_t words_;
    size_t class_words_;
    std::vector<uint64_t> classes_;
    std::vector<int32_t> data_;
    std::vector<int32_t> start_;
    std::vector<int32_t> length_;
    std::vector<uint64_t> bits_;
    std::unordered_multimap<uint64_t, int32_t> exact_;  // equal sets are the common repeat
    // [individual]: the sets that hold it, with their lengths at hand.
    struct Held {
        int32_t set;
        int32_t length;
    };
    std::vector<std::vector<Held>> holding_;
};

// The classes of a set at each locus as a bit set over the genotypes that
// the individuals show there. The classes of a union are the union of its
// parts' classes, so a union is tested from two masks without reading its
// members, with the same answer as group_compatible on the union.
class ClassMasks {
public:
    ClassMasks(const dna_type& t, const IntegerArray& individuals, const CompatOptions& opt)
        : opt_(opt),
          loci_(t.locus_count),
          start_(static_cast<size_t>(loci_) + 2, 0),
          genotype_start_(static_cast<size_t>(loci_) + 2, 0) {
        int32_t universe = t.individual_count;
        for (int32_t i = 1; i <= high(individuals); ++i)
            universe = std::max(universe, individuals[i]);
        std::vector<std::vector<int32_t>> id(static_cast<size_t>(loci_) + 1);
        for (int32_t k = 1; k <= loci_; ++k) {
            std::unordered_map<uint64_t, int32_t> seen;
            id[k].assign(static_cast<size_t>(universe) + 1, -1);
            genotype_start_[k] = static_cast<int32_t>(first_.size());
            for (int32_t i = 1; i <= high(individuals); ++i) {
                const int32_t x = individuals[i];
                const int32_t a = t.allele(x, k, 1), b = t.allele(x, k, 2);
                const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32) |
                                     static_cast<uint32_t>(b);
                auto [it, fresh] = seen.emplace(key, static_cast<int32_t>(seen.size()));
                if (fresh) {
                    first_.push_back(a);
                    second_.push_back(b);
                }
                id[k][x] = it->second;
            }
            const int32_t g = static_cast<int32_t>(seen.size());
            start_[k + 1] = start_[k] + (g + 63) / 64;
            genotype_start_[k + 1] = genotype_start_[k] + g;
        }
        words_ = start_[loci_ + 1];
        int32_t widest = 0;
        for (int32_t k = 1; k <= loci_; ++k) widest = std::max(widest, start_[k + 1] - start_[k]);
        own_.wide.assign(static_cast<size_t>(widest), 0);
        own_.memo.assign((static_cast<size_t>(loci_) + 1) * kMemoSize, Memo{});
        // Genotypes that show the code: only sets holding one need the missing-value rules.
        coded_.assign(static_cast<size_t>(words_), 0);
        for (int32_t k = 1; opt_.missing_mode && k <= loci_; ++k)
            for (int32_t g = 0; g < genotype_start_[k + 1] - genotype_start_[k]; ++g) {
                const size_t at = static_cast<size_t>(genotype_start_[k] + g);
                if (first_[at] == opt_.code || second_[at] == opt_.code)
                    coded_[static_cast<size_t>(start_[k] + g / 64)] |= uint64_t{1} << (g % 64);
            }
        of_.assign((static_cast<size_t>(universe) + 1) * static_cast<size_t>(words_), 0);
        for (int32_t i = 1; i <= high(individuals); ++i) {
            const int32_t x = individuals[i];
            uint64_t* m = of_.data() + static_cast<size_t>(x) * words_;
            for (int32_t k = 1; k <= loci_; ++k) {
                const int32_t g = id[k][x];
                m[start_[k] + g / 64] |= uint64_t{1} << (g % 64);
            }
        }
    }

    int32_t words() const { return words_; }
    const uint64_t* of(int32_t individual) const {
        return of_.data() + static_cast<size_t>(individual) * words_;
    }

    // What a test writes as it goes: the kept answers and a wide locus's words.
    // One per thread; the answers depend on nothing else, so any copy gives
    // the same results.
    struct Memo {
        uint64_t key = 0;  // no set has an empty mask
        bool answer = false;
    };
    struct Scratch {
        std::vector<Memo> memo;
        std::vector<uint64_t> wide;
    };
    Scratch new_scratch() const {
        return Scratch{std::vector<Memo>((static_cast<size_t>(loci_) + 1) * kMemoSize),
                       std::vector<uint64_t>(own_.wide.size(), 0)};
    }

    // group_compatible of the union of the sets whose class masks are given.
    template <class... Masks>
    bool compatible(const Masks*... m) const {
        return compatible_with(own_, m...);
    }
    template <class... Masks>
    bool compatible_with(Scratch& scratch, const Masks*... m) const {
        for (int32_t k = 1; k <= loci_; ++k) {
            const int32_t w0 = start_[k], w1 = start_[k + 1];
            if (w1 - w0 == 1) {
                if (!single_word_locus(scratch, (m[w0] | ...), k)) return false;
                continue;
            }
            uint64_t* u = scratch.wide.data();
            for (int32_t w = w0; w < w1; ++w) u[w - w0] = (m[w] | ...);
            if (!locus(u, k)) return false;
        }
        return true;
    }

    int32_t loci() const { return loci_; }
    // A locus whose genotypes fit one word of a mask; its word and genotypes.
    bool single_word(int32_t k) const { return start_[k + 1] - start_[k] == 1; }
    int32_t word(int32_t k) const { return start_[k]; }
    int32_t genotypes(int32_t k) const { return genotype_start_[k + 1] - genotype_start_[k]; }
    // The test at single-word locus k alone, of the classes u there: the
    // answer that compatible() takes for that locus.
    bool fits_at(int32_t k, uint64_t u) const { return locus(&u, k); }

private:
    // Up to one past the most one pair gives: all that verdict_by_class_count
    // needs to know of a class count.
    static int32_t capped_count(uint64_t x) {
        int32_t n = 0;
        while (x != 0 && n <= kMostClassesOfOnePair) x &= x - 1, ++n;
        return n;
    }

    // A locus whose genotypes fit one word: the answer for a class set is
    // kept, since the same sets come back many times over a pass.
    bool single_word_locus(Scratch& scratch, uint64_t u, int32_t k) const {
        if ((u & coded_[static_cast<size_t>(start_[k])]) == 0) {
            const int32_t count = capped_count(u);
            const CountVerdict v = verdict_by_class_count(count);
            if (v == CountVerdict::pass) return true;
            if (v == CountVerdict::fail) return false;
        }
        Memo& slot = scratch.memo[static_cast<size_t>(k) * kMemoSize +
                           static_cast<size_t>((u * 0x9E3779B97F4A7C15ull) >> (64 - kMemoBits))];
        if (slot.key != u) {
            slot.key = u;
            slot.answer = locus(&u, k);
        }
        return slot.answer;
    }

    // u: the locus's words of the union's class mask.
    bool locus(const uint64_t* u, int32_t k) const {
        const int32_t w0 = start_[k], w1 = start_[k + 1];
        int32_t count = 0;
        bool coded = false;
        for (int32_t w = w0; w < w1; ++w) {
            count += capped_count(u[w - w0]);
            coded = coded || (u[w - w0] & coded_[w]) != 0;
        }
        if (!coded) {
            const CountVerdict v = verdict_by_class_count(count);
            if (v == CountVerdict::pass) return true;
            if (v == CountVerdict::fail) return false;
        }
        int32_t first[kMaxClasses], second[kMaxClasses], n = 0;
        const int32_t base = genotype_start_[k];
        for (int32_t w = w0; w < w1; ++w)
            for (uint64_t bits = u[w - w0]; bits != 0; bits &= bits - 1) {
                // More classes than any compatible set shows at a locus.
                if (n == kMaxClasses) return false;
                const int32_t at = base + (w - w0) * 64 + __builtin_ctzll(bits);
                first[n] = first_[at];
                second[n] = second_[at];
                ++n;
            }
        return classes_compatible(first, second, n, opt_);
    }

    static constexpr int32_t kMaxClasses = 16;
    static constexpr int32_t kMemoBits = 10;
    static constexpr size_t kMemoSize = size_t{1} << kMemoBits;
    CompatOptions opt_;
    int32_t loci_;
    int32_t words_ = 0;
    std::vector<int32_t> start_;           // [locus]: its first word; start_[L + 1] = words
    std::vector<int32_t> genotype_start_;  // [locus]: its first genotype in first_/second_
    std::vector<int32_t> first_, second_;  // the genotypes, numbered per locus
    std::vector<uint64_t> coded_;
    std::vector<uint64_t> of_;  // [individual]: its classes
    mutable Scratch own_;  // for the tests made on the constructing thread
};

// A look at the one-word loci before the full test of a triple: for two
// genotypes at such a locus, a word of the genotypes that fit with both.
// A word is filled when first asked for, by whichever thread asks; racing
// threads write the same word. A triple that passes gets the full test, so
// the answers are those of the full test alone.
class TripleTable {
public:
    TripleTable(const ClassMasks& masks, const IntegerArray& individuals) : masks_(masks) {
        size_t slots = 0;
        for (int32_t k = 1; k <= masks.loci(); ++k)
            if (masks.single_word(k)) {
                loci_.push_back(k);
                offset_.push_back(slots);
                slots += static_cast<size_t>(masks.genotypes(k)) * masks.genotypes(k);
            }
        slots_ = std::vector<Slot>(slots);
        const size_t f_count = loci_.size();
        const int32_t b = high(individuals);
        genotype_.assign((static_cast<size_t>(b) + 1) * f_count, 0);
        for (int32_t i = 1; i <= b; ++i)
            for (size_t f = 0; f < f_count; ++f) {
                const uint64_t w = masks.of(individuals[i])[masks.word(loci_[f])];
                genotype_[i * f_count + f] = static_cast<uint8_t>(__builtin_ctzll(w));
            }
        index_members(b);
    }

    size_t loci() const { return loci_.size(); }
    // fits[f]: the genotypes at the f-th looked-at locus that fit with list members i and j.
    void pair(int32_t i, int32_t j, uint64_t* fits) const {
        const size_t f_count = loci_.size();
        for (size_t f = 0; f < f_count; ++f) {
            int32_t a = genotype_[i * f_count + f], b = genotype_[j * f_count + f];
            if (a > b) std::swap(a, b);
            const int32_t g = masks_.genotypes(loci_[f]);
            Slot& s = slots_[offset_[f] + static_cast<size_t>(a) * g + b];
            if (!s.ready.load(std::memory_order_acquire)) {
                s.fits.store(fill(loci_[f], g, a, b), std::memory_order_relaxed);
                s.ready.store(true, std::memory_order_release);
            }
            fits[f] = s.fits.load(std::memory_order_relaxed);
        }
    }
    // False when list member k fits with the pair's genotypes at some looked-at locus.
    bool may_fit(const uint64_t* fits, int32_t k) const {
        const size_t f_count = loci_.size();
        const uint8_t* g = genotype_.data() + k * f_count;
        for (size_t f = 0; f < f_count; ++f)
            if (((fits[f] >> g[f]) & 1) == 0) return false;
        return true;
    }

    // What a thread marks the third members of a pair in.
    std::vector<uint64_t> new_marks() const { return std::vector<uint64_t>(2 * words_, 0); }
    // fn(k), ascending, for the list members k > j whose genotypes at the
    // loci with member bits are in the pair's fits; may_fit and the full
    // test are still to come.
    template <class Fn>
    void for_each_third(int32_t j, const uint64_t* fits, std::vector<uint64_t>& marks, Fn&& fn) const {
        const size_t w0 = static_cast<size_t>(j + 1) / 64;
        uint64_t* third = marks.data();
        uint64_t* any = marks.data() + words_;
        for (size_t w = w0; w < words_; ++w) third[w] = all_[w];
        third[w0] &= ~uint64_t{0} << ((j + 1) % 64);
        for (size_t m = 0; m < bit_loci_.size(); ++m) {
            std::fill(any + w0, any + words_, 0);
            const size_t f = bit_loci_[m];
            for (uint64_t g = fits[f]; g != 0; g &= g - 1) {
                const uint64_t* holds = holding_.data() + (first_bits_[m] + __builtin_ctzll(g)) * words_;
                for (size_t w = w0; w < words_; ++w) any[w] |= holds[w];
            }
            for (size_t w = w0; w < words_; ++w) third[w] &= any[w];
        }
        for (size_t w = w0; w < words_; ++w)
            for (uint64_t bits = third[w]; bits != 0; bits &= bits - 1)
                fn(static_cast<int32_t>(w * 64) + __builtin_ctzll(bits));
    }

private:
    struct Slot {
        std::atomic<uint64_t> fits{0};
        std::atomic<bool> ready{false};
    };
    // The list members as bits: all of them, and at the loci with the most
    // genotypes those with each genotype.
    void index_members(int32_t b) {
        words_ = static_cast<size_t>(b) / 64 + 1;
        all_.assign(words_, 0);
        for (int32_t i = 1; i <= b; ++i) all_[i / 64] |= uint64_t{1} << (i % 64);
        std::vector<size_t> by_genotypes(loci_.size());
        for (size_t f = 0; f < loci_.size(); ++f) by_genotypes[f] = f;
        std::stable_sort(by_genotypes.begin(), by_genotypes.end(), [&](size_t x, size_t y) {
            return masks_.genotypes(loci_[x]) > masks_.genotypes(loci_[y]);
        });
        bit_loci_.assign(by_genotypes.begin(),
                         by_genotypes.begin() + std::min<size_t>(kBitLoci, by_genotypes.size()));
        size_t rows = 0;
        for (size_t f : bit_loci_) {
            first_bits_.push_back(rows);
            rows += static_cast<size_t>(masks_.genotypes(loci_[f]));
        }
        holding_.assign(rows * words_, 0);
        for (size_t m = 0; m < bit_loci_.size(); ++m)
            for (int32_t i = 1; i <= b; ++i) {
                const size_t row = first_bits_[m] + genotype_[i * loci_.size() + bit_loci_[m]];
                holding_[row * words_ + static_cast<size_t>(i) / 64] |= uint64_t{1} << (i % 64);
            }
    }
    uint64_t fill(int32_t k, int32_t genotypes, int32_t a, int32_t b) const {
        uint64_t fits = 0;
        const uint64_t pair = (uint64_t{1} << a) | (uint64_t{1} << b);
        for (int32_t g = 0; g < genotypes; ++g)
            if (masks_.fits_at(k, pair | (uint64_t{1} << g))) fits |= uint64_t{1} << g;
        return fits;
    }

    const ClassMasks& masks_;
    std::vector<int32_t> loci_;   // the one-word loci
    std::vector<size_t> offset_;  // [f]: its first slot; a genotype pair (a <= b) at a * g + b
    mutable std::vector<Slot> slots_;
    std::vector<uint8_t> genotype_;  // [list member * loci + f]: its genotype at the f-th locus
    // Three loci of member bits take most of the work off may_fit at little cost.
    static constexpr size_t kBitLoci = 3;
    size_t words_ = 0;              // of a set of list members
    std::vector<uint64_t> all_;     // the list members 1..b
    std::vector<size_t> bit_loci_;  // the f with member bits
    std::vector<size_t> first_bits_;  // [m]: the row of genotype 0 of bit_loci_[m]
    std::vector<uint64_t> holding_;   // [row]: the members with that genotype
};

// Ascending union of two ascending runs into out; returns its length.
int32_t merge_runs(const int32_t* a, int32_t na, const int32_t* b, int32_t nb, int32_t* out) {
    int32_t i = 0, j = 0, n = 0;
    while (i < na && j < nb) {
        if (a[i] == b[j]) {
            out[n++] = a[i++];
            ++j;
        } else if (a[i] < b[j]) {
            out[n++] = a[i++];
        } else {
            out[n++] = b[j++];
        }
    }
    while (i < na) out[n++] = a[i++];
    while (j < nb) out[n++] = b[j++];
    return n;
}

// Keeps the triple search stoppable and its level list within the tree's
// memory: the algorithm itself has no cancel check, no progress and no bound.
class TripletPacer {
public:
    explicit TripletPacer(EstimatorContext& ctx)
        : ctx_(ctx),
          progress_(ctx.progress()),
          budget_(static_cast<size_t>(ctx.tree.capacity / kNodesPerTreeMegabyte) << 20) {}

    // A new stage of `steps` steps on the "KRT List Construction" bar.
    void start(int32_t steps) {
        if (progress_) progress_->set_bar(Bar::KrtListConstruction, 0, std::max(steps, 0), 1, 0);
    }
    void at(int32_t step) {
        if (progress_ && progress_->on(ProgressRow::KrtListConstruction))
            progress_->set_position(Bar::KrtListConstruction, step);
        ctx_.poll_cancel();
    }
    // One unit of work (a compatibility test); a look at the request now and then.
    void tick() {
        if (++work_ >= kWorkPerPoll) {
            work_ = 0;
            ctx_.poll_cancel();
        }
    }
    void check_size(const LevelList& level) const {
        if (level.bytes() > budget_)
            throw UserError("Triplet enumeration would hold more than " +
                            std::to_string(level.size()) +
                            " candidate sets. Set Maximum Triplet Iterations or use KRT-G.");
    }

private:
    static constexpr int32_t kWorkPerPoll = 1 << 14;
    EstimatorContext& ctx_;
    ProgressModel* progress_;
    size_t budget_;
    int32_t work_ = 0;
};

// The compatible triples whose first member is individual i0..i1-1 of the
// list, in (i, j, k) order: found(sorted members, class masks) for each.
// at(i) before each first member, tick() before each test.
template <class Found, class At, class Tick>
void find_triples(const ClassMasks& masks, const TripleTable& table, const IntegerArray& individuals,
                  int32_t i0, int32_t i1, Found&& found, At&& at, Tick&& tick,
                  ClassMasks::Scratch scratch) {
    const int32_t b = high(individuals), words = masks.words();
    std::vector<uint64_t> classes(static_cast<size_t>(words)), fits(table.loci());
    std::vector<uint64_t> marks = table.new_marks();
    for (int32_t i = i0; i < i1; ++i) {
        at(i);
        const uint64_t* mi = masks.of(individuals[i]);
        for (int32_t j = i + 1; j <= b - 1; ++j) {
            const uint64_t* mj = masks.of(individuals[j]);
            tick();
            table.pair(i, j, fits.data());
            table.for_each_third(j, fits.data(), marks, [&](int32_t k) {
                tick();
                if (!table.may_fit(fits.data(), k)) return;
                const uint64_t* mk = masks.of(individuals[k]);
                if (!masks.compatible_with(scratch, mi, mj, mk)) return;
                for (int32_t w = 0; w < words; ++w) classes[w] = mi[w] | mj[w] | mk[w];
                // The sets are kept ascending whatever order the list has.
                int32_t sorted[3] = {individuals[i], individuals[j], individuals[k]};
                std::sort(sorted, sorted + 3);
                found(sorted, classes.data());
            });
        }
    }
}

// Fewer individuals than this are searched on one thread: too little work to share.
constexpr int32_t kFewForPieces = 64;

// The triple search in pieces of first members; the triples reach the level
// list in (i, j, k) order, as in the serial search.
void find_triples_in_pieces(EstimatorContext& ctx, WorkerPool& pool, const ClassMasks& masks,
                            const TripleTable& table, const IntegerArray& individuals,
                            LevelList& level, TripletPacer& pacer) {
    const int32_t b = high(individuals), words = masks.words();
    const auto runs = split_by_cost(1, b - 1, 8 * pool.threads(), [b](int32_t i) {
        return static_cast<int64_t>(b - i) * (b - i - 1) / 2;
    });
    struct Found {
        std::vector<int32_t> members;   // three per triple
        std::vector<uint64_t> classes;  // words per triple
    };
    std::vector<Found> found(runs.size());
    ordered_pieces(
        ctx, pool, runs.size(),
        [&](size_t r, const std::atomic<bool>& stop) {
            Found& f = found[r];
            find_triples(masks, table, individuals, runs[r].first, runs[r].second,
                         [&f, words](const int32_t* sorted, const uint64_t* c) {
                             f.members.insert(f.members.end(), sorted, sorted + 3);
                             f.classes.insert(f.classes.end(), c, c + words);
                         },
                         [](int32_t) {}, PiecePoll{ctx, stop}, masks.new_scratch());
        },
        [&](size_t r) {
            Found& f = found[r];
            for (size_t t = 0; t * 3 < f.members.size(); ++t) {
                level.append(f.members.data() + 3 * t, 3, f.classes.data() + t * words);
                pacer.check_size(level);
            }
            f = Found{};
            pacer.at(runs[r].second - 1);
        });
}

// The triples in (i, j, k) order into the level list: in pieces of first
// members on the pool when there are enough individuals.
void find_all_triples(EstimatorContext& ctx, const ClassMasks& masks,
                      const IntegerArray& individuals, LevelList& level, TripletPacer& pacer) {
    const int32_t b = high(individuals);
    const TripleTable table(masks, individuals);
    if (WorkerPool* pool = ctx.split_pool(); pool && b >= kFewForPieces) {
        find_triples_in_pieces(ctx, *pool, masks, table, individuals, level, pacer);
        return;
    }
    find_triples(
        masks, table, individuals, 1, b - 1,
        [&](const int32_t* sorted, const uint64_t* c) {
            level.append(sorted, 3, c);
            pacer.check_size(level);
        },
        [&](int32_t i) { pacer.at(i - 1); }, [&] { pacer.tick(); }, masks.new_scratch());
}

// A look at one locus before the full test of a pass's pair: the sets'
// class words there are numbered, and for each number the numbers that fit
// with it there are listed, so that the partners of a set are looked for
// only among the sets of those numbers. A pair that fits there gets the full
// test, so the answers are those of the full test alone. The locus is the
// one-word locus with the most different words, as long as the lists stay
// cheaper than the tests they save; without one every pair gets the full test.
class PassFilter {
public:
    PassFilter(const ClassMasks& masks, const LevelList& work)
        : masks_(masks), len_(work.size()), marks_((static_cast<size_t>(len_) + 63) / 64) {
        std::unordered_map<uint64_t, int32_t> number;
        for (int32_t k = 1; k <= masks.loci(); ++k) {
            if (!masks.single_word(k)) continue;
            number.clear();
            for (int32_t i = 0; i < len_; ++i)
                number.emplace(work.classes(i)[masks.word(k)], static_cast<int32_t>(number.size()));
            const int32_t n = static_cast<int32_t>(number.size());
            if (n > kMostNumbers || 2 * n > len_ || n <= numbers()) continue;
            locus_ = k;
            words_.assign(static_cast<size_t>(n), 0);
            number_.resize(static_cast<size_t>(len_));
            for (int32_t i = 0; i < len_; ++i) {
                const uint64_t w = work.classes(i)[masks.word(k)];
                number_[i] = number[w];
                words_[number_[i]] = w;
            }
        }
        fitting_.resize(words_.size());
        bucket_.resize(words_.size());
        for (int32_t i = 0; locus_ != 0 && i < len_; ++i) bucket_[number_[i]].push_back(i);
    }

    int32_t numbers() const { return static_cast<int32_t>(words_.size()); }
    // The numbers that fit with number a; poll() before each test.
    template <class Poll>
    void fill(int32_t a, Poll&& poll) {
        for (int32_t b = 0; b < numbers(); ++b) {
            poll();
            if (masks_.fits_at(locus_, words_[a] | words_[b])) fitting_[a].push_back(b);
        }
    }
    // What a thread marks the candidates of a set in.
    std::vector<uint64_t> new_marks() const { return std::vector<uint64_t>(marks_, 0); }
    // fn(l), ascending, for the sets l > k that fit set k at the filter's locus.
    template <class Fn>
    void for_each_candidate(int32_t k, std::vector<uint64_t>& marks, Fn&& fn) const {
        if (locus_ == 0) {
            for (int32_t l = k + 1; l < len_; ++l) fn(l);
            return;
        }
        for (int32_t b : fitting_[number_[k]]) {
            const std::vector<int32_t>& sets = bucket_[b];
            for (auto it = sets.rbegin(); it != sets.rend() && *it > k; ++it)
                marks[*it / 64] |= uint64_t{1} << (*it % 64);
        }
        for (size_t w = static_cast<size_t>(k + 1) / 64; w < marks.size(); ++w)
            for (uint64_t bits = std::exchange(marks[w], 0); bits != 0; bits &= bits - 1)
                fn(static_cast<int32_t>(w * 64) + __builtin_ctzll(bits));
    }

private:
    static constexpr int32_t kMostNumbers = 1 << 13;
    const ClassMasks& masks_;
    int32_t len_;
    size_t marks_;
    int32_t locus_ = 0;
    std::vector<int32_t> number_;  // [set]
    std::vector<uint64_t> words_;  // [number]: the class word it stands for
    std::vector<std::vector<int32_t>> fitting_;  // [number]: the numbers that fit with it
    std::vector<std::vector<int32_t>> bucket_;   // [number]: its sets, ascending
};

// The filter's table, in pieces of rows on the pool when there is one.
void fill_filter(EstimatorContext& ctx, WorkerPool* pool, PassFilter& filter, TripletPacer& pacer) {
    const int32_t n = filter.numbers();
    if (!pool || n < kFewForPieces) {
        for (int32_t a = 0; a < n; ++a) filter.fill(a, [&] { pacer.tick(); });
        return;
    }
    const auto runs = split_by_cost(0, n, 8 * pool->threads(), [](int32_t) { return 1; });
    ordered_pieces(
        ctx, *pool, runs.size(),
        [&](size_t r, const std::atomic<bool>& stop) {
            PiecePoll poll{ctx, stop};
            for (int32_t a = runs[r].first; a < runs[r].second; ++a) filter.fill(a, poll);
        },
        [](size_t) {});
}

// One merge pass over the sets of `work`, each against its later partners
// whose union is compatible, in order. A union not inside a set the pass
// already holds goes to `level`; a set that merges with no partner is a KRT.
class MergePass {
  public:
    MergePass(const LevelList& work, LevelList& level, TripletPacer& pacer, nodetype& krt_list,
              int32_t& largest, int32_t universe, int32_t words)
        : work_(work),
          level_(level),
          pacer_(pacer),
          krt_list_(krt_list),
          largest_(largest),
          words_(words),
          was_merged_(static_cast<size_t>(work.size()), 0),
          classes_(static_cast<size_t>(words)),
          u_(static_cast<size_t>(universe) + 1) {}

    // Set k with its compatible partner l > k.
    void merge(int32_t k, int32_t l) {
        const int32_t n = merge_runs(work_.members(k), work_.length(k), work_.members(l),
                                     work_.length(l), u_.data());
        const uint64_t hash = LevelList::hash_of(u_.data(), n);
        if (!level_.contains_superset(u_.data(), n, hash)) {
            const uint64_t* mk = work_.classes(k);
            const uint64_t* ml = work_.classes(l);
            for (int32_t w = 0; w < words_; ++w) classes_[w] = mk[w] | ml[w];
            level_.append(u_.data(), n, classes_.data(), hash);
            pacer_.check_size(level_);
        }
        was_merged_[k] = 1;
        was_merged_[l] = 1;
        merged_ = true;
    }
    // After the partners of set k: k is a KRT when it merged with none.
    void finish(int32_t k) {
        if (was_merged_[k]) return;
        nodeunit u;
        u.list = work_.as_list(k);
        largest_ = std::max(largest_, work_.length(k));
        krt_list_.push_back(std::move(u));
    }
    bool merged() const { return merged_; }

  private:
    const LevelList& work_;
    LevelList& level_;
    TripletPacer& pacer_;
    nodetype& krt_list_;
    int32_t& largest_;
    int32_t words_;
    std::vector<uint8_t> was_merged_;
    std::vector<uint64_t> classes_;
    std::vector<int32_t> u_;
    bool merged_ = false;
};

// The compatibility tests of a pass, its bulk, in pieces on the pool; the
// unions then go into the level list in the serial order.
void merge_in_pieces(EstimatorContext& ctx, WorkerPool& pool, const ClassMasks& masks,
                     const PassFilter& filter, const LevelList& work, MergePass& pass,
                     TripletPacer& pacer) {
    const int32_t len = work.size();
    const auto runs = split_by_cost(0, len - 1, 8 * pool.threads(),
                                    [len](int32_t k) { return int64_t{len} - 1 - k; });
    std::vector<std::vector<std::vector<int32_t>>> partners(runs.size());
    ordered_pieces(
        ctx, pool, runs.size(),
        [&](size_t r, const std::atomic<bool>& stop) {
            auto scratch = masks.new_scratch();
            auto marks = filter.new_marks();
            PiecePoll poll{ctx, stop};
            auto& lists = partners[r];
            lists.resize(static_cast<size_t>(runs[r].second - runs[r].first));
            for (int32_t k = runs[r].first; k < runs[r].second; ++k) {
                const uint64_t* mk = work.classes(k);
                auto& list = lists[static_cast<size_t>(k - runs[r].first)];
                poll();
                filter.for_each_candidate(k, marks, [&](int32_t l) {
                    poll();
                    if (masks.compatible_with(scratch, mk, work.classes(l))) list.push_back(l);
                });
            }
        },
        [&](size_t r) {
            for (int32_t k = runs[r].first; k < runs[r].second; ++k) {
                pacer.at(k);
                for (int32_t l : partners[r][static_cast<size_t>(k - runs[r].first)])
                    pass.merge(k, l);
                pass.finish(k);
            }
            partners[r] = {};
        });
}

// Runs one merge pass from `work` into `level`; true when some set merged.
bool run_merge_pass(EstimatorContext& ctx, const ClassMasks& masks, const LevelList& work,
                    LevelList& level, TripletPacer& pacer, nodetype& krt_list, int32_t& largest,
                    int32_t universe) {
    const int32_t len = work.size();
    MergePass pass(work, level, pacer, krt_list, largest, universe, masks.words());
    pacer.start(len - 1);
    WorkerPool* pool = ctx.split_pool();
    PassFilter filter(masks, work);
    fill_filter(ctx, pool, filter, pacer);
    if (pool && len >= kFewForPieces * 4) {
        merge_in_pieces(ctx, *pool, masks, filter, work, pass, pacer);
    } else {
        auto marks = filter.new_marks();
        for (int32_t k = 0; k < len - 1; ++k) {
            pacer.at(k);
            const uint64_t* mk = work.classes(k);
            filter.for_each_candidate(k, marks, [&](int32_t l) {
                pacer.tick();
                if (masks.compatible(mk, work.classes(l))) pass.merge(k, l);
            });
            pass.finish(k);
        }
    }
    if (len > 0) pass.finish(len - 1);
    return pass.merged();
}

// The triples, then merge passes until a pass merges nothing or the pass limit
// is reached; true when the last pass merged nothing (the enumeration is complete).
bool search_by_merging(EstimatorContext& ctx, const IntegerArray& individuals, nodetype& krt_list,
                       const dna_type& t, int32_t pass_limit, int32_t& largest) {
    const int32_t b = high(individuals);
    int32_t universe = t.individual_count;
    for (int32_t i = 1; i <= b; ++i) universe = std::max(universe, individuals[i]);
    const ClassMasks masks(t, individuals, ctx.compat);
    LevelList level(universe, masks.words()), work(universe, masks.words());
    TripletPacer pacer(ctx);
    pacer.start(b - 2);
    find_all_triples(ctx, masks, individuals, level, pacer);

    bool merged = level.size() > 0;
    bool complete = !merged;
    int32_t r = 1;
    if (r == pass_limit) merged = false;
    while (merged) {
        work.swap(level);
        level.clear();
        merged = run_merge_pass(ctx, masks, work, level, pacer, krt_list, largest, universe);
        complete = !merged;
        ++r;
        if (r == pass_limit) merged = false;
    }
    return complete;
}

}  // namespace

void enumerate_triplets(EstimatorContext& ctx, const IntegerArray& individuals, nodetype& krt_list,
                        const dna_type& t, int32_t pass_limit) {
    if (krt_list.empty()) krt_list.emplace_back();
    bool complete = true;
    int32_t largest = 0;
    if (high(individuals) >= 3)
        complete = search_by_merging(ctx, individuals, krt_list, t, pass_limit, largest);

    if (ctx.settings.task == 0 || ctx.settings.task == 1) {
        ctx.append_line(std::string(complete ? ">Triplet enumeration complete. Max Size = "
                                             : ">Triplet enumeration incomplete. Max Size = ") +
                        std::to_string(largest));
    }
}

void build_krt_t(EstimatorContext& ctx, const nodetype& krt_list, const dna_type& t,
                 partition_type& partition) {
    const ListLimits limits = list_limits(ctx.settings, t);
    int32_t largest = 0;
    for (int32_t i = 1; i <= high(krt_list); ++i) largest = std::max(largest, high(krt_list[i].list));
    prepare_construction(ctx, limits, largest);
    partition_from_krts(ctx, krt_list, limits, KrtBar::Stepped, t, partition);
}

void run_krt_t(EstimatorContext& ctx, const dna_type& t, const IntegerArray& individuals, bool show,
               partition_type& partition) {
    partition.assign(1, partitionunit{});
    const int32_t pass_limit = ctx.settings.unlimited_triplet_iterations
                                   ? high(individuals)
                                   : str_to_int(ctx.settings.maximum_triplet_iterations);
    nodetype krt_list(1);

    enumerate_triplets(ctx, individuals, krt_list, t, pass_limit);
    if (high(krt_list) >= 1) build_krt_t(ctx, krt_list, t, partition);
    if (show) show_krt_list(ctx, krt_list);

    int32_t universe = t.individual_count;
    for (int32_t i = 1; i <= high(individuals); ++i) universe = std::max(universe, individuals[i]);
    std::vector<uint8_t> placed(static_cast<size_t>(universe) + 1, 0);
    for (int32_t g = 1; g <= high(partition); ++g)
        for (int32_t i = 1; i <= high(partition[g].members); ++i) {
            const int32_t x = partition[g].members[i];
            if (x >= 0 && x <= universe) placed[x] = 1;
        }
    for (int32_t i = 1; i <= high(individuals); ++i) {
        const int32_t x = individuals[i];
        if (placed[x]) continue;
        partitionunit single;
        single.members.push_back(x);
        partition.push_back(std::move(single));
    }
}

}  // namespace tarnwell
