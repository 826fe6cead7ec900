// KRT-T on simulated samples of full-sibling families: the triple phase and
// merging passes alone, the whole construction, the estimation pipeline with
// error iterations, and the reassignment screen.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "partition/screens.h"
#include "sibgroups/krt_t.h"
#include "sibgroups/pipeline.h"

namespace tarnwell {
namespace {

// Times enumerate_triplets alone, run_krt_t as a whole, estimate_partition with error iterations,
// and reassignment_candidates on a finished estimate. sample_table() supplies the genotypes and
// everyone() the list of all rows, both counted from one behind a placeholder entry. Samples and
// contexts are prepared before the loops, while result lists are declared inside them. Each
// iteration therefore starts with an empty result but uses the same context as the one before.
constexpr int32_t kLoci = 8;
constexpr int32_t kAlleles = 10;

// n offspring of families of 2 to 12 (the last one whatever is left), two
// random parents per family, alleles 1..kAlleles equally frequent.
dna_type sample_table(int32_t n, uint32_t seed = 2024) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> allele(1, kAlleles), coin(0, 1), size(2, 12);
    dna_type t;
    t.individual_count = n;
    t.locus_count = kLoci;
    t.table.assign(static_cast<size_t>(n) + 1, IntegerArray(2 * kLoci + 1, 0));
    int32_t i = 1;
    while (i <= n) {
        // Indexed by parent, locus and allele copy. The loops below also fill locus 0, which is
        // not read later; leaving out those draws would shift the generator and change the
        // samples.
        int32_t parents[2][kLoci + 1][2];
        for (auto& p : parents)
            for (auto& locus : p) locus[0] = allele(rng), locus[1] = allele(rng);
        // With n = 50 and i = 45 six rows are left, so a drawn size of 9 is cut to 6. The last
        // family can shrink to a single individual.
        const int32_t family = std::min(size(rng), n - i + 1);
        // i advances together with m, so the outer loop resumes at the first row of the next
        // family. Siblings stand in consecutive rows and are not shuffled.
        for (int32_t m = 0; m < family; ++m, ++i) {
            for (int32_t k = 1; k <= kLoci; ++k) {
                int32_t a = parents[0][k][coin(rng)], b = parents[1][k][coin(rng)];
                if (a > b) std::swap(a, b);
                t.table[i][2 * k - 1] = a;
                t.table[i][2 * k] = b;
            }
        }
    }
    // The genotypes were written straight into the table, so the index is built only once the last
    // one is in place.
    rebuild_genotype_index(t);
    return t;
}

// everyone(3) is 0, 1, 2, 3, where the leading 0 only fills the unused entry.
IntegerArray everyone(int32_t n) {
    IntegerArray a(1, 0);
    for (int32_t i = 1; i <= n; ++i) a.push_back(i);
    return a;
}

void BM_EnumerateTriplets(benchmark::State& state) {
    const int32_t n = static_cast<int32_t>(state.range(0));
    const dna_type t = sample_table(n);
    const IntegerArray individuals = everyone(n);
    EstimatorContext ctx(JobOptions{}, nullptr);
    size_t krts = 0;
    for (auto _ : state) {
        // Starts with the placeholder entry alone, which is why one is taken off the size when the
        // entries are counted.
        nodetype list(1);
        enumerate_triplets(ctx, individuals, list, t, n);
        krts = list.size() - 1;
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["krts"] = static_cast<double>(krts);
}
BENCHMARK(BM_EnumerateTriplets)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_RunKrtT(benchmark::State& state) {
    const int32_t n = static_cast<int32_t>(state.range(0));
    const dna_type t = sample_table(n);
    const IntegerArray individuals = everyone(n);
    JobOptions s;
    s.algorithm = Algorithm::KrtT;
    EstimatorContext ctx(s, nullptr);
    size_t groups = 0;
    for (auto _ : state) {
        partition_type p;
        run_krt_t(ctx, t, individuals, false, p);
        groups = p.size() - 1;
        benchmark::DoNotOptimize(p.data());
    }
    state.counters["groups"] = static_cast<double>(groups);
}
BENCHMARK(BM_RunKrtT)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

// Two error iterations on a sample with one typing error in ten individuals.
void BM_EstimatePartitionWithErrors(benchmark::State& state) {
    const int32_t n = static_cast<int32_t>(state.range(0));
    // Despite its name this table receives the typing errors below; it is the master copy that the
    // timed loop leaves alone.
    dna_type clean = sample_table(n);
    std::mt19937 rng(99);
    std::uniform_int_distribution<int32_t> who(1, n), locus(1, kLoci), allele(1, kAlleles);
    // n = 50 gives five replacements. The same genotype can be hit twice, and the new pair can
    // equal the old one, so n / 10 is the upper limit of changed genotypes.
    for (int32_t e = 0; e < n / 10; ++e) {
        const int32_t x = who(rng), k = locus(rng);
        int32_t a = allele(rng), b = allele(rng);
        if (a > b) std::swap(a, b);
        clean.table[x][2 * k - 1] = a;
        clean.table[x][2 * k] = b;
    }
    // sample_table() built the index before the replacements, so it has to be built again from the
    // changed genotypes.
    rebuild_genotype_index(clean);
    const IntegerArray individuals = everyone(n);
    JobOptions s;
    s.algorithm = algorithm_of_choice(static_cast<int>(state.range(1)));
    s.use_missing_value = true;
    s.number_of_error_iterations = "2";
    s.maximum_errors_per_locus = "1";
    EstimatorContext ctx(s, nullptr);
    for (auto _ : state) {
        // A fresh copy per iteration keeps anything the estimate does to its table from reaching
        // the next one. The copying is part of the measured time.
        dna_type t = clean;
        partition_type p;
        estimate_partition(ctx, t, individuals, false, p);
        benchmark::DoNotOptimize(p.data());
    }
}
BENCHMARK(BM_EstimatePartitionWithErrors)
    ->ArgsProduct({{50, 100, 200}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The screen against every group of the estimate, up to G x N x L tests.
void BM_ReassignmentCandidates(benchmark::State& state) {
    const int32_t n = static_cast<int32_t>(state.range(0));
    const dna_type t = sample_table(n);
    JobOptions s;
    s.algorithm = Algorithm::KrtT;
    EstimatorContext ctx(s, nullptr);
    partition_type p;
    // The estimate is made once, outside the loop; only the screen against its groups is timed.
    run_krt_t(ctx, t, everyone(n), false, p);
    const int32_t max_errors = static_cast<int32_t>(state.range(1));
    for (auto _ : state) {
        ReassignmentList r = reassignment_candidates(t, p, max_errors, ctx.compat);
        benchmark::DoNotOptimize(r.data());
    }
    state.counters["groups"] = static_cast<double>(p.size() - 1);
}
BENCHMARK(BM_ReassignmentCandidates)->ArgsProduct({{50, 100, 200}, {0, 2}});

}  // namespace
}  // namespace tarnwell

BENCHMARK_MAIN();
