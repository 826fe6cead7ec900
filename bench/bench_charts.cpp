// Reading and extracting a large Genotype Chart: 5000 individuals, 40 loci
// (80 allele columns), a file of about 2 MB.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "charts/chart_files.h"
#include "charts/genotype_table.h"
#include "jobs/workspace.h"

namespace {

// Times a chart's trip between disk and memory: opening the file into a Workspace, extracting the
// genotype table from it, doing both in a row, and saving it again. The benchmarks share one
// generated file, which chart_file() writes on its first call and main removes after the last run.
// Extracting and saving open the chart once before their loops, so only the later step is timed
// there.
constexpr int kIndividuals = 5000;
constexpr int kLoci = 40;

// The static initialiser runs once, so later calls just return the path. The process id in the
// name keeps two runs at the same time from sharing a file. The stream is closed as the lambda
// returns, so a reader finds the whole text on disk.
const std::string& chart_file() {
    static const std::string path = [] {
        std::string p = "/tmp/tarnwell_bench_charts_" + std::to_string(getpid()) + ".dat";
        std::mt19937 gen(12345);
        std::uniform_int_distribution<int> allele(0, 11);  // 12 alleles per locus
        std::ofstream out(p, std::ios::binary);
        for (int i = 0; i < kIndividuals; ++i) {
            for (int k = 0; k < kLoci; ++k) {
                for (int a = 0; a < 2; ++a) {
                    if (k || a) out << ',';
                    // Locus k draws from 1000 + 25k to 1022 + 25k in steps of two: 1000 to 1022 at
                    // k = 0, 1975 to 1997 at k = 39. Loci never overlap and each allele has four
                    // digits, so a row takes 320 digits, 79 commas and two line-end bytes, 401 in
                    // all.
                    out << 1000 + 25 * k + 2 * allele(gen);
                }
            }
            out << "\r\n";
        }
        return p;
    }();
    return path;
}

void BM_OpenGenotypeChart(benchmark::State& state) {
    tarnwell::Workspace ws;
    for (auto _ : state) tarnwell::open_genotype_chart(ws, chart_file());
    // Opening at the end makes tellg() the file size, which is counted once per iteration.
    state.SetBytesProcessed(
        state.iterations() *
        static_cast<int64_t>(
            std::ifstream(chart_file(), std::ios::binary | std::ios::ate).tellg()));
}
BENCHMARK(BM_OpenGenotypeChart)->Unit(benchmark::kMillisecond);

void BM_ExtractGenotypeTable(benchmark::State& state) {
    tarnwell::Workspace ws;
    tarnwell::open_genotype_chart(ws, chart_file());
    for (auto _ : state) {
        tarnwell::dna_type t;
        tarnwell::extract_genotype_table(ws, t);
        benchmark::DoNotOptimize(t.genotype_list.data());
    }
}
BENCHMARK(BM_ExtractGenotypeTable)->Unit(benchmark::kMillisecond);

// The figure that matters: from the file to the genotype table.
void BM_OpenAndExtract(benchmark::State& state) {
    for (auto _ : state) {
        tarnwell::Workspace ws;
        tarnwell::open_genotype_chart(ws, chart_file());
        tarnwell::dna_type t;
        tarnwell::extract_genotype_table(ws, t);
        benchmark::DoNotOptimize(t.genotype_list.data());
    }
}
BENCHMARK(BM_OpenAndExtract)->Unit(benchmark::kMillisecond);

void BM_SaveGenotypeChart(benchmark::State& state) {
    tarnwell::Workspace ws;
    tarnwell::open_genotype_chart(ws, chart_file());
    // Iterations save to the same path, so one remove after the loop clears up.
    const std::string out = chart_file() + ".saved";
    for (auto _ : state) tarnwell::save_genotype_chart(ws, out);
    std::remove(out.c_str());
}
BENCHMARK(BM_SaveGenotypeChart)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(chart_file().c_str());
    return 0;
}
