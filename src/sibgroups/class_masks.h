// The classes a set shows at each locus as bits, and the compatibility test
// of a union read from its parts' bits.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "charts/genotype_table.h"
#include "partition/compatibility.h"
#include "shell/types.h"

namespace tarnwell {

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
        widest_ = widest;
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
        int32_t examined = 0;  // loci the last test looked at: its work
    };
    Scratch new_scratch() const {
        return Scratch{std::vector<Memo>((static_cast<size_t>(loci_) + 1) * kMemoSize),
                       std::vector<uint64_t>(static_cast<size_t>(widest_), 0)};
    }

    // group_compatible of the union of the sets whose class masks are given;
    // the scratch is the calling thread's. The loci looked at are left in
    // scratch.examined.
    template <class... Masks>
    bool compatible_with(Scratch& scratch, const Masks*... m) const {
        int32_t k = 1;
        for (; k <= loci_; ++k) {
            const int32_t w0 = start_[k], w1 = start_[k + 1];
            if (w1 - w0 == 1) {
                if (!single_word_locus(scratch, (m[w0] | ...), k)) break;
                continue;
            }
            uint64_t* u = scratch.wide.data();
            for (int32_t w = w0; w < w1; ++w) u[w - w0] = (m[w] | ...);
            if (!locus(u, k)) break;
        }
        scratch.examined = std::max(std::min(k, loci_), 1);
        return k > loci_;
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
        Memo& slot =
            scratch.memo[static_cast<size_t>(k) * kMemoSize +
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
    int32_t widest_ = 0;        // words of the widest locus
};

}  // namespace tarnwell
