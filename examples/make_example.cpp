// Makes an example genotype chart and its truth: by default 40 individuals in
// full-sib families of 3 to 8, 6 loci with 8 alleles each, in shuffled order.
// Deterministic: the same files come out every time.
//   g++ -std=c++20 -Isrc examples/make_example.cpp -o /tmp/make_example
//   /tmp/make_example examples/example_genotypes.txt examples/example_truth.txt
//   /tmp/make_example examples/bootstrap_genotypes.txt examples/bootstrap_truth.txt 100 10
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "partition/random.h"

using tarnwell::Random;

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: make_example CHART TRUTH [INDIVIDUALS LOCI]\n");
        return 2;
    }
    // atoi gives 0 for text that is not a number, so a mistyped count is refused by the test
    // below.
    const int kIndividuals = argc == 5 ? std::atoi(argv[3]) : 40;
    const int kLoci = argc == 5 ? std::atoi(argv[4]) : 6;
    constexpr int kAlleles = 8;
    if (kIndividuals < 1 || kLoci < 1) {
        std::fprintf(stderr, "make_example: INDIVIDUALS and LOCI must be positive\n");
        return 2;
    }
    Random rng;
    // With the seed fixed, the order of the draws decides the files: an added or moved draw
    // changes those after it.
    rng.set_seed(20240611);

    // Family sizes 3..8 adding up to 40.
    std::vector<int> sizes;
    // Draws 3 to 8 while more than 8 are left, and draws again when 1 or 2 would remain: with 10
    // left, 8 is refused and 7 leaves a last family of 3. The last 8 or fewer form one family, so
    // INDIVIDUALS below 3 gives a single smaller one.
    for (int left = kIndividuals; left > 0;) {
        int s = left <= 8 ? left : 3 + static_cast<int>(rng.random_below(6));
        if (left - s != 0 && left - s < 3) continue;
        sizes.push_back(s);
        left -= s;
    }

    struct Ind {
        int family;
        std::vector<std::array<int, 2>> alleles;
    };
    std::vector<Ind> inds;
    // Allele codes as fragment lengths: 120, 122, ..., 134.
    auto allele = [&] { return 120 + 2 * static_cast<int>(rng.random_below(kAlleles)); };
    for (size_t f = 0; f < sizes.size(); ++f) {
        std::vector<std::array<int, 2>> parents[2];
        for (auto& p : parents) {
            p.resize(static_cast<size_t>(kLoci));
            for (auto& l : p)
                for (int& a : l) a = allele();
        }
        for (int k = 0; k < sizes[f]; ++k) {
            Ind ind{static_cast<int>(f) + 1, std::vector<std::array<int, 2>>(static_cast<size_t>(kLoci))};
            for (int l = 0; l < kLoci; ++l) {
                // One allele is picked from each parent; the smaller is stored first, so the order
                // does not tell which parent gave it.
                int a = parents[0][l][rng.random_below(2)];
                int b = parents[1][l][rng.random_below(2)];
                ind.alleles[l][0] = a < b ? a : b;
                ind.alleles[l][1] = a < b ? b : a;
            }
            inds.push_back(ind);
        }
    }
    // Shuffles from the end, with j up to and including i so that an individual may stay in place.
    // Labels are given after this, so their numbers do not follow the families.
    for (int i = kIndividuals - 1; i > 0; --i) {
        int j = static_cast<int>(rng.random_below(static_cast<uint32_t>(i + 1)));
        std::swap(inds[i], inds[j]);
    }

    FILE* chart = std::fopen(argv[1], "wb");
    FILE* truth = std::fopen(argv[2], "wb");
    if (!chart || !truth) {
        std::perror("make_example");
        return 1;
    }
    std::fprintf(truth, "individual,family\n");
    for (int i = 0; i < kIndividuals; ++i) {
        // Holds "ind", the 10 digits of the largest int and the end mark; %02d only pads, so 100
        // gives ind100.
        char label[16];
        std::snprintf(label, sizeof label, "ind%02d", i + 1);
        std::fprintf(chart, "%s", label);
        for (const auto& l : inds[i].alleles) std::fprintf(chart, ",%d,%d", l[0], l[1]);
        std::fprintf(chart, "\r\n");
        std::fprintf(truth, "%s,%d\n", label, inds[i].family);
    }
    std::fclose(chart);
    std::fclose(truth);
    return 0;
}
