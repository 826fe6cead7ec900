// Estimation at scale: one construction on a simulated sample of N individuals
// (10 loci, 10 equally frequent alleles, families of 10), with a given number
// of threads. One run per process, so the peak memory printed is the run's own.
//   bench_scale N ALGORITHM THREADS [TREE_MEMORY]
// ALGORITHM: g (KRT-G), t (KRT-T) or mg (KRT-MG, suggested settings).
// Prints: N, algorithm, threads, seconds, peak resident MB, groups, a checksum
// of the partition (equal checksums: equal partitions). bench/scale.sh runs
// the table.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "charts/genotype_table.h"
#include "shell/worker_pool.h"
#include "sibgroups/estimator_context.h"
#include "sibgroups/krt_g.h"
#include "sibgroups/krt_t.h"

namespace tarnwell {
namespace {

constexpr int32_t kLoci = 10;
constexpr int32_t kAlleles = 10;
constexpr int32_t kFamily = 10;

dna_type sample(int32_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> allele(1, kAlleles), coin(0, 1);
    dna_type t;
    t.individual_count = n;
    t.locus_count = kLoci;
    t.table.assign(static_cast<size_t>(n) + 1, IntegerArray(2 * kLoci + 1, 0));
    std::vector<int32_t> order(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) order[i] = i + 1;
    std::shuffle(order.begin(), order.end(), rng);  // families in no particular order
    int32_t parents[2][kLoci + 1][2];
    for (int32_t i = 0; i < n; ++i) {
        if (i % kFamily == 0)
            for (auto& p : parents)
                for (auto& locus : p) locus[0] = allele(rng), locus[1] = allele(rng);
        IntegerArray& row = t.table[order[i]];
        for (int32_t k = 1; k <= kLoci; ++k) {
            int32_t a = parents[0][k][coin(rng)], b = parents[1][k][coin(rng)];
            if (a > b) std::swap(a, b);
            row[2 * k - 1] = a;
            row[2 * k] = b;
        }
    }
    rebuild_genotype_index(t);
    return t;
}

uint64_t checksum(const partition_type& p) {
    uint64_t h = 1469598103934665603ull;
    for (size_t g = 1; g < p.size(); ++g) {
        for (size_t i = 1; i < p[g].members.size(); ++i)
            h = (h ^ static_cast<uint64_t>(p[g].members[i])) * 1099511628211ull;
        h = (h ^ 0xffffu) * 1099511628211ull;
    }
    return h;
}

}  // namespace
}  // namespace tarnwell

int main(int argc, char** argv) {
    using namespace tarnwell;
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_scale N g|t|mg THREADS [TREE_MEMORY]\n");
        return 2;
    }
    const int32_t n = std::atoi(argv[1]);
    const std::string alg = argv[2];
    const int threads = std::atoi(argv[3]);
    const int32_t tree_memory = argc > 4 ? std::atoi(argv[4]) : 1000;
    const dna_type t = sample(n, 20270101u + static_cast<uint32_t>(n));
    JobOptions settings;
    settings.algorithm = alg == "t"    ? Algorithm::KrtT
                         : alg == "mg" ? Algorithm::KrtMG
                                       : Algorithm::KrtG;
    IntegerArray rows(1, 0);
    for (int32_t i = 1; i <= n; ++i) rows.push_back(i);

    std::unique_ptr<WorkerPool> pool;
    if (threads > 1) pool = std::make_unique<WorkerPool>(threads);
    EstimatorContext ctx(settings, tree_memory);
    ctx.pool = pool.get();
    partition_type p;
    const auto start = std::chrono::steady_clock::now();
    if (settings.algorithm == Algorithm::KrtT)
        run_krt_t(ctx, t, rows, false, p);
    else
        run_krt_g(ctx, t, rows, false, p);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%d %s %d %.3f %.0f %zu %016llx\n", n, alg.c_str(), threads, seconds,
                static_cast<double>(usage.ru_maxrss) / 1024.0, p.size() - 1,
                static_cast<unsigned long long>(checksum(p)));
    return 0;
}
