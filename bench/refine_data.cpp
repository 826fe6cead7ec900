// The data sets of the refinement benchmark, made by the program's own
// simulator, and the distance of an exported partition to their truth.
//   refine_data make DIR      one chart.csv and truth.csv per data set and seed
//   refine_data distance TRUTH PARTITION
//   refine_data time CHART LOCI START THREADS [MISSING]
//                             the refinement alone from an exported start, in ms
// bench/refine.sh runs the constructions with and without the refinement on them.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <chrono>

#include "charts/chart_files.h"
#include "charts/genotype_table.h"
#include "jobs/workspace.h"
#include "partition/likelihood_refine.h"
#include "partition/partition_distance.h"
#include "resample/simulated_data.h"
#include "shell/worker_pool.h"
#include "sibgroups/estimator_context.h"

namespace tarnwell {
namespace {

namespace fs = std::filesystem;

// Makes simulated charts with known families, measures the distance between two partitions, and
// times the likelihood refinement from a given start. make() lists the Specs and write_set() turns
// each one and a seed into a directory of files; read_partition() reads partitions back for the
// other two modes. The modes share no state except these files, and main picks one by its name and
// the number of arguments. make() fills Spec by position, so its fields cannot be reordered
// without changing the data sets.
struct Spec {
    std::string name;
    int32_t n = 200;
    int32_t loci = 10;
    int32_t alleles = 10;
    int32_t family_min = 10, family_max = 10;  // sizes drawn in this range
    double altered = 0;                      // share of alleles replaced by another
    double missing = 0;                      // share of genotypes written 999 999
    bool snp = false;                        // biallelic, frequencies drawn; mothers shared by two families
};

// Draws the families, simulates their genotypes, then alters and blanks some of them before
// writing. The truth is fixed before the damage, so it describes the real families. All draws come
// from one generator, so their order is part of what defines a data set.
void write_set(const Spec& s, uint32_t seed, const fs::path& dir) {
    Random random;
    // Seeds 1, 2 and 3 become 7936, 15855 and 23774.
    random.random_seed = seed * 7919u + 17u;
    partition_type truth(1);
    IntegerArray family = new_list();
    int32_t next = 1;
    while (next <= s.n) {
        const int32_t span = s.family_max - s.family_min + 1;
        int32_t size = s.family_min + static_cast<int32_t>(random.random_below(static_cast<uint32_t>(span)));
        // The last family takes only the individuals that are left, so it may fall below
        // family_min.
        size = std::min(size, s.n - next + 1);
        partitionunit u;
        // Families are runs of consecutive individuals; next is the first one not yet placed.
        for (int32_t k = 0; k < size; ++k) u.members.push_back(next++);
        truth.push_back(u);
        const int32_t g = high(truth);
        // With snp set, groups 1 and 2 share the number 1, groups 3 and 4 the number 2, and so on.
        // Otherwise each group has its own.
        family.push_back(s.snp ? (g + 1) / 2 : g);
    }
    frequency_list freq = uniform_frequencies(s.loci, s.alleles);
    if (s.snp)
        for (int32_t l = 1; l <= s.loci; ++l) {
            const double p = 0.1 + 0.8 * random.random_fraction();
            // Entry 0 is a placeholder; alleles 1 and 2 get p and 1 - p, with p between 0.1 and
            // 0.9.
            freq[static_cast<size_t>(l)] = {0, p, 1 - p};
        }
    dna_type table, parents;
    simulate_families(random, freq, truth, family, table, parents);
    for (int32_t i = 1; i <= table.individual_count; ++i)
        for (int32_t l = 1; l <= table.locus_count; ++l) {
            // The two alleles are tested separately, so one genotype may be altered once, twice or
            // not at all.
            for (int which = 1; which <= 2; ++which)
                if (random.random_fraction() < s.altered) {
                    const int32_t old = table.allele(i, l, which);
                    // Starting from the old value makes the loop below draw at least once and go
                    // on until the allele differs. It can only end if there are two or more
                    // alleles to draw from.
                    int32_t v = old;
                    while (v == old) v = 1 + static_cast<int32_t>(random.random_below(static_cast<uint32_t>(s.alleles)));
                    table.allele(i, l, which) = v;
                }
            // Comes after the alterations and overwrites both alleles, so a genotype is either
            // missing as a whole or present as a whole.
            if (random.random_fraction() < s.missing) table.allele(i, l, 1) = table.allele(i, l, 2) = 999;
        }
    fs::create_directories(dir);
    std::ofstream chart(dir / "chart.csv");
    // The chart has no header or label column, only two columns per locus. time_refinement()
    // relies on this when it sets its row and column ranges.
    for (int32_t i = 1; i <= table.individual_count; ++i) {
        for (int32_t l = 1; l <= table.locus_count; ++l)
            chart << (l > 1 ? "," : "") << table.allele(i, l, 1) << "," << table.allele(i, l, 2);
        chart << "\n";
    }
    std::ofstream t(dir / "truth.csv");
    // Starts with a letter, which is how read_partition() tells the header from the data.
    t << "row,family\n";
    for (int32_t g = 1; g <= high(truth); ++g)
        for (int32_t k = 1; k <= high(truth[static_cast<size_t>(g)].members); ++k)
            t << truth[static_cast<size_t>(g)].members[static_cast<size_t>(k)] << "," << g << "\n";
    std::ofstream info(dir / "info.txt");
    info << s.n << " " << s.loci << " " << (s.missing > 0 ? 1 : 0) << "\n";
}

// A partition from a CSV of "row,family" or "individual,label,group" lines:
// the first column the individual, the last its group; a header is skipped.
partition_type read_partition(const std::string& path) {
    // Labels are compared as text, and groups are numbered in the order they first appear: the
    // labels 7, 3, 7 give groups 1, 2, 1. A file that cannot be opened yields a partition without
    // groups.
    std::ifstream in(path);
    std::map<std::string, int32_t> group_of_label;
    partition_type p(1);
    for (std::string line; std::getline(in, line);) {
        // getline() leaves the carriage return of a CRLF line in place, where it would become part
        // of the label.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0]))) continue;
        // Cuts at the first comma here and at the last one below, so both layouts work: "12,A7,3"
        // gives individual 12 and label 3.
        const int32_t individual = std::stoi(line.substr(0, line.find(',')));
        const std::string label = line.substr(line.rfind(',') + 1);
        // high(p) + 1 is the index the new group gets when emplace_back() runs on the next line.
        // For a known label nothing is inserted, and the iterator leads to its earlier group.
        auto [it, fresh] = group_of_label.emplace(label, high(p) + 1);
        if (fresh) p.emplace_back();
        p[static_cast<size_t>(it->second)].members.push_back(individual);
    }
    // Sorts from the second entry, so the placeholder stays in front whatever the order of the
    // lines.
    for (size_t g = 1; g < p.size(); ++g) std::sort(p[g].members.begin() + 1, p[g].members.end());
    return p;
}

// The refinement of START (an exported partition) on its own, as a job runs it.
int time_refinement(const std::string& chart, int32_t loci, const std::string& start, int threads, bool missing) {
    Workspace ws;
    open_genotype_chart(ws, chart);
    const partition_type p0 = read_partition(start);
    // The number of individuals is taken from the start partition and becomes the last chart row
    // to read. The start must therefore cover individuals 1 to n without gaps.
    int32_t n = 0;
    for (size_t g = 1; g < p0.size(); ++g) n += high(p0[g].members);
    ws.panel.set_text(Opt::GenotypesInRowsFrom, "1");
    ws.panel.set_text(Opt::GenotypesInRowsTo, std::to_string(n));
    ws.panel.set_text(Opt::GenotypesInColumnsFrom, "1");
    // Two columns per locus, so 10 loci take columns 1 to 20.
    ws.panel.set_text(Opt::GenotypesInColumnsTo, std::to_string(2 * loci));
    dna_type t;
    extract_genotype_table(ws, t);
    CompatOptions opt;
    opt.missing_mode = missing;
    WorkerPool pool(threads);
    EstimatorContext ctx(JobOptions{}, 100);
    ctx.pool = &pool;
    partition_type p = p0;
    // The clock covers preparing the likelihood data and the refinement. Reading the files,
    // extracting the table and starting the threads are left out.
    const auto begin = std::chrono::steady_clock::now();
    const LikelihoodData d = likelihood_data(t, opt, 0.01L);
    const RefineResult r = refine_by_likelihood(ctx, d, p);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
    std::cout << ms.count() << " ms, " << r.moves.size() << " changes\n";
    return 0;
}

// Four specs for each of two sizes plus two single ones make ten, and three seeds each give 30
// directories, such as clean200_s1.
int make(const fs::path& out) {
    std::vector<Spec> specs;
    for (int32_t n : {200, 1000}) {
        const std::string nn = std::to_string(n);
        specs.push_back({"clean" + nn, n});
        // The values follow the field order: 10 loci, 10 alleles, families of 10 to 10, then
        // altered = 0.01. Fields not given keep their defaults.
        specs.push_back({"errors" + nn, n, 10, 10, 10, 10, 0.01});
        specs.push_back({"uneven" + nn, n, 10, 10, 1, 30});
        specs.push_back({"loci6_" + nn, n, 6, 6});
    }
    specs.push_back({"missing1000", 1000, 10, 10, 10, 10, 0, 0.05});
    // 200 loci with two alleles, families of 2 to 8, nothing altered, a tenth of the genotypes
    // missing, and snp set.
    specs.push_back({"snp200", 200, 200, 2, 2, 8, 0, 0.10, true});
    for (const Spec& s : specs)
        for (uint32_t seed = 1; seed <= 3; ++seed) write_set(s, seed, out / (s.name + "_s" + std::to_string(seed)));
    return 0;
}

}  // namespace
}  // namespace tarnwell

int main(int argc, char** argv) {
    using namespace tarnwell;
    const std::string mode = argc > 1 ? argv[1] : "";
    // argc counts the program name too, so "make DIR" is 3. A known mode with a wrong number of
    // arguments falls through to the usage text.
    if (mode == "make" && argc == 3) return make(argv[2]);
    if (mode == "distance" && argc == 4) {
        std::cout << partition_distance(read_partition(argv[2]), read_partition(argv[3])) << "\n";
        return 0;
    }
    // Only the presence of the last argument counts, not its text: a 0 there turns the missing
    // mode on as well.
    if (mode == "time" && (argc == 6 || argc == 7))
        return time_refinement(argv[2], std::stoi(argv[3]), argv[4], std::stoi(argv[5]), argc == 7);
    // Goes to the error stream, so a script that captures the output does not take it for a
    // result.
    std::cerr << "usage: refine_data make DIR | refine_data distance TRUTH PARTITION |\n"
                 "       refine_data time CHART LOCI START THREADS [MISSING]\n";
    return 2;
}
