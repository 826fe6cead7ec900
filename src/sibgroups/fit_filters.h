// Looks at a few loci before the full compatibility test of a KRT-T triple
// or pass pair: they let through every triple or pair the full test takes.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "shell/types.h"
#include "sibgroups/class_masks.h"
#include "sibgroups/level_list.h"

namespace tarnwell {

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
    // fits[f]: the genotypes at the f-th looked-at locus that fit with list
    // members i and j. Fills the words it needs; threads may ask at once.
    void pair(int32_t i, int32_t j, uint64_t* fits) {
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
    std::vector<uint64_t> new_marks() const { return std::vector<uint64_t>(words_, 0); }
    // fn(k), ascending, for the list members k > j whose genotypes at the
    // loci with member bits are in the pair's fits; may_fit and the full
    // test are still to come. Returns the member words it read.
    template <class Fn>
    int64_t for_each_third(int32_t j, const uint64_t* fits, std::vector<uint64_t>& marks,
                        Fn&& fn) const {
        const size_t w0 = static_cast<size_t>(j + 1) / 64;
        uint64_t* third = marks.data();
        for (size_t w = w0; w < words_; ++w) third[w] = all_[w];
        third[w0] &= ~uint64_t{0} << ((j + 1) % 64);
        const uint64_t* rows[64];
        size_t read = 1;  // rows per word, the list's own included
        for (size_t m = 0; m < bit_loci_.size(); ++m) {
            int32_t n = 0;
            for (uint64_t g = fits[bit_loci_[m]]; g != 0; g &= g - 1)
                rows[n++] = holding_.data() + (first_bits_[m] + __builtin_ctzll(g)) * words_;
            read += static_cast<size_t>(n);
            for (size_t w = w0; w < words_; ++w) {
                if (third[w] == 0) continue;  // no member left to look at there
                uint64_t any = 0;
                for (int32_t r = 0; r < n; ++r) any |= rows[r][w];
                third[w] &= any;
            }
        }
        for (size_t w = w0; w < words_; ++w)
            for (uint64_t bits = third[w]; bits != 0; bits &= bits - 1)
                fn(static_cast<int32_t>(w * 64) + __builtin_ctzll(bits));
        return static_cast<int64_t>((words_ - w0) * read);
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
    std::vector<Slot> slots_;
    std::vector<uint8_t> genotype_;  // [list member * loci + f]: its genotype at the f-th locus
    // Three loci of member bits take most of the work off may_fit at little cost.
    static constexpr size_t kBitLoci = 3;
    size_t words_ = 0;                // of a set of list members
    std::vector<uint64_t> all_;       // the list members 1..b
    std::vector<size_t> bit_loci_;    // the f with member bits
    std::vector<size_t> first_bits_;  // [m]: the row of genotype 0 of bit_loci_[m]
    std::vector<uint64_t> holding_;   // [row]: the members with that genotype
};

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
    // Returns the work of finding them in tests: eight bucket entries walked
    // or mark words read cost about one compatibility test.
    template <class Fn>
    int64_t for_each_candidate(int32_t k, std::vector<uint64_t>& marks, Fn&& fn) const {
        if (locus_ == 0) {
            for (int32_t l = k + 1; l < len_; ++l) fn(l);
            return 0;
        }
        int64_t work = 0;
        for (int32_t b : fitting_[number_[k]]) {
            const std::vector<int32_t>& sets = bucket_[b];
            for (auto it = sets.rbegin(); it != sets.rend() && *it > k; ++it) {
                marks[*it / 64] |= uint64_t{1} << (*it % 64);
                ++work;
            }
        }
        const size_t first = static_cast<size_t>(k + 1) / 64;
        work += static_cast<int64_t>(marks.size() - std::min(first, marks.size()));
        for (size_t w = first; w < marks.size(); ++w)
            for (uint64_t bits = std::exchange(marks[w], 0); bits != 0; bits &= bits - 1)
                fn(static_cast<int32_t>(w * 64) + __builtin_ctzll(bits));
        return work / 8;
    }

  private:
    static constexpr int32_t kMostNumbers = 1 << 13;
    const ClassMasks& masks_;
    int32_t len_;
    size_t marks_;
    int32_t locus_ = 0;
    std::vector<int32_t> number_;                // [set]
    std::vector<uint64_t> words_;                // [number]: the class word it stands for
    std::vector<std::vector<int32_t>> fitting_;  // [number]: the numbers that fit with it
    std::vector<std::vector<int32_t>> bucket_;   // [number]: its sets, ascending
};

}  // namespace tarnwell
