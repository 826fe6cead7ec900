// The multiple-generation experiments on simulated three-generation samples
// (a fifth founders, then two generations), 10 loci of 10 equally frequent
// alleles: the parent-pair lists on one and several threads, and one seeded
// annealing run, whose levels and moves are reported as counters.
#include <benchmark/benchmark.h>

#include <map>

#include "../tests/multigen/pedigree_sim.h"
#include "multigen/parent_pairs.h"
#include "multigen/pedigree_search.h"
#include "shell/worker_pool.h"

namespace {

using namespace tarnwell;

// Times the two stages of the pedigree search, building the parent-pair lists and annealing on
// them. sample() simulates each size once and keeps it in a static map, so both benchmarks and all
// thread counts see the same individuals. The references it returns stay valid when other sizes
// are added, because std::map does not move its elements.
const pedigree_sim::Sample& sample(int32_t n) {
    static std::map<int32_t, pedigree_sim::Sample> samples;
    auto it = samples.find(n);
    if (it == samples.end()) it = samples.emplace(n, pedigree_sim::simulate(n, 10, 10, 17)).first;
    return it->second;
}

void BM_ParentPairLists(benchmark::State& state) {
    const auto& s = sample(static_cast<int32_t>(state.range(0)));
    const int threads = static_cast<int>(state.range(1));
    // The transmission tables are computed before the loop, so only the building of the lists is
    // timed.
    const frequency_list_list tables = transmission_tables(s.frequencies, s.table);
    WorkerPool pool(threads);
    int64_t entries = 0;
    for (auto _ : state) {
        // With one thread the pool exists but is not handed over, so that run gets a null pointer
        // in its place.
        const LikListList lists = parent_pair_lists(tables, s.table, threads > 1 ? &pool : nullptr);
        // Set back in each iteration, so the average describes one set of lists.
        entries = 0;
        for (size_t i = 1; i < lists.size(); ++i) entries += high(lists[i].pairs);
        benchmark::DoNotOptimize(lists.data());
    }
    state.counters["entries_per_individual"] =
        static_cast<double>(entries) / static_cast<double>(state.range(0));
}
BENCHMARK(BM_ParentPairLists)
    ->ArgsProduct({{50, 100, 200}, {1, 4}})
    ->ArgNames({"N", "threads"})
    ->Unit(benchmark::kMillisecond);

void BM_AnnealPedigree(benchmark::State& state) {
    const int32_t n = static_cast<int32_t>(state.range(0));
    const auto& s = sample(n);
    const LikListList lists =
        parent_pair_lists(transmission_tables(s.frequencies, s.table), s.table);
    AnnealParameters parameters;
    parameters.step_traces = false;
    MCMCSummaryType record;
    PedigreeType pedigree;
    RealArray ratios;
    for (auto _ : state) {
        Random random;
        // Seeding inside the loop makes each iteration start the annealing from the same random
        // state.
        random.set_seed(1234567890);
        anneal_pedigree(random, lists, pedigree, ratios, record, parameters);
    }
    int32_t wrong = 0;
    // An individual adds one, whether one parent of its pair differs or both.
    for (int32_t i = 1; i <= n; ++i) wrong += pedigree[i] == s.parents[i] ? 0 : 1;
    const double levels = high(record.traces[3]);
    state.counters["levels"] = levels;
    // Each level makes chain_length moves, so 100 levels of 2000 would be reported as 200000.
    state.counters["moves"] = levels * record.chain_length;
    state.counters["wrong_parents"] = wrong;
    state.counters["final_total"] = record.final_total;
}
// A single iteration, so the time and the counters describe the same run.
BENCHMARK(BM_AnnealPedigree)
    ->ArgName("N")
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
BENCHMARK_MAIN();
