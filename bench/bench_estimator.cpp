// Partition estimates of simulated-looking samples: families of 5-15 offspring
// drawn by Mendelian sampling from random parents, 8-12 equally frequent alleles
// per locus. Args: individuals N, loci L.
//   bench_estimator --benchmark_filter='KrtG/200/10'
// Counters: groups formed, share of true families recovered whole, tree nodes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <vector>

#include "charts/genotype_table.h"
#include "partition/random.h"
#include "sibgroups/estimator_context.h"
#include "sibgroups/krt_g.h"

namespace tarnwell {
namespace {

// Times run_krt_g on simulated families and measures how well its result matches them. simulate()
// builds a Sample whose table and family numbers share the same one-based row index, run() repeats
// the estimate on it, and share_recovered() compares the last partition with the true families.
// KrtG and KrtMG differ only in the algorithm they pass, and the seed is fixed, so for equal
// arguments both work on the same sample.
struct Sample {
    dna_type table;
    std::vector<int32_t> family;  // [row], one-based
};

// Adds whole families until n rows exist, cutting the last one to the places left, then shuffles
// and copies them into the table. Every draw comes from the one generator r, so an added or moved
// draw changes all that follows it.
Sample simulate(int32_t n, int32_t loci, int32_t seed) {
    Random r;
    r.set_seed(seed);
    std::vector<int32_t> alleles(static_cast<size_t>(loci) + 1);
    for (int32_t k = 1; k <= loci; ++k) alleles[k] = 8 + static_cast<int32_t>(r.random_below(5));

    std::vector<std::vector<int32_t>> rows;
    std::vector<int32_t> fam;
    int32_t f = 0;
    while (static_cast<int32_t>(rows.size()) < n) {
        ++f;
        // The draw gives 5 + 0..10, so 5 to 15 offspring.
        const int32_t size = std::min<int32_t>(5 + static_cast<int32_t>(r.random_below(11)),
                                               n - static_cast<int32_t>(rows.size()));
        std::vector<int32_t> mother(2 * static_cast<size_t>(loci) + 1), father(mother.size());
        for (int32_t q = 1; q <= 2 * loci; ++q) {
            // Two columns belong to each locus: q = 1 and 2 give k = 1, q = 3 and 4 give k = 2.
            const int32_t k = (q + 1) / 2;
            mother[q] = 1 + static_cast<int32_t>(r.random_below(alleles[k]));
            father[q] = 1 + static_cast<int32_t>(r.random_below(alleles[k]));
        }
        for (int32_t c = 0; c < size; ++c) {
            std::vector<int32_t> row(mother.size(), 0);
            for (int32_t k = 1; k <= loci; ++k) {
                // Picks one of the parent's two columns at the locus with equal chance; for k = 3
                // that is column 5 or 6. The father's allele is drawn separately below.
                int32_t a = mother[2 * k - 1 + static_cast<int32_t>(r.random_below(2))];
                int32_t b = father[2 * k - 1 + static_cast<int32_t>(r.random_below(2))];
                order_pair(a, b);
                row[2 * k - 1] = a;
                row[2 * k] = b;
            }
            rows.push_back(row);
            fam.push_back(f);
        }
    }
    // Sampled in no particular order.
    for (int32_t i = n - 1; i > 0; --i) {
        // Swaps place i with a random place from 0 to i. The family numbers get the same swap as
        // the rows, otherwise fam[i] would no longer describe rows[i].
        const int32_t j = static_cast<int32_t>(r.random_below(static_cast<uint32_t>(i + 1)));
        std::swap(rows[i], rows[j]);
        std::swap(fam[i], fam[j]);
    }
    Sample s;
    s.table.individual_count = n;
    s.table.locus_count = loci;
    // Row 0 and column 0 are placeholders, so that individuals and allele columns count from one.
    s.table.table.assign(1, IntegerArray(2 * static_cast<size_t>(loci) + 1, 0));
    s.family.assign(1, 0);
    for (int32_t i = 0; i < n; ++i) {
        s.table.table.push_back(rows[i]);
        s.family.push_back(fam[i]);
    }
    rebuild_genotype_index(s.table);
    return s;
}

// A family counts only if some group has exactly its members. One stranger or one missing sibling
// is enough to fail it; 15 exact matches among 20 families give 0.75.
double share_recovered(const Sample& s, const partition_type& p) {
    std::map<int32_t, std::vector<int32_t>> truth;
    // Rows are visited in rising order, so each true family is listed in ascending order. The
    // element-by-element comparison below therefore needs the members of a group in ascending
    // order too; its begin() + 1 skips the placeholder.
    for (int32_t i = 1; i < static_cast<int32_t>(s.family.size()); ++i) truth[s.family[i]].push_back(i);
    int32_t exact = 0;
    for (auto& [f, m] : truth)
        for (size_t g = 1; g < p.size(); ++g)
            if (std::equal(m.begin(), m.end(), p[g].members.begin() + 1, p[g].members.end())) {
                ++exact;
                break;
            }
    return static_cast<double>(exact) / static_cast<double>(truth.size());
}

void run(benchmark::State& state, Algorithm algorithm) {
    const int32_t n = static_cast<int32_t>(state.range(0));
    const int32_t loci = static_cast<int32_t>(state.range(1));
    const Sample s = simulate(n, loci, 20261230);
    JobOptions settings;
    settings.algorithm = algorithm;  // KRT-MG with "Use Suggested Settings" checked (the default)
    IntegerArray rows = new_list();
    for (int32_t i = 1; i <= n; ++i) rows.push_back(i);
    partition_type p;
    int64_t nodes = 0;
    for (auto _ : state) {
        // Built anew in each iteration, so nothing held in the context passes from one estimate to
        // the next, and its construction is part of the time.
        EstimatorContext ctx(settings, nullptr);
        run_krt_g(ctx, s.table, rows, false, p);
        nodes = std::max<int64_t>(nodes, ctx.tree.used);
        benchmark::DoNotOptimize(p.data());
    }
    // Entry 0 of a partition is a placeholder and not a group.
    state.counters["groups"] = static_cast<double>(p.size() - 1);
    state.counters["recovered"] = share_recovered(s, p);
    state.counters["tree_nodes"] = static_cast<double>(nodes);
}

void KrtG(benchmark::State& state) { run(state, Algorithm::KrtG); }
void KrtMG(benchmark::State& state) { run(state, Algorithm::KrtMG); }

// Sample size varies at 10 loci, then the number of loci varies at 200 individuals; {200, 10} from
// the loop is the middle point of that second series.
void sizes(benchmark::internal::Benchmark* b) {
    for (int n : {50, 200, 500, 1000}) b->Args({n, 10});
    b->Args({200, 6});
    b->Args({200, 12});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(KrtG)->Apply(sizes);
BENCHMARK(KrtMG)->Apply(sizes);

}  // namespace
}  // namespace tarnwell

BENCHMARK_MAIN();
