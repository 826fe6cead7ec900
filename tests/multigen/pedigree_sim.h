// Simulated three-generation samples with known parents: founders, their
// offspring, and the offspring of pairs of those. Shared by the tests and
// the benchmark.
#pragma once
#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "charts/genotype_table.h"
#include "multigen/parent_pairs.h"
#include "multigen/pedigree_search.h"

namespace tarnwell::pedigree_sim {

struct Sample {
    dna_type table;
    PedigreeType parents;        // the truth, smaller parent first, (0, 0) for founders
    frequency_list frequencies;  // alleles equally frequent
    IntegerArray generation;     // 0 founders, 1, 2
};

// n individuals, a fifth of them founders, then two generations of roughly
// equal size; each offspring comes from a random couple of the generation
// before.
inline Sample simulate(int32_t n, int32_t loci, int32_t alleles, unsigned seed) {
    std::mt19937 gen(seed);
    Sample s;
    s.frequencies.assign(static_cast<size_t>(loci) + 1, RealArray(1, 0.0));
    for (int32_t k = 1; k <= loci; ++k)
        for (int32_t a = 1; a <= alleles; ++a) s.frequencies[k].push_back(1.0 / alleles);

    const int32_t founders = std::max(2, n / 5);
    const int32_t second = std::max(2, (n - founders) / 2);
    dna_type& t = s.table;
    t.individual_count = n;
    t.locus_count = loci;
    t.table.assign(static_cast<size_t>(n) + 1, IntegerArray(2 * static_cast<size_t>(loci) + 1, 0));
    s.parents.assign(static_cast<size_t>(n) + 1, Pair{});
    s.generation.assign(static_cast<size_t>(n) + 1, 0);
    for (int32_t i = founders + 1; i <= n; ++i) s.generation[i] = i <= founders + second ? 1 : 2;
    std::uniform_int_distribution<int32_t> allele(1, alleles);
    std::uniform_int_distribution<int> coin(0, 1);
    for (int32_t i = 1; i <= founders; ++i)
        for (int32_t c = 1; c <= 2 * loci; ++c) t.table[i][c] = allele(gen);
    // Couples of a generation: disjoint random pairs of its members.
    auto couples = [&](int32_t first, int32_t last) {
        std::vector<int32_t> members;
        for (int32_t i = first; i <= last; ++i) members.push_back(i);
        std::shuffle(members.begin(), members.end(), gen);
        std::vector<Pair> out;
        for (size_t m = 0; m + 1 < members.size(); m += 2)
            out.push_back(
                Pair{std::min(members[m], members[m + 1]), std::max(members[m], members[m + 1])});
        return out;
    };
    auto offspring = [&](int32_t first, int32_t last, const std::vector<Pair>& pairs) {
        std::uniform_int_distribution<size_t> pick(0, pairs.size() - 1);
        for (int32_t i = first; i <= last; ++i) {
            const Pair p = pairs[pick(gen)];
            s.parents[i] = p;
            for (int32_t k = 1; k <= loci; ++k) {
                t.table[i][2 * k - 1] = t.table[p.first][2 * k - 1 + coin(gen)];
                t.table[i][2 * k] = t.table[p.second][2 * k - 1 + coin(gen)];
            }
        }
    };
    offspring(founders + 1, founders + second, couples(1, founders));
    offspring(founders + second + 1, n, couples(founders + 1, founders + second));
    for (int32_t i = 1; i <= n; ++i)
        for (int32_t k = 1; k <= loci; ++k)
            if (t.table[i][2 * k - 1] > t.table[i][2 * k])
                std::swap(t.table[i][2 * k - 1], t.table[i][2 * k]);
    rebuild_genotype_index(t);
    return s;
}

// Alters each genotype (individual and locus) with the given chance: one of
// its two alleles becomes another allele of the locus.
inline void add_errors(Sample& s, double rate, int32_t alleles, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(0, 1);
    std::uniform_int_distribution<int32_t> other(1, alleles - 1);
    std::uniform_int_distribution<int> coin(0, 1);
    dna_type& t = s.table;
    for (int32_t i = 1; i <= t.individual_count; ++i)
        for (int32_t k = 1; k <= t.locus_count; ++k) {
            if (u(gen) >= rate) continue;
            int32_t& a = t.table[i][2 * k - 1 + coin(gen)];
            const int32_t b = other(gen);
            a = b >= a ? b + 1 : b;
            if (t.table[i][2 * k - 1] > t.table[i][2 * k])
                std::swap(t.table[i][2 * k - 1], t.table[i][2 * k]);
        }
    rebuild_genotype_index(t);
}

// The individuals' generations as an ages file: number, generation, sex unknown.
inline void write_ages(const Sample& s, const std::string& path) {
    std::ofstream a(path, std::ios::binary);
    a << "individual,birth,sex\n";
    for (int32_t i = 1; i <= s.table.individual_count; ++i) a << i << ',' << s.generation[i] << ",?\n";
}

// The sample as a genotype chart file and a frequency file.
inline void write_files(const Sample& s, const std::string& chart, const std::string& freqs) {
    std::ofstream c(chart, std::ios::binary);
    for (int32_t i = 1; i <= s.table.individual_count; ++i) {
        for (int32_t col = 1; col <= 2 * s.table.locus_count; ++col)
            c << (col > 1 ? "," : "") << s.table.table[i][col];
        c << "\r\n";
    }
    std::ofstream f(freqs, std::ios::binary);
    for (size_t k = 1; k < s.frequencies.size(); ++k) {
        for (size_t a = 1; a < s.frequencies[k].size(); ++a) f << s.frequencies[k][a] << "\n";
        f << "-1\n";
    }
}

}  // namespace tarnwell::pedigree_sim
