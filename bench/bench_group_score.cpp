// Group score, compatibility test and partition-list filling on synthetic
// full-sibling families.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "partition/compatibility.h"
#include "sibgroups/estimator_context.h"
#include "sibgroups/group_records.h"

namespace tarnwell {
namespace {

// Times four operations on their own: scoring a group, testing it for compatibility, offering
// groups to a PartitionList and building the term tables. The first two work on the sibship from
// family_table() and take its first n individuals as the group, so the members are true siblings
// at every size. Inputs are drawn from fixed seeds before the loops, which keeps the random draws
// out of the times.
constexpr int32_t kLoci = 10;
constexpr int32_t kMembers = 30;

// kMembers full siblings of two random parents, alleles 1..12 at each locus.
dna_type family_table() {
    std::mt19937 rng(42);
    std::uniform_int_distribution<int32_t> allele(1, 12), coin(0, 1);
    dna_type t;
    t.individual_count = kMembers;
    t.locus_count = kLoci;
    t.table.assign(kMembers + 1, IntegerArray(2 * kLoci + 1, 0));
    for (int32_t k = 1; k <= kLoci; ++k) {
        // p[0] and p[1] are the two parents' allele pairs at this locus. Braced lists are
        // evaluated from left to right, so the order of the draws is fixed.
        const int32_t p[2][2] = {{allele(rng), allele(rng)}, {allele(rng), allele(rng)}};
        for (int32_t i = 1; i <= kMembers; ++i) {
            int32_t a = p[0][coin(rng)], b = p[1][coin(rng)];
            // Keeps the smaller allele in the first column of each pair.
            if (a > b) std::swap(a, b);
            t.table[i][2 * k - 1] = a;
            t.table[i][2 * k] = b;
        }
    }
    return t;
}

void BM_GroupScore(benchmark::State& state) {
    const dna_type t = family_table();
    EstimatorContext ctx(JobOptions{}, nullptr);
    // The lists and term tables are set up before the loop and for kMembers, the largest group
    // size among the arguments.
    prepare_lists(ctx, 3000, kMembers);
    build_term_tables(ctx, kMembers);
    const int32_t n = static_cast<int32_t>(state.range(0));
    std::vector<int32_t> members(n);
    // A zero-based array of one-based row numbers: n = 3 gives 1, 2, 3.
    for (int32_t i = 0; i < n; ++i) members[i] = i + 1;
    for (auto _ : state) benchmark::DoNotOptimize(group_score(ctx, members.data(), n, t));
}
BENCHMARK(BM_GroupScore)->Arg(2)->Arg(5)->Arg(10)->Arg(20)->Arg(30);

void BM_GroupCompatible(benchmark::State& state) {
    const dna_type t = family_table();
    CompatScratch scratch;
    // The second argument picks the options. The table holds alleles 1 to 12 only, so 999 never
    // occurs in it, and the runs with 1 show what the other options cost on complete genotypes.
    const CompatOptions opt = state.range(1) ? CompatOptions{true, true, 999} : CompatOptions{};
    const int32_t n = static_cast<int32_t>(state.range(0));
    std::vector<int32_t> members(n);
    for (int32_t i = 0; i < n; ++i) members[i] = i + 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(group_compatible(members.data(), n, t, opt, scratch));
}
BENCHMARK(BM_GroupCompatible)->ArgsProduct({{2, 5, 10, 20, 30}, {0, 1}});

// 1.5 million offers of 1..8 members into a list of capacity 3000; scores
// rise slowly with many ties, so the list keeps replacing its lowest entry.
void BM_PartitionListFill(benchmark::State& state) {
    constexpr int32_t kOffers = 1500000;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> size(1, 8), member(1, 2000), step(0, 63);
    std::vector<int32_t> sizes(kOffers), members(kOffers * 8);
    std::vector<long double> scores(kOffers);
    for (int32_t i = 0; i < kOffers; ++i) {
        sizes[i] = size(rng);
        // Every offer owns eight places starting at i * 8, and all are filled although only the
        // first sizes[i] are offered. This keeps the address of an offer independent of the sizes
        // before it.
        for (int32_t j = 0; j < 8; ++j) members[i * 8 + j] = member(rng);
        // The random part is 0 to 7.875 in steps of 1/8, and the rising part grows from 0 to about
        // 15 over all offers. Late offers thus tend to beat early ones, though not one by one.
        scores[i] = step(rng) / 8.0L + i / 100000.0L;
    }
    // Only the scores are shuffled; members and sizes stay in place, so both arguments offer the
    // same groups.
    if (state.range(0) == 0) std::shuffle(scores.begin(), scores.end(), rng);
    PartitionList list;
    int64_t replaced = 0;
    for (auto _ : state) {
        list.prepare(3000, 2000);
        // Set back in each iteration, so the counter reports one filling and not the sum of all.
        replaced = 0;
        for (int32_t i = 0; i < kOffers; ++i) {
            // Has to be read before add(), which may change both the count and the lowest score.
            replaced += list.count() == 3000 && scores[i] > list.lowest_score();
            list.add(&members[i * 8], sizes[i], scores[i]);
        }
        benchmark::DoNotOptimize(list.lowest_slot());
    }
    state.SetItemsProcessed(state.iterations() * kOffers);
    state.counters["replaced"] = static_cast<double>(replaced);
}
// Arg 1: rising scores (most offers replace an entry); 0: the same scores shuffled.
BENCHMARK(BM_PartitionListFill)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The context is built once outside the loop, so the time covers emptying the cache and building
// the tables, not setting up the context.
void BM_BuildTermTables(benchmark::State& state) {
    EstimatorContext ctx(JobOptions{}, nullptr);
    for (auto _ : state) {
        ctx.term_cache->clear();  // cold: the first construction of a context
        build_term_tables(ctx, static_cast<int32_t>(state.range(0)));
    }
}
BENCHMARK(BM_BuildTermTables)
    ->Arg(59)
    ->Arg(200)
    ->Arg(500)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarnwell

BENCHMARK_MAIN();
